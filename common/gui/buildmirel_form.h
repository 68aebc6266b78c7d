#pragma once
// The build dialog of the manager: a new virtual disc from one folder of files
// without copying them (WAV files, one image file, or files of one kind), built by
// TThreadBuildMirel and added to the manager's disc list.
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <string>

class RVQuarns;

class TFormBuildMirel : public vcl::TForm {
public:
    enum State : int { StateWaiting = 1, StateChecking = 2, StateAccepted = 4, StateBuilt = 6 };

    // discs: the manager's disc list, which a built disc joins (may be null).
    explicit TFormBuildMirel(QWidget* owner = nullptr, RVQuarns* discs = nullptr);
    ~TFormBuildMirel() override;

    int Execute();
    void ResetFields();
    void UpdateControls(bool enabled);
    bool InspectSource();
    bool DiscExists();
    bool BuildDisc();
    int CurrentState() const { return state_; }
    std::uint32_t NextMmdNumber() const { return nextMmdNumber_; }

    vcl::TEdit* EditSrcPath = nullptr;
    vcl::TButton* ButtonSrcBrowse = nullptr;
    vcl::TButton* ButtonSrcFix = nullptr;
    vcl::TLabel* LabelSrcCount2 = nullptr;
    vcl::TLabel* LabelSrcType2 = nullptr;
    vcl::TLabel* LabelSrcSize2 = nullptr;
    vcl::TEdit* EditDiscName = nullptr;
    vcl::TEdit* EditDiscPath = nullptr;
    vcl::TButton* ButtonDstBrowse = nullptr;
    vcl::TPanel* PanelVolumeName = nullptr;
    vcl::TImage* Image = nullptr;
    vcl::TLabel* LabelStatus2 = nullptr;
    vcl::TButton* ButtonStart = nullptr;

private:
    void FormDestroy(vcl::TObject* sender);
    void MenuOpeBrowseSrcClick(vcl::TObject* sender);
    void MenuOpeFixSrcClick(vcl::TObject* sender);
    void MenuOpeBrowseDstClick(vcl::TObject* sender);
    void MenuOpeStartClick(vcl::TObject* sender);
    void EditDiscNameChange(vcl::TObject* sender);
    void SetState(int code);
    // Lists and tests the source as typed; shows the refusal.
    bool ValidateSource();
    void ShowSourceError();
    std::string SourceHost() const;
    std::string DiscFolderHost() const;

    RVQuarns* discs_;
    int state_ = StateWaiting;
    int reason_ = 0;
    std::uint64_t estimate_ = 0;
    bool hasWave_ = false;
    std::vector<std::string> files_;
    std::uint32_t nextMmdNumber_ = 0;
    bool pathEdited_ = false;
    bool busy_ = false;
};
