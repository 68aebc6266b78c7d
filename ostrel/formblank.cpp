/*
 * Runs a modal dialog of three pages that erases a rewritable disc: Execute shows the prompt, OK
 * runs the checks, the confirmation and the erase, and the finish page appears when it succeeded.
 * The erase itself runs on thread_ while Erase pumps messages in a loop, so timer ticks and clicks
 * still arrive, and Cancel reaches that loop through CancelRequested. The chosen drive is held in
 * thread_->Drive, and the methods read it from there. The enabled state of OK doubles as the busy
 * flag that FormCloseQuery tests.
 */
#include "ostrel/formblank.h"

#include "forms/formstack2.h"
#include "forms/selectdrive_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "platform/clock.h"
#include "ostrel/formmain.h"
#include "recording/thblank.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drivex.h"

#include <QBoxLayout>
#include <QStyle>

#include <algorithm>
#include <cstdio>

namespace {

// Free plus used blocks above this make the estimate treat a closed disc as the larger kind.
constexpr int kHighCapacityBlocks = 450000;

vcl::TPanel* Page(TForm* form, const char* name, QBoxLayout* column)
{
    auto* panel = new vcl::TPanel(form, name);
    panel->SetBevelOuter(vcl::bvNone);
    column->addWidget(panel);
    return panel;
}

} // namespace

TFormBlank::TFormBlank(QWidget* owner) : TForm(owner), Estimate(nullptr, nullptr), thread_(new TThreadBlank)
{
    LogLine("FormBlank->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    setObjectName("FormBlank");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    PanelPrompt = Page(this, "PanelPrompt", column);
    auto* prompt = new QVBoxLayout(PanelPrompt);
    RadioButtonSpeedErase = new TRadioButton(PanelPrompt, "RadioButtonSpeedErase");
    LabelSpeed = new TLabel(PanelPrompt, "LabelSpeed");
    RadioButtonFullErase = new TRadioButton(PanelPrompt, "RadioButtonFullErase");
    LabelFull = new TLabel(PanelPrompt, "LabelFull");
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButtonSpeedErase, LabelSpeed, RadioButtonFullErase, LabelFull})
        prompt->addWidget(w);
    LabelSpeed->SetWordWrap(true);
    LabelFull->SetWordWrap(true);
    PanelProgress = Page(this, "PanelProgress", column);
    auto* progress = new QVBoxLayout(PanelProgress);
    LabelProgress = new TLabel(PanelProgress, "LabelProgress");
    ProgressBar = new TProgressBar(PanelProgress, "ProgressBar");
    LabelGauge = new TLabel(PanelProgress, "LabelGauge");
    progress->addWidget(LabelProgress);
    progress->addWidget(ProgressBar);
    progress->addWidget(LabelGauge);
    PanelFinish = Page(this, "PanelFinish", column);
    auto* finish = new QVBoxLayout(PanelFinish);
    auto* head = new QHBoxLayout;
    Image = new TImage(PanelFinish, "Image");
    Image->SetIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    LabelFinish = new TLabel(PanelFinish, "LabelFinish");
    head->addWidget(Image);
    head->addWidget(LabelFinish, 1);
    finish->addLayout(head);
    ProgressBar1 = new TProgressBar(PanelFinish, "ProgressBar1");
    LabelGauge1 = new TLabel(PanelFinish, "LabelGauge1");
    finish->addWidget(ProgressBar1);
    finish->addWidget(LabelGauge1);
    ProgressBar->SetMax(100);
    ProgressBar1->SetMax(100);
    ButtonDrive = new TButton(this, "ButtonDrive");
    ButtonDrive->OnClick = Bind(this, &TFormBlank::ButtonDriveClick);
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->OnClick = Bind(this, &TFormBlank::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    // Before the erase has started the button closes the dialog; afterwards it only leaves a
    // request, which the waiting loop in Erase picks up on its next round.
    ButtonCancel->OnClick = [this](TObject*) {
        if (started_)
            CancelRequested = true;
        else
            SetModalResult(mrCancel);
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonDrive);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    // The bar and the label exist only now, so the placeholder built on null pointers is replaced
    // here. This must come before MakeTimer: the assignment overwrites timer_ as well, and the
    // timer's callback keeps the address of this member.
    Estimate = EstimatedProgress(ProgressBar, LabelGauge);
    TimerProgress = Estimate.MakeTimer(this);

    if (FormMain) {
        setFont(FormMain->font());
        setWindowIcon(FormMain->windowIcon());
    }
    thread_->Drive = CurrentDrive;
    SetDriveCaption();
    QFont bold = LabelProgress->font();
    bold.setBold(true);
    LabelProgress->setFont(bold);
    LabelFinish->setFont(bold);
    LabelSpeed->SetCaption(LangText(1157));
    LabelFull->SetCaption(LangText(1158));
    RadioButtonSpeedErase->SetCaption(LangText(1159));
    RadioButtonFullErase->SetCaption(LangText(1160));
    RadioButtonSpeedErase->SetChecked(true);
    ButtonDrive->SetCaption(LangText(348));
    ButtonCancel->SetCaption(LangText(41));
    ButtonOk->SetCaption(LangText(40));
    // The explanations wrap at the dialog's width; the dialog is as high as the
    // prompt, its tallest page, needs at that width, so that they show whole.
    constexpr int kWidth = 303;
    // Hiding the other two pages comes before measuring: a Qt layout gives hidden widgets no room,
    // so only the prompt counts in the height below.
    ShowPanel(PanelPrompt);
    resize(kWidth, std::max(148, layout()->totalHeightForWidth(kWidth)));
}

TFormBlank::~TFormBlank()
{
    LogLine("FormBlank->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks()));
    // A drive picked in ButtonDriveClick is detached here, while CurrentDrive stays attached. It
    // has to happen before the reset, since the thread object holds the pointer.
    if (thread_->Drive && thread_->Drive != CurrentDrive)
        thread_->Drive->Detach();
    thread_.reset();
}

RVDrive* TFormBlank::Drive() const { return thread_->Drive; }

// The caption and the texts that name the kind of disc in the drive.
void TFormBlank::SetDriveCaption()
{
    RVDrive* drive = thread_->Drive;
    // Without a drive the texts fall back to the CD-RW wording.
    const bool large = drive && drive->IsHighCapacityDisc();
    SetCaption(LangTextF(1154, large ? "DVD-RW" : "CD-RW"));
    const char* word = LangText(large ? 163 : 160);
    LabelProgress->SetCaption(LangTextF(1155, word));
    LabelFinish->SetCaption(LangTextF(1156, word));
}

void TFormBlank::ShowPanel(TPanel* panel)
{
    for (TPanel* p : {PanelPrompt, PanelProgress, PanelFinish})
        p->SetVisible(p == panel);
}

// Puts the buttons, the estimate and Success back before showing the prompt, as an earlier run
// leaves them changed. It returns Success and not the modal result, because closing the finish
// page and ending a failed run are told apart by that flag.
bool TFormBlank::Execute()
{
    LogLine("Execute();\n");
    thread_->Drive = CurrentDrive;
    SetDriveCaption();
    ButtonDrive->SetVisible(DevelopmentMode || CustomMode);
    ButtonCancel->SetEnabled(true);
    ButtonOk->SetEnabled(true);
    Estimate.Reset();
    Success = false;
    ShowPanel(PanelPrompt);
    ShowModalStacked(this);
    return Success;
}

void TFormBlank::ButtonDriveClick(TObject*)
{
    TFormSelectDrive select(this);
    select.CheckBoxShowNextTime->Hide();
    RVDrive* chosen = select.SelectDrive(thread_->Drive);
    // The previous pick is detached unless it is CurrentDrive or was chosen again. A null choice
    // therefore falls back to CurrentDrive below and not to the previous pick, which has been
    // detached by then.
    if (thread_->Drive && thread_->Drive != CurrentDrive && thread_->Drive != chosen)
        thread_->Drive->Detach();
    thread_->Drive = chosen ? chosen : CurrentDrive;
    SetDriveCaption();
}

// OK is disabled from the start of ButtonOkClick until its cleanup is done, so a disabled OK means
// that work is going on. Closing is then refused with a beep, and the modal result is cleared so
// that none stays pending.
void TFormBlank::FormCloseQuery(TObject*, bool& canClose)
{
    if (ButtonOk->Enabled())
        return;
    MessageBeep(0x10);
    canClose = false;
    SetModalResult(mrNone);
}

// On the finish page OK just closes the dialog. Otherwise the whole erase runs inside this
// handler, from waiting for the drive to the cleanup, and the window keeps reacting because Erase
// and RunToEnd pump messages meanwhile.
void TFormBlank::ButtonOkClick(TObject*)
{
    if (PanelFinish->Visible()) {
        SetModalResult(mrOk);
        return;
    }
    // Switched off before anything is pumped: a second click during the erase would otherwise
    // enter this handler again.
    ButtonOk->SetEnabled(false);
    ButtonDrive->Hide();
    ButtonCancel->SetEnabled(false);
    RVDrive* drive = thread_->Drive;
    if (!drive || !drive->WaitReady(3)) {
        LogLine("Drive not ready\n");
        ButtonOk->SetEnabled(true);
        SetModalResult(mrAbort);
        return;
    }
    const bool lockTray = !(ExpertMode || DevelopmentMode || DebugMode);
    if (lockTray)
        drive->LoadEject(3);
    drive->SetSpeed(0xFFFF);
    // Reads the write speed after the request above and sets exactly that value, so the order of
    // the two calls matters.
    drive->SetSpeed(drive->GetWriteSpeed());
    // The division turns the speed into a multiple for the log: 1764 / 176 gives 10 times.
    LogLine("Write speed = %dtimes\n", drive->GetWriteSpeed() / 176);

    const int result = Erase();

    // The timer stops before RunToEnd pumps messages; a tick in between would put the bar back to
    // the position computed from the time.
    TimerProgress->SetEnabled(false);
    if (lockTray)
        drive->LoadEject(4);
    if (Success && result != mrCancel) {
        char title[128];
        std::snprintf(title, sizeof title, "%s(%d) Erase disc.", __FILE__, __LINE__);
        Estimate.Report(title);
        // With the bar already at 100 the loop in RunToEnd ends at once, so a drive that is not
        // ready gets no stepwise finish.
        if (!drive->IsReady(0))
            ProgressBar->SetPosition(100);
        // A bar at 30 needs four steps of 20, about 1.2 seconds with 300 ms after each; a virtual
        // recorder or development mode skips the pauses.
        Estimate.RunToEnd(20, drive->IsVirtualRecorder() || DevelopmentMode ? 0 : 300);
        ProgressBar1->SetPosition(ProgressBar->Position());
        LabelGauge1->SetCaption(LabelGauge->Caption());
    }
    // This also runs after an erase that failed, because the disc may have changed once the thread
    // was started and the main form's idea of it is then out of date.
    if (result != mrCancel && started_) {
        drive->LoadEject(2);
        FlushDrive(drive->Letter());
        if (FormMain)
            FormMain->ResetDriveState();
    }
    EnableScreenSaver(true);
    ButtonCancel->SetEnabled(false);
    ButtonOk->SetEnabled(true);
    ButtonOk->SetFocus();
    // After a success the result is mrNone, so the dialog stays open on this page until OK is
    // clicked again.
    if (Success)
        ShowPanel(PanelFinish);
    // Last: the dialog closes on a result only once OK is enabled again.
    SetModalResult(result);
}

// The checks before the erase; mrNone when the erase may go on, else the modal result.
int TFormBlank::Check()
{
    RVDrive* drive = thread_->Drive;
    std::uint8_t info[162];
    if (!drive->ReadDiscInformation(info)) {
        LogLine("Error: Read disc information=%06X\n", unsigned(AspiSenseCode()));
        ErrorBoxF(LangText(888), unsigned(AspiSenseCode()));
        return mrAbort;
    }
    if (!drive->IsErasableDisc()) {
        LogLine("Not erasable disc insert\n");
        InfoBoxF("%s", LangText(1161));
        return mrAbort;
    }
    // A blank disc is refused for the quick erase only; the full erase may still run on it.
    if (drive->IsBlankDisc() && RadioButtonSpeedErase->Checked()) {
        LogLine("Blank disc detected\n");
        InfoBox(LangText(1162));
        return mrAbort;
    }
    return mrNone;
}

// The blocks the tracks hold, as READ TRACK INFORMATION reports them.
int TFormBlank::CountBlocks()
{
    RVDrive* drive = thread_->Drive;
    int blocks = 0;
    for (int track = 1; track <= drive->GetTrackCount(); ++track) {
        std::uint8_t t[28];
        if (!drive->ReadTrackInformation(track, t)) {
            LogLine("Error: Read track %d information=%06X\n", track, unsigned(AspiSenseCode()));
            ErrorBox(LangText(1163));
            // One unreadable track gives up the whole sum, including the blocks added so far, and
            // takes the drive's used count. If that is negative, 360000 stands in; the number
            // serves the time estimate and does not limit what is erased.
            const int used = drive->GetUsedBlocks();
            return used >= 0 ? used : 360000;
        }
        // The four bytes are read most significant first: 00 05 7E 40 gives 360000. The first one
        // is widened to unsigned 32 bits so that its shift by 24 cannot run into an int's sign
        // bit.
        blocks += int(std::uint32_t{t[24]} << 24 | t[25] << 16 | t[26] << 8 | t[27]);
    }
    return blocks;
}

// Returns mrNone with Success set when the disc was erased, mrCancel when the question was
// declined or the thread ended as cancelled, and mrAbort when a check or the erase failed.
// Stopping the timer and restoring the drive and the screen saver are left to ButtonOkClick.
int TFormBlank::Erase()
{
    int result = Check();
    if (result != mrNone)
        return result;
    RVDrive* drive = thread_->Drive;
    // Filled from the disc as it stands. A quick erase keeps these figures, while a full one
    // replaces the block count below.
    RVGetProgressTime estimate(drive);
    estimate.TrackCount = drive->GetTrackCount();
    estimate.SessionCount = drive->GetSessionCount();
    estimate.BlockCount = CountBlocks();
    estimate.Rewritable = 1;
    estimate.Speed = drive->GetWriteSpeed();
    // The question names the drive: that drive, and no other, is erased.
    char name[64];
    std::snprintf(name, sizeof name, "%c: %s", drive->Letter() ? drive->Letter() : '?', drive->DisplayName.c_str());
    if (MsgBox(308, LangTextF(614, name)) != platform::IDYES) {
        LogLine("Cancel\n");
        return mrCancel;
    }
    // Set only after a yes, so the thread carries the id of the very drive the question named.
    thread_->ConfirmedDeviceId = drive->DeviceId;
    thread_->BlankAddress = 0;
    if (RadioButtonSpeedErase->Checked()) {
        LogLine("Set high speed blank command.\n");
        thread_->BlankType = BLANK_QUICK;
    } else {
        thread_->BlankType = BLANK_FULL;
        // A closed disc is estimated as one track in one session of a fixed size: 300000 free plus
        // used blocks count as 360000, and 2000000 count as 2407500. A disc still open uses its
        // own total.
        if (drive->IsDiscClosed()) {
            estimate.BlockCount = drive->GetFreeBlocks() + drive->GetUsedBlocks() > kHighCapacityBlocks ? 2407500 : 360000;
            estimate.TrackCount = 1;
            estimate.SessionCount = 1;
        } else {
            estimate.BlockCount = drive->GetFreeBlocks() + drive->GetUsedBlocks();
        }
    }
    BlockCount = estimate.BlockCount;
    // An estimate of 12 seconds becomes 30. Tick ignores an estimate of 0 or less, so the floor
    // also keeps the bar moving.
    const int seconds = std::max(estimate.GetTime(), 30);
    thread_->TimeOut = seconds;
    drive->PowerCalibration();
    // The clock starts after PowerCalibration returns, so the time that call takes is not counted
    // as erasing.
    Estimate.Start(seconds);
    TimerProgress->SetEnabled(true);
    LogLine("Used Blocks      = %d\n", BlockCount);
    LogLine("ProgressBar->Max = %d\n", seconds);
    LogLine("Write speed      = %dtimes\n", drive->GetWriteSpeed() / 176);
    LogLine("Start time       = %d\n", int(Estimate.StartTime));
    EnableScreenSaver(false);
    ShowPanel(PanelProgress);
    LogLine("Send blank command. Type=%d(0%XH), Address=%d(0%XH)\n", thread_->BlankType, thread_->BlankType,
        int(thread_->BlankAddress), unsigned(thread_->BlankAddress));
    // Every line goes through to the file while the erase runs.
    if (TheLog)
        ++TheLog->autoFlush;
    if (FormMain)
        FormMain->ResetDriveState();
    // Both flags are set before the thread runs and messages are pumped, so that a click on Cancel
    // from here on is a request and an old request does not end the new erase.
    started_ = true;
    CancelRequested = false;
    thread_->Resume();
    const bool mayCancel = ExpertMode || DevelopmentMode;
    while (!thread_->Done) {
        // Cancel is offered in expert or development mode, once the thread reports the erase as
        // accepted. Testing Enabled makes this happen once, and testing CancelRequested keeps the
        // button from coming back after the click.
        if (mayCancel && thread_->EraseState == ERASE_ACCEPTED && !ButtonCancel->Enabled() && !CancelRequested &&
            !drive->IsVirtualRecorder()) {
            ButtonCancel->SetCaption(LangText(47));
            ButtonCancel->SetEnabled(true);
        }
        // The loop does not leave here: it goes on until Done is set, even while the application
        // is closing, so this block can run on several rounds.
        if ((Application && Application->Terminated()) || CancelRequested) {
            ButtonCancel->SetEnabled(false);
            thread_->Terminate();
            SetModalResult(mrNone);
        }
        WaitPumping(500);
    }
    const int state = thread_->EraseState;
    if (state == ERASE_CANCELLED || state == ERASE_FINISHED) {
        Success = state == ERASE_FINISHED;
        LogLine("Blank command result status = %d\n", int(thread_->Error));
        LogLine("Last gauge = %s\n", LabelGauge->Caption().c_str());
        const std::int64_t end = platform::WallClockSeconds();
        LogLine("End time = %d\n", int(end));
        LogLine("End time - Start time = %d\n", int(end - Estimate.StartTime));
        result = state == ERASE_CANCELLED ? mrCancel : mrNone;
    } else {
        ErrorBoxF(LangText(1165), unsigned(thread_->SenseCode));
        result = mrAbort;
    }
    // Takes back the increment made before the thread was started. autoFlush is a counter, so a
    // return added between the two would leave it raised.
    if (TheLog)
        --TheLog->autoFlush;
    return result;
}
