#pragma once
// TFormConfig: the write settings of the current project: volume name and file
// system, temporary folder, speed, test write and what follows it, close disc and
// session, on-the-fly writing, verify, write type and the session to append to.
// A second, owner-less dialog made at Execute keeps the settings as they were, so a
// cancelled dialog puts them all back.
#include "platform/vcl/vcl.h"

#include <vector>

class TFormConfig : public TForm {
public:
    // With the main window as owner the dialog checks the drive's speed and keeps the
    // maintenance timer running; without one it only holds a copy of the settings.
    explicit TFormConfig(QWidget* owner);
    ~TFormConfig() override;

    bool Execute();
    // The settings into the controls (also when a new disc arrives while it is open).
    void LoadSettings();

    TPanel* PanelNormal;
    TLabel* LabelFileName;
    TLabel* LabelVolumeName;
    TEdit* EditVolumeName;
    TLabel* LabelFileSystem;
    TRadioButton* RadioButtonISO;
    TRadioButton* RadioButtonDOS;
    TRadioButton* RadioButtonJoliet;
    TRadioButton* RadioButtonRomeo;
    TLabel* LabelISO;
    TLabel* LabelDOS;
    TLabel* LabelJoliet;
    TLabel* LabelRomeo;
    TLabel* LabelTempDirectory;
    TEdit* EditTempDirectory;
    TButton* ButtonSelectTempDir;
    TLabel* LabelProcess;
    TLabel* LabelRecSpeed;
    TComboBox* ComboBoxSpeed;
    TCheckBox* CheckBoxTest;
    TLabel* LabelPrcMode;
    TComboBox* ComboBoxPrcMode;
    TButton* ButtonPreTest;
    TCheckBox* CheckBoxCloseDisc;
    TCheckBox* CheckBoxOnTheFly;
    TCheckBox* CheckBoxCloseSession;
    TCheckBox* CheckBoxVerify;
    TLabel* LabelWriteType;
    TComboBox* ComboBoxWriteType;
    TLabel* LabelLoadTrack;
    TEdit* EditLoadTrack;
    TButton* ButtonLoadTrack;
    TPanel* PanelOption;
    TLabel* LabelOption;
    TLabel* LabelOptionComment;
    TButton* ButtonOption;
    TPanel* PanelDetail;
    TLabel* LabelDetailTitle;
    TLabel* DetailLabels[10];
    TEdit* DetailEdits[10];
    TButton* ButtonPage;
    TButton* ButtonOk;
    TButton* ButtonCancel;
    TTimer* TimerMaintenance;

    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);
    void ButtonPreTestClick(TObject* sender);
    void ButtonLoadTrackClick(TObject* sender);
    void ButtonSelectTempDirClick(TObject* sender);
    void ButtonPageClick(TObject* sender);
    void ButtonOptionClick(TObject* sender);
    void CheckBoxTestClick(TObject* sender);
    void CheckBoxCloseDiscClick(TObject* sender);
    void ComboBoxWriteTypeChange(TObject* sender);
    void RadioButtonFileSystemClick(TObject* sender);
    void TimerMaintenanceTimer(TObject* sender);

    // The write type of each item of ComboBoxWriteType.
    const std::vector<int>& WriteTypeItems() const { return writeTypes_; }
    // A copy takes out the write types its disc cannot have, and selects the one it
    // writes with (the first item when the list lacks it).
    void RemoveWriteType(int type);
    void SelectWriteType(int type);

private:
    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void BuildControls();
    void SetTexts();
    bool LockDialog(bool take, TObject* sender);
    bool HasData() const;
    void EnableControls();
    void FillSpeed();
    void FillWriteTypes();
    bool CheckSpeed();
    bool CheckVolumeName();
    void StoreControls();

    bool owned_;
    std::vector<int> writeTypes_;
    int rememberedPrcMode_ = 0;
};

// The open write settings dialog of the main window; null while there is none.
extern TFormConfig* FormConfig;
