#pragma once
// The manager's dialog for copying a real CD into a new virtual disc: the source
// drive, what its disc holds, the read options, the name and folder of the copy.
// Its timer notices a disc put into the drive and reads it; opened for a drive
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
    bool FillDrives();
    bool ReadSource();
    void ClearSource();
    void UpdateSourceInfo();
    bool IsTargetTaken() const;
    // The read thread's error mode for the choices: 1, 4, 8, 68 or 72.
    int ErrorMode() const;
    // Megabytes the copy will take with the compression chosen.
    double NeededMBytes() const;
    void SetStatus(int status);
    void MenuOpeUpdateSrcClick(vcl::TObject* sender);
    void MenuOpeStartClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);

    vcl::TComboBox* ComboBoxSrcDrive = nullptr;
    vcl::TPanel* PanelVolumeName = nullptr;
    vcl::TLabel* LabelFormat = nullptr;
    vcl::TLabel* LabelData2 = nullptr;
    vcl::TLabel* LabelData3 = nullptr;
    vcl::TLabel* LabelAudio2 = nullptr;
    vcl::TLabel* LabelAudio3 = nullptr;
    vcl::TLabel* LabelTotal3 = nullptr;
    vcl::TEdit* EditDiscName = nullptr;
    vcl::TEdit* EditDiscPath = nullptr;
    vcl::TComboBox* ComboBoxRaw = nullptr;
    vcl::TComboBox* ComboBoxError = nullptr;
    vcl::TComboBox* ComboBoxTest = nullptr;
    vcl::TComboBox* ComboBoxCompData = nullptr;
    vcl::TComboBox* ComboBoxCompAudio = nullptr;
    vcl::TButton* ButtonStart = nullptr;
    vcl::TStatusBar* StatusBar = nullptr;
    vcl::TTimer* Timer = nullptr;

    TFormCopyDisc2* Progress() const { return progress_; }
    RVDrive* SourceDrive() const { return source_; }

private:
    void FormCreate(vcl::TObject* sender);
    void EnableControls(bool on);

    TFormCopyDisc2* progress_ = nullptr;
    std::vector<RVDrive*> drives_;
    RVDrive* source_ = nullptr;
    int preselected_ = 0;
    bool haveTable_ = false;
    bool waitingForChange_ = false;
    int lastReady_ = -1;
    unsigned readyChanged_ = 0;
};
