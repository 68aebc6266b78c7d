#pragma once
// The ISO export window of the disc window: saves a one-track data disc as an ISO
// image (virtual/cvtiso.h) with a progress bar and a Cancel button.
#include "platform/vcl/vcl.h"

#include <string>

class RVQuarn;

class TFormConvertIso : public vcl::TForm {
public:
    explicit TFormConvertIso(QWidget* owner = nullptr);
    ~TFormConvertIso() override;

    // Asks for the image file and writes it; true on success. A disc that cannot
    // give a true image is refused with a message before anything is asked.
    bool Execute(RVQuarn* disc);
    // The block transfer itself into path (Windows form).
    bool Convert(RVQuarn* disc, const std::string& path);
    void SetCancelable(bool on);

    vcl::TLabel* LabelTitle = nullptr;
    vcl::TLabel* LabelItem = nullptr;
    vcl::TLabel* LabelGauge = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;
    vcl::TProgressBar* ProgressBar = nullptr;

private:
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
};
