#pragma once
// The drive capability settings of one drive model: Mode 2 read as formless
// sectors and the kind of buffer-underrun protection, kept as pattern lists in the
// system INI file (scsi/drivemode.h); and, for a disc copy, the read-error mode.
// Creating the form loads the drive's settings and applies them to the drive.
#include "platform/vcl/vcl.h"

#include <string>

class RVDrive;

class TFormDriveConfig : public vcl::TForm {
public:
    TFormDriveConfig(QWidget* owner, RVDrive* drive);
    ~TFormDriveConfig() override;

    // True after OK; the settings are stored and applied then.
    bool Execute();
    bool LoadSettings();
    bool SaveSettings();
    bool ReadSetting(const std::string& name) const;
    void WriteSetting(const std::string& name, bool on);
    // The read-error mode chosen: 1, 16 or 4.
    int SelectedErrorMode() const;

    vcl::TLabel* LabelComment = nullptr;
    vcl::TLabel* LabelDrive = nullptr;
    vcl::TCheckBox* CheckBoxReadMode2Form0Ready = nullptr;
    vcl::TCheckBox* CheckBoxBufReady = nullptr;
    vcl::TComboBox* ComboBoxBufType = nullptr;
    vcl::TLabel* LabelErrorMode = nullptr;
    vcl::TComboBox* ComboBoxErrorMode = nullptr;
    vcl::TCheckBox* CheckBoxErrorMode = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;

private:
    void FormCreate(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void CheckBoxBufReadyClick(vcl::TObject* sender);
    void ComboBoxErrorModeChange(vcl::TObject* sender);
    bool TellsCopyController() const;
    void EnableBufType(bool on);

    RVDrive* drive_;
    std::string key_;
};
