/*
 * Runs a four-page wizard (confirm recorder, choose session, progress, finish) that builds a new
 * file system image for a disc and writes it as one more session. ButtonFwdClick drives it, and
 * the visible panel is the state: the first page leads to CheckDisc and PrepareDisc, the second to
 * RepairState, which makes the image, checks that it fits and passes it to WriteTrack, and
 * ShowFinish then reads the result back. The recorder is taken once at construction, and its
 * device id, stored when the first page is confirmed, is checked again before later steps.
 * Session, FreeMB, PartialRepair and EjectAtEnd carry results from one step to the next.
 */
#include "ostrel/formrepair.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formclosesession.h"
#include "ostrel/formmain.h"
#include "ostrel/formselecttrack.h"
#include "ostrel/repairimage.h"
#include "ostrel/sourcefiles.h"
#include "platform/msgbox.h"
#include "platform/userpath.h"
#include "recording/threadwait.h"
#include "recording/thwrcd.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drivex.h"

#include <QBoxLayout>
#include <QGridLayout>

#include <cstring>

namespace {

// The formatter's status for a made image and for a cancelled run.
constexpr int kImageMade = 2;
constexpr int kImageCancelled = 19;

// The panel gets a vertical layout of its own here, because PageLabel and the constructor add
// controls through page->layout() and rely on it being there.
TPanel* Page(QWidget* parent, const char* name, QVBoxLayout* stack)
{
    auto* page = new TPanel(parent, name);
    new QVBoxLayout(page);
    stack->addWidget(page);
    return page;
}

// Word wrap is on for these labels, so a long translated text grows downwards instead of widening
// the wizard. The bold form is used for page titles and changes just the weight of the font the
// label already has.
TLabel* PageLabel(TPanel* page, const char* name, const std::string& caption, bool bold = false)
{
    auto* label = new TLabel(page, name);
    label->SetCaption(caption);
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    page->layout()->addWidget(label);
    return label;
}

// The write thread's progress and message on the wizard.
class RepairView : public DiscThreadView {
public:
    explicit RepairView(TLabel* status) : status_(status) {}
    // A null or empty text is ignored, which leaves the previous message on the wizard instead of
    // blanking it.
    void ShowMessage(const char* text) override
    {
        if (text && *text)
            status_->SetCaption(text);
    }

private:
    // Borrowed from the form; the view must not outlive the label it writes to.
    TLabel* status_;
};

} // namespace

// Builds the four pages into one carrier panel and leaves them for Execute to show or hide. The
// recorder is copied from CurrentDrive once, so a later change of the current drive does not
// redirect the repair; OnConfirmedDrive notices the difference instead. Estimate starts with null
// controls because the progress bar and gauge do not exist yet when members are initialised.
TFormRepair::TFormRepair(QWidget* owner)
    // No Qt parent: a child of the main window would share its disabling under the
    // form stack.
    : TForm(nullptr), Estimate(nullptr, nullptr), drive_(CurrentDrive)
{
    (void)owner;
    LogLine("FormRepair->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    setObjectName("FormRepair");
    // Published for other forms: the session chooser tests this pointer and locks its "last" check
    // box while a repair wizard exists. The destructor clears it again.
    FormRepair = this;
    if (FormMain)
        setFont(FormMain->font());
    auto* column = new QVBoxLayout(ClientArea());
    PanelCarrier = new TPanel(this, "PanelCarrier");
    auto* stack = new QVBoxLayout(PanelCarrier);
    PanelTop = Page(PanelCarrier, "PanelTop", stack);
    LabelTopTitle = PageLabel(PanelTop, "LabelTopTitle", LangText(659), true);
    LabelTop = PageLabel(PanelTop, "LabelTop", "");
    PanelSelect = Page(PanelCarrier, "PanelSelect", stack);
    LabelSelectTitle = PageLabel(PanelSelect, "LabelSelectTitle", LangText(661), true);
    LabelSelect1 = PageLabel(PanelSelect, "LabelSelect1", "");
    LabelSelect2 = PageLabel(PanelSelect, "LabelSelect2", LangText(663));
    RadioButtonAppend = new TRadioButton(PanelSelect, "RadioButtonAppend", LangText(664));
    RadioButtonNew = new TRadioButton(PanelSelect, "RadioButtonNew", LangText(665));
    CheckBoxCloseDisc = new TCheckBox(PanelSelect, "CheckBoxCloseDisc", LangText(246));
    for (QWidget* control : {static_cast<QWidget*>(RadioButtonAppend), static_cast<QWidget*>(RadioButtonNew),
                             static_cast<QWidget*>(CheckBoxCloseDisc)})
        PanelSelect->layout()->addWidget(control);
    PanelProgress = Page(PanelCarrier, "PanelProgress", stack);
    LabelProgressTitle = PageLabel(PanelProgress, "LabelProgressTitle", LangText(666), true);
    LabelProgress1 = PageLabel(PanelProgress, "LabelProgress1", "");
    LabelProgress2 = PageLabel(PanelProgress, "LabelProgress2", LangText(668));
    ProgressBar = new TProgressBar(PanelProgress, "ProgressBar");
    // The bar runs from 0 to 100, so positions on it are percentages.
    ProgressBar->SetMax(100);
    PanelProgress->layout()->addWidget(ProgressBar);
    LabelGauge = PageLabel(PanelProgress, "LabelGauge", "");
    PanelFinish = Page(PanelCarrier, "PanelFinish", stack);
    LabelFinishTitle = PageLabel(PanelFinish, "LabelFinishTitle", LangText(669), true);
    GroupBoxInfo = new TGroupBox(PanelFinish, "GroupBoxInfo", LangText(670));
    auto* info = new QGridLayout(GroupBoxInfo);
    LabelSize = new TLabel(GroupBoxInfo, "LabelSize");
    LabelSize->SetCaption(LangText(671));
    LabelSizeMB = new TLabel(GroupBoxInfo, "LabelSizeMB");
    LabelSizeMSF = new TLabel(GroupBoxInfo, "LabelSizeMSF");
    LabelVolume = new TLabel(GroupBoxInfo, "LabelVolume");
    LabelVolume->SetCaption(LangText(672));
    LabelVName = new TLabel(GroupBoxInfo, "LabelVName");
    info->addWidget(LabelSize, 0, 0);
    info->addWidget(LabelSizeMB, 0, 1);
    info->addWidget(LabelSizeMSF, 0, 2);
    info->addWidget(LabelVolume, 1, 0);
    info->addWidget(LabelVName, 1, 1, 1, 2);
    PanelFinish->layout()->addWidget(GroupBoxInfo);
    column->addWidget(PanelCarrier, 1);

    LabelStatus = new TLabel(this, "LabelStatus");
    column->addWidget(LabelStatus);
    auto* buttons = new QHBoxLayout;
    ButtonRew = new TButton(this, "ButtonRew", LangText(342));
    ButtonRew->OnClick = Bind(this, &TFormRepair::ButtonRewClick);
    ButtonFwd = new TButton(this, "ButtonFwd", LangText(343));
    ButtonFwd->SetDefault(true);
    ButtonFwd->OnClick = Bind(this, &TFormRepair::ButtonFwdClick);
    ButtonCancel = new TButton(this, "ButtonCancel", LangText(41));
    ButtonCancel->SetCancel(true);
    // Ends the modal loop with mrCancel, which Execute reports as false. Work in progress is
    // protected by the button being disabled, not by a test here.
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    ButtonHelp = new TButton(this, "ButtonHelp", LangText(46));
    ButtonHelp->OnClick = Bind(this, &TFormRepair::ButtonHelpClick);
    buttons->addStretch(1);
    for (TButton* button : {ButtonRew, ButtonFwd, ButtonCancel, ButtonHelp})
        buttons->addWidget(button);
    column->addLayout(buttons);
    // Replaces the placeholder made in the initialiser list now that both controls exist. This has
    // to come before MakeTimer, so that the timer belongs to the estimate that drives the real
    // bar.
    Estimate = EstimatedProgress(ProgressBar, LabelGauge);
    TimerProgress = Estimate.MakeTimer(this);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    SetCaption(LangText(658));
    // Set from the stored mode even where the box is hidden. RepairState and WriteTrack read the
    // box itself, so outside custom mode the stored mode still decides whether the disc is closed.
    CheckBoxCloseDisc->SetChecked(CloseDiscMode != 0);
    CheckBoxCloseDisc->SetVisible(CustomMode);
    SetFirstPage();
    if (FormMain)
        FormMain->EnableMainte(false);
    resize(480, 300);
}

// Undoes what the wizard did to the program and the drive: the tray lock taken on leaving the
// first page, the maintenance state and the global pointer.
TFormRepair::~TFormRepair()
{
    if (drive_) {
        // Removal must be allowed before the eject below, since the tray may still be locked from
        // the first page. EjectAtEnd is set when a session was closed but no write followed,
        // because RepairState clears it after its own reload.
        drive_->LoadEject(TRAY_ALLOW_REMOVAL);
        if (EjectAtEnd)
            drive_->LoadEject(TRAY_EJECT);
    }
    if (FormMain)
        FormMain->EnableMainte(true);
    FormRepair = nullptr;
    LogLine("FormRepair->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks()));
}

// Used both at construction and by the Back button, so the recorder name and the default choice
// are put back when the user returns to the start.
void TFormRepair::SetFirstPage()
{
    // The first page names the recorder; Next on it is the user's consent to repair
    // the disc in that drive and no other.
    LabelTop->SetCaption(LangTextF(660, drive_ ? drive_->DisplayName.c_str() : ""));
    RadioButtonAppend->SetChecked(true);
}

// Pages and buttons are put into their starting state before the window is shown; this works
// because UpdateButtons asks isVisibleTo(PanelCarrier), which does not need the window itself to
// be on screen. Any modal result other than mrOk counts as not repaired.
bool TFormRepair::Execute()
{
    HidePanels();
    PanelTop->Show();
    UpdateButtons();
    return ShowModalStacked(this) == mrOk;
}

// Blocks are 2048 bytes, two units of 1024, so a megabyte is 512 blocks, or 500 in custom mode.
// The division rounds down: 360000 blocks give 703 normally and 720 in custom mode.
int TFormRepair::Megabytes(int blocks) const { return blocks / ((CustomMode ? 1000 : 1024) / 2); }

// An empty text puts back the default status line and is not logged; other texts go to the log as
// well. The label is repainted at once because callers go straight on to drive commands that hold
// up normal painting.
void TFormRepair::ShowStatus(const std::string& text)
{
    if (text.empty()) {
        LabelStatus->SetCaption(LangText(152));
    } else {
        LabelStatus->SetCaption(text);
        LogLine("Message: %s\n", text.c_str());
    }
    LabelStatus->repaint();
    if (ButtonCancel->Enabled())
        WaitPumping(1);
}

// Three things must agree: the first page was confirmed, the recorder still has the device id
// stored then, and it is still the program's current drive. A mismatch is reported here, so
// callers just stop. It is asked again directly before writing, since the user may have spent a
// long time in dialogs in between.
bool TFormRepair::OnConfirmedDrive()
{
    if (drive_ && confirmedOnce_ && drive_->DeviceId == confirmed_ && CurrentDrive == drive_)
        return true;
    ErrorBox(LangTextF(1395, drive_ ? drive_->DisplayName.c_str() : ""));
    return false;
}

// The visible page selects the step. Early returns must call UpdateButtons themselves, because the
// buttons are switched off on entry and the form refuses to close while Cancel is disabled.
void TFormRepair::ButtonFwdClick(TObject*)
{
    DisableButtons();
    if (PanelTop->isVisibleTo(PanelCarrier)) {
        drive_->SetTestWrite(false);
        // Pressing Next on this page is the consent, so the device id is stored before the checks
        // that compare against it.
        confirmed_ = drive_->DeviceId;
        confirmedOnce_ = true;
        // The order matters: the drive must be ready and be the confirmed one before CheckDisc,
        // which can close tracks and sessions on the disc. CheckDisc also swaps the page on
        // success, so the code below prepares the second page.
        if (drive_->WaitReady(3) && OnConfirmedDrive() && CheckDisc()) {
            drive_->LoadEject(TRAY_LOAD_LOCK);
            ShowStatus("");
            // Without a session there is nothing to append to, so the choice moves to a new file
            // system and Append is greyed out. With one or more sessions Append is preselected.
            const bool sessions = drive_->GetSessionCount() > 0;
            RadioButtonNew->SetChecked(!sessions);
            RadioButtonAppend->SetChecked(sessions);
            RadioButtonAppend->SetEnabled(sessions);
        }
    } else if (PanelSelect->isVisibleTo(PanelCarrier)) {
        if (!OnConfirmedDrive()) {
            UpdateButtons();
            return;
        }
        // Zero means a new, empty file system. It is reset on each pass so that a session chosen
        // earlier does not survive a switch to the other radio button.
        Session = 0;
        if (RadioButtonAppend->Checked()) {
            // The chooser gives -1 when nothing was chosen, and the wizard then stays on this
            // page. It may also give 0, which continues as a new file system; custom mode asks
            // with a different question in that case.
            Session = FormMain ? FormMain->SelectTrack(0) : -1;
            if (Session == -1) {
                UpdateButtons();
                return;
            }
            if (CustomMode) {
                const int answer = Session ? MsgBox(33, LangTextF(1344, Session)) : MsgBox(49, LangText(1343));
                if (answer != platform::IDOK) {
                    UpdateButtons();
                    return;
                }
            }
        }
        // The finish page is reached only when the image was written and the disc could be read
        // again afterwards.
        if (RepairState())
            ShowFinish();
    } else if (PanelFinish->isVisibleTo(PanelCarrier)) {
        SetModalResult(mrOk);
    }
    UpdateButtons();
}

// Going back is possible from the selection page alone. The tray lock set by Next is released
// here, so that the user can change the disc before confirming again.
void TFormRepair::ButtonRewClick(TObject*)
{
    DisableButtons();
    if (PanelSelect->isVisibleTo(PanelCarrier)) {
        SetFirstPage();
        HidePanels();
        PanelTop->Show();
        drive_->LoadEject(TRAY_ALLOW_REMOVAL);
    }
    UpdateButtons();
}

void TFormRepair::ButtonHelpClick(TObject*)
{
    // The help file is outside the program.
}

// Decides whether the disc can be repaired at all. Setting a modal result ends the wizard:
// mrCancel for a drive that is not ready, mrOk for a blank disc, mrAbort for a closed or full one.
// When PrepareDisc fails no result is set, so the user stays on the first page and can try again.
bool TFormRepair::CheckDisc()
{
    RVSetCursor hourglass(crHourGlass);
    if (!drive_->WaitReady(3)) {
        SetModalResult(mrCancel);
        return false;
    }
    if (drive_->IsBlankDisc()) {
        InfoBox(LangText(715));
        SetModalResult(mrOk);
        return false;
    }
    if (drive_->IsDiscClosed()) {
        InfoBox(LangText(716));
        SetModalResult(mrAbort);
        return false;
    }
    if (!PrepareDisc())
        return false;
    drive_->GetLastTrack();
    FreeBlocks = drive_->GetFreeBlocks();
    // A disc with no room left gets the same message and result as a closed one, since neither can
    // take another session.
    if (FreeBlocks <= 0) {
        InfoBox(LangText(716));
        SetModalResult(mrAbort);
        return false;
    }
    PanelTop->Hide();
    PanelSelect->Show();
    // What the disc will have free once repaired, as the last page measures it.
    const int after = FreeBlocksAfterNewSession(drive_, FileSystem);
    // A negative figure means the space after the repair could not be worked out; the present free
    // space is shown instead. RepairState replaces the number once the real image size is known.
    FreeMB = Megabytes(after >= 0 ? after : FreeBlocks);
    LabelSelect1->SetCaption(LangTextF(662, FreeMB));
    return true;
}

// Brings the disc to a state where a new session can be started: open tracks are closed first,
// then an open last session. Both steps change the disc, so each one asks first, and a refusal
// leaves the remaining steps undone.
bool TFormRepair::PrepareDisc()
{
    if (!drive_->WaitReady(3))
        return false;
    ShowStatus(LangText(652));
    ShowStatus(LangText(653));
    if (!drive_->AreTracksClosed()) {
        if (MsgBox(33, LangText(1350)) != platform::IDOK)
            return false;
        if (!CloseTracks()) {
            ErrorBox(LangText(1351));
            return false;
        }
    }
    if (!drive_->IsClosedLastSession()) {
        if (MsgBox(33, LangText(901)) != platform::IDOK)
            return false;
        if (FormMain)
            FormMain->ResetDriveState();
        // The inner block destroys the closing form before the wizard goes on, so that form's
        // cleanup has finished by the time the drive is used again.
        bool closed = false;
        {
            TFormCloseSession close(this);
            closed = close.Execute();
        }
        // Set even when closing failed or was cancelled, so that the disc is ejected when the
        // wizard goes away. A later write clears it, because RepairState does its own reload.
        EjectAtEnd = true;
        if (!closed)
            return false;
    }
    return true;
}

// The reported track count may not match the tracks that are really open, so a few numbers on
// either side are tried. With a count of 5 that is tracks 3 to 8, and with a count of 1 it is 1 to
// 4. The loop ends as soon as the drive reports them closed; single failures are ignored, and the
// drive's final answer is the result.
bool TFormRepair::CloseTracks()
{
    if (!drive_->WaitReady(3))
        return false;
    const int count = drive_->GetTrackCount();
    for (int track = std::max(1, count - 2); track <= count + 3 && !drive_->AreTracksClosed(); ++track) {
        ShowStatus(FormatStr(LangText(1380), track));
        drive_->CloseTrack(track);
    }
    ShowStatus("");
    return drive_->AreTracksClosed();
}

// Makes the image in a temporary file, checks it against the disc, writes it and reloads the disc.
// Once the temporary name exists, each way out deletes the file. Up to the call of WriteTrack
// nothing is written to the disc here, so stopping earlier costs only the image.
bool TFormRepair::RepairState()
{
    LogLine("FormRepair->RepairState();\n");
    RVAutoDisableMainte mainte;
    // Closing the disc leaves no space to announce, so the free megabytes are named only when it
    // stays open.
    LabelProgress1->SetCaption(CheckBoxCloseDisc->Checked() ? std::string(LangText(1345)) : LangTextF(667, FreeMB));
    char image[260] = {};
    if (!MakeTempFileName(image, 0))
        return false;
    if (!drive_->WaitReady(3)) {
        DeleteSourceFile(image);
        SetModalResult(mrCancel);
        return false;
    }
    drive_->SetSpeed(0xFFFF);
    PanelSelect->Hide();
    PanelProgress->Show();
    ShowStatus("");
    // Clears a result left by an earlier step, which would otherwise end the wizard during the
    // work.
    SetModalResult(mrNone);
    LabelGauge->SetCaption(LangText(1346));
    RepairImageRun run;
    run.imageFile = image;
    run.session = Session;
    run.fileSystem = FileSystem;
    // Fills run with the status, the start address, the size and the list of incomplete files. Its
    // messages go straight to the label, past ShowStatus, so they are neither logged nor followed
    // by its waiting step.
    MakeRepairImage(drive_, run, [this](const std::string& text) { LabelStatus->SetCaption(text); });
    const int status = run.status, start = run.startBlock, blocks = run.totalBlocks;
    LogLine("CdfsFormater: Result=%d, Address=%d, Size=%d\n", status, start, blocks);
    if (status == kImageMade) {
        // The session's own image may be larger than the one measured up front.
        const int after = FreeBlocksAfterRepair(drive_, start, blocks);
        // A negative figure keeps the earlier estimate on the page.
        if (after >= 0 && !CheckBoxCloseDisc->Checked()) {
            FreeMB = Megabytes(after);
            LabelProgress1->SetCaption(LangTextF(667, FreeMB));
        }
    }
    if (status != kImageMade) {
        // A cancelled run ends without a message, because the user already knows; other failures
        // show the status together with the drive's sense code.
        if (status != kImageCancelled)
            ErrorBox(LangTextF(1347, status, unsigned(AspiSenseCode())));
        DeleteSourceFile(image);
        return false;
    }
    // Files the interrupted recording never finished are not carried whole: the user
    // learns which, and may stop before anything is written.
    PartialRepair = !run.unwritten.empty();
    // The flag outlives this method: ShowFinish uses it to choose a title that tells of a partial
    // repair.
    if (PartialRepair && MsgBox(49, LangTextF(1490, UnwrittenList(run).c_str())) != platform::IDOK) {
        DeleteSourceFile(image);
        return false;
    }
    // Nothing has been written yet: a repair that cannot be done stops here, with the
    // disc as it was.
    const int limit = drive_->GetNextWritableAddress() + drive_->GetFreeBlocks();
    if (!OnConfirmedDrive()) {
        DeleteSourceFile(image);
        return false;
    }
    // The sum is made in 64 bits so that a large start address cannot wrap round and pass the
    // test. With the next writable address at 200000 and 100000 blocks free the limit is 300000:
    // an image of 120000 blocks starting at 200000 would end at 320000 and is refused, and the
    // message names 120000 needed and 100000 available.
    if (start < 0 || std::int64_t(start) + blocks > limit) {
        ErrorBox(LangTextF(1400, blocks, std::max(0, limit - std::max(start, 0))));
        DeleteSourceFile(image);
        return false;
    }
    // The result is kept and returned at the end, because the tray, the drive state and the
    // temporary file need the same cleanup after a failed write as after a good one.
    const bool written = WriteTrack(image, start, blocks);
    drive_->LoadEject(TRAY_ALLOW_REMOVAL);
    // A real recorder goes out and in so that the system reads the new session; the
    // virtual recorder reports it at once, and its eject would unmount the disc.
    const bool reload = !drive_->IsVirtualRecorder();
    if (reload)
        drive_->LoadEject(TRAY_EJECT);
    // The eject owed after closing a session has now been done, or must not happen on a virtual
    // recorder, so the destructor should not repeat it.
    EjectAtEnd = false;
    if (FormMain)
        FormMain->ResetDriveState();
    FlushDrive(drive_->Letter());
    if (reload)
        drive_->LoadEject(TRAY_LOAD);
    DeleteSourceFile(image);
    LabelGauge->SetCaption(LangText(1348));
    // A reloaded disc needs longer to become ready, hence the larger limit than elsewhere. If it
    // does not, the result is false even after a good write, as ShowFinish could not read the
    // disc.
    if (!drive_->WaitReady(30)) {
        ShowStatus(LangText(1349));
        return false;
    }
    ShowStatus("");
    return written;
}

// An appended session takes over the block mode found at the start of the session it builds on.
// Session may be 0x7FFFFFFF for the last one, so it is clamped to the session count: with 3
// sessions the lookup uses session 3.
bool TFormRepair::SetTrackMode()
{
    drive_->SetCloseDisc(CheckBoxCloseDisc->Checked());
    const int mode = Session ? drive_->GetBlockModeAt(drive_->GetTrackStartFullToc(std::min(Session, drive_->GetSessionCount())))
                             : 0x21;
    return drive_->SetRecordingMode(mode, false, -1);
}

// Reports its own failure and sets Status to 21, which WriteTrack keeps apart from its general
// failure code.
bool TFormRepair::Calibrate()
{
    ShowStatus("Power calibration...");
    if (drive_->PowerCalibration())
        return true;
    const unsigned sense = unsigned(AspiSenseCode());
    // The lowest byte is masked off, so 0x05CD07 and 0x05CD00 select the same message. A code
    // outside the three cases is shown as a number.
    switch (sense & 0xFFFF00) {
    case 0x05CD00: ErrorBox(LangText(1076)); break;
    case 0x05CE00: ErrorBox(LangText(1077)); break;
    case 0x05CF00: ErrorBox(LangText(1078)); break;
    default: ErrorBox(LangTextF(1079, sense)); break;
    }
    Status = 21;
    return false;
}

// Writes the image as a single track and closes both track and session behind it. The order is
// fixed: recording mode, calibration, progress estimate, then the write thread. Status holds the
// detailed outcome and the return value is true only for 0.
bool TFormRepair::WriteTrack(const char* image, int address, int blocks)
{
    RVAutoDisableMainte mainte;
    LogLine("FormRepair->WriteTrack(%s, %d, %d);\n", image, address, blocks);
    // Failure is assumed until the thread reports something better, so an early return does not
    // leave a stale success from a previous run.
    Status = 2;
    RVGetProgressTime estimate(drive_);
    estimate.Speed = drive_->GetWriteSpeed();
    // The estimate describes the session about to be made: with 2 sessions on the disc it is
    // number 3, holding one track.
    estimate.StartSession = drive_->GetSessionCount() + 1;
    estimate.SessionCount = 1;
    estimate.TrackCount = 1;
    estimate.BlockCount = blocks;
    Estimate.Seconds = estimate.GetTime();
    if (!SetTrackMode() || !Calibrate()) {
        if (Status != 21)
            Status = 2;
        return false;
    }
    Estimate.Start(Estimate.Seconds);
    LabelGauge->SetCaption("0%");
    TimerProgress->SetEnabled(true);

    TThreadWriteCd thread;
    drive_->SetCloseDisc(CheckBoxCloseDisc->Checked());
    // The track whose mode the new one has to match: the first track of the chosen session,
    // clamped as in SetTrackMode, or the last track when a new file system is written.
    const int track = Session ? drive_->GetSessionFirstTrack(std::min(Session, drive_->GetSessionCount()))
                              : drive_->GetLastTrack();
    // The bit test is evaluated before the choice, so a track mode with bit 0x10 set gives 0x10
    // and others give 0x21; 0x21 itself does not contain that bit. This replaces the mode that
    // SetTrackMode set before calibration.
    drive_->SetRecordingMode(drive_->GetTrackBlockMode(track) & 0x10 ? 0x10 : 0x21, false, -1);
    thread.File = image;
    thread.DstDrive = drive_;
    thread.DstAddress = address;
    // This drive type is given the pregap explicitly, and the start moves back by the same amount
    // so that the data keeps its place. For address 12000 the thread starts at 11855, and 11855
    // plus 145 is 12000 again.
    if (drive_->DriveType == 0x0501) {
        thread.PreGap = 145;
        thread.DstAddress -= 145;
    }
    thread.Blocks = blocks;
    thread.WriteTrack = drive_->GetNextWritableTrack();
    thread.Mode = WRITE_CLOSE_TRACK | WRITE_CLOSE_SESSION;
    RepairView view(LabelStatus);
    thread.Resume();
    // Holds this method until the thread ends, while the view passes its messages on to the status
    // label. The thread and the view are locals, so the method must not return before that.
    const std::uint32_t result = WaitDiscThread(thread, view);
    // The timer is stopped before the error is shown, so the gauge does not keep moving behind the
    // message.
    if (result != THREAD_DONE) {
        TimerProgress->SetEnabled(false);
        LogLine("WriteCd=%d, AspiSensewCode=%06X", int(result), unsigned(thread.FirstSenseCode));
        ShowWriteStatus(thread);
        Status = 2;
    }
    // Translates the thread's result into the Status values listed in the header; a result not
    // named here keeps the 2 set above.
    if (result == THREAD_DONE)
        Status = 0;
    else if (result == THREAD_CANCELLED)
        Status = 1;
    else if (result == 0x8007)
        Status = 3;
    const bool something = thread.BlocksDone > 0;
    if (Status == 0 || something) {
        TimerProgress->SetEnabled(false);
        if (Status == 0) {
            // Only a complete write is reported, since a broken one would give a misleading time.
            // The gauge is then run to its end, because the estimate may be behind the real
            // finish.
            Estimate.Report(FormatStr("%s(%d) Repair disc", __FILE__, __LINE__));
            Estimate.RunToEnd(drive_->IsVirtualRecorder() ? 20 : 2, 300);
        }
    }
    return Status == 0;
}

// Shows what the disc really holds now, by reading the new session back instead of relying on the
// write result. A failed read ends the wizard with mrAbort, although the write itself had
// succeeded.
bool TFormRepair::ShowFinish()
{
    if (!drive_->WaitReady(3)) {
        SetModalResult(mrCancel);
        return false;
    }
    RVSetCursor hourglass(crHourGlass);
    drive_->GetLastTrack();
    FreeBlocks = drive_->GetFreeBlocks();
    const int start = drive_->GetTrackStartFullToc(drive_->GetLastSession());
    if (start == -1) {
        ErrorBox(LangText(889));
        SetModalResult(mrAbort);
        return false;
    }
    std::uint8_t descriptor[2048];
    drive_->SetBlockMode(0x10, 2048);
    // The ISO 9660 volume descriptor lies 16 blocks after the start of a session; a session
    // starting at block 11702 has it at 11718.
    if (!drive_->Read(start + 16, 1, 2048, descriptor)) {
        ErrorBox(LangText(891));
        SetModalResult(mrAbort);
        return false;
    }
    FreeMB = Megabytes(FreeBlocks);
    LabelSizeMB->SetCaption(FormatStr("%d MB", FreeMB));
    // A second holds 75 blocks and a minute 4500. 100000 free blocks give 22 minutes, 1000 blocks
    // over, which are 13 seconds and 25 blocks: 22:13:25.
    LabelSizeMSF->SetCaption(FormatStr("%02d:%02d:%02d", FreeBlocks / 4500, FreeBlocks % 4500 / 75, FreeBlocks % 75));
    // The volume name fills 32 bytes from offset 40 and has no terminating zero, so the precision
    // in the format is what stops the read at the end of the field.
    LabelVName->SetCaption(FormatStr("%-32.32s", reinterpret_cast<const char*>(descriptor + 40)));
    LabelFinishTitle->SetCaption(LangText(PartialRepair ? 1493 : 669));
    PanelProgress->Hide();
    PanelFinish->Show();
    return true;
}

// Each entry begins with a line break so that the list can follow directly after the message text.
// With 18 files the first 15 are named and the last line gives the remaining 3.
std::string TFormRepair::UnwrittenList(const RepairImageRun& run)
{
    // A box holds a screenful of names; the rest are counted.
    constexpr std::size_t kNamed = 15;
    std::string lines;
    for (std::size_t i = 0; i < run.unwritten.size() && i < kNamed; ++i) {
        const auto& file = run.unwritten[i];
        const std::string shown = platform::DiscPathForUser(file.Path);
        lines += "\n";
        // Three wordings: a folder has no sizes, a file with some data kept shows the kept and
        // full sizes, and a file with nothing kept shows just its full size.
        lines += file.Folder ? LangTextF(1498, shown.c_str())
                 : file.Kept ? LangTextF(1491, shown.c_str(), file.Kept, file.Size)
                             : LangTextF(1492, shown.c_str(), file.Size);
    }
    if (run.unwritten.size() > kNamed) {
        lines += "\n";
        lines += LangTextF(1494, int(run.unwritten.size() - kNamed));
    }
    return lines;
}

// Derives the button states from the visible page, so it must run after a page change. On the last
// page Cancel is off, because the disc has been written and there is nothing left to cancel, and
// Next takes the closing caption.
void TFormRepair::UpdateButtons()
{
    const bool last = PanelFinish->isVisibleTo(PanelCarrier);
    ButtonRew->SetEnabled(PanelSelect->isVisibleTo(PanelCarrier));
    ButtonFwd->SetEnabled(true);
    ButtonCancel->SetEnabled(!last);
    ButtonHelp->SetEnabled(!last);
    ButtonFwd->SetCaption(LangText(last ? 40 : 343));
}

// Leaves no page visible and the buttons off; the caller has to show a page and then call
// UpdateButtons.
void TFormRepair::HidePanels()
{
    for (TPanel* page : {PanelTop, PanelSelect, PanelProgress, PanelFinish})
        page->Hide();
    for (TButton* button : {ButtonRew, ButtonFwd, ButtonCancel, ButtonHelp})
        button->SetEnabled(false);
}

// Blocks a second click while a step runs. A disabled Cancel also makes FormCloseQuery refuse to
// close the window.
void TFormRepair::DisableButtons()
{
    for (TButton* button : {ButtonRew, ButtonFwd, ButtonCancel, ButtonHelp})
        button->SetEnabled(false);
}

// A disabled Cancel button means a step is running, and closing then would pull the form away from
// under it. The finish page is the exception, as Cancel stays off there although the work is over.
void TFormRepair::FormCloseQuery(TObject*, bool& canClose)
{
    if (ButtonCancel->Enabled() || PanelFinish->isVisibleTo(PanelCarrier))
        return;
    MessageBeep(0x10);
    canClose = false;
}
