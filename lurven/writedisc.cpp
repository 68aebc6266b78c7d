/*
 * Records the dialog's project copy on the current drive and shows how far it has come. OK
 * prepares the drive, has BuildImage turn a data project into an image, then calls WriteDisc,
 * which writes the tracks and closes the session. The long jobs run in threads while the dialog's
 * loops pump messages, so timers, gauge and Cancel stay alive; a cancel reaches those loops
 * through ModalResult. WriteTrack and WriteAddress carry the position from one track to the next,
 * and Result carries the outcome between the steps. StartData or StartAudio has to fill the lists
 * first.
 */
#include "lurven/writedisc.h"

#include "forms/formstack2.h"
#include "forms/resources.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "disc/cditem.h"
#include "disc/formatter/Cdfsfmt.h"
#include "lurven/configmirel.h"
#include "lurven/pictures.h"
#include "lurven/sourcedrives.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/vcl/text.h"
#include "recording/thvrcd.h"
#include "recording/thwrcd.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drivesession.h"
#include "scsi/drivex.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <string>
#include <vector>

TFormWriteDisc* FormWriteDisc = nullptr;

using namespace vcl;

namespace {

// Blocks between the write address and the start of a data track. BuildImage adds them to the
// formatter's start block, and WriteDataTrack splits them between the write address and the
// pregap.
constexpr int kTrackGap = 150;
constexpr int kVendorDriveType = 0x0501;

void Log(const char* text)
{
    // The text goes through "%s", so a percent sign in it is not taken for a format.
    if (TheLog)
        TheLog->Print("%s", text);
}

} // namespace

TFormWriteDisc::TFormWriteDisc(QWidget* owner) : TFormProjectStep(owner, "FormWriteDisc", 382)
{
    FormWriteDisc = this;
    ImageLed = new TImage(this, "ImageLed");
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelTitle->SetBounds(12, 12, 255, 16);
    ImageLed->SetBounds(275, 12, 16, 16);
    // Both fits measure the finished layout: FitQuestion places the item line under the title, so
    // it must follow the title's new bounds.
    FitQuestion();
    FitGauge();
    TimerGauge = new TTimer(this);
    TimerGauge->SetEnabled(false);
    TimerGauge->SetInterval(500);
    TimerGauge->OnTimer = [this](TObject* s) { TimerGaugeTimer(s); };
    TimerBlink = new TTimer(this);
    TimerBlink->SetEnabled(false);
    TimerBlink->SetInterval(400);
    TimerBlink->OnTimer = [this](TObject* s) { TimerBlinkTimer(s); };
    ButtonOk->OnClick = [this](TObject* s) { ButtonOkClick(s); };
}

TFormWriteDisc::~TFormWriteDisc()
{
    // The image stays on disk after a run and is deleted with the dialog.
    if (!ImageFile.empty())
        platform::DeleteFile(ImageFile);
    // A newer dialog may have taken over the global pointer; it is cleared just when it still
    // points here.
    if (FormWriteDisc == this)
        FormWriteDisc = nullptr;
}

// The question before the start is shown whole, however many lines its longest
// wording takes in the dialog's font; the gauge and the buttons move down for it.
void TFormWriteDisc::FitQuestion()
{
    const QFontMetrics metrics = LabelItem->fontMetrics();
    int needed = 0;
    // The height of 1000 leaves room for wrapping; the largest of the three wrapped heights
    // counts.
    for (int text : {358, 359, 360})
        needed = std::max(needed, metrics.boundingRect(QRect(0, 0, LabelItem->width(), 1000), Qt::TextWordWrap,
                                                       vcl::ToQ(LangText(text)))
                                      .height());
    const int top = LabelTitle->geometry().bottom() + 5;
    // The title ends at bottom() 27, so top is 32. A text 48 high needs 32 + 48 + 4 = 84, and with
    // the bar at 78 all below moves down by 6; a text 32 high gives a negative value, hence 0.
    const int grow = std::max(0, top + needed + 4 - ProgressBar->geometry().top());
    LabelItem->SetBounds(LabelItem->x(), top, LabelItem->width(), needed);
    for (QWidget* below : std::initializer_list<QWidget*>{ProgressBar, LabelGauge, ButtonOk, ButtonCancel})
        below->move(below->x(), below->y() + grow);
    SetClientSize(ClientWidth(), ClientHeight() + grow);
}

// The gauge's text beside the bar is shown whole, its longest wording included (the
// wait past the estimate, the minutes left); the bar gives up the room it takes.
void TFormWriteDisc::FitGauge()
{
    const QFontMetrics metrics = LabelGauge->fontMetrics();
    // Starting from the present width means the label can grow but not shrink.
    int needed = LabelGauge->width();
    std::vector<std::string> texts{LangText(135)};
    texts.emplace_back(LangTextF(157, 100));
    texts.emplace_back(LangTextF(388, 100, 999.9));
    for (const std::string& text : texts)
        needed = std::max(needed, metrics.horizontalAdvance(vcl::ToQ(text)) + 2);
    const int right = LabelGauge->x() + LabelGauge->width();
    const int gap = LabelGauge->x() - (ProgressBar->x() + ProgressBar->width());
    // The right edge and the gap stay as they were. With the label at 250, 41 wide, and the bar
    // from 12 to 242, right is 291 and gap 8; a text needing 70 puts the label at 221 and leaves
    // the bar 201 wide.
    LabelGauge->SetBounds(right - needed, LabelGauge->y(), needed, LabelGauge->height());
    ProgressBar->SetBounds(ProgressBar->x(), ProgressBar->y(), right - needed - gap - ProgressBar->x(),
                           ProgressBar->height());
}

bool TFormWriteDisc::StartData(DITEMS& items)
{
    TakeData(items, 348);
    // Without a drive this is false; ButtonOkClick asks the drive again before it writes.
    HighCapacity = CurrentDrive && CurrentDrive->IsHighCapacityDisc();
    Show();
    return true;
}

bool TFormWriteDisc::StartAudio(AITEMS& items)
{
    if (!TakeAudio(items, 349))
        return false;
    Show();
    return true;
}

void TFormWriteDisc::Reset()
{
    TimerBlink->SetEnabled(false);
    TimerGauge->SetEnabled(false);
    ButtonsForStart();
    ShowLed(kLedLit);
    SetModalResult(mrNone);
    ImageFinish->Hide();
    LabelFinish->Hide();
    LabelTitle->Show();
    LabelItem->Show();
    ImageLed->Show();
    if (DataItems.Count() > 0) {
        LabelTitle->SetCaption(LangText(361));
        // Text 358 needs a drive that reports a blank disc; with no drive selected the question is
        // 359.
        LabelItem->SetCaption(LangTextF(CurrentDrive && CurrentDrive->IsBlankDisc() ? 358 : 359));
    } else {
        LabelTitle->SetCaption(LangText(363));
        LabelItem->SetCaption(LangText(360));
    }
    SetProgress(0);
    ButtonOk->SetEnabled(true);
    ImageBlocks = AudioBlocks = BlocksDone = 0;
    // A first figure from the items' own sizes. BuildImage uses it for its percent and then
    // replaces it with the formatter's total.
    for (int i = 0; i < DataItems.Count(); ++i)
        ImageBlocks += DataItems.Get(i)->Blocks;
    for (int i = 0; i < AudioItems.Count(); ++i)
        AudioBlocks += TrackBlocks(*AudioItems.Get(i));
    TotalBlocks = ImageBlocks + AudioBlocks;
    Result = 0;
    StartTime = 0;
    Estimate = BlockPercent = 0;
}

void TFormWriteDisc::SetResult(int result)
{
    if (Result <= 2)
        Result = result;
}

void TFormWriteDisc::SetLed(bool ok)
{
    // Blinking stops first, or the next tick would paint over the picture set here.
    TimerBlink->SetEnabled(false);
    ShowLed(ok ? kLedLit : kLedFailed);
}

void TFormWriteDisc::ShowLed(int picture)
{
    QPixmap led;
    if (LoadResourceBitmap(picture, led))
        ImageLed->SetPicture(led);
    // Kept even when the bitmap could not be loaded and the label still shows the former picture.
    LedPicture = picture;
}

void TFormWriteDisc::StartBlinking()
{
    // From 0 the first tick makes the tag 1 and shows the dark picture, the second makes it 2 and
    // shows the lit one.
    TimerBlink->SetTag(0);
    TimerBlink->SetEnabled(true);
}

void TFormWriteDisc::TimerBlinkTimer(TObject*)
{
    TimerBlink->SetTag(TimerBlink->Tag() + 1);
    ShowLed(TimerBlink->Tag() % 2 ? kLedDark : kLedLit);
}

void TFormWriteDisc::TimerGaugeTimer(TObject*)
{
    // Also called by ItemShown and FinishGauge, not just by the timer. Without an estimate or a
    // start time the bar stays where it is and only the label is redone.
    int position = ProgressBar->Position();
    const std::int64_t now = platform::WallClockSeconds();
    const bool timed = Estimate > 0 && StartTime > 0;
    if (timed) {
        // The share of the estimate used so far: 50 seconds of 200 give 25, and a nonzero
        // BlockPercent of 75 would raise that to (25 + 75) / 2 = 50. The clamp keeps 0 when the
        // clock is set back and 100 when the step runs over.
        position = int(std::clamp<std::int64_t>((now - StartTime) * 100 / Estimate, 0, 100));
        if (BlockPercent)
            position = (position + std::min(BlockPercent, 100)) / 2;
        ProgressBar->SetPosition(position);
    }
    // Turns negative once the estimate is used up, which sends the label on to the branches below.
    // A running timer at 100 then means the step is still going, so text 135 replaces the
    // percentage.
    const double minutesLeft = timed ? double(StartTime + Estimate - now) / 60 : 0;
    if (CustomMode && minutesLeft > 0)
        LabelGauge->SetCaption(LangTextF(388, position, minutesLeft));
    else if (position >= 100 && TimerGauge->Enabled())
        LabelGauge->SetCaption(LangText(135));
    else
        LabelGauge->SetCaption(LangTextF(157, position));
}

int TFormWriteDisc::EstimateSeconds(int blocks, int tracks, int sessions)
{
    RVDrive* drive = CurrentDrive;
    RVGetProgressTime estimate(drive);
    estimate.BlockCount = blocks;
    estimate.TrackCount = tracks;
    estimate.SessionCount = sessions;
    estimate.StartSession = NextSession;
    estimate.WriteType = HighCapacity ? 2 : 0;
    estimate.TestWrite = 0;
    estimate.Rewritable = Erasable;
    // Integer division with a floor of 1: a write speed of 7040 gives 40, and anything below 352
    // gives 1.
    estimate.Speed = drive ? std::max(1, drive->GetWriteSpeed() / 176) : 1;
    return estimate.GetTime();
}

// The virtual drives take no time worth a clock: their gauge follows the blocks.
void TFormWriteDisc::StartClock()
{
    // A start time of 0 turns off the timed branch of TimerGaugeTimer.
    StartTime = CurrentDrive && CurrentDrive->IsVirtualDrive() ? 0 : platform::WallClockSeconds();
}

void TFormWriteDisc::ButtonOkClick(TObject*)
{
    if (!ButtonOk->Enabled())
        return;
    // A disabled Cancel beside a usable OK is the state ButtonsForEnd leaves, so this click
    // confirms the finished step. The mrOk set here is what makes OnEnd report success.
    if (!ButtonCancel->Enabled()) {
        SetModalResult(mrOk);
        Close();
        return;
    }
    RVDrive* drive = CurrentDrive;
    {
        // The inner block ends the hourglass object's life before the Close() below.
        RVSetCursor hourglass(crHourGlass);
        Success = false;
        ButtonOk->SetEnabled(false);
        ButtonCancel->SetFocus();
        LabelItem->SetCaption(LangText(367));
        // From here until it is cleared, FormCloseQuery refuses to close and records mrCancel
        // instead.
        working_ = true;
        bool passRan = false;
        if (!drive || !WaitDriveReady(3)) {
            LabelItem->SetCaption(LangText(369));
            SetModalResult(mrCancel);
        } else {
            DriveKeeper->SetInactivityTimer(0);
            drive->LoadEject(TRAY_LOAD_LOCK);
            drive->SetUnderrunProtection(true);
            // The protection is read back after being switched on; a drive that does not report it
            // gets the speed 4 instead of the highest value.
            drive->SetWriteSpeed(drive->GetUnderrunProtection() ? 0x7FFFFFFF : 4);
            HighCapacity = drive->IsHighCapacityDisc();
            NextSession = drive->GetSessionCount() + 1;
            if (TheLog)
                TheLog->Print("%s(%d) NextSession=%d NextTrack=%d NextBlock=%d\n", "Wrtdsc", 223,
                              NextSession, drive->GetNextWritableTrack(),
                              drive->GetNextWritableAddress());
            EnableScreenSaver(false);
            drive->SetWriteType(HighCapacity ? 2 : 0);
            drive->SetRecordingMode(0x10, false, -1);
            drive->SetRecordingMode(0x10, false, -1);
            if (AspiSenseCode() != 0) {
                LabelTitle->SetCaption(LangText(370));
                ErrorBox(LangText(370));
            } else if (!drive->GetWritePosition(WriteTrack, WriteAddress)) {
                ErrorBox(LangText(371));
            } else if (DataItems.Count() == 0 || BuildImage()) {
                // RunWriteThread heeds a cancel just while this button is enabled, so a recording
                // can be cancelled only where WriteDisc enables it again.
                ButtonCancel->SetEnabled(false);
                passRan = true;
                if (WriteDisc()) {
                    drive->Reset(false);
                    Success = true;
                }
            }
        }
        // Reached by failed preparations as well, so the screen saver, the tray and the inactivity
        // timer are handed back whatever happened above.
        EnableScreenSaver(true);
        if (drive) {
            drive->LoadEject(TRAY_ALLOW_REMOVAL);
            DriveKeeper->SetInactivityTimer(-1);
        }
        // Set just before WriteDisc, so the disc is ejected after a failed pass too, but not when
        // the preparation or the image failed. It also implies that drive is not null. Removal has
        // been allowed above, since a locked tray would not open.
        if (passRan) {
            drive->LoadEject(TRAY_EJECT);
            FlushDrive(drive->Letter());
        }
        if (Success) {
            SetProgress(100);
            LabelFinish->Show();
            ImageFinish->Show();
            LabelTitle->Hide();
            LabelItem->Hide();
            ImageLed->Hide();
        }
        // Must be cleared before Close() below, which FormCloseQuery would otherwise refuse.
        working_ = false;
        ButtonsForEnd();
    }
    // A failed run closes at once; after a success the finished view stays until OK is pressed.
    if (!Success)
        Close();
}

bool TFormWriteDisc::WaitDriveReady(int seconds)
{
    // CurrentDrive must not be null here; ButtonOkClick tests it before calling.
    RVDrive* drive = CurrentDrive;
    if (drive->IsVirtualDrive())
        seconds = 5;
    if (drive->GetTrayState() == TRAY_OPEN) {
        if (!drive->IsVirtualDrive())
            drive->LoadEject(TRAY_LOAD);
    } else {
        // Polls every half second: 3 seconds make 7 rounds, 3.5 seconds of waiting at most besides
        // the drive's own answers. A ready drive whose disc information cannot be reloaded is
        // asked again, while a missing medium ends the polling at once.
        for (int i = 0; i <= seconds * 2; ++i) {
            const std::uint8_t ready = drive->TestReady(0);
            if ((ready & DRIVE_READY) && drive->ReloadDiscInfo())
                break;
            if (ready & DRIVE_NO_MEDIUM)
                break;
            WaitPumping(500);
        }
    }
    return drive->IsReady(0) || drive->WaitReady(seconds);
}

bool TFormWriteDisc::BuildImage()
{
    RVDrive* drive = CurrentDrive;
    LabelTitle->SetCaption(LangText(350));
    StartBlinking();
    char image[260] = {};
    // The buffer goes in with the name of an earlier image, or empty on the first run, and comes
    // back with the name to use.
    std::snprintf(image, sizeof image, "%s", ImageFile.c_str());
    if (!MakeTempFileName(image, 0)) {
        SetLed(false);
        return false;
    }
    ImageFile = image;
    LabelTitle->SetCaption(LangText(373));
    std::uint8_t primary[2048], joliet[2048];
    const std::string volume = TodayDiscName();
    // The files' times are local; the disc says which zone they belong to.
    const std::int8_t zone = SystemBiasQuarters();
    BuildVolumeDescriptor(primary, FS_DOS, volume.c_str(), zone);
    BuildVolumeDescriptor(joliet, FS_JOLIET, volume.c_str(), zone);
    RVDriveSession session(drive);
    auto formatter = std::make_unique<TThreadCdfsFormatter>();
    formatter->Items = &DataItems;
    // A disc that is not blank is opened through the session object, so the formatter can append
    // to what is there.
    if (!drive->IsBlankDisc()) {
        formatter->AppendDrive = &session;
        formatter->TargetSession = 100;
    }
    formatter->FileSystem = FS_JOLIET;
    formatter->TimeZone = std::uint8_t(zone);
    // With a write address of 10000 the image starts at block 10150.
    formatter->StartBlock = WriteAddress + kTrackGap;
    formatter->OnTheFly = true;
    formatter->InlineThreshold = 4096;
    formatter->PrimaryTemplate = primary;
    formatter->JolietTemplate = joliet;
    formatter->MinimumBlocks = HighCapacity ? 600 : 300;
    formatter->ImageFile = ImageFile.c_str();
    // The thread works on DataItems and on the session object above by address, so all settings
    // must stand before this call and the method may not leave before WaitFor.
    formatter->Resume();
    // Blocks per percent: 50000 blocks make a step of 500, so 12500 written show 25. The floor of
    // 1 avoids a division by zero below 100 blocks. Until the first block is written the
    // formatter's own percent is shown.
    const int step = std::max(1, ImageBlocks / 100);
    while (formatter->DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        const int written = formatter->BlocksWritten;
        SetProgress(written ? std::min(100, written / step) : int(formatter->Percent));
        if (TThreadCdfsFormatter::LockMessage(true)) {
            if (formatter->Message[0])
                ShowItem(formatter->Message);
            TThreadCdfsFormatter::LockMessage(false);
        }
        // The disabled button keeps Terminate from being called again, and the cleared result
        // keeps this request from being seen later. The loop goes on until the thread has really
        // ended.
        if (ButtonCancel->Enabled() && (ModalResult() == mrCancel || Application->Terminated())) {
            formatter->Terminate();
            ButtonCancel->SetEnabled(false);
            SetModalResult(mrNone);
        }
        WaitPumping(100);
    }
    formatter->WaitFor();
    ShowItem(formatter->Message);
    // Read back after the run, as WriteDataTrack works out the pregap from the start the image was
    // really built for.
    FormatterStart = formatter->StartBlock;
    ImageBlocks = formatter->TotalBlocks;
    TotalBlocks = ImageBlocks + AudioBlocks;
    SetLed(formatter->Status == CDFS_DONE);
    if (formatter->Status == CDFS_DONE) {
        Result = 0;
        LabelTitle->SetCaption(LangText(376));
    } else if (formatter->Status == CDFS_CANCELLED) {
        Result = 1;
        LabelTitle->SetCaption(LangText(374));
    } else {
        Result = 2;
        LabelTitle->SetCaption(LangTextF(375));
        ErrorBox(LangTextF(375));
    }
    // Compared with the formatter's final size: an image that was finished but exceeds the free
    // blocks still stops the run.
    if (drive->GetFreeBlocks() < ImageBlocks)
        Result = 2;
    return Result == 0;
}

bool TFormWriteDisc::WriteDisc()
{
    RVDrive* drive = CurrentDrive;
    BlocksDone = 0;
    drive->Reset(false);
    Erasable = drive->IsErasableDisc();
    if (!WaitDriveReady(3)) {
        SetLed(false);
        SetResult(1);
        return false;
    }
    // Checked before anything is recorded; an empty text means that the sources passed. For a data
    // project the audio list is empty.
    if (const std::string cut = ShortTrackSourceText(AudioItems); !cut.empty()) {
        ErrorBox(cut.c_str());
        SetResult(2);
        SetLed(false);
        return false;
    }
    // Gives Cancel back on a virtual recorder alone; on other drives a track that has begun runs
    // to its end.
    ButtonCancel->SetEnabled(drive->IsVirtualRecorder());
    const bool dataDisc = DataItems.Count() > 0;
    LabelTitle->SetCaption(LangTextF(dataDisc ? 353 : 355));
    LabelItem->SetCaption(LangText(152));
    drive->SetWriteType(HighCapacity ? 2 : 0);
    drive->SetCloseDisc(CloseDisc);
    drive->SetRecordingMode(0x10, false, -1);
    if (!drive->SetRecordingMode(0x10, false, -1)) {
        ErrorBox(LangTextF(386, unsigned(AspiSenseCode())));
        SetResult(2);
        SetLed(false);
        return false;
    }
    // Asked again, because the position read in ButtonOkClick dates from before the image was
    // built.
    if (!drive->GetWritePosition(WriteTrack, WriteAddress)) {
        ErrorBox(LangText(387));
        SetResult(2);
        SetLed(false);
        return false;
    }
    SetProgress(0);
    drive->LoadEject(TRAY_LOAD_LOCK);
    EnableScreenSaver(false);
    ShowItem("Power calibration...");
    if (!drive->PowerCalibration() && AspiSenseCode() != 0) {
        SetResult(2);
        ErrorBox(LangText(134));
    }
    // Audio is refused on a high-capacity disc before any reservation is tried. For data the track
    // is reserved with 2 blocks more than the image, the same 2 that WriteDataTrack adds as
    // PostGap.
    if (HighCapacity && (!dataDisc || AspiReserveTrack(drive->DeviceId, std::uint32_t(ImageBlocks + 2)) != 0)) {
        SetLed(false);
        return false;
    }
    SetSourceSpeeds();
    bool ok;
    if (dataDisc) {
        LabelTitle->SetCaption(LangText(353));
        ok = WriteDataTrack();
        if (ok) {
            LabelTitle->SetCaption(LangText(356));
            // The answer can be dropped: a failure is left in Result, which picks the closing text
            // and the return value below.
            CloseSession();
        }
    } else {
        LabelTitle->SetCaption(LangText(355));
        ok = WriteAudioTracks();
        if (ok) {
            LabelTitle->SetCaption(LangText(351));
            CloseSession();
        }
    }
    drive->SetWriteType(HighCapacity ? 2 : 0);
    LabelTitle->SetCaption(LangText(Result == 0 ? 382 : Result == 1 ? 380 : 381));
    drive->SetRecordingMode(0x10, false, -1);
    drive->Reset(false);
    return Result == 0;
}

bool TFormWriteDisc::WriteDataTrack()
{
    RVDrive* drive = CurrentDrive;
    StartBlinking();
    SetProgress(0);
    // Drops a cancel left from an earlier step, which would otherwise stop the new thread where
    // Cancel is enabled.
    SetModalResult(mrNone);
    ShowItem("Beginning Write Data Track.");
    Result = 0;
    drive->SetBlockMode(0x10, -1);
    // When the last track on the disc has block mode 0x21, the new one is written in that mode
    // too.
    if (!drive->IsBlankDisc() && drive->GetTrackBlockMode(drive->GetTrackCount()) == 0x21)
        drive->SetBlockMode(0x21, -1);
    // A high-capacity disc is timed for at least 540000 blocks, so an image of 100000 gets the
    // estimate of 540000.
    Estimate = EstimateSeconds(HighCapacity ? std::max(ImageBlocks, 540000) : ImageBlocks, 1, 1);
    BlockPercent = 0;
    TThreadWriteCd thread;
    thread.File = ImageFile;
    thread.DstDrive = drive;
    thread.WriteTrack = WriteTrack;
    thread.DstAddress = WriteAddress;
    thread.PreGap = FormatterStart - WriteAddress;
    if (!HighCapacity) {
        // Moves part of the pregap into the address, their sum unchanged. With address 10000 and
        // image start 10150, the vendor type writes from 10005 with a pregap of 145, the others
        // from 10150 with none. A high-capacity disc keeps 10000 and 150.
        const int lead = drive->DriveType == kVendorDriveType ? 5 : kTrackGap;
        thread.DstAddress += lead;
        thread.PreGap -= lead;
    }
    thread.Blocks = ImageBlocks;
    if (HighCapacity)
        thread.PostGap += 2;
    thread.Mode = HighCapacity ? 0x81 | WRITE_LARGE_DISC : WRITE_CLOSE_TRACK;
    StartClock();
    if (RunWriteThread(thread, 0))
        WriteAddress = thread.DstAddress + drive->GetRunOutBlocks();
    ++WriteTrack;
    if (Result == 0)
        FinishGauge();
    SetLed(Result == 0);
    return Result == 0;
}

bool TFormWriteDisc::WriteAudioTracks()
{
    RVDrive* drive = CurrentDrive;
    SetProgress(0);
    BlocksDone = 0;
    Result = 0;
    SetModalResult(mrNone);
    drive->SetRecordingMode(0x08, false, -1);
    LabelTitle->SetCaption(LangText(355));
    StartBlinking();
    // One estimate and one clock cover all the tracks, so the gauge does not start again with
    // each.
    Estimate = EstimateSeconds(AudioBlocks, AudioItems.Count(), 1);
    StartClock();
    for (int i = 0; i < AudioItems.Count() && Result == 0; ++i) {
        AITEM& item = *AudioItems.Get(i);
        drive->SetBlockMode(0x08, -1);
        TThreadWriteCd thread;
        RVDrive* source = SourceDriveOf(item);
        // The track is read from the disc when its kind says so and its drive is found; otherwise
        // it is read from the file in Path.
        if ((item.Kind & 0xFF00) == AITEM_FROM_DISC && source) {
            thread.SrcDrive = source;
            thread.SrcAddress = item.Start;
            source->SetBlockMode(item.BlockMode, -1);
        } else {
            thread.File = item.Path;
        }
        thread.Blocks = TrackBlocks(item);
        thread.DstDrive = drive;
        thread.WriteTrack = WriteTrack;
        thread.DstAddress = WriteAddress;
        thread.PreGap = item.Pause;
        // The vendor type gets the pause as a pregap for the thread. For the others it is skipped
        // by address: 1000 with a pause of 150 becomes 1150 and no pregap.
        if (drive->DriveType == kVendorDriveType) {
            thread.PostGap = 2;
        } else {
            thread.DstAddress += thread.PreGap;
            thread.PreGap = 0;
        }
        thread.Mode = WRITE_CLOSE_TRACK;
        if (!RunWriteThread(thread, i + 1))
            break;
        // Uses DstAddress as it stands after the thread has run, plus the drive's run-out blocks,
        // as the base for the next track.
        WriteAddress = thread.DstAddress + drive->GetRunOutBlocks();
        ++WriteTrack;
        if (source)
            source->SetBlockMode(0x10, -1);
    }
    TimerGauge->SetEnabled(false);
    if (Result == 0)
        FinishGauge();
    drive->SetBlockMode(0x10, -1);
    SetLed(Result == 0);
    return Result == 0;
}

bool TFormWriteDisc::RunWriteThread(TThreadWriteCd& thread, int track)
{
    RVDrive* drive = CurrentDrive;
    Result = 0;
    thread.Resume();
    // On a virtual recorder the clock stays off and the loop below moves the gauge by blocks.
    TimerGauge->SetEnabled(!drive->IsVirtualRecorder());
    const int whole = track ? AudioBlocks : ImageBlocks;
    while (!thread.WaitDone(300)) {
        std::string message;
        if (thread.LockMessage(true)) {
            // Copied under the lock and shown after it is released, because ShowItem pumps
            // messages and would hold up the thread.
            message = thread.Message;
            thread.LockMessage(false);
        }
        if (!message.empty())
            ShowItem(message);
        else if (track)
            ShowItem(FormatStr("Track=%d/%d, Sector=%d/%d", track, AudioItems.Count(), int(thread.BlocksDone),
                               thread.PreGap + thread.Blocks));
        else
            ShowItem(FormatStr("Recording data (Sector %d/%d)", int(thread.BlocksDone),
                               thread.PreGap + thread.Blocks));
        if (drive->IsVirtualRecorder() && whole > 0)
            SetProgress(std::min(100, int((std::int64_t(BlocksDone) + thread.BlocksDone) * 100 / whole)));
        if (ButtonCancel->Enabled() && (ModalResult() == mrCancel || Application->Terminated())) {
            ButtonCancel->SetEnabled(false);
            thread.Terminate();
        }
        WaitPumping(100);
    }
    const std::uint32_t status = thread.ThreadStatus;
    if (status == THREAD_DONE) {
        // The thread's count includes the pregap, which AudioBlocks and ImageBlocks are not
        // measured with, so it is taken off.
        BlocksDone += thread.BlocksDone - thread.PreGap;
    } else if (status == THREAD_CANCELLED) {
        SetResult(1);
    } else {
        // The timer stops before the error box opens, or the gauge would go on moving behind it.
        TimerGauge->SetEnabled(false);
        ButtonCancel->SetEnabled(false);
        SetLed(false);
        if (TheLog)
            TheLog->Print("WriteCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.LastSenseCode));
        SetResult(2);
        const std::uint32_t sense = thread.LastSenseCode;
        const int text = WriteErrorText(status, sense);
        // These two texts take the file's name; the others take the status without its top bit,
        // 0x8005 as 5, and the sense code.
        if (text == 412 || text == 413)
            ErrorBox(LangTextF(text, thread.File.c_str()));
        else
            ErrorBox(LangTextF(text, int(status & 0x7FFF), unsigned(sense)));
    }
    return Result == 0;
}

int TFormWriteDisc::WriteErrorText(std::uint32_t status, std::uint32_t sense)
{
    // The status decides first; the sense code counts just for a status not listed, so 0x8005
    // gives 409 whatever the drive reported.
    switch (status) {
    case 0x8004: return 412;
    case 0x8005: return 409;
    case 0x8006: return 413;
    case 0x8007: return 411;
    case 0x8009: return 410;
    case 0x800C: return 408;
    default: return sense == 0x033100 ? 405 : sense == 0x040901 ? 406 : 407;
    }
}

bool TFormWriteDisc::CloseSession()
{
    // Nothing is sent for a high-capacity disc, and that counts as success.
    if (HighCapacity)
        return true;
    RVDrive* drive = CurrentDrive;
    Log("FormWriteDisc->CloseSession(); Begin\n");
    if (TheLog)
        TheLog->Print("    Close Session %d.\n", drive->GetSessionCount() + 1);
    StartBlinking();
    // No blocks and no tracks, one session: the estimate covers the closing alone. The start time
    // is set here directly, so this step has one on a virtual drive too.
    Estimate = EstimateSeconds(0, 0, 1);
    StartTime = platform::WallClockSeconds();
    TimerGauge->SetEnabled(true);
    ShowItem("Close session progress...");
    TThreadCloseSession thread(drive, 1);
    while (!thread.WaitDone(300))
        WaitPumping(100);
    TimerGauge->SetEnabled(false);
    if (thread.Result) {
        Log("Success: Close session command.\n");
        FinishGauge();
    } else {
        if (TheLog)
            TheLog->Print("Close session command error. SenseCode=%06X\n", unsigned(thread.SenseCode));
        SetResult(2);
        if (thread.SenseCode == 0x0BBB00)
            ShowItem("Error: 0B.BB.00");
    }
    SetLed(Result == 0);
    Log("FormWriteDisc->CloseSession(); End\n");
    return Result == 0;
}

void TFormWriteDisc::FinishGauge()
{
    // Stopped first: the loop pumps messages, and a tick would put the bar back to the clock's
    // position.
    TimerGauge->SetEnabled(false);
    const int step = CurrentDrive && CurrentDrive->IsVirtualRecorder() ? 20 : 2;
    // Walks the bar to the end: from 90 a real recorder takes 5 steps of 300 ms, while a virtual
    // one goes by 20 without a pause.
    for (int p = ProgressBar->Position(); p < 100; p = std::min(100, p + step)) {
        SetProgress(p);
        WaitPumping(step == 20 ? 0 : 300);
    }
    SetProgress(100);
    TimerGaugeTimer(nullptr);
}

// Each CD source drive reads at its best, and its first block is read once so that
// the drive has spun up before the recorder waits for it.
void TFormWriteDisc::SetSourceSpeeds()
{
    // Goes from last to first, so of several tracks on one drive the earliest is read last, and
    // that is the one recorded first.
    for (int i = AudioItems.Count() - 1; i >= 0; --i) {
        const AITEM& item = *AudioItems.Get(i);
        RVDrive* source = SourceDriveOf(item);
        if ((item.Kind & 0xFF00) != AITEM_FROM_DISC || !source)
            continue;
        std::vector<int> speeds;
        // A drive that names no speeds keeps the one it has.
        if (source->GetReadSpeeds(speeds) && !speeds.empty())
            source->SetSpeed(*std::max_element(speeds.begin(), speeds.end()));
        // The answer is not used; the read itself is what matters here.
        source->CanReadBlock(item.Start, 2352);
    }
}
