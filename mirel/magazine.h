#pragma once
// TFormMagazine2: plays the music of a range of virtual drives one after the other
// with an outside player. The audio files of the discs mounted in the range go into
// one playlist; the drives that gave files are locked while the player runs.
#include "platform/process.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

#include <memory>
#include <string>
#include <vector>

class RVQuarnd;

class TFormMagazine2 : public vcl::TForm {
public:
    explicit TFormMagazine2(vcl::TForm* owner);
    ~TFormMagazine2() override;

    // Shows the window (not modal).
    bool Execute();
    bool Playing() const { return player_ != nullptr; }

    vcl::TLabel* LabelComment;
    vcl::TGroupBox* GroupBoxDrive;
    vcl::TLabel* LabelDriveBegin;
    vcl::TLabel* LabelDriveEnd;
    vcl::TComboBox* ComboBoxDriveBegin;
    vcl::TComboBox* ComboBoxDriveEnd;
    vcl::TGroupBox* GroupBoxPlayDrives;
    vcl::TPanel* PanelPlayDrives;
    vcl::TButton* ButtonPlay;
    vcl::TButton* ButtonStop;
    vcl::TButton* ButtonClose;
    vcl::TTimer* Timer;

    void ComboBoxDriveBeginChange(vcl::TObject* sender);
    void ComboBoxDriveEndDropDown(vcl::TObject* sender);
    void ButtonPlayClick(vcl::TObject* sender);
    void ButtonStopClick(vcl::TObject* sender);
    void ButtonCloseClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);

private:
    void FormCreate();
    void FormDestroy();
    // The end list: the begin list's items from the selected one on.
    void FillEndList();
    // The audio files of the drive's disc, with full paths; none without a disc.
    std::vector<std::string> FilesOf(RVQuarnd* drive, const std::string& item) const;
    bool StartPlayer(const std::string& playlist);
    // Gives back the trays this window locked, and no other.
    void UnlockTrays();
    void ShowPlaying(const std::string& text);
    void EnableButtons();

    std::unique_ptr<platform::Process> player_;
    std::vector<RVQuarnd*> locked_;
    std::string playing_;
};

// The one magazine window, kept once made; null before.
extern TFormMagazine2* FormMagazine2;
