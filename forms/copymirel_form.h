#pragma once
// The copy dialog of the disc window: copies a virtual disc's folder, with everything
// in it, into another folder, and for a disc of this computer removes the source once
// the copy is whole (virtual/copymirel.h).
#include "platform/vcl/vcl.h"

class RVQuarn;

class TFormCopyMirel : public vcl::TForm {
public:
    explicit TFormCopyMirel(QWidget* owner = nullptr);
    ~TFormCopyMirel() override;

    // True when the disc was copied (and its source removed when the box was set).
    bool Execute(RVQuarn* disc);
    // One copy into the folder EditDst names; true on success.
    bool Copy();

    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TEdit* EditDst = nullptr;
    vcl::TButton* ButtonBrowse = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;
    vcl::TProgressBar* ProgressBar = nullptr;
    vcl::TCheckBox* CheckBoxDelete = nullptr;

private:
    void ButtonBrowseClick(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonCancelClick(vcl::TObject* sender);
    void EditDstChange(vcl::TObject* sender);
    // The host form of the disc's folder and of EditDst's folder.
    std::string SourceFolder() const;
    std::string TargetFolder() const;

    RVQuarn* disc_ = nullptr;
};
