#pragma once
// TFormConfig (mirel's): how many virtual drives the adapter presents and whether they
// are spread over targets before LUNs, the free space a CD copy must leave (the copy
// asks first below it) and, in custom mode, the folder of new discs. The adapter takes drive settings when it starts, so
// a change offers to start it again, with the discs put back into their drives.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

class TFormConfig : public vcl::TForm {
public:
    // The adapter serves drives 0 to 22.
    enum { MaxDrives = 23 };

    explicit TFormConfig(vcl::TForm* owner);
    ~TFormConfig() override;

    // The modal result; on OK the drive settings are applied, the size limit stored and
    // the folder taken.
    int Execute();
    // The drive settings written for the adapter's next start; false when the count
    // could not be written. restartAsked tells whether the user chose to start it again.
    bool Apply(bool& restartAsked);
    void Update();

    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelCountTitle;
    vcl::TLabel* LabelCount;
    vcl::TEdit* EditCount;
    vcl::TUpDown* UpDownCount;
    vcl::TLabel* LabelCountHelp;
    vcl::TCheckBox* CheckBoxPriorityTargetID;
    vcl::TLabel* LabelSizeTitle;
    vcl::TRadioButton* RadioButtonMin;
    vcl::TRadioButton* RadioButtonNoLimit;
    vcl::TEdit* EditSize;
    vcl::TUpDown* UpDownSize;
    vcl::TLabel* LabelSizeHelp;
    vcl::TEdit* EditDirectory;
    vcl::TButton* ButtonBrowse;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TButton* ButtonHelp;

private:
    void FormCreate();
    void UpDownCountClick(vcl::TObject* sender, vcl::TUDBtnType button);
    void EditCountChange(vcl::TObject* sender);
    void UpDownSizeClick(vcl::TObject* sender, vcl::TUDBtnType button);
    void RadioButtonMinClick(vcl::TObject* sender);
    void RadioButtonNoLimitClick(vcl::TObject* sender);
    void EditKeyDown(vcl::TUpDown* upDown, vcl::Word& key);
    void ButtonBrowseClick(vcl::TObject* sender);
    void ShowSize();
    std::string DiscsWithoutDrive(int count) const;

    int driveCount_ = 0;
    bool targetFirst_ = false;
    int sizeLimit_ = -1000;
};

// The settings dialog as the main window's command runs it: created, executed and
// deleted; when the user asked for it, the adapter is started again with the new
// drives and the discs are mounted again. The modal result.
int RunDriveSettings(vcl::TForm* owner);
