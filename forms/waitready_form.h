#pragma once
// The window that asks for a disc while a drive is not ready: it polls the drive
// and closes by itself when the disc can be read, or when the user cancels.
#include "platform/vcl/vcl.h"

class RVDrive;

class TFormWaitReady : public vcl::TForm {
public:
    explicit TFormWaitReady(QWidget* owner = nullptr);
    ~TFormWaitReady() override;

    // True when the disc became readable, false after Cancel.
    bool WaitForDisc(RVDrive* drive);

    vcl::TImage* Image = nullptr;
    vcl::TLabel* LabelMessage = nullptr;
    vcl::TLabel* LabelDrive = nullptr;
    vcl::TPanel* PanelButton = nullptr;
    vcl::TButton* Button = nullptr;

private:
    void FormCreate(vcl::TObject* sender);
    void Layout();
};

// The window while one is shown.
extern TFormWaitReady* FormWaitReady;
