#pragma once
// The build dialog of the manager: a new virtual disc from one folder of files
// without copying them (WAV files, one image file, or files of one kind), built by
// TThreadBuildMirel, added to the manager's disc list and summed up on the copier's
// result page.
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DITEMS;
class RVQuarns;
namespace vcl {
class TDropFiles;
}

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
    // Paths dropped on the window (Windows form), as the shell hands them over.
    void DropFiles(const std::vector<std::string>& paths);
    bool AcceptsDroppedFiles() const;
    int CurrentState() const { return state_; }
    std::uint32_t NextMmdNumber() const { return nextMmdNumber_; }

    vcl::TMainMenu* MainMenu = nullptr;
    vcl::TMenuItem *MenuFile = nullptr, *MenuFileShowNavi = nullptr, *MenuFileExit = nullptr;
    vcl::TMenuItem *MenuOperation = nullptr, *MenuOpeBrowseSrc = nullptr, *MenuOpeFixSrc = nullptr,
                   *MenuOpeBrowseDst = nullptr, *MenuOpeSelectIcon = nullptr, *MenuOpeStart = nullptr;
    vcl::TMenuItem *MenuHelp = nullptr, *MenuHelpTopic = nullptr, *MenuHelpAbout = nullptr;

    vcl::TGroupBox* GroupBoxSrc = nullptr;
    vcl::TLabel *LabelSrcPath = nullptr, *LabelSrcInfo = nullptr, *LabelSrcCount = nullptr,
                *LabelSrcType = nullptr, *LabelSrcSize = nullptr;
    vcl::TEdit* EditSrcPath = nullptr;
    vcl::TButton* ButtonSrcBrowse = nullptr;
    vcl::TButton* ButtonSrcFix = nullptr;
    vcl::TLabel* LabelSrcCount2 = nullptr;
    vcl::TLabel* LabelSrcType2 = nullptr;
    vcl::TLabel* LabelSrcSize2 = nullptr;
    vcl::TComboBox* ComboBoxSort = nullptr;

    vcl::TGroupBox* GroupBoxDst = nullptr;
    vcl::TLabel *LabelDiscName = nullptr, *LabelDiscPath = nullptr, *LabelIcon = nullptr;
    vcl::TEdit* EditDiscName = nullptr;
    vcl::TButton* ButtonSelIcon = nullptr;
    vcl::TEdit* EditDiscPath = nullptr;
    vcl::TButton* ButtonDstBrowse = nullptr;
    vcl::TPanel* PanelVolumeName = nullptr;
    vcl::TImage* Image = nullptr;

    vcl::TGroupBox* GroupBoxCtrl = nullptr;
    vcl::TLabel* LabelStatus = nullptr;
    vcl::TLabel* LabelStatus2 = nullptr;
    vcl::TButton* ButtonStart = nullptr;
    vcl::TLabel *LabelCompData = nullptr, *LabelCompAudio = nullptr;
    vcl::TComboBox *ComboBoxCompData = nullptr, *ComboBoxCompAudio = nullptr;

    vcl::TBevel* Bevel = nullptr;
    vcl::TStatusBar* StatusBar = nullptr;

private:
    // The audio or data disc the listed files make, and the files as the build takes them.
    std::uint8_t BuildMode() const;
    void AddSourceItems(DITEMS& items) const;
    void CreateControls();
    void CreateMenu();
    void FormDestroy(vcl::TObject* sender);
    void MenuFileShowNaviClick(vcl::TObject* sender);
    void MenuFileExitClick(vcl::TObject* sender);
    void MenuOpeBrowseSrcClick(vcl::TObject* sender);
    void MenuOpeFixSrcClick(vcl::TObject* sender);
    void MenuOpeBrowseDstClick(vcl::TObject* sender);
    void MenuOpeSelectIconClick(vcl::TObject* sender);
    void MenuOpeStartClick(vcl::TObject* sender);
    void MenuHelpAboutClick(vcl::TObject* sender);
    void EditDiscNameChange(vcl::TObject* sender);
    void SetState(int code);
    // Shows the new disc on the copier's result page; true when the user asks for more.
    bool ShowResult();
    // Lists and tests the source as typed; shows the refusal.
    bool ValidateSource();
    void ShowSourceError();
    std::string SourceHost() const;
    std::string DiscFolderHost() const;

    RVQuarns* discs_;
    vcl::TDropFiles* drop_ = nullptr;
    int state_ = StateWaiting;
    int reason_ = 0;
    std::string untaken_;   // the box of a file the suite cannot name
    std::uint64_t estimate_ = 0;
    bool hasWave_ = false;
    std::vector<std::uint8_t> icon_;   // the chosen icon as an icon file; none for the built-in pictures
    std::vector<std::string> files_;
    std::uint32_t nextMmdNumber_ = 0;
    bool pathEdited_ = false;
    bool busy_ = false;
};
