#pragma once
// The recorder selection dialog: lists the drives of the program's drive list
// (optionally only recorders, optionally without the virtual recorder), attaches
// the drive chosen, and remembers whether it should be asked again at the next
// start. Ctrl held while choosing opens the drive's capability settings.
#include "platform/vcl/vcl.h"

#include <vector>

class RVDrive;

class TFormSelectDrive : public vcl::TForm {
public:
    explicit TFormSelectDrive(QWidget* owner = nullptr);
    ~TFormSelectDrive() override;

    // The chosen drive, attached, or null when none was chosen.
    RVDrive* SelectDrive(RVDrive* drive);
    void FillDrives(RVDrive* drive);

    vcl::TLabel* LabelComment = nullptr;
    vcl::TLabel* LabelDrive = nullptr;
    vcl::TImage* Image = nullptr;
    vcl::TComboBox* ComboBoxDrive = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;
    vcl::TButton* ButtonRefresh = nullptr;
    vcl::TCheckBox* CheckBoxEnableVdrive = nullptr;
    vcl::TCheckBox* CheckBoxShowNextTime = nullptr;

    // The listed drives, parallel to the combo box items (not owned).
    std::vector<RVDrive*> ListedDrives;
    // Set by the caller before showing: only drives that can record.
    bool RecordersOnly = false;

private:
    void FormCreate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonRefreshClick(vcl::TObject* sender);
    void CheckBoxEnableVdriveClick(vcl::TObject* sender);
    void ComboBoxDriveChange(vcl::TObject* sender);
    void ComboBoxDriveDrawItem(int index);
    RVDrive* Selected() const;
    bool Listable(RVDrive* drive, bool withVirtualRecorder) const;
};

extern TFormSelectDrive* FormSelectDrive;
