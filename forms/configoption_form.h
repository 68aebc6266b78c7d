#pragma once
// TFormConfigOption: further write and copy options on five tabs: whether the
// source drive reads Mode 2 Form 0 blocks, what a read error of the source disc
// does, the block mode of a data track, the El Torito boot image and the recorder's
// buffer-underrun protection. The writer shows all five; the disc manager shows the
// first two for its copy of a real disc and keeps the read-error mode in its
// settings. A second, owner-less dialog made at Execute holds the state as it was,
// so that Cancel puts it back.
#include "platform/vcl/vcl.h"

#include <vector>

class RVDrive;

class TFormConfigOption : public vcl::TForm {
public:
    enum class Variant { Writer, Manager };
    // owner: the window that opens the dialog. The dialog is a window of its own,
    // since the form stack disables the owner while it runs. drive: the drive both
    // lists show in the manager's variant (none: the program's current drive).
    explicit TFormConfigOption(QWidget* owner, Variant variant = Variant::Writer, RVDrive* drive = nullptr);
    ~TFormConfigOption() override;

    // True when closed with OK.
    bool Execute();
    void LoadSettings();
    bool SaveSettings();

    // The drives of the two lists' rows.
    const std::vector<RVDrive*>& ListedDrives() const { return drives_; }
    RVDrive* SourceDrive() const;
    RVDrive* TargetDrive() const;

    vcl::TPageControl* PageControl1;
    vcl::TTabSheet* TabSheet1;
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    vcl::TComboBox* ComboBox1;
    vcl::TCheckBox* CheckBox1;
    vcl::TTabSheet* TabSheet2;
    vcl::TLabel* Label3;
    vcl::TRadioButton* RadioButton21;
    vcl::TRadioButton* RadioButton22;
    vcl::TRadioButton* RadioButton23;
    vcl::TRadioButton* RadioButton24;
    vcl::TTabSheet* TabSheet3;
    vcl::TLabel* Label4;
    vcl::TRadioButton* RadioButton31;
    vcl::TRadioButton* RadioButton32;
    vcl::TTabSheet* TabSheet4;
    vcl::TCheckBox* CheckBox2;
    vcl::TLabel* Label5;
    vcl::TLabel* Label6;
    vcl::TEdit* Edit1;
    vcl::TButton* Button3;
    vcl::TTabSheet* TabSheet5;
    vcl::TLabel* Label7;
    vcl::TLabel* Label8;
    vcl::TComboBox* ComboBox2;
    vcl::TLabel* Label9;
    vcl::TPanel* Panel3;
    vcl::TCheckBox* CheckBox3;
    vcl::TButton* Button1;
    vcl::TButton* Button2;

    void Button1Click(vcl::TObject* sender);
    void Button3Click(vcl::TObject* sender);
    void CheckBox2Click(vcl::TObject* sender);
    void ComboBox1Change(vcl::TObject* sender);
    void ComboBox2Change(vcl::TObject* sender);

private:
    void BuildControls();
    void SetTexts();
    void FillDrives();
    void EnableTabs();
    bool IsWriter() const { return variant_ == Variant::Writer; }
    bool TellsCopyController() const;
    bool ReadMode2Form0Ready(RVDrive* drive);
    void PaintBootEdit();

    QWidget* owner_;
    Variant variant_;
    RVDrive* drive_;
    std::vector<RVDrive*> drives_;
    std::vector<std::string> kindNames_;
    // The manager's stored read-error mode as the dialog found it: what Cancel keeps.
    int storedErrorMode_ = 1;
    bool snapshot_ = false;
};

// The manager's option dialog for a drive (its copy dialog's options command): true
// when the user accepted.
bool ExecuteManagerConfigOption(QWidget* owner, RVDrive* drive);
