#pragma once
// The manager's dialog for copying a real CD into a new virtual disc: the source
// drive, what its disc holds, the read options, the name, folder and icon of the
// copy. Its timer notices a disc put into the drive and reads it; opened for a drive
// letter, it starts the copy as soon as the disc is read and closes.
#include "platform/vcl/vcl.h"

#include <string>
#include <vector>

class RVDrive;
class TFormCopyDisc2;

class TFormCopyDisc : public vcl::TForm {
public:
    explicit TFormCopyDisc(QWidget* owner = nullptr);
    ~TFormCopyDisc() override;

    // letter 0: the dialog as it is; '?': the first ready drive. The modal result.
    int ExecuteForDrive(int letter);
    void Reset();
    bool FillDrives();
    bool ReadSource();
    void ClearSource();
    void UpdateSourceInfo();
    void UpdateModeCombos();
    void UpdateCompression(bool on);
    void EnableControls(bool on);
    bool IsTargetTaken() const;
    // The read thread's error mode for the choices: 1, 4, 8, 68 or 72; a mode
    // chosen in the drive's dialog takes their place.
    int ErrorMode() const;
    // Megabytes the copy will take with the compression chosen.
    double NeededMBytes() const;
    void SetStatus(int status);
    int Status() const { return status_; }

    void MenuOpeUpdateSrcClick(vcl::TObject* sender);
    void MenuOpeStartClick(vcl::TObject* sender);
    void MenuOpeConfigClick(vcl::TObject* sender);
    void MenuOperationClick(vcl::TObject* sender);
    void MenuFileShowNaviClick(vcl::TObject* sender);
    void MenuFileExitClick(vcl::TObject* sender);
    void MenuHelpTopicClick(vcl::TObject* sender);
    void MenuHelpAboutClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);
    void ButtonBrowseClick(vcl::TObject* sender);
    void ButtonSelIconClick(vcl::TObject* sender);
    void EditDiscPathKeyUp(vcl::TObject* sender, vcl::Word& key, vcl::TShiftState shift);
    void ComboBoxRawChange(vcl::TObject* sender);
    void ComboBoxAutoChange(vcl::TObject* sender);
    void ComboBoxErrorChange(vcl::TObject* sender);

    vcl::TMainMenu* MainMenu = nullptr;
    vcl::TMenuItem* MenuFile = nullptr;
    vcl::TMenuItem* MenuFileShowNavi = nullptr;
    vcl::TMenuItem* MenuFileExit = nullptr;
    vcl::TMenuItem* MenuOperation = nullptr;
    vcl::TMenuItem* MenuOpeUpdateSrc = nullptr;
    vcl::TMenuItem* MenuOpeConfig = nullptr;
    vcl::TMenuItem* MenuOpeStart = nullptr;
    vcl::TMenuItem* MenuHelp = nullptr;
    vcl::TMenuItem* MenuHelpTopic = nullptr;
    vcl::TMenuItem* MenuHelpAbout = nullptr;
    vcl::TGroupBox* GroupBoxSrc = nullptr;
    vcl::TLabel* LabelDrive = nullptr;
    vcl::TComboBox* ComboBoxSrcDrive = nullptr;
    vcl::TLabel* LabelInfo = nullptr;
    vcl::TImage* Image = nullptr;
    vcl::TPanel* PanelVolumeName = nullptr;
    vcl::TLabel* LabelFormat = nullptr;
    vcl::TLabel* LabelData = nullptr;
    vcl::TLabel* LabelData2 = nullptr;
    vcl::TLabel* LabelData3 = nullptr;
    vcl::TLabel* LabelAudio = nullptr;
    vcl::TLabel* LabelAudio2 = nullptr;
    vcl::TLabel* LabelAudio3 = nullptr;
    vcl::TLabel* LabelTotal = nullptr;
    vcl::TLabel* LabelTotal2 = nullptr;
    vcl::TLabel* LabelTotal3 = nullptr;
    vcl::TGroupBox* GroupBoxMirel = nullptr;
    vcl::TLabel* LabelDiscName = nullptr;
    vcl::TEdit* EditDiscName = nullptr;
    vcl::TLabel* LabelDiscPath = nullptr;
    vcl::TEdit* EditDiscPath = nullptr;
    vcl::TLabel* LabelIcon = nullptr;
    vcl::TButton* ButtonSelIcon = nullptr;
    vcl::TButton* ButtonBrowse = nullptr;
    vcl::TGroupBox* GroupBoxControl = nullptr;
    vcl::TComboBox* ComboBoxRaw = nullptr;
    vcl::TComboBox* ComboBoxAuto = nullptr;
    vcl::TComboBox* ComboBoxError = nullptr;
    vcl::TComboBox* ComboBoxMode = nullptr;
    vcl::TComboBox* ComboBoxTest = nullptr;
    vcl::TPanel* PanelAutovd = nullptr;
    vcl::TImage* ImageAutovd = nullptr;
    vcl::TLabel* LabelCompData = nullptr;
    vcl::TComboBox* ComboBoxCompData = nullptr;
    vcl::TLabel* LabelCompAudio = nullptr;
    vcl::TComboBox* ComboBoxCompAudio = nullptr;
    vcl::TButton* ButtonStart = nullptr;
    vcl::TStatusBar* StatusBar = nullptr;
    vcl::TTimer* Timer = nullptr;

    TFormCopyDisc2* Progress() const { return progress_; }
    RVDrive* SourceDrive() const { return source_; }

private:
    void FormCreate(vcl::TObject* sender);
    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);
    void BuildControls();
    void EnableClose(bool on);
    bool HaveTable() const;
    // Asks to make a typed folder that does not exist; true when it exists after.
    bool OfferFolder();
    void StartCopy();

    TFormCopyDisc2* progress_ = nullptr;
    // The client area, without the menu and the status line.
    int baseWidth_ = 0;
    int baseHeight_ = 0;
    int preselected_ = 0;
    std::vector<RVDrive*> drives_;
    RVDrive* source_ = nullptr;
    int status_ = 1;
    bool waitingForChange_ = false;
    int driveErrorMode_ = 0;
    int lastReady_ = -1;
    unsigned readyChanged_ = 0;
};
