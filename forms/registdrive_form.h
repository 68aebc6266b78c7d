#pragma once
// Drive letters by hand: each drive of the drive list shows its letter, and the
// user gives the selected drive a letter from the grid of letter buttons (or, in
// custom mode, from the list of CD-ROM letters there are). OK only while every
// drive has a letter of its own.
#include "platform/vcl/vcl.h"

class TFormHelp;

class TFormRegistDrive : public vcl::TForm {
public:
    explicit TFormRegistDrive(QWidget* owner = nullptr);
    ~TFormRegistDrive() override;

    // 1 after OK, else 0.
    int Execute();
    void FillDrives();
    void FillLetters();
    void UpdateOk();

    vcl::TListView* ListViewDrives = nullptr;
    vcl::TListView* ListViewLetters = nullptr;
    vcl::TPanel* Panel5 = nullptr;
    vcl::TPanel* PanelAllLetters = nullptr;
    vcl::TPanel* PanelLetters[23] = {};   // PanelD to PanelZ
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonHelp = nullptr;
    vcl::TButton* ButtonCancel = nullptr;

private:
    void FormCreate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void ListViewLettersClick(vcl::TObject* sender);
    void PanelLetterClick(char letter);
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonCancelClick(vcl::TObject* sender);
    void ButtonHelpClick(vcl::TObject* sender);
    // Puts a letter on the selected row; false when it is not a CD-ROM drive.
    bool PickLetter(char letter);
    // The letters of the rows go to the drives; the result is 1.
    void ApplyLetters();

    bool changed_ = false;
    int result_ = 0;
    TFormHelp* help_ = nullptr;
};

extern TFormRegistDrive* FormRegistDrive;
