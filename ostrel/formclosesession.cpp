#include "ostrel/formclosesession.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "recording/threadwait.h"
#include "recording/thvrcd.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drivex.h"

#include <QBoxLayout>

TFormCloseSession* FormCloseSession = nullptr;

namespace {

// The block mode a session is closed in: that of its last track.
int CloseMode(int trackMode)
{
    if (trackMode & 0x08)
        return 0x08;
    return trackMode == 0x10 ? 0x10 : 0x21;
}

} // namespace

TFormCloseSession::TFormCloseSession(QWidget* owner)
    // The owner only decides what happens to the disc: a child window would share
    // the disabling of the windows below the form stack's top.
    : TForm(nullptr), Estimate(nullptr, nullptr), drive_(CurrentDrive), ownedByMain_(owner && owner == FormMain),
      ownedByWizard_(owner && owner != FormMain)
{
    FormCloseSession = this;
    setObjectName("FormCloseSession");
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    LabelTitle = new TLabel(this, "LabelTitle");
    ProgressBar = new TProgressBar(this, "ProgressBar");
    ProgressBar->SetMax(100);
    LabelGauge = new TLabel(this, "LabelGauge");
    column->addWidget(LabelTitle);
    column->addWidget(ProgressBar);
    column->addWidget(LabelGauge);
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->OnClick = Bind(this, &TFormCloseSession::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    Estimate = EstimatedProgress(ProgressBar, LabelGauge);
    TimerProgress = Estimate.MakeTimer(this);

    if (FormMain)
        setFont(FormMain->font());
    SetCaption(LangText(1080));
    LabelTitle->SetCaption(LangText(1081));
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    resize(303, 148);
}

TFormCloseSession::~TFormCloseSession()
{
    if (drive_ && !ownedByWizard_)
        drive_->LoadEject(4);
    FormCloseSession = nullptr;
}

bool TFormCloseSession::Execute()
{
    SetCaption(LangText(1080));
    ButtonOk->SetCaption(LangText(40));
    ButtonOk->SetEnabled(true);
    ButtonCancel->SetCaption(LangText(41));
    ButtonCancel->SetEnabled(true);
    TimerProgress->SetEnabled(false);
    Estimate.Reset();
    Result = false;
    ShowModalStacked(this);
    return Result;
}

void TFormCloseSession::FormCloseQuery(TObject*, bool& canClose)
{
    if (ButtonOk->Enabled())
        return;
    MessageBeep(0x10);
    canClose = false;
    ButtonCancel->SetEnabled(false);
}

void TFormCloseSession::ButtonOkClick(TObject*)
{
    if (ButtonOk->Enabled() && !ButtonCancel->Enabled()) {
        SetModalResult(mrOk);
        return;
    }
    ButtonOk->SetEnabled(false);
    ButtonCancel->SetEnabled(false);
    LabelTitle->SetCaption(LangText(1082));
    if (!drive_ || !drive_->WaitReady(3)) {
        ButtonOk->SetEnabled(true);
        SetModalResult(mrAbort);
        return;
    }
    drive_->LoadEject(3);
    if (drive_->IsBlankDisc()) {
        LabelTitle->SetCaption(LangText(1086));
        Result = true;
    } else if (drive_->IsDiscClosed()) {
        LabelTitle->SetCaption(LangText(1087));
        Result = true;
    } else if (drive_->AreTracksClosed() && drive_->IsClosedLastSession()) {
        // Nothing was closed, so nothing is said to have been.
        LabelTitle->SetCaption(LangText(2072));
        Result = true;
    } else {
        const int last = drive_->GetLastTrack();
        for (int track = last; track <= last + 1 && !drive_->AreTracksClosed(); ++track)
            drive_->CloseTrack(track);
        // The title always says how it ended: closed, or not, never left at "Closing".
        if (drive_->IsClosedLastSession()) {
            LabelTitle->SetCaption(LangText(1083));
            Estimate.RunToEnd(100, 0);
            Result = true;
        } else {
            SetModalResult(mrNone);
            EnableScreenSaver(false);
            if (CloseSession()) {
                LabelTitle->SetCaption(LangText(1083));
                Result = true;
            } else {
                LabelTitle->SetCaption(LangTextF(1084, unsigned(CloseSense)));
            }
        }
    }
    EnableScreenSaver(true);
    if (!ownedByWizard_)
        drive_->LoadEject(4);
    if (ownedByMain_)
        drive_->LoadEject(2);
    if (FormMain)
        FormMain->ResetDriveState();
    ButtonOk->SetEnabled(true);
    ButtonCancel->SetEnabled(false);
    SetModalResult(mrNone);
}

bool TFormCloseSession::CloseSession()
{
    drive_->SetWriteType(0);
    const int last = drive_->GetLastTrack();
    drive_->SetRecordingMode(CloseMode(drive_->GetTrackBlockMode(last)), false, -1);
    drive_->SetTestWrite(false);
    drive_->SetCloseDisc(false);

    RVGetProgressTime estimate(drive_);
    estimate.StartSession = drive_->GetSessionCount() + 1;
    estimate.SessionCount = 1;
    estimate.Speed = drive_->GetWriteSpeed();
    estimate.Rewritable = drive_->IsErasableDisc();
    Estimate.Start(estimate.GetTime());
    TimerProgress->SetEnabled(true);

    TThreadCloseSession thread(drive_, 1);
    DiscThreadView view;
    WaitDiscThread(thread, view);
    const bool result = thread.Result;
    if (result) {
        LogLine("Success: Close session command.\n");
        TimerProgress->SetEnabled(false);
        char title[128];
        std::snprintf(title, sizeof title, "%s(%d) Close session", __FILE__, __LINE__);
        Estimate.Report(title);
        Estimate.RunToEnd(drive_->IsVirtualRecorder() ? 20 : 2, drive_->IsVirtualRecorder() ? 0 : 300);
    } else {
        LogLine("CloseSessionError: %06X\n", unsigned(thread.SenseCode));
        CloseSense = thread.SenseCode;
    }
    TimerProgress->SetEnabled(false);
    return result;
}
