#pragma once
// TFormCloseSession: closes the open tracks and the open session of the disc in the
// recorder, so that a disc left open becomes readable in ordinary drives. The
// session is closed by the close-session thread; the dialog shows an estimate.
#include "ostrel/estimatedprogress.h"
#include "platform/vcl/vcl.h"

class RVDrive;

class TFormCloseSession : public vcl::TForm {
public:
    // Owned by the main window, the disc is ejected after the attempt; owned by the
    // repair wizard it stays in, with the tray locked.
    explicit TFormCloseSession(QWidget* owner = nullptr);
    ~TFormCloseSession() override;

    // True when the disc ends up closed (or needed nothing).
    bool Execute();

    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelGauge;
    vcl::TProgressBar* ProgressBar;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TTimer* TimerProgress;

    void ButtonOkClick(vcl::TObject* sender);

    bool Result = false;
    // The sense code a failed close ended with.
    std::uint32_t CloseSense = 0;
    EstimatedProgress Estimate;

private:
    bool CloseSession();
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);

    RVDrive* drive_;
    bool ownedByMain_;
    bool ownedByWizard_;
};

extern TFormCloseSession* FormCloseSession;
