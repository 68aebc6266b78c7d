/*
 * Writes a project to disc behind a modal dialog. Execute checks the room and shows the dialog;
 * OK, or a timer in a speed test, starts Write, which leads through WriteProject to Pass, first
 * for tests and then for the real write. Pass sends the track layout and runs the steps its
 * project kind needs. The steps share NextAddress, NextTrack and Result, so each starts where the
 * one before it ended and their order matters. Worker threads move the data while WriteView turns
 * their reports and the Cancel button into calls on the form.
 */
#include "ostrel/formwritedisc.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/resources.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formconfig.h"
#include "ostrel/formmain.h"
#include "ostrel/imagemaker.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/startup.h"
#include "ostrel/unitaudio.h"
#include "ostrel/writesteps.h"
#include "ostrel/unitdata.h"
#include "ostrel/unitmixed.h"
#include "disc/cdtext.h"
#include "disc/wave.h"
#include "recording/thrdcd.h"
#include "recording/threadwait.h"
#include "recording/thvrcd.h"
#include "recording/thwrcd.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/drivesession.h"
#include "scsi/drivex.h"

#include <QBoxLayout>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

enum : unsigned { kRunFlagWriting = 0x4 };

// The dialog's progress line and Cancel while a worker thread runs.
class WriteView : public DiscThreadView {
public:
    // base is what earlier threads already wrote, so several tracks can share one bar. A total of
    // zero or less becomes 1 to keep the percentage from dividing by zero. The format is kept as a
    // pointer and must outlive the view; it takes four numbers when track is above 0, else two.
    WriteView(TFormWriteDisc& form, int base, int total, const char* format, int track, bool askFirst,
              int tracks = 0, int length = 0, bool estimated = false)
        : form_(form), base_(base), total_(total > 0 ? total : 1), format_(format), track_(track), askFirst_(askFirst),
          tracks_(tracks), length_(length), estimated_(estimated)
    {
    }
    void Progress(std::int32_t done) override
    {
        done_ = done;
        // Multiplied in 64 bits, since blocks times 100 can pass the range of an int. Base 100000
        // with 50000 done of 300000 gives 50.
        const int percent = int(std::int64_t(base_ + done) * 100 / total_);
        if (estimated_) {
            // A real recorder's bar follows the estimate; in custom mode the blocks
            // written temper it.
            if (CustomMode)
                form_.ReportedPercent = percent < 100 ? percent : 100;
            // Called by hand so that the bar moves with each report as well as on the timer's own
            // ticks.
            form_.TimerGaugeTimer(nullptr);
            return;
        }
        form_.SetGauge(percent);
    }
    // A text from the thread wins; without one the line is built from the count the last Progress
    // call left in done_.
    void ShowMessage(const char* text) override
    {
        if (text && text[0]) {
            form_.LabelItem->SetCaption(text);
            return;
        }
        char line[128];
        if (track_ > 0)
            std::snprintf(line, sizeof line, format_, track_, tracks_, done_, length_);
        else
            std::snprintf(line, sizeof line, format_, done_, total_);
        form_.LabelItem->SetCaption(line);
    }
    bool CancelRequested() override
    {
        if (!form_.CancelRequested)
            return false;
        // A real write on a real recorder stops only when the user confirms it.
        if (askFirst_ && MsgBox(308, LangText(940)) != 6) {
            // Clearing the flag keeps the same click from raising the question again at the next
            // poll.
            form_.CancelRequested = false;
            return false;
        }
        return true;
    }
    // The request is on its way by now, so a second one is not taken.
    void Cancelling() override { form_.ButtonCancel->SetEnabled(false); }

private:
    TFormWriteDisc& form_;
    int base_, total_;
    const char* format_;
    int track_;
    bool askFirst_;
    int tracks_, length_;
    bool estimated_;
    std::int32_t done_ = 0;
};

// A missing drive counts as a real one.
bool IsVirtual(RVDrive* drive) { return drive && drive->IsVirtualDrive(); }

} // namespace

// The bits of ProjectMode pick the units: 2 means data and 1 means audio, so 1 has audio only, 2
// data only, and 0x13 and 0x23 have both. The main window and the drive are held from here until
// the destructor lets them go.
TFormWriteDisc::TFormWriteDisc(QWidget* owner)
    : TForm(owner), drive_(CurrentDrive), unit_(ProjectMode & 2 ? UnitData : nullptr),
      audio_(ProjectMode & 1 ? UnitAudio : nullptr)
{
    setObjectName("FormWriteDisc");
    // Made while the write settings dialog is open: its speed test.
    PreTest = FormConfig != nullptr;
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    // The finished state takes the title's row, so the progress bar keeps its place.
    auto* head = new QHBoxLayout;
    ImageLed = new TImage(this, "ImageLed");
    LabelTitle = new TLabel(this, "LabelTitle");
    ImageFinish = new TImage(this, "ImageFinish");
    ImageFinish->SetIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    LabelFinish = new TLabel(this, "LabelFinish");
    head->addWidget(ImageLed);
    head->addWidget(LabelTitle, 1);
    head->addWidget(ImageFinish);
    head->addWidget(LabelFinish, 1);
    column->addLayout(head);
    LabelItem = new TLabel(this, "LabelItem");
    // ButtonOkClick hides this label after a success; keeping its room stops the progress bar from
    // jumping.
    QSizePolicy keepRoom = LabelItem->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    LabelItem->setSizePolicy(keepRoom);
    ProgressBar = new TProgressBar(this, "ProgressBar");
    ProgressBar->SetMax(100);
    LabelGauge = new TLabel(this, "LabelGauge");
    column->addWidget(LabelItem);
    column->addWidget(ProgressBar);
    column->addWidget(LabelGauge);
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonOk->OnClick = Bind(this, &TFormWriteDisc::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->OnClick = Bind(this, &TFormWriteDisc::ButtonCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    TimerGauge = new TTimer(this);
    TimerGauge->SetEnabled(false);
    TimerGauge->SetInterval(500);
    TimerGauge->OnTimer = Bind(this, &TFormWriteDisc::TimerGaugeTimer);
    TimerKick = new TTimer(this);
    TimerKick->SetEnabled(false);
    TimerKick->SetInterval(500);
    // Does the same as a click on OK; Execute starts it for a speed test, which needs no click.
    TimerKick->OnTimer = Bind(this, &TFormWriteDisc::ButtonOkClick);
    TimerBlink = new TTimer(this);
    TimerBlink->SetEnabled(false);
    TimerBlink->SetInterval(400);
    TimerBlink->OnTimer = Bind(this, &TFormWriteDisc::TimerBlinkTimer);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };

    LogFormTick("FormWriteDisc->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    const int free = FormMain ? FormMain->GetFreeBlocks() : 0;
    // 450000 blocks of 2048 bytes are some 920 MB, more than a CD holds. Only the free room is
    // known here, so Write works it out again from the whole disc.
    LargeDisc = free > 450000;
    KindTitle = ProjectMode == 1 ? 1123 : LargeDisc ? 1120 : ProjectMode == 0x13 ? 1121 : ProjectMode == 0x23 ? 1122 : 1119;
    if (FormMain) {
        setFont(FormMain->font());
        FormMain->EnableMainte(false);
        FormMain->SetEnabled(false);
    }
    SetCaption(LangTextF(1105, LangText(KindTitle)));
    LabelFinish->SetCaption(LangText(1118));
    QFont bold = LabelFinish->font();
    bold.setBold(true);
    LabelFinish->setFont(bold);
    LabelTitle->setFont(bold);
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    if (CustomMode)
        RestoreFormPlacementIn(ProjectKindName(ProjectMode), this);
    if (drive_) {
        drive_->LoadEject(3);
        // A drive that spins down mid-write loses the stream.
        if (DriveKeeper) DriveKeeper->SetInactivityTimer(0);
        // The lock stays on through all passes and is undone in the destructor.
        drive_->Lock(true);
    }
}

// Undoes the constructor: drive unlocked, main window enabled again. The temporary files go here
// and not after a pass, because the real write reuses what was prepared for the test.
TFormWriteDisc::~TFormWriteDisc()
{
    LogFormTick("FormWriteDisc->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
    if (CustomMode)
        SaveFormPlacementIn(ProjectKindName(ProjectMode), this);
    if (audio_)
        audio_->DeleteTempFiles();
    if (unit_)
        unit_->DeleteTempImage();
    if (drive_) {
        drive_->LoadEject(4);
        if (DriveKeeper) DriveKeeper->SetInactivityTimer(-1);
        drive_->Unlock();
    }
    if (FormMain) {
        FormMain->EnableMainte(true);
        FormMain->SetEnabled(true);
    }
}

// Puts the dialog back to its starting state, then shows it. False means the project did not fit
// and the dialog never appeared, or that the write did not succeed.
bool TFormWriteDisc::Execute()
{
    TimerGauge->SetEnabled(false);
    EnableCancel(true);
    SetModalResult(mrNone);
    LabelTitle->SetCaption(LangTextF(PreTest ? 1106 : PreTestMode ? 1108 : 1107, LangText(KindTitle)));
    if (ProjectMode != 2)
        LabelItem->SetCaption(LangText(152));
    else if (AppendTo == 0)
        LabelItem->SetCaption(LangText(585));
    else if (AppendTo <= 100)
        LabelItem->SetCaption(LangTextF(587, AppendTo));
    else
        LabelItem->SetCaption(LangText(586));
    ImageFinish->Hide();
    LabelFinish->Hide();
    ShowLed(-1);
    SetGauge(0);
    ButtonOk->SetEnabled(true);
    DataBlocks = unit_ ? int(unit_->Items.TotalBlocks()) : 0;
    AudioBlocks = 0;
    // In write type 0 a readable tail counts 150 blocks more, as AudioTracks then writes it for a
    // track from a disc.
    for (int i = 0; audio_ && i < audio_->Items.Count(); ++i) {
        const AITEM* item = audio_->Items.Item(i);
        AudioBlocks += item->Length + (item->ReadableTail && WriteType == 0 ? 150 : 0);
    }
    TotalBlocks = DataBlocks + AudioBlocks;
    TestPass = PreTestMode || PreTest;
    Success = false;
    // A project the disc cannot take is refused before anything is written.
    const int required = unit_ && audio_ && UnitExtraMix ? UnitExtraMix->RequiredBlocks()
                         : unit_                       ? unit_->RequiredBlocks()
                         : audio_                      ? audio_->RequiredBlocks()
                                                       : TotalBlocks;
    if (!ProjectFits(required))
        return false;
    // Started only after the room check, so a refused project never starts a write.
    if (PreTest)
        TimerKick->SetEnabled(true);
    ShowModalStacked(this);
    return Success;
}

// Free room comes from the main form, else from the drive, else it is 0. An accepted overburn is
// remembered in FormMain, so the later checks of the same project do not ask again.
bool TFormWriteDisc::ProjectFits(int blocks)
{
    const int free = FormMain ? FormMain->GetFreeBlocks() : (drive_ ? drive_->GetFreeBlocks() : 0);
    if (blocks <= free || (FormMain && FormMain->OverburnAccepted))
        return true;
    if (DevelopmentMode || ExpertMode) {
        if (MsgBox(305, LangText(957)) != 1)
            return false;
        if (FormMain)
            FormMain->OverburnAccepted = true;
        return true;
    }
    ErrorBox(LangText(1124));
    return false;
}

// The bar and the figure beside it move together: a step that starts the bar again
// never leaves the last step's figure beside an empty bar.
void TFormWriteDisc::SetGauge(int percent)
{
    ProgressBar->SetPosition(percent);
    // The figure is read back from the bar, so both show the value the bar took.
    LabelGauge->SetCaption(LangTextF(157, ProgressBar->Position()));
}

void TFormWriteDisc::EnableCancel(bool on)
{
    ButtonCancel->SetEnabled(on);
}

void TFormWriteDisc::ButtonCancelClick(TObject*)
{
    // Before the write starts (OK still enabled) Cancel leaves the dialog; during
    // the write it asks the write to stop.
    if (ButtonOk->Enabled())
        SetModalResult(mrCancel);
    else
        CancelRequested = true;
}

// An enabled OK means nothing is running and the window may close. During a write it stays open,
// and closing it counts as Cancel as long as Cancel is allowed.
void TFormWriteDisc::FormCloseQuery(TObject*, bool& canClose)
{
    if (ButtonOk->Enabled())
        return;
    canClose = false;
    if (ButtonCancel->Enabled())
        CancelRequested = true;
}

// Also ends the blinking, so a step that starts TimerBlink has to come here when it is done, on
// failure too. A negative result shows the idle picture, 0 one for success and the others one for
// failure.
void TFormWriteDisc::ShowLed(int result)
{
    TimerBlink->SetEnabled(false);
    QPixmap led;
    if (LoadResourceBitmap(result < 0 ? 1502 : result == 0 ? 1500 : 1501, led))
        ImageLed->SetPicture(led);
}

void TFormWriteDisc::TimerBlinkTimer(TObject*)
{
    // Counts up first, so the first tick shows 1500 and the next 1502.
    QPixmap led;
    if (LoadResourceBitmap(++blink_ % 2 ? 1500 : 1502, led))
        ImageLed->SetPicture(led);
}

// Each outcome has three texts in a row: for base 1146 a speed test shows 1144, a test pass 1145
// and the real write 1146.
void TFormWriteDisc::SetPassTitle(int base)
{
    LabelTitle->SetCaption(LangText(PreTest ? base - 2 : TestPass ? base - 1 : base));
}

// The first click writes, the next one closes. finished_ is set after a failure as well, so one
// dialog never starts a second write.
void TFormWriteDisc::ButtonOkClick(TObject*)
{
    // This timer also calls here; left on, it would fire again while Write handles messages.
    TimerKick->SetEnabled(false);
    if (finished_) {
        SetModalResult(mrOk);
        return;
    }
    Success = false;
    // Besides blocking the button, this tells ButtonCancelClick and FormCloseQuery that a write is
    // running.
    ButtonOk->SetEnabled(false);
    Write();
    if (Success) {
        ImageFinish->Show();
        LabelFinish->Show();
        ImageLed->Hide();
        LabelTitle->Hide();
        LabelItem->Hide();
    }
    finished_ = true;
    EnableCancel(false);
    ButtonOk->SetEnabled(true);
    ButtonOk->SetFocus();
}

// Checks the drive and the sources before the disc is touched. A return before WriteProject leaves
// Success false, so the dialog ends without the finished state.
void TFormWriteDisc::Write()
{
    if (!drive_) {
        LabelItem->SetCaption(LangText(1126));
        return;
    }
    if (!PreTest && unit_ && !unit_->CheckBeforeWrite(true)) {
        LabelItem->SetCaption(LangText(1125));
        return;
    }
    if (const std::string cut = audio_ ? ShortTrackSourceText(audio_->Items) : ""; !cut.empty()) {
        LabelItem->SetCaption(LangText(1125));
        ErrorBox(cut.c_str());
        return;
    }
    if (!drive_->WaitReady(3)) {
        LabelItem->SetCaption(LangText(1126));
        return;
    }
    drive_->LoadEject(3);
    // Set before the address is asked for, since the address a recorder gives for an open session
    // can depend on the write type.
    drive_->SetWriteType(0);
    NextAddress = drive_->GetNextWritableAddress();
    NextTrack = drive_->GetTrackCount() + 1;
    NextSession = drive_->GetSessionCount() + 1;
    const int free = FormMain ? FormMain->GetFreeBlocks() : drive_->GetFreeBlocks();
    // Free room plus what is already used gives about the whole disc, so a nearly full large disc
    // still counts: 300000 free after 1900000 written is large.
    LargeDisc = free + NextAddress > 450000;
    // A large disc is written only with type 2; the user agrees to the change or nothing is
    // written.
    if (LargeDisc && WriteType != 2) {
        if (MsgBox(1, LangText(912)) != 1)
            return;
        WriteType = 2;
    } else if (!LargeDisc && !AskTrackAtOnceOnDvd()) {
        return;
    }
    LogLine("%s(%d) NextSession=%d NextTrack=%d NextBlock=%d\n", __FILE__, __LINE__, NextSession, NextTrack,
                   NextAddress);
    EnableScreenSaver(false);
    const bool written = WriteProject();
    EndWrite(written);
}

// Prepares the sources, runs the test passes and then the real one. The return value says whether
// the real pass wrote the disc; Success is apart from it and stays false when the comparison
// afterwards fails.
bool TFormWriteDisc::WriteProject()
{
    TestPass = PreTestMode || PreTest;
    drive_->SetWriteType(WriteType);
    // Tries the mode with test writing on and then off, so a recorder that refuses either is found
    // early, and test writing is left off.
    if (!drive_->SetRecordingMode(0x10, true, -1) || !drive_->SetRecordingMode(0x10, false, -1)) {
        LabelTitle->SetCaption(LangText(1127));
        ErrorBox(LangText(1127));
        return false;
    }
    // The write position is where the track's pre-gap starts (-150 on a blank disc);
    // the image is laid out from 150 blocks after it.
    int track = 0;
    if (!drive_->GetWritePosition(track, NextAddress)) {
        ErrorBox(LangText(1129));
        return false;
    }
    // A CD-Extra's data session is laid out in the pass, once its audio session is on the disc.
    if (unit_ && ProjectMode != 0x23 && !PrepareImage())
        return false;
    // Unless tracks are read on the fly, they are copied to files before any pass, so that the
    // recorder does not wait on a source drive.
    if (audio_ && !OnTheFlyMode && !CopyTracksToWave())
        return false;
    // Goes round again only after an underrun, when a slower speed was accepted; every other way
    // through the body leaves the loop.
    while (TestPass) {
        const bool passed = Pass();
        // Some recorders keep the test's state until they are reset.
        if (WriteType != 0 && (passed ? drive_->NeedsResetAfterTestPass() : drive_->NeedsResetAfterFailedPass()))
            drive_->Reset(true);
        if (passed && !PreTest && RecordingPauseMode == 2)
            break;
        if (Result == WRITE_CANCELLED) {
            LabelTitle->SetCaption(LangText(PreTest ? 1138 : 1132));
            // After a cancelled test only development or expert mode offers the real write, and
            // only an explicit yes goes on to it.
            if (PreTest || !(DevelopmentMode || ExpertMode) || MsgBox(308, LangText(1131)) != 6)
                return false;
            break;
        }
        if (Result == WRITE_UNDERRUN_STEP) {
            if (!SlowerAfterUnderrun())
                return false;
            continue;
        }
        if (!passed || !AskAfterTest())
            return false;
        // A speed test succeeds here but returns false, as nothing was recorded for real.
        if (PreTest) {
            Success = true;
            return false;
        }
        break;
    }
    TestPass = false;
    // A Cancel left over from the test must not stop the real write.
    CancelRequested = false;
    realWriteTried_ = true;
    if (FormMain)
        FormMain->ResetDriveState();
    const bool written = Pass();
    if (written) {
        drive_->Reset(false);
        // Only data can be compared with its source, so an audio project counts as a success once
        // written.
        if (VerifyMode && unit_) {
            drive_->LoadEject(3);
            LabelItem->SetCaption(LangText(1133));
            EnableCancel(true);
            // A second at least: the drive settles after the session is closed.
            int waited = 0;
            do
                WaitPumping(1000);
            while (++waited < 20 && !CancelRequested && !drive_->IsReady(0));
            // Leaving the wait by Cancel skips the comparison and leaves Success false, though the
            // disc is written.
            Success = !CancelRequested && drive_->WaitReady(3) && Verify();
        } else {
            Success = true;
        }
    }
    return written;
}

// One run over the disc, as a test or for real. It reads the write position afresh, so it can
// follow an earlier pass, and it is good only when its steps succeeded and Result is still
// WRITE_OK.
bool TFormWriteDisc::Pass()
{
    BlocksDone = 0;
    Result = WRITE_OK;
    drive_->Reset(false);
    erasable_ = drive_->IsErasableDisc();
    // Whatever ends the pass, the project's write type comes back.
    struct KeepWriteType {
        // The destructor puts the type back on each return path, and it also undoes the change to
        // type 0 that ExtraSessions may make.
        int kept = WriteType;
        ~KeepWriteType() { WriteType = std::uint8_t(kept); }
    } keepWriteType;
    WriteType = std::uint8_t(PassWriteType(WriteType, drive_->DriveType, TestPass));
    if (!drive_->WaitReady(3)) {
        ShowLed(1);
        Result = WRITE_CANCELLED;
        return false;
    }
    // A real write on a real recorder starts with Cancel off.
    EnableCancel(TestPass || IsVirtual(drive_));
    CancelRequested = false;
    LabelTitle->SetCaption(LangText(PreTest ? 598 : TestPass ? 567 : 576));
    LabelItem->SetCaption(LangText(152));
    drive_->SetWriteType(WriteType);
    // A CD-Extra's audio session must leave the disc open for the data session; ExtraSessions sets
    // the closing once the data come.
    drive_->SetCloseDisc(CloseDiscMode != 0 && ProjectMode != 0x23);
    // A CD-Extra begins with audio blocks, mode 0x08, and ExtraSessions changes to BlockMode for
    // its data.
    const int blockMode = ProjectMode == 0x23 ? 0x08 : BlockMode;
    if (!drive_->SetRecordingMode(blockMode, false, -1) || !drive_->SetRecordingMode(blockMode, TestPass, -1)) {
        ErrorBoxF(LangText(1141), unsigned(AspiSenseCode()));
        Result = WRITE_DRIVE_REFUSED;
        return false;
    }
    int track = 0;
    if (!drive_->GetWritePosition(track, NextAddress)) {
        ErrorBox(LangText(1142));
        Result = WRITE_DRIVE_REFUSED;
        return false;
    }
    // The recorder's own number replaces any count left from an earlier pass, and TrackNumbersFit
    // relies on it.
    NextTrack = track;
    if (!TrackNumbersFit())
        return false;
    SetGauge(0);
    drive_->LoadEject(3);
    if (!IsVirtual(drive_) && !ConfirmWriteSpeed())
        return false;
    EnableScreenSaver(false);
    if (!PowerCalibration())
        return false;
    // The gaps are laid out for the pass only; the project keeps its own.
    std::vector<std::pair<int, int>> kept;
    for (int i = 0; audio_ && i < audio_->Items.Count(); ++i)
        kept.emplace_back(audio_->Items.Item(i)->Pause, audio_->Items.Item(i)->Length);
    // Has to come before SendLayout, which reads the pauses and lengths it may change.
    if (audio_ && WriteType != 0)
        audio_->Items.ApplyTrackGaps();
    // Needed on both ways out from here. It goes by index, so the steps must not add or remove
    // tracks.
    const auto restore = [this, &kept] {
        for (std::size_t i = 0; audio_ && i < kept.size(); ++i) {
            audio_->Items.Item(int(i))->Pause = kept[i].first;
            audio_->Items.Item(int(i))->Length = kept[i].second;
        }
    };
    const bool audio = audio_ && audio_->Items.Count() > 0;
    // Write type 0 needs no layout. For a CD-Extra only the audio session is sent here;
    // ExtraSessions sends the data session's own once its address is known.
    if (WriteType != 0 && (ProjectMode != 0x23 || audio) && !SendLayout(unit_ && ProjectMode != 0x23, audio)) {
        restore();
        return false;
    }
    // A layout sent binds the recorder to a steady stream: the log stops echoing.
    const bool echoPaused = WriteType != 0 && TheLog;
    if (echoPaused)
        TheLog->SetEcho(false, "*** Begin write disc\n");
    SetRunFlag(kRunFlagWriting, true);
    bool ok = false;
    // A failing step skips those after it. An audio disc is closed only when asked for, the other
    // kinds always go to CloseSession, which decides by pass and write type whether there is work
    // to do.
    switch (ProjectMode) {
    case 1: ok = AudioTracks() && (!(CloseDiscMode || CloseSessionMode) || CloseSession()); break;
    case 0x13: ok = DataTrack() && AudioTracks() && CloseSession(); break;
    case 0x23: ok = ExtraSessions(); break;
    default: ok = DataTrack() && CloseSession(); break;
    }
    if (echoPaused)
        TheLog->SetEcho(true, "*** End write disc\n");
    ClearRunFlag(kRunFlagWriting);
    restore();
    SetPassTitle(Result == WRITE_OK ? 1146 : Result == WRITE_CANCELLED ? 1149 : 1152);
    // Back to data mode with test writing off, whatever the pass was.
    drive_->SetRecordingMode(0x10, false, -1);
    drive_->Reset(false);
    return ok && Result == WRITE_OK;
}

// A test pass needs no calibration and only shows the caption. A failed command that left no sense
// data is taken as done.
bool TFormWriteDisc::PowerCalibration()
{
    LabelItem->SetCaption("Power calibration...");
    if (TestPass)
        return true;
    if (drive_->PowerCalibration())
        return true;
    const unsigned sense = unsigned(AspiSenseCode());
    if (sense & 0xFFFF)
        Result = WRITE_DRIVE_REFUSED;
    // The last byte is dropped, so 0x05CD01 and 0x05CD02 both show text 1076.
    switch (sense & 0xFFFF00) {
    case 0: return true;
    case 0x05CD00: ErrorBox(LangText(1076)); break;
    case 0x05CE00: ErrorBox(LangText(1077)); break;
    case 0x05CF00: ErrorBox(LangText(1078)); break;
    default: ErrorBoxF(LangText(1079), sense); break;
    }
    return false;
}

// Tells the recorder where each track will lie, which has to match what DataTrack and AudioTracks
// then write. On failure it shows the message and sets Result itself.
bool TFormWriteDisc::SendLayout(bool withData, bool withAudio)
{
    RVWItems items;
    items.BeginAddress = NextAddress + 150;
    int n = 0;
    int start = NextAddress;   // where the next track's pause begins
    // A data track alone on a large disc may be reserved by its size instead, and then no cue
    // sheet is sent.
    if (withData && !withAudio && ReservesDataTrack(LargeDisc, DataBlocks, PaddingBlocks)) {
        if (AspiReserveTrack(drive_->DeviceId, std::uint32_t(DataBlocks + 2)) == 0)
            return true;
        ErrorBoxF(LangText(890), unsigned(AspiSenseCode()));
        Result = WRITE_DRIVE_REFUSED;
        return false;
    }
    if (withData) {
        // The 2 blocks more are the ones DataTrack adds to its post-gap; change both together. 500
        // blocks with 100 of padding make a track of 602.
        const int length = DataBlocks + PaddingBlocks + 2;
        items.Items[n++] = {NextTrack, std::uint8_t(BlockMode), items.BeginAddress, length};
        start = items.BeginAddress + length;
    }
    if (withAudio) {
        // Each track starts after the pauses and lengths before it and its own pause.
        const AITEMS& tracks = audio_->Items;
        for (int i = 0; i < tracks.Count() && n < RVWItems::kMaxItems; ++i) {
            const AITEM* item = tracks.Item(i);
            start += item->Pause;
            // A pause beyond 150 blocks is counted into the track before it. From address -150,
            // with a pause of 150 and 10000 blocks, the first track starts at 0; a second pause of
            // 300 makes its entry 10150 long, and the second track starts at 10300.
            const int next = i + 1 < tracks.Count() ? tracks.Item(i + 1)->Pause - 150 : 0;
            // n counts a leading data track too, so the audio numbers go on after it.
            items.Items[n] = {NextTrack + n, item->BlockMode, start, item->Length + next};
            ++n;
            start += item->Length;
        }
        // The text goes into the lead-in before the first track, which is audio only
        // when no data track leads.
        items.CdText = !withData && !CDTEXT(tracks).IsEmpty() ? 1 : 0;
    }
    items.Count = std::uint32_t(n);
    if (drive_->SendCueSheet(&items))
        return true;
    ErrorBoxF(LangText(890), unsigned(AspiSenseCode()));
    Result = WRITE_DRIVE_REFUSED;
    return false;
}

// An image-file project writes the chosen image itself as the data track; a project
// of files and folders, the image the formatter makes of them.
const char* TFormWriteDisc::TrackFile() const
{
    if (unit_ && unit_->TrackImageMode && unit_->Items.Count() > 0)
        return unit_->Items.Item(0)->SourcePath;
    return unit_ ? unit_->TempImageFile : "";
}

// Leaves DataBlocks, ImageStart and TotalBlocks set for the data track, from a ready image file or
// from one made here. NextAddress must be right before the call, because the image is laid out for
// its place on the disc.
bool TFormWriteDisc::PrepareImage()
{
    if (!unit_)
        return false;
    if (unit_->TrackImageMode) {
        const std::uint64_t size = ImageFileSize(TrackFile());
        if (size == 0) {
            ErrorBoxF(LangText(1066), TrackFile());
            Result = WRITE_FAILED_STEP;
            ShowLed(Result);
            return false;
        }
        // An image of 1024000 bytes has 500 blocks and gets 100 of padding; 1228800 bytes are 600
        // blocks and need none.
        DataBlocks = int(size / 2048);
        // A short image is padded to the smallest track the step writes.
        PaddingBlocks = size < 1228800 ? 600 - DataBlocks : 0;
        ImageStart = 0;
        TotalBlocks = DataBlocks + AudioBlocks;
        Result = WRITE_OK;
        ShowLed(Result);
        if (!ProjectFits(TotalBlocks + PaddingBlocks)) {
            Result = WRITE_NO_ROOM;
            return false;
        }
        return true;
    }
    // A CD-Extra comes here in both passes. The test's image is kept for the real one only when
    // the data session starts at the same block, since an image laid out for another start would
    // not fit there.
    const bool same = !TestPass && unit_->TempImageFile[0] && PathExistsAny(unit_->TempImageFile) &&
                      ImageStart == NextAddress + 150;
    if (same) {
        ShowLed(0);
        return true;
    }
    if (!MakeTempFileName(unit_->TempImageFile, 0))
        return false;
    LabelTitle->SetCaption(LangText(OnTheFlyMode ? (TestPass ? 594 : 563) : (TestPass ? 593 : 562)));
    TimerBlink->SetEnabled(true);
    // run.appendDrive may point at this object, so it has to live until MakeProjectImage returns.
    RVDriveSession session(drive_);
    ProjectImageRun run;
    run.imageFile = unit_->TempImageFile;
    run.startBlock = NextAddress + 150;
    run.onTheFly = OnTheFlyMode != 0;
    run.minimumBlocks = WriteType != 0 ? 600 : 300;
    // Only a pure data project with a session chosen builds on older files, and only when the disc
    // holds something; a blank disc stands at -150.
    run.appendDrive = ProjectMode == 2 && AppendTo > 0 && NextAddress > 0 ? &session : nullptr;
    run.targetSession = AppendTo;
    run.xa = ProjectMode == 0x23;
    ImageProgressView view;
    view.item = LabelItem;
    view.gauge = LabelGauge;
    view.bar = ProgressBar;
    view.cancelled = [this] { return CancelRequested; };
    view.cancelling = [this] { ButtonCancel->SetEnabled(false); };
    MakeProjectImage(*unit_, run, view);
    // The start and size are taken back from the run, because DataTrack and Verify work from them.
    ImageStart = run.imageStart;
    DataBlocks = run.totalBlocks;
    TotalBlocks = DataBlocks + AudioBlocks;
    // Status 2 is done and 19 is cancelled; any other counts as a failure.
    Result = run.status == 2 ? WRITE_OK : run.status == 19 ? WRITE_CANCELLED : WRITE_FAILED_STEP;
    ShowLed(Result);
    if (Result == WRITE_CANCELLED) {
        LabelTitle->SetCaption(LangText(TestPass ? 1138 : 1139));
        return false;
    }
    if (Result != WRITE_OK) {
        // The formatter's own message names what failed, a changed or missing file.
        const std::string title = LangText(TestPass ? 595 : 564);
        LabelTitle->SetCaption(title);
        ErrorBoxF("%s\n%s", title.c_str(), run.message.c_str());
        return false;
    }
    LabelTitle->SetCaption(LangText(1140));
    // The image's real size against the disc's room, before anything is written.
    const int needed = TotalBlocks + (ProjectMode == 0x23 || ImageStart > 0 ? 6750 : 0);
    if (!ProjectFits(needed)) {
        Result = WRITE_NO_ROOM;
        return false;
    }
    return true;
}

// Runs a thread the caller has filled in, waits for it and turns its status into Result. Track 0
// means the data track, which has the bar to itself; audio tracks share one bar over AudioBlocks.
bool TFormWriteDisc::RunWriteThread(TThreadWriteCd& thread, int track)
{
    const int total = thread.PreGap + thread.Blocks;
    Result = WRITE_OK;
    const bool askFirst = !TestPass && !IsVirtual(drive_);
    WriteView view(*this, BlocksDone, track ? AudioBlocks : total,
                   track ? "Track=%d/%d, Sector=%d/%d" : "Recording data (Sector %d/%d)", track, askFirst,
                   audio_ ? audio_->Items.Count() : 0, total, !IsVirtual(drive_));
    // Matches the view's estimated flag: a virtual drive's bar follows its blocks and needs no
    // timer.
    TimerGauge->SetEnabled(!IsVirtual(drive_));
    thread.Resume();
    WaitDiscThread(thread, view);
    const std::uint32_t status = thread.ThreadStatus;
    if (status != THREAD_DONE) {
        // Stopped before the messages below, so that no tick moves the bar behind an open message
        // box.
        TimerGauge->SetEnabled(false);
        EnableCancel(false);
        ShowLed(1);
        LogLine("WriteCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.LastSenseCode));
        // Stands for any failure at first; a cancel or an underrun replaces it below, and
        // WriteProject acts on these two in its own way.
        Result = WRITE_FAILED_STEP;
        // A source that changed since the data were planned is named, not the list.
        const std::string problem = status == WRITE_FILE_SHORT && OnTheFlyMode ? ListFileProblem(thread.File.c_str()) : "";
        if (!problem.empty())
            ErrorBox(problem.c_str());
        else
            ShowWriteStatus(thread);
    }
    // AudioBlocks adds up lengths without pauses, so the pause is taken off: 10150 blocks written
    // with a pre-gap of 150 add 10000.
    if (status == THREAD_DONE)
        BlocksDone += thread.BlocksDone - thread.PreGap;
    if (status == THREAD_CANCELLED)
        Result = WRITE_CANCELLED;
    if (status == WRITE_UNDERRUN)
        Result = WRITE_UNDERRUN_STEP;
    return Result == WRITE_OK;
}

// Writes the data image as one track and moves NextAddress and NextTrack past it. No data counts
// as success.
bool TFormWriteDisc::DataTrack()
{
    if (DataBlocks <= 0)
        return true;
    BlocksDone = 0;
    TimerBlink->SetEnabled(true);
    LabelGauge->SetCaption(LangTextF(157, 0));
    LabelItem->SetCaption("Beginning Write Data Track.");
    LogLine("%s(%d) Source file = %s (%ld Blocks)\n", __FILE__, __LINE__, TrackFile(), long(DataBlocks));
    RVGetProgressTime estimate(drive_);
    // A large disc is estimated with at least 540000 blocks, however small the image is.
    estimate.BlockCount = std::max(DataBlocks + PaddingBlocks, LargeDisc ? 540000 : 0);
    estimate.TrackCount = 1;
    estimate.SessionCount = ProjectMode != 0x13 && WriteType != 0 ? 1 : 0;
    estimate.StartSession = NextSession + (NextAddress > 0 ? 1 : 0);
    if (ProjectMode == 0x23)
        estimate.Closing = 0;
    StartEstimate(estimate);
    TThreadWriteCd thread;
    thread.File = TrackFile();
    thread.DstDrive = drive_;
    thread.WriteTrack = NextTrack;
    // Address and pre-gap depend on the recorder, the write type and the pass; ImageStart is where
    // the image expects to lie.
    const TrackPlacement at = PlaceDataTrack(NextAddress, ImageStart, TestPass, WriteType, drive_->DriveType);
    thread.DstAddress = at.address;
    thread.PreGap = at.preGap;
    thread.Blocks = DataBlocks;
    thread.PostGap = PaddingBlocks;
    thread.Mode = WRITE_FIRST_TRACK;
    // In write type 0 the track is flushed and closed by itself. In the others it is part of a
    // layout already sent, so its post-gap must match that layout.
    if (WriteType == 0) {
        thread.Mode = WRITE_FLUSH | WRITE_CLOSE_TRACK;
    } else {
        thread.PostGap += 2;
        // A mixed-mode session goes on with its audio tracks.
        thread.Mode = ProjectMode == 0x13 ? WRITE_FIRST_TRACK : WRITE_FIRST_TRACK | WRITE_FLUSH;
    }
    if (LargeDisc)
        thread.Mode |= WRITE_LARGE_DISC;
    const bool ok = RunWriteThread(thread, 0);
    // The end address is read back from the thread, and the recorder's run-out blocks lie between
    // it and the next track.
    if (ok)
        NextAddress = thread.DstAddress + drive_->GetRunOutBlocks();
    // Counted up after a failure too; the next pass asks the recorder for the number again.
    ++NextTrack;
    activateWindow();
    // A mixed session's gauge runs on through its audio tracks.
    if (Result == WRITE_OK && !(ProjectMode == 0x13 && WriteType != 0))
        FinishGauge();
    ShowLed(Result);
    return ok;
}

// Does nothing in a test, nor in the write types other than 0 unless always is set, as
// ExtraSessions does for a session that is still open.
bool TFormWriteDisc::CloseSession(bool always)
{
    // Comes before the early return because it concerns test passes, where some recorders need
    // test writing switched off and on again.
    if (TogglesTestWriteAfterTest(drive_->DriveType, TestPass)) {
        drive_->SetTestWrite(false);
        drive_->SetTestWrite(true);
    }
    if (TestPass || (WriteType != 0 && !always))
        return true;
    LogLine("FormWriteDisc->CloseSession(); Begin\n");
    LabelTitle->SetCaption(LangText(1117));
    LogLine("    Close Session %d.\n", NextSession);
    RVGetProgressTime estimate(drive_);
    estimate.SessionCount = 1;
    estimate.StartSession = NextSession + (ProjectMode == 0x23 ? 1 : 0);
    estimate.Closing = 0;
    StartEstimate(estimate);
    TimerGauge->SetEnabled(true);
    LabelItem->SetCaption("Close session progress...");
    // The state the drive answered before the track was written is old now.
    drive_->InvalidateCache();
    TThreadCloseSession thread(drive_, 1);
    // The command runs in its own thread and the wait handles messages, so the dialog keeps
    // painting. Cancel is not looked at here.
    while (!thread.WaitDone(300))
        WaitPumping(100);
    TimerGauge->SetEnabled(false);
    if (thread.Result) {
        LogLine("Success: Close session command.\n");
        FinishGauge();
    } else {
        LogLine("Close session command error. SenseCode=%06X\n", unsigned(thread.SenseCode));
        // A later and more exact code than WRITE_FAILED_STEP is kept.
        if (Result <= WRITE_FAILED_STEP)
            Result = WRITE_NOT_CLOSED;
        if ((thread.SenseCode & 0xFFFF00) == 0x0BBB00)
            LabelItem->SetCaption("Error: 0B.BB.00");
    }
    ShowLed(Result);
    LogLine("FormWriteDisc->CloseSession(); End\n");
    return thread.Result;
}

// Compares the track on the disc with the file it came from, starting at ImageStart. It needs
// DataBlocks and ImageStart as PrepareImage left them and the temporary image still in place.
bool TFormWriteDisc::Verify()
{
    TimerBlink->SetEnabled(true);
    LabelTitle->SetCaption(LangText(580));
    LabelItem->SetCaption(FormatStr("Comparing data (Sector %d/%d)", 0, DataBlocks));
    SetGauge(0);
    Result = WRITE_OK;
    drive_->SetRecordingMode(0x10, false, -1);
    drive_->SetSpeed(0x7FFFFFFF);
    // The file holds blocks of 2048 bytes, so the drive has to return the same size.
    drive_->SetBlockMode(0x10, 2048);
    TThreadVerifyCd thread;
    thread.Drive = drive_;
    thread.Address = ImageStart;
    thread.Blocks = DataBlocks;
    thread.File = TrackFile();
    CancelRequested = false;
    WriteView view(*this, 0, DataBlocks, "Comparing data (Sector %d/%d)", 0, false);
    thread.Resume();
    WaitDiscThread(thread, view);
    const std::uint32_t status = thread.ThreadStatus;
    // All failures get a message and WRITE_FAILED_STEP here; the switch below then puts a more
    // exact code in place for those it knows.
    if (status != THREAD_DONE && status != THREAD_CANCELLED) {
        LogLine("VerifyCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.LastSenseCode));
        // A source that could not be read says nothing of what is on the disc.
        const bool sourceFailed = status == VERIFY_FILE_FAILED || status == VERIFY_FILE_SHORT || status == VERIFY_NO_FILE;
        LabelTitle->SetCaption(LangText(sourceFailed ? 588 : 582));
        ShowLed(1);
        ShowVerifyStatus(thread);
        Result = WRITE_FAILED_STEP;
    }
    switch (status) {
    case THREAD_DONE:
        SetGauge(100);
        LabelItem->SetCaption(FormatStr("Comparing data (Sector %d/%d)", DataBlocks, DataBlocks));
        LabelTitle->SetCaption(LangText(583));
        break;
    case THREAD_CANCELLED:
        Result = WRITE_CANCELLED;
        LabelTitle->SetCaption(LangText(581));
        break;
    case VERIFY_NO_FILE:
        LabelItem->SetCaption(FileNotFoundLine(unit_->TempImageFile));
        Result = WRITE_FILE_MISSING;
        break;
    case VERIFY_READ_FAILED:
    case VERIFY_FILE_FAILED: Result = WRITE_DRIVE_REFUSED; break;
    case VERIFY_DIFFERENT: Result = WRITE_COMPARE_ERROR; break;
    default: break;
    }
    ShowLed(Result);
    return Result == WRITE_OK;
}

// A disc holds tracks 1 to 99; a layout that would number a track beyond them is
// refused before anything is written, never cut short by the recorder.
bool TFormWriteDisc::TrackNumbersFit()
{
    const int tracks = (unit_ ? 1 : 0) + (audio_ ? audio_->Items.Count() : 0);
    // With NextTrack at 98, two tracks end at 99 and fit, while three would need 100 and are
    // refused.
    if (NextTrack + tracks - 1 <= 99)
        return true;
    ErrorBox(LangTextF(1238, tracks, NextTrack));
    Result = WRITE_DRIVE_REFUSED;
    return false;
}

// The read speed of an audio source drive, as a factor of 176 KB/s.
void TFormWriteDisc::SetReadSpeed(RVDrive* source)
{
    if (!source)
        return;
    // A virtual drive has no recorder to keep pace with, so the factor stays at 64.
    int factor = 64;
    if (!IsVirtual(drive_)) {
        if (CustomMode && !OnTheFlyMode) {
            factor = ReadSpeedTimes;
        } else {
            std::vector<int> speeds;
            factor = WriteSpeedTimes * (OnTheFlyMode ? 2 : 1);
            if (source->GetReadSpeeds(speeds) && !speeds.empty()) {
                // The last speed listed is the fallback when none is fast enough.
                factor = speeds.back() / 176;
                // Takes the first speed that suffices, which counts on a list from slow to fast.
                // For 1764, 4234 and 8468 KB/s the factors are 10, 24 and 48: writing at 24 picks
                // 48 on the fly, where the reader must be faster than the recorder, but 24 when
                // copying first.
                for (int kb : speeds)
                    if (OnTheFlyMode ? kb / 176 > WriteSpeedTimes : kb / 176 >= WriteSpeedTimes) {
                        factor = kb / 176;
                        break;
                    }
            }
        }
    }
    source->SetSpeed(factor);
}

// Copies the tracks that come from a disc into temporary files, one after another, and stops at
// the first failure. Tracks that are files already are passed over.
bool TFormWriteDisc::CopyTracksToWave()
{
    LabelTitle->SetCaption(LangText(1135));
    Result = WRITE_OK;
    SetGauge(0);
    TimerBlink->SetEnabled(true);
    int done = 0;
    AITEMS& tracks = audio_->Items;
    for (int i = 0; i < tracks.Count() && Result == WRITE_OK; ++i) {
        AITEM* item = tracks.Item(i);
        RVDrive* source = DriveOfItem(*item);
        // A copy left by an earlier run is used again. Skipped tracks still count as done, so the
        // bar stays in step with AudioBlocks.
        if (!(item->Kind & AITEM_FROM_DISC) || (item->TempFile[0] && PathExistsAny(item->TempFile))) {
            done += item->Length;
            continue;
        }
        if (!source || !MakeTempFileName(item->TempFile, unsigned(item->TrackNumber))) {
            ErrorBox(LangText(1136));
            Result = WRITE_FAILED_STEP;
            break;
        }
        SetReadSpeed(source);
        source->SetBlockMode(0x08, -1);
        TThreadReadCd thread;
        thread.Drive = source;
        thread.Address = item->Start;
        thread.Blocks = item->Length + (item->ReadableTail ? 150 : 0);
        thread.File = item->TempFile;
        CancelRequested = false;
        WriteView view(*this, done, AudioBlocks, "Track=%d/%d, Sector=%d/%d", i + 1, false, tracks.Count(),
                       thread.Blocks);
        thread.Resume();
        WaitDiscThread(thread, view);
        const std::uint32_t status = thread.ThreadStatus;
        if (status != THREAD_DONE) {
            LogLine("ReadCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.LastSenseCode));
            Result = status == THREAD_CANCELLED ? WRITE_CANCELLED : WRITE_FAILED_STEP;
            if (status == THREAD_CANCELLED)
                LabelTitle->SetCaption(LangText(PreTest ? 1138 : 1139));
            else
                ShowReadStatus(thread);
            // A partial copy must not stay, or the check above would take it for a finished one
            // next time.
            DeleteSourceFile(item->TempFile);
            item->TempFile[0] = '\0';
        }
        // Done before the failure check, so the source drive returns to data mode either way.
        source->SetBlockMode(0x10, -1);
        if (Result != WRITE_OK)
            break;
        std::uint64_t size = 0;
        std::uint8_t head[4];
        ReadFileHead(item->TempFile, head, sizeof head, &size);
        // The length comes from the file as it was really written, 2352 bytes to a block: 23520000
        // bytes give 10000 blocks.
        item->Length = int(size / 2352);
        done += item->Length;
    }
    ShowLed(Result);
    return Result == WRITE_OK;
}

// Writes the tracks in order and stops at the first failure. audio_ must be set; the callers come
// here only in projects that have audio.
bool TFormWriteDisc::AudioTracks()
{
    AITEMS& tracks = audio_->Items;
    if (tracks.Count() == 0)
        return true;
    SetGauge(0);
    BlocksDone = 0;
    Result = WRITE_OK;
    if (WriteType == 0)
        drive_->SetRecordingMode(0x08, TestPass, -1);
    drive_->SetBlockMode(tracks.Item(0)->BlockMode, -1);
    TimerBlink->SetEnabled(true);
    RVGetProgressTime estimate(drive_);
    estimate.BlockCount = AudioBlocks;
    estimate.TrackCount = tracks.Count();
    estimate.SessionCount = WriteType != 0 ? 1 : 0;
    estimate.StartSession = NextSession;
    StartEstimate(estimate);
    // The packs live as long as the threads that write them into the lead-in.
    CDTEXT text;
    for (int i = 0; i < tracks.Count(); ++i) {
        AITEM* item = tracks.Item(i);
        if (WriteType == 0) {
            drive_->SetBlockMode(0x08, -1);
            int track = 0;
            // A test writes nothing, so the place of the next track is asked of the recorder and
            // not reckoned from the last one.
            if (TestPass)
                drive_->GetWritePosition(track, NextAddress);
        }
        TThreadWriteCd thread;
        RVDrive* source = DriveOfItem(*item);
        const bool fromDisc = (item->Kind & AITEM_FROM_DISC) != 0;
        // On the fly the thread reads straight from the source drive; otherwise it takes the
        // temporary copy, or the track's own file.
        if (fromDisc && OnTheFlyMode && source) {
            thread.SrcDrive = source;
            thread.SrcAddress = item->Start;
            source->SetBlockMode(item->BlockMode, -1);
            SetReadSpeed(source);
        } else {
            thread.File = fromDisc ? item->TempFile : item->Path;
        }
        thread.Blocks = item->Length;
        thread.DstDrive = drive_;
        thread.WriteTrack = NextTrack;
        thread.DstAddress = NextAddress;
        thread.PreGap = item->Pause;
        // In mixed mode the data track was the first one and has opened the session.
        if (i == 0 && ProjectMode != 0x13)
            thread.Mode |= WRITE_FIRST_TRACK;
        if (WriteType != 0) {
            // The tracks run on as one stream, so only the last one is flushed.
            if (i + 1 == tracks.Count())
                thread.Mode |= WRITE_FLUSH;
            // -150 is the start of a blank disc, so only the first track there carries the text.
            if (thread.DstAddress == -150) {
                text.FromAudioItems(tracks);
                if (!text.IsEmpty())
                    thread.CdTextPacks = text.GetPacks();
            }
        } else {
            // Drive type 0x0501 writes the pause itself and gets 2 blocks after the track. For the
            // others the address moves over the pause: 10002 with a pause of 150 becomes 10152 and
            // no pre-gap is left.
            if (drive_->DriveType == 0x0501) {
                thread.PostGap = 2;
            } else {
                thread.DstAddress += thread.PreGap;
                thread.PreGap = 0;
            }
            // Replaces the flags set above, the first-track flag included, because each track is
            // closed by itself.
            thread.Mode = WRITE_CLOSE_TRACK;
            if (fromDisc && item->ReadableTail)
                thread.Blocks += 150;
        }
        const bool ok = RunWriteThread(thread, i + 1);
        if (ok)
            NextAddress = thread.DstAddress + drive_->GetRunOutBlocks();
        ++NextTrack;
        // Before the break, so a failed track leaves its source drive in data mode too.
        if (source)
            source->SetBlockMode(0x10, -1);
        if (!ok)
            break;
    }
    TimerGauge->SetEnabled(false);
    if (Result == WRITE_OK)
        FinishGauge();
    drive_->SetBlockMode(0x10, -1);
    ShowLed(Result);
    return Result == WRITE_OK;
}

// CD-Extra: the audio tracks close a session of their own, and the data follow in a
// new session behind the gap a closed session leaves. A disc that already holds the
// audio session gets only the data session.
bool TFormWriteDisc::ExtraSessions()
{
    enum { kSessionGap = 11250 };
    const bool audio = audio_ && audio_->Items.Count() > 0;
    drive_->InvalidateCache();
    // True only when the project brings no audio and the disc's last session is closed already;
    // then the data session can follow at once.
    const bool closed = !audio && !drive_->IsBlankDisc() && drive_->IsClosedLastSession();
    if (audio && !AudioTracks())
        return false;
    // A session written at once the recorder closed itself.
    if (!closed && !(WriteType != 0 && audio) && !CloseSession(true))
        return false;
    if (!closed) {
        // Only an estimate: the recorder's answer replaces it in a real write. A test closes
        // nothing and keeps it, so audio ending at 200000 gives a data image laid out from 211250
        // + 150 = 211400.
        NextAddress += kSessionGap;
        // Once the session is closed the recorder tells where the next one starts;
        // the address it gave for an open session depends on the write type.
        int track = 0, address = 0;
        drive_->InvalidateCache();
        if (!TestPass && drive_->GetWritePosition(track, address))
            NextAddress = address;
    }
    // Holds for the rest of this pass; Pass puts the project's type back.
    if (drive_->NeedsWriteTypeFallback())
        WriteType = 0;
    // Only now is the address of the data session known, and the image depends on it.
    if (!PrepareImage())
        return false;
    if (TestPass) {
        // Nothing was written: the recorder still writes where it did.
        drive_->InvalidateCache();
        int track = 0;
        drive_->GetWritePosition(track, NextAddress);
        NextTrack = track;
    }
    // Pass set the recorder up for audio with the disc left open, so mode and closing are set
    // again for the data.
    drive_->SetWriteType(WriteType);
    drive_->SetCloseDisc(CloseDiscMode != 0);
    if (!drive_->SetRecordingMode(BlockMode, TestPass, -1)) {
        ErrorBoxF(LangText(1141), unsigned(AspiSenseCode()));
        Result = WRITE_DRIVE_REFUSED;
        return false;
    }
    if (WriteType != 0 && !SendLayout(true, false))
        return false;
    // The close does real work only in write type 0 outside a test.
    return DataTrack() && CloseSession();
}
