/*
 * Runs the copy dialog from opening to close: it builds the window, carries out one pass at a time
 * and reports the outcome. Execute calls Prepare, which records read or write mode in passFlags_,
 * then enters the modal loop. ButtonOkClick, reached by a click or the kick timer, performs a
 * whole pass within its own call: MakeImages in read mode, RecordDisc for the test and the real
 * writing in write mode. Both modes finish in EndPass. A disabled OK button marks a running pass,
 * and FormCloseQuery depends on it.
 */
#include "ostrel/formcopyrecord.h"
#include "ostrel/copyview.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/signal.h"
#include "common/utility.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "ostrel/formconfig.h"
#include "ostrel/formmain.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/startup.h"
#include "ostrel/testreport.h"
#include "ostrel/unitcopy.h"
#include "platform/msgbox.h"
#include "recording/threadwait.h"
#include "recording/thrdcd.h"
#include "recording/thvrcd.h"
#include "recording/thwrcd.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/drivex.h"

#include <QBoxLayout>

#include <functional>
#include <string>

#include <algorithm>
#include <cstdio>
#include <ctime>

TFormCopyRecord* FormCopyRecord = nullptr;

namespace {

// Narrowed to int because the log lines print it with %d.
int Tick() { return int(RVElapsedTicks()); }

} // namespace

// UnitCopy may be null; the unit, track table and source are then null too and Execute refuses to
// run. Source and recorder can be the same drive, so later code compares the two pointers before
// it touches a tray.
TFormCopyRecord::TFormCopyRecord(QWidget*)
    // No Qt parent: a child would share the disabling of the windows below the form stack's top.
    : TForm(nullptr), unit_(UnitCopy), tracks_(UnitCopy ? &UnitCopy->Tracks : nullptr),
      source_(UnitCopy ? UnitCopy->SourceDrive : nullptr), recorder_(CurrentDrive)
{
    LogLine("FormCopyRecord->FormCreate(Begin) Tick=%d\n", Tick());
    FormCopyRecord = this;
    setObjectName("FormCopyRecord");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    auto* column = new QVBoxLayout(ClientArea());
    PanelProgress = new TPanel(this, "PanelProgress");
    auto* progress = new QVBoxLayout(PanelProgress);
    LabelTitle = new TLabel(PanelProgress, "LabelTitle");
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelCount = new TLabel(PanelProgress, "LabelCount");
    LabelPosition = new TLabel(PanelProgress, "LabelPosition");
    ProgressBar = new TProgressBar(PanelProgress, "ProgressBar");
    ProgressBar->SetMax(100);
    LabelGauge = new TLabel(PanelProgress, "LabelGauge");
    for (QWidget* w : std::initializer_list<QWidget*>{LabelTitle, LabelCount, LabelPosition, ProgressBar, LabelGauge})
        progress->addWidget(w);
    PanelComment = new TPanel(this, "PanelComment");
    auto* comment = new QHBoxLayout(PanelComment);
    LabelComment = new TLabel(PanelComment, "LabelComment");
    comment->addWidget(LabelComment);
    // The panel's visibility is also state: ButtonOkClick takes a visible comment panel to mean
    // that the last pass succeeded.
    PanelComment->Hide();
    column->addWidget(PanelProgress);
    column->addWidget(PanelComment);
    ButtonOk = new TButton(this, "ButtonOk", LangText(40));
    ButtonOk->SetDefault(true);
    ButtonOk->OnClick = Bind(this, &TFormCopyRecord::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel", LangText(41));
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    TimerProgress = new TTimer(this);
    TimerProgress->SetInterval(500);
    // Stays off until RecordDisc has an estimate to measure against. While images are made the bar
    // follows the blocks read instead.
    TimerProgress->SetEnabled(false);
    TimerProgress->OnTimer = Bind(this, &TFormCopyRecord::TimerProgressTimer);
    TimerKick = new TTimer(this);
    TimerKick->SetEnabled(false);
    // The kick timer shares the OK handler, so a pass that needs no click starts just as if OK had
    // been pressed.
    TimerKick->OnTimer = Bind(this, &TFormCopyRecord::ButtonOkClick);
    if (FormMain) {
        setFont(FormMain->font());
        FormMain->EnableMainte(false);
    }
    std::string caption = LangText(814);
    if (InstanceNumber != 0 && recorder_)
        caption += " > " + recorder_->DisplayName;
    SetCaption(caption);
    LabelGauge->SetCaption(LangTextF(157, 0));
    resize(303, 148);
    if (recorder_) {
        // A first value from the disc in the recorder now; RecordDisc works it out again before
        // each pass, since the disc may have changed.
        highCapacity_ = recorder_->GetFreeBlocks() > 450000;
        // Source and recorder stay spun up through the copy's long pauses.
        if (DriveKeeper) DriveKeeper->SetInactivityTimer(4800000);
        recorder_->Lock(true);
    }
}

// Undoes what the constructor took: tray, inactivity timer, drive lock and the main form's
// disabled state. Each is guarded, because the dialog can exist without a recorder or a main form.
TFormCopyRecord::~TFormCopyRecord()
{
    LogLine("FormCopyRecord->FormDestroy(Begin) Tick=%d\n", Tick());
    if (recorder_) {
        recorder_->LoadEject(TRAY_ALLOW_REMOVAL);
        if (DriveKeeper) DriveKeeper->SetInactivityTimer(-1);
        recorder_->Unlock();
    }
    // When one drive is both source and recorder, its tray was already released above.
    if (source_ && source_ != recorder_)
        source_->LoadEject(TRAY_ALLOW_REMOVAL);
    if (FormMain)
        FormMain->EnableMainte(true);
    // Cleared only while it still points here, so that destroying this dialog cannot wipe the
    // pointer of one created later.
    if (FormCopyRecord == this)
        FormCopyRecord = nullptr;
}

// While a settings form exists the dialog does test passes only: ButtonOkClick skips the real pass
// whenever this is true.
bool TFormCopyRecord::FromSettings() const { return FormConfig != nullptr; }

// The result is Success, not the modal result: leaving with Cancel after a finished copy still
// returns true.
bool TFormCopyRecord::Execute()
{
    if (!unit_ || !tracks_ || !recorder_)
        return false;
    Prepare();
    ShowModalStacked(this);
    return Success;
}

void TFormCopyRecord::EnableCancel(bool on)
{
    ButtonCancel->SetEnabled(on);
    // With Cancel off, the button drops its own cursor and shows the one inherited from its
    // parent.
    if (on)
        ButtonCancel->setCursor(Qt::ArrowCursor);
    else
        ButtonCancel->unsetCursor();
}

// Resets the dialog for a pass. Execute calls it once, and ButtonOkClick calls it again before
// each further copy, so whatever a pass leaves behind in these fields has to be reset here.
void TFormCopyRecord::Prepare()
{
    PanelComment->Hide();
    PanelProgress->Show();
    LabelTitle->Show();
    LabelPosition->Show();
    EnableCancel(true);
    ButtonOk->SetCaption(LangText(40));
    ButtonOk->SetEnabled(true);
    ProgressBar->SetPosition(0);
    LabelGauge->SetCaption("0%");
    preTest_ = PreTestMode != 0;
    const char* medium = LangText(recorder_->IsHighCapacityDisc() ? 161 : 158);
    tracks_->Recount();
    // Verify compares data tracks only, so without one there is nothing to compare, and the
    // setting is switched off before it can enter the time and progress totals.
    if (tracks_->DataTracks == 0 || (tracks_->DiscKind & 0xFF) >= 64)
        VerifyMode = 0;
    // The denominator for both the reading and the writing progress. Gaps are counted with the
    // tracks.
    totalBlocks_ = 0;
    for (int k = 0; k < tracks_->Count(); ++k)
        totalBlocks_ += tracks_->Item(k)->Length + tracks_->Item(k)->GapAfter;
    const bool write = OnTheFlyMode || unit_->ImagesPresent;
    // The high byte holds the mode, 1 for reading and 2 for writing; the low bits hold the
    // outcome, 1 for success and 2 for failure. A fresh write pass therefore starts as 0x200, and
    // 0x202 means that it failed.
    passFlags_ = (write ? 2 : 1) << 8;
    if (FromSettings() || !write) {
        LabelTitle->SetCaption(LangText(FromSettings() ? 821 : 815));
        LabelPosition->SetCaption(LangText(1190));
        LabelCount->Hide();
        // Reading and runs from the settings need no blank disc confirmed by the user, so they
        // start by themselves. A normal write pass waits for OK.
        TimerKick->SetEnabled(true);
    } else {
        if (PreTestMode && !unit_->PreTestDone)
            LabelTitle->SetCaption(LangTextF(822, medium));
        else
            LabelTitle->SetCaption(LangText(OnTheFlyMode ? 823 : 820));
        ButtonOk->SetEnabled(true);
        LabelCount->SetCaption(LangTextF(824, unit_->CopiesMade + 1));
        LabelCount->Show();
        LabelPosition->SetCaption(LangText(152));
    }
    Success = false;
    ending_ = mrNone;
    // A result left from the previous pass would otherwise count as a request to stop the next
    // one.
    SetModalResult(mrNone);
}

// An enabled OK button means that no pass is running, and the dialog may close. During a pass the
// close is refused, but when Cancel is available mrCancel is left as the modal result for the pass
// to notice; EndPass closes the dialog afterwards.
void TFormCopyRecord::FormCloseQuery(TObject*, bool& canClose)
{
    if (ButtonOk->Enabled())
        return;
    canClose = false;
    if (PanelProgress->isVisible() && ButtonCancel->Enabled()) {
        SetModalResult(mrCancel);
        return;
    }
    if (!PanelComment->isVisible())
        MessageBeep(MB_ICONERROR);
}

// Does one of four things by state: closes after a failed pass, closes with mrOk after images were
// made, prepares the next copy after a written one, or simply starts the pass. The third case
// falls through, so the next copy begins in the same call.
void TFormCopyRecord::ButtonOkClick(TObject*)
{
    // One shot: without this the timer would fire again while the pass is still running.
    TimerKick->SetEnabled(false);
    if (passFlags_ & 2) {
        SetModalResult(mrCancel);
        return;
    }
    if (PanelComment->isVisible()) {
        if (ReadMode()) {
            SetModalResult(mrOk);
            return;
        }
        Prepare();
        ButtonOk->SetFocus();
        recorder_->LoadEject(TRAY_LOAD);
    }
    Success = false;
    preTest_ = PreTestMode || FromSettings();
    // From here until EndPass the disabled OK button blocks a second start and makes
    // FormCloseQuery refuse to close.
    ButtonOk->SetEnabled(false);
    EnableCancel(true);
    ButtonCancel->SetFocus();
    written_ = false;
    if (ReadMode()) {
        if (source_)
            source_->LoadEject(TRAY_LOAD_LOCK);
        // Clears only the outcome bits and keeps the mode in the high byte, which ReadMode still
        // needs in EndPass.
        passFlags_ &= ~3;
        passFlags_ |= MakeImages() ? 1 : 2;
        if (passFlags_ & 1) {
            unit_->ImagesPresent = true;
            unit_->CopiesMade = 0;
            Success = true;
            LabelComment->SetCaption(LangText(819));
            PanelProgress->Hide();
            PanelComment->Show();
        } else {
            LabelTitle->SetCaption(LangText(818));
        }
        if (source_)
            source_->LoadEject(TRAY_ALLOW_REMOVAL);
        // With a single drive the source disc must make room for the blank one.
        if (Success && source_ == recorder_)
            recorder_->LoadEject(TRAY_EJECT);
        EndPass();
        return;
    }
    // The early exits here set neither outcome bit, so the user can change the disc and press OK
    // to try again.
    if (!recorder_->WaitReady(3)) {
        EndPass();
        return;
    }
    if (!recorder_->IsBlankDisc()) {
        recorder_->LoadEject(TRAY_EJECT);
        ErrorBox(LangText(855));
        EndPass();
        return;
    }
    if (OnTheFlyMode) {
        source_->LoadEject(TRAY_LOAD_LOCK);
        if (!source_->WaitReady(3)) {
            EndPass();
            return;
        }
    }
    if (WriteType == 2 && (tracks_->DiscKind == DISC_KIND_CDEXTRA || tracks_->Sessions > 1)) {
        const int text = tracks_->DiscKind == DISC_KIND_CDEXTRA ? 857 : 858;
        if (MsgBox(MB_YESNO | MB_ICONQUESTION, LangText(text)) != IDYES) {
            EndWith(mrNo);
            EndPass();
            return;
        }
        // Changed here rather than inside RecordDisc, which restores the write type on return, so
        // the test and the real pass both use it.
        WriteType = 1;
    }
    recorder_->LoadEject(TRAY_LOAD_LOCK);
    EnableScreenSaver(false);
    recorder_->SetSpeed(WriteSpeedTimes);

    bool real = true;
    // The loop repeats only for an underrun that the user answers with a slower test. Leaving it
    // with real still true leads on to the real pass; from the settings the result is always a
    // test alone.
    while ((PreTestMode && !unit_->PreTestDone) || FromSettings()) {
        preTest_ = true;
        const bool passed = RecordDisc();
        if (passed) {
            if (WriteType != 0 && recorder_->NeedsResetAfterTestPass())
                recorder_->Reset(true);
            // In this pause mode a passed test leads straight to the real pass without a report.
            if (!FromSettings() && RecordingPauseMode == 2)
                break;
            if (ReportPassedTest(recorder_, FromSettings())) {
                if (!FromSettings())
                    break;
                Success = true;
            }
            EndWith(mrOk);
            real = false;
            break;
        }
        if (WriteType != 0 && recorder_->NeedsResetAfterFailedPass())
            recorder_->Reset(false);
        // A cancelled test can still be followed by the real pass, but only in expert or
        // development mode and after a question.
        if (StatusCode == 1 && !FromSettings() && (ExpertMode || DevelopmentMode) &&
            MsgBox(MB_YESNO | MB_ICONQUESTION | 0x100, LangText(831)) == IDYES)
            break;
        if (StatusCode == 3 && SlowerAfterUnderrun())
            continue;
        // Skipped when mrCancel is already set, since EndPass then closes the dialog with that
        // result.
        if (ModalResult() != mrCancel)
            EndWith(mrAbort);
        real = false;
        break;
    }
    if (real && !FromSettings()) {
        preTest_ = false;
        // Once real writing starts, only a virtual recorder can be stopped freely. Verify turns
        // the button on again for the compare.
        EnableCancel(recorder_->IsVirtualDrive());
        // Set before the pass, because a failed write has used the disc as well and EndPass must
        // deal with it either way.
        written_ = true;
        if (RecordDisc()) {
            passFlags_ |= 1;
            // Set only after a good real pass, so further copies skip the test while a failed one
            // does not.
            unit_->PreTestDone = true;
            ++unit_->CopiesMade;
            LabelComment->SetCaption(LangTextF(840, unit_->CopiesMade));
            PanelProgress->Hide();
            PanelComment->Show();
            Success = true;
        } else {
            passFlags_ |= 2;
        }
    }
    EnableScreenSaver(true);
    EndPass();
}

// After a test pass the recorder ran out of data in: a slower test when the user
// wants one and the recorder can write more slowly; true when the test runs again.
bool TFormCopyRecord::SlowerAfterUnderrun() { return OfferSlowerTest(recorder_, FromSettings()); }

// What ends every pass: the trays, the written disc, the buttons and the title.
void TFormCopyRecord::EndPass()
{
    if (!ReadMode()) {
        recorder_->LoadEject(TRAY_ALLOW_REMOVAL);
        if (source_)
            source_->LoadEject(TRAY_ALLOW_REMOVAL);
    }
    if (written_) {
        if (!Success && recorder_->IsVirtualDrive() && CustomMode)
            SetMirelRunStatus(RUNSTATUS_REQ_RELOADDISC, recorder_->Inquiry[44]);
        else if (!recorder_->IsVirtualDrive())
            recorder_->LoadEject(TRAY_EJECT);
        if (FormMain)
            FormMain->ResetDriveState();
    }
    // Must come before the dialog is closed below, because FormCloseQuery turns down any close
    // while OK is disabled.
    ButtonOk->SetEnabled(true);
    ButtonOk->SetFocus();
    // Cancel ends the dialog after any pass.
    EnableCancel(true);
    if (StatusCode == 1)
        LabelTitle->SetCaption(LangText(ReadMode() ? 817 : 828));
    // A result chosen by the pass goes first. Otherwise a modal result still set here comes from a
    // close that was refused during the pass, and it is carried out now.
    if (ending_ != mrNone) {
        const int result = ending_;
        ending_ = mrNone;
        SetModalResult(result);
    } else if (ModalResult() != mrNone) {
        Close();
    }
}

// The result the dialog ends with once the pass is over: set while the pass runs,
// it would be taken for a close attempt, which asks the pass to stop.
void TFormCopyRecord::EndWith(int result) { ending_ = result; }

// A null text leaves the position line alone and only refreshes the gauge.
void TFormCopyRecord::ShowProgress(const char* text)
{
    if (text)
        LabelPosition->SetCaption(text);
    TimerProgressTimer(nullptr);
    WaitPumping(1);
}

void TFormCopyRecord::TimerProgressTimer(TObject*)
{
    // Time alone moves the bar, or the mean of time and blocks when a block percentage is known:
    // 60 s of an estimated 120 s give 50, and with 30 percent of the blocks written the bar shows
    // 40.
    if (TimerProgress->Enabled() && startTime_ != 0 && estimate_ > 0) {
        int position = int((std::time(nullptr) - startTime_) * 100 / estimate_);
        if (blockProgress_ >= 0)
            position = (std::min(position, 100) + blockProgress_) / 2;
        ProgressBar->SetPosition(std::min(position, 100));
    }
    if (TimerProgress->Enabled() && ProgressBar->Position() >= 100)
        LabelGauge->SetCaption(LangText(135));
    else
        LabelGauge->SetCaption(LangTextF(157, ProgressBar->Position()));
}

// Picks the first listed speed that keeps up with the writing, and strictly exceeds it on the fly.
// With 704, 1411 and 2822 the factors are 4, 8 and 16; at write speed 8 that gives 8 for images
// and 16 on the fly. If none is fast enough the last one stays.
void TFormCopyRecord::SetSourceSpeed()
{
    int factor = 0x7FFFFFFF;
    if (CustomMode && !OnTheFlyMode) {
        factor = ReadSpeedTimes;
    } else if (!recorder_->IsVirtualDrive()) {
        std::vector<int> speeds;
        if (source_->GetReadSpeeds(speeds) && !speeds.empty()) {
            factor = speeds.back() / 176;
            for (int kbs : speeds) {
                const int f = kbs / 176;
                if (OnTheFlyMode ? f > WriteSpeedTimes : f >= WriteSpeedTimes) {
                    factor = f;
                    break;
                }
            }
        }
    }
    source_->SetSpeed(factor);
}

// Reads the tracks one after another, each into its own temporary file, and stops at the first
// error. Images finished before that are kept, so a later run carries on from there.
bool TFormCopyRecord::MakeImages()
{
    LabelTitle->SetCaption(LangText(1191));
    StatusCode = 0;
    ProgressBar->SetPosition(0);
    ShowProgress(nullptr);
    if (!source_ || !source_->WaitReady(3)) {
        StatusCode = 1;
        return false;
    }
    int previousEnd = tracks_->Count() ? tracks_->Item(0)->Start : 0;
    const bool paused = WriteType != 0;
    if (paused && TheLog)
        TheLog->SetEcho(false, "*** Begin create image loop\n");
    std::int64_t done = 0;
    const int count = tracks_->Count();
    for (int k = 0; k < count && StatusCode == 0; ++k) {
        CDTRACK& t = *tracks_->Item(k);
        // This track was already read by an earlier run. It still counts as progress, and its end
        // is needed for the pregap of the next track.
        if (t.TempFile[0] && PathExistsAny(t.TempFile)) {
            done += t.Length;
            previousEnd = t.Start + t.Length;
            continue;
        }
        source_->SetBlockMode(t.BlockMode, t.BlockSize);
        if (t.BlockMode & 0x08)
            SetSourceSpeed();
        else
            source_->SetSpeed(0x7FFFFFFF);
        t.TempFile[0] = '\0';
        if (!MakeTempFileName(t.TempFile, unsigned(t.TrackNumber))) {
            t.TempFile[0] = '\0';
            ErrorBox(LangText(856));
            StatusCode = 24;
            break;
        }
        t.OwnsTempFile = 1;
        TThreadReadCd thread;
        thread.Drive = source_;
        thread.Address = t.Start;
        thread.Blocks = t.Length;
        thread.BlockSize = t.BlockSize;
        thread.File = t.TempFile;
        thread.ErrorMode = std::uint8_t(unit_->ReadDiscErrorMode);
        // With an active pregap the image starts where the track before it ended.
        if (k > 0 && WriteType != 0 && t.Pregap != 0) {
            // If the previous track ended at 20000 and this one starts at 20150 with 10000 blocks,
            // 10150 blocks are read from 20000. RecordDisc expects the image to hold these extra
            // blocks when it writes the pregap as track data.
            thread.Address = previousEnd;
            thread.Blocks += t.Start - previousEnd;
        }
        const int blocks = thread.Blocks;
        // Copied because done changes after the thread ends, while the callback needs the total
        // before this track.
        const std::int64_t base = done;
        CopyView view(
            *this,
            [&](std::int32_t n) {
                ProgressBar->SetPosition(int((base + n) * 100 / std::max(totalBlocks_, 1)));
                LabelGauge->SetCaption(LangTextF(157, ProgressBar->Position()));
            },
            [&] { return TrackLine(k + 1, count, int(thread.BlocksDone), blocks); }, [] { return true; });
        thread.Resume();
        const std::uint32_t status = WaitDiscThread(thread, view);
        if (status == THREAD_DONE) {
            LabelPosition->SetCaption(TrackLine(k + 1, count, blocks, blocks));
            previousEnd = t.Start + t.Length;
        } else {
            LogLine("ReadCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.LastSenseCode));
            // The general failure code; the checks below replace it with 1 for a cancel or 24 for
            // an image that could not be written.
            StatusCode = 2;
            // A partial image must not stay, or the check at the top of the loop would take it for
            // a finished one.
            DeleteSourceFile(t.TempFile);
            t.TempFile[0] = '\0';
            if (status != THREAD_CANCELLED)
                ShowReadStatus(thread);
        }
        done += thread.BlocksDone;
        if (status == THREAD_CANCELLED)
            StatusCode = 1;
        if (status == READ_CANT_WRITE) {
            ErrorBox(LangText(856));
            StatusCode = 24;
        }
        source_->SetBlockMode(0x10, -1);
    }
    if (paused && TheLog)
        TheLog->SetEcho(true, "*** End create image loop\n");
    // The gaps counted in totalBlocks_ are not all read, so the bar can stop short of 100 and is
    // filled here.
    if (StatusCode == 0) {
        ProgressBar->SetPosition(100);
        LabelGauge->SetCaption("100%");
    }
    return StatusCode == 0;
}

