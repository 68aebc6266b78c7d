// The copy dialog's write pass: session layouts, tracks, sessions closed, compare.
#include "ostrel/formcopyrecord.h"
#include "ostrel/copyview.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "ostrel/formmain.h"
#include "ostrel/startup.h"
#include "ostrel/unitcopy.h"
#include "platform/msgbox.h"
#include "recording/thvrcd.h"
#include "recording/thwrcd.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/drivex.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr const char* kSource = "formcopyrecord";

// Raised in RecordDisc before the first layout is sent and cleared after the last track, ahead of
// the final session close and the compare.
enum : unsigned { kRunFlagWriting = 0x4 };

// Decides which tracks Verify compares and which pregap length a recorder of type 0x0501 gets. The
// same 0x30 mask selects the blocks added to the totals for the compare.
bool IsData(const CDTRACK& t) { return (t.BlockMode & 0x30) != 0; }

// The gap written after track k. After the copy's last track the source has only
// blocks it could not read (a run-out) up to its lead-out, and nothing depends on
// where the lead-out lies: they are left off, so the copy reads no further than the
// source. A gap before a later track stays, as zeros when written at once: the
// recorder puts that track after this one's end, and its file system addresses its
// blocks absolutely.
int GapWritten(const CDTRACKS& tracks, int k) { return k + 1 == tracks.Count() ? 0 : tracks.Item(k)->GapAfter; }

// Every pass keeps the write type it started with.
class WDAutoWriteType {
public:
    WDAutoWriteType() : kept_(WriteType) {}
    // Runs on every return from RecordDisc. A test forced to type 0, a large disc forced to type 2
    // or a fallback between sessions thus ends with the pass, and ButtonOkClick sees the user's
    // type again.
    ~WDAutoWriteType() { WriteType = kept_; }

private:
    int kept_;
};

} // namespace

// Sets the recorder up for one track's block format, for a test or for real. A refusal sets
// StatusCode 21, and the message is left to the caller.
bool TFormCopyRecord::PrepareTrackMode(const CDTRACK& track, bool test)
{
    if (!recorder_->SetRecordingMode(track.BlockMode & 0x38, test, track.BlockSize)) {
        StatusCode = 21;
        return false;
    }
    // The drive can leave a text even when the mode was accepted. It is shown once and cleared, so
    // it does not turn up again for the next track.
    if (!recorder_->LastErrorText.IsEmpty()) {
        ShowProgress(recorder_->LastErrorText.CStr());
        recorder_->LastErrorText = "";
    }
    return true;
}

// Runs before a real pass only. The sense code is fetched right after the failure, before another
// command can replace it.
bool TFormCopyRecord::Calibrate()
{
    ShowProgress("Power calibration...");
    if (recorder_->PowerCalibration())
        return true;
    const unsigned sense = unsigned(AspiSenseCode());
    // The last byte is masked off, so 0x05CD01 is reported like 0x05CD00. Other codes are shown as
    // a number.
    switch (sense & 0xFFFF00) {
    case 0x05CD00: ErrorBox(LangText(1076)); break;
    case 0x05CE00: ErrorBox(LangText(1077)); break;
    case 0x05CF00: ErrorBox(LangText(1078)); break;
    default: ErrorBoxF(LangText(1079), sense); break;
    }
    StatusCode = 21;
    return false;
}

// Tells the recorder the tracks of one session before any of them is written. RecordDisc calls it
// at the start and at each new session, and only when the write type is not 0. The caller reports
// a failure.
bool TFormCopyRecord::SendSessionLayout(int session)
{
    // A large disc takes no cue sheet: one track is reserved with its length, and RecordDisc has
    // already made sure that there is just one.
    const int count = tracks_->Count();
    if (count > 0 && (highCapacity_ || tracks_->Item(0)->Length >= 450000))
        return AspiReserveTrack(recorder_->DeviceId, tracks_->Item(0)->Length) == 0;
    // A test leaves nothing on the disc, so for the recorder a later session still starts on a
    // blank one. Track 12 at 211400, first in session 2, is sent as track 1 at 0, and track 13 at
    // 230000 as track 2 at 18600.
    const bool relative = preTest_ && session > 1;
    auto fill = [&](RVWItems& items) {
        // The function may run twice on the same object, so the entries of the first attempt have
        // to go.
        items = RVWItems();
        // For later sessions -1 marks the address as open until the first track found supplies it
        // below.
        items.BeginAddress = session == 1 ? 0 : -1;
        int baseNumber = 0, baseAddress = 0;
        bool first = true;
        for (int k = 0; k < count && items.Count < RVWItems::kMaxItems; ++k) {
            const CDTRACK& t = *tracks_->Item(k);
            if (t.Session != session)
                continue;
            if (first && relative) {
                baseNumber = t.TrackNumber - 1;
                baseAddress = t.Start;
            }
            first = false;
            RVWItem& e = items.Items[items.Count++];
            e.Track = t.TrackNumber - baseNumber;
            e.BlockMode = t.BlockMode;
            e.Start = t.Start - baseAddress;
            // The gap has to match the PostGap that RecordDisc gives the thread, or the data sent
            // would not fit the announced layout.
            e.Length = t.Length + GapWritten(*tracks_, k);
            if (t.BlockMode & 0x08)
                std::snprintf(e.Isrc, sizeof e.Isrc, "%.12s", t.Isrc);
            // Second attempt: the first track swallows the space before it. A start of 32 with
            // 20000 blocks becomes start 0 with 20032 blocks.
            if (!ownStart_ && t.TrackNumber == 1) {
                e.Length += e.Start;
                e.Start = 0;
            }
        }
        if (items.BeginAddress == -1 && items.Count > 0)
            items.BeginAddress = items.Items[0].Start;
        // CD-TEXT and the catalogue number belong to the whole disc, so only the first session
        // carries them.
        items.CdText = session == 1 && !unit_->CdText.IsEmpty() ? 1 : 0;
        if (session == 1)
            std::snprintf(items.Mcn, sizeof items.Mcn, "%.13s", tracks_->Mcn);
    };
    RVWItems items;
    fill(items);
    if (recorder_->SendCueSheet(&items))
        return true;
    // No second attempt in a test, nor when the simpler layout was the one just refused.
    if (preTest_ || !ownStart_)
        return false;
    // When the recorder accepts the simpler layout, this stays false and later layouts use it from
    // the start. A second refusal puts it back to true.
    ownStart_ = false;
    fill(items);
    if (!recorder_->SendCueSheet(&items)) {
        ownStart_ = true;
        return false;
    }
    if (CustomMode)
        WarningBox(LangText(908));
    return true;
}

// Called between sessions and once more after the last track. It does real work only for write
// type 0 in a real pass; otherwise it returns true without closing anything, and the loop can call
// it regardless.
bool TFormCopyRecord::CloseSession()
{
    // This recorder type gets its test mode switched off and on again between sessions.
    if (preTest_ && recorder_->DriveType == 0x0601) {
        recorder_->SetTestWrite(false);
        recorder_->SetTestWrite(true);
    }
    if (WriteType != 0 || preTest_)
        return true;
    ShowProgress("Close session progress...");
    recorder_->InvalidateCache();
    TThreadCloseSession thread(recorder_, 1);
    // The close runs in its own thread, and the loop keeps the dialog responsive until it is done.
    while (!thread.WaitDone(300))
        WaitPumping(100);
    const bool ok = thread.Result;
    if (ok)
        LogLine("Success: Close session command.\n");
    // Back to the default mode, so RecordDisc has to set the track mode again before it writes the
    // next session.
    recorder_->SetRecordingMode(0x10, false, -1);
    return ok;
}

// The copy's tracks are those the source's TOC names, each whole: a track the
// capacity check shortened or left out makes no copy worth a success.
// On the fly the source must be ready within 3 s.
bool TFormCopyRecord::OnTheFlySourceReady()
{
    // When writing from images the source drive plays no part, so there is nothing to wait for.
    if (!OnTheFlyMode)
        return true;
    LogLine("CopyRecord: Recording, OnTheFly Mode\n");
    if (source_->WaitReady(3))
        return true;
    StatusCode = 1;
    return false;
}

// A test pass and the virtual recorder stop at once; a real disc only when the user
// confirms, since it may be lost.
bool TFormCopyRecord::ConfirmStop()
{
    // The order matters: the question comes up only when neither a test nor a virtual recorder has
    // already allowed the stop. No is the default button.
    return preTest_ || recorder_->IsVirtualDrive() || MsgBox(MB_YESNO | MB_ICONQUESTION | 0x100, LangText(940)) == IDYES;
}

// BlocksCut counts what did not fit into the copy; RecordDisc turns a written disc into a failure
// when it is not zero.
bool TFormCopyRecord::EveryTrackWhole() const { return unit_->BlocksCut == 0; }

// Runs one prepared thread to its end and keeps the books: the next address, the blocks written
// and the StatusCode. RecordDisc fills in the thread and stops its loop when this returns false.
bool TFormCopyRecord::WriteTrack(TThreadWriteCd& thread, int index, int& address)
{
    const int count = tracks_->Count();
    const int total = thread.PreGap + thread.Blocks;
    // Leaves room for the compare. With 100000 blocks, 60000 of them data to be verified, the
    // writing ends at 62 percent.
    const int all = totalBlocks_ + (VerifyMode && !preTest_ ? int(tracks_->TotalLength(0x30)) : 0);
    const bool virtualRecorder = recorder_->IsVirtualDrive();
    CopyView view(
        *this,
        [&](std::int32_t n) {
            if (!virtualRecorder && !CustomMode)
                return;
            const int percent = int((std::int64_t(blocksWritten_) + n) * 100 / std::max(all, 1));
            // A virtual recorder runs without the progress timer, so the bar is moved here. For a
            // real one the value is only stored, and the timer averages it with the elapsed time.
            if (virtualRecorder) {
                ProgressBar->SetPosition(std::min(percent, 100));
                LabelGauge->SetCaption(LangTextF(157, ProgressBar->Position()));
            } else {
                blockProgress_ = std::min(percent, 100);
            }
        },
        [&] { return TrackLine(index + 1, count, int(thread.BlocksDone), total); },
        [&] { return ConfirmStop(); });
    thread.Resume();
    const std::uint32_t status = WaitDiscThread(thread, view);
    // The run-out the recorder adds takes up addresses too, so the next track starts behind it.
    address = thread.DstAddress + recorder_->GetRunOutBlocks();
    if (status != THREAD_DONE) {
        TimerProgress->SetEnabled(false);
        LogLine("WriteCd=%d, AspiSenseCode=%06X\n", int(status), unsigned(thread.LastSenseCode));
        // An underrun keeps its own code because ButtonOkClick offers a slower test for 3 alone.
        StatusCode = status == THREAD_CANCELLED ? 1 : status == WRITE_UNDERRUN ? 3 : 2;
        if (status != THREAD_CANCELLED)
            ShowWriteStatus(thread);
    }
    // The pregap is taken off because totalBlocks_ holds only the track lengths and the gaps after
    // them.
    blocksWritten_ += thread.BlocksDone - thread.PreGap;
    ++nextTrack_;
    return status == THREAD_DONE;
}

// One complete pass, test or real as preTest_ says. It checks disc and source, sets up the
// recorder, starts the clock, writes track by track with a session change where needed, then
// closes, compares and sets the title. The order is fixed: write type before track mode, layout
// before the first track.
bool TFormCopyRecord::RecordDisc()
{
    if (FormMain && FormMain->MenuHelpTopic)
        FormMain->MenuHelpTopic->SetEnabled(preTest_);
    StatusCode = 0;
    WDAutoWriteType keepWriteType;
    // This recorder type is tested with write type 0 whatever was chosen; keepWriteType brings the
    // choice back for the real pass.
    if (recorder_->DriveType == 0x0509 && preTest_)
        WriteType = 0;
    LabelTitle->SetCaption(LangText(FromSettings() || preTest_ ? 826 : 825));
    LabelPosition->SetCaption(LangText(152));
    if (OnTheFlyMode && !source_->WaitReady(3)) {
        StatusCode = 1;
        return false;
    }
    const int required = unit_->RequiredBlocks();
    // An exact fit is refused as well: 333000 blocks needed with 333000 free does not pass.
    if (!recorder_->IsBlankDisc() || required >= recorder_->GetFreeBlocks()) {
        ErrorBox(LangText(859));
        StatusCode = 2;
        return false;
    }
    const std::uint8_t* caps = recorder_->CapabilitiesPage();
    // Either sign is enough: more than 450000 free blocks, or a capabilities page with both low
    // bits of byte 3 clear. A missing page, or one whose first byte is 0, proves nothing.
    highCapacity_ = recorder_->GetFreeBlocks() > 450000 || (caps && (caps[3] & 0x03) == 0 && caps[0] != 0);
    if (highCapacity_) {
        // A large disc can hold only a single track of block mode 0x10. Ending the dialog goes
        // through EndWith because the pass is still running.
        if (tracks_->Count() != 1 || tracks_->Item(0)->BlockMode != 0x10) {
            MsgBox(MB_ICONERROR, LangText(837));   // 913 is the audio project's
            EndWith(mrAbort);
            return false;
        }
        if (WriteType != 2) {
            if (MsgBox(MB_OKCANCEL, LangText(912)) != IDOK) {
                EndWith(mrAbort);
                return false;
            }
            WriteType = 2;
        }
    }
    ProgressBar->SetPosition(0);
    ShowProgress(nullptr);
    if (!OnTheFlySourceReady())
        return false;
    if (OnTheFlyMode) {
        SetSourceSpeed();
        if (tracks_->Count() > 0)
            source_->CanReadBlock(tracks_->Item(0)->Start, tracks_->Item(0)->BlockSize);
    } else {
        LogLine("CopyRecord: Recording, ImegeFile Mode\n");
    }
    recorder_->Reset(false);
    recorder_->SetWriteType(WriteType);
    if (tracks_->Count() == 0 || !PrepareTrackMode(*tracks_->Item(0), preTest_)) {
        ErrorBox("The parameter of a drive cannot be set up.");
        StatusCode = 21;
        return false;
    }
    // Sessions are numbered from 1, so on a disc without any this matches the Session of the first
    // tracks.
    int session = recorder_->GetSessionCount() + 1;
    int address = 0;
    if (!recorder_->GetWritePosition(nextTrack_, address)) {
        ErrorBoxF("Equipment error.\n\nErrorCode: %06X", unsigned(AspiSenseCode()));
        StatusCode = 21;
        return false;
    }
    if (!preTest_ && !Calibrate())
        return false;

    RVGetProgressTime timing(recorder_);
    // For a large disc the estimate counts at least 540000 blocks, even when the copy is shorter.
    timing.BlockCount = std::max(totalBlocks_, highCapacity_ ? 540000 : 0) +
                        (VerifyMode && !preTest_ ? int(tracks_->TotalLength(0x30)) : 0);
    timing.SessionCount = tracks_->Sessions;
    timing.TrackCount = tracks_->Count();
    timing.Speed = recorder_->GetWriteSpeed();
    timing.WriteType = WriteType;
    timing.TestWrite = preTest_ ? 1 : 0;
    timing.Rewritable = recorder_->IsErasableDisc() ? 1 : 0;
    estimate_ = timing.GetTime();
    // A start time of 0 keeps TimerProgressTimer from working with the clock, which would mean
    // nothing for a virtual recorder.
    startTime_ = recorder_->IsVirtualDrive() ? 0 : std::uint32_t(std::time(nullptr));
    blockProgress_ = -1;
    blocksWritten_ = 0;
    TimerProgress->SetEnabled(!recorder_->IsVirtualDrive());
    // With several sessions the disc has to stay open until the last one begins; the loop then
    // applies the user's setting.
    recorder_->SetCloseDisc(tracks_->Sessions <= 1 ? CloseDiscMode != 0 : false);
    SetRunFlag(kRunFlagWriting, true);

    bool failed = false;
    // Remembered now because WriteType can fall back to 0 in the loop, and the log echo must still
    // be switched on again.
    const bool paused = WriteType != 0;
    if (paused) {
        if (TheLog)
            TheLog->SetEcho(false, "*** Begin disc copy loop\n");
        if (!SendSessionLayout(session)) {
            ErrorBoxF(LangText(904), unsigned(AspiSenseCode()));
            StatusCode = 21;
            failed = true;
        }
    }
    const int count = tracks_->Count();
    int sessionFirst = 0;
    for (int k = 0; k < count && !failed; ++k) {
        const CDTRACK& t = *tracks_->Item(k);
        if (t.Session > session) {
            if (!CloseSession()) {
                failed = true;
                break;
            }
            // The lead-out and lead-in between sessions use up addresses: after a first session
            // ending at 200000 the next address is 211250, so a track starting at 211400 gets a
            // pregap of 150.
            address += session == 1 ? 11250 : 6750;
            ++session;
            sessionFirst = k;
            // Some recorders cannot go on with the chosen type after the first session. From here
            // on the checks of WriteType in this loop take the track at once path.
            if (WriteType != 0 && recorder_->NeedsWriteTypeFallback()) {
                WriteType = 0;
                recorder_->SetWriteType(0);
            }
            // The last session has begun, so closing it may now close the disc too.
            if (session == t.Session && k + 1 == count)
                recorder_->SetCloseDisc(CloseDiscMode != 0);
            else if (session >= tracks_->Sessions)
                recorder_->SetCloseDisc(CloseDiscMode != 0);
            // A test has not moved the recorder's position, so the computed address is replaced by
            // the one the drive reports.
            if (preTest_) {
                recorder_->Reset(false);
                recorder_->GetWritePosition(nextTrack_, address);
            }
            if (!PrepareTrackMode(t, preTest_)) {
                failed = true;
                break;
            }
            if (WriteType != 0 && !SendSessionLayout(session)) {
                ErrorBoxF(LangText(904), unsigned(AspiSenseCode()));
                StatusCode = 21;
                failed = true;
                break;
            }
        } else {
            // Tracks of one session can differ in block mode, so the mode is set for each of them.
            recorder_->SetRecordingMode(t.BlockMode & 0x38, preTest_, t.BlockSize);
            if (WriteType == 0 && preTest_)
                recorder_->GetWritePosition(nextTrack_, address);
        }
        TThreadWriteCd thread;
        if (OnTheFlyMode) {
            source_->SetBlockMode(t.BlockMode, t.BlockSize);
            thread.SrcDrive = source_;
            thread.SrcAddress = t.Start;
        } else {
            thread.File = t.TempFile;
        }
        thread.Blocks = t.Length;
        thread.DstDrive = recorder_;
        thread.WriteTrack = nextTrack_;
        const bool lastOfSession = k + 1 == count || tracks_->Item(k + 1)->Session != t.Session;
        if (WriteType != 0) {
            // On a blank disc the address is -150, so a first track starting at 0 gets 150 blocks
            // and one starting at 32 gets 182. A test uses a fixed 150 after the first track.
            thread.PreGap = preTest_ && k > 0 ? 150 : t.Start - address;
            thread.DstAddress = address;
            if (t.Pregap != 0) {
                // The sound in the pregap is written as the track's own data.
                thread.SrcAddress -= thread.PreGap;
                // With address 20000, start 20150 and 10000 blocks, the thread reads from 20000
                // and writes 10150 blocks to 20000. That is the range MakeImages put into the
                // image.
                thread.DstAddress = address - thread.PreGap + 150;
                thread.Blocks += thread.PreGap;
                thread.PreGap = 0;
            }
            if (lastOfSession)
                thread.Mode |= WRITE_FLUSH;
            // Only the track at the very start of a blank disc carries the packs, in step with the
            // CdText mark that the layout sets for session 1.
            if (address == -150 && !unit_->CdText.IsEmpty())
                thread.CdTextPacks = unit_->CdText.GetPacks();
            thread.PostGap = GapWritten(*tracks_, k);
        } else {
            // The track's data begins 150 blocks after the address. For type 0x0501 the pregap is
            // sent as well, so from address 20000 a data track is written from 20005 and another
            // from 20000.
            thread.DstAddress = address + 150;
            if (recorder_->DriveType == 0x0501) {
                thread.PreGap = IsData(t) ? 145 : 150;
                thread.DstAddress -= thread.PreGap;
                if (t.BlockMode & 0x08)
                    thread.PostGap = 2;
            }
            // Space before the first track has no earlier track to hold it, so it is added to the
            // pregap.
            if (k == sessionFirst && k == 0)
                thread.PreGap += t.Start;
            // Assigned, not combined, so the flags shared by both paths have to be added after
            // this.
            thread.Mode = WRITE_CLOSE_TRACK;
            // The run-out the recorder adds after a track written at once takes the
            // place of gap blocks, never of the track's own.
            thread.PostGap += std::max(0, GapWritten(*tracks_, k) - recorder_->GetRunOutBlocks());
        }
        if (k == sessionFirst)
            thread.Mode |= WRITE_FIRST_TRACK;
        if (highCapacity_)
            thread.Mode |= WRITE_LARGE_DISC;
        if (!WriteTrack(thread, k, address))
            failed = true;
    }
    ClearRunFlag(kRunFlagWriting);
    if (source_)
        source_->SetBlockMode(0x10, -1);
    recorder_->SetCloseDisc(CloseDiscMode != 0);
    bool ok = !failed;
    // WriteType is read again here, so a pass that fell back to type 0 also closes its last
    // session.
    if (ok && WriteType == 0)
        ok = CloseSession();
    if (ok && VerifyMode && !preTest_)
        ok = Verify();
    if (paused && TheLog)
        TheLog->SetEcho(true, "*** End disc copy loop\n");
    TimerProgress->SetEnabled(false);
    if (ok) {
        if (TheLog) {
            char title[64];
            std::snprintf(title, sizeof title, "%s(%d) Copy disc", kSource, __LINE__);
            TheLog->ProgressReport(startTime_, estimate_, title);
        }
        // Fills the rest of the bar in steps. From 90 percent a real recorder takes five steps
        // with 300 ms after each; a virtual one jumps there at once. After a compare the bar is
        // already full.
        for (int p = ProgressBar->Position(); p < 100;) {
            p = std::min(100, p + (recorder_->IsVirtualDrive() ? 20 : 2));
            ProgressBar->SetPosition(p);
            ShowProgress(nullptr);
            if (!recorder_->IsVirtualDrive())
                WaitPumping(300);
        }
    }
    if (ok && !preTest_ && !EveryTrackWhole()) {
        // Written, but not the whole source: no success to report.
        LabelTitle->SetCaption(LangText(834));
        StatusCode = 2;
        ok = false;
    } else if (!ok && StatusCode == 0) {
        // Covers failures that set no code of their own, such as a session that would not close.
        StatusCode = 2;
    }
    // Left out when blocks were cut, so the title set just above for that case is not overwritten.
    if (StatusCode != 0 && StatusCode != 1 && EveryTrackWhole())
        LabelTitle->SetCaption(LangText(FromSettings() || preTest_ ? 829 : 833));
    if (StatusCode == 0 && (FromSettings() || preTest_))
        LabelTitle->SetCaption(LangText(830));
    recorder_->SetRecordingMode(0x10, false, -1);
    recorder_->Reset(false);
    if (FormMain && FormMain->MenuHelpTopic)
        FormMain->MenuHelpTopic->SetEnabled(true);
    return ok;
}

// Compares the data tracks on the new disc with the images, or with the source drive on the fly.
// It runs at the end of a real pass, and a false result makes RecordDisc fail although the disc
// was written.
bool TFormCopyRecord::Verify()
{
    EnableCancel(true);
    LabelTitle->SetCaption(LangText(835));
    LabelPosition->SetCaption(LangText(152));
    TimerProgress->SetEnabled(false);
    // The bar goes on from where the writing left it: starting at 60, half of the data compared
    // shows 80.
    const int from = ProgressBar->Position();
    ShowProgress(nullptr);
    if (!OnTheFlySourceReady())
        return false;
    StatusCode = 0;
    // The compare has to read what is on the disc, not what is left in a buffer from the writing.
    recorder_->InvalidateCache();
    recorder_->WaitReady(10);
    const int count = tracks_->Count();
    const std::int64_t total = std::max<std::int64_t>(tracks_->TotalLength(0x30), 1);
    std::int64_t verified = 0;
    bool failed = false;
    for (int k = 0; k < count && !failed; ++k) {
        const CDTRACK& t = *tracks_->Item(k);
        if (!IsData(t))
            continue;
        TThreadVerifyCd thread;
        if (OnTheFlyMode) {
            source_->SetBlockMode(t.BlockMode, t.BlockSize);
            thread.SrcDrive = source_;
        } else {
            thread.File = t.TempFile;
        }
        recorder_->SetBlockMode(t.BlockMode, t.BlockSize);
        thread.Drive = recorder_;
        thread.Address = t.Start;
        // The whole track, as it was written.
        thread.Blocks = t.Length;
        CopyView view(
            *this,
            [&](std::int32_t n) {
                ProgressBar->SetPosition(from + int((100 - from) * (verified + n) / total));
                LabelGauge->SetCaption(LangTextF(157, ProgressBar->Position()));
            },
            [&] { return TrackLine(k + 1, count, int(thread.BlocksDone), t.Length); },
            [&] { return ConfirmStop(); });
        thread.Resume();
        const std::uint32_t status = WaitDiscThread(thread, view);
        if (status != THREAD_DONE) {
            LogLine("VerifyCd=%d, Address=%d, AspiSenseCode=%06X\n", int(status), int(thread.Address),
                unsigned(thread.FirstSenseCode));
            // Set first for any failure; the switch below then gives the known causes their own
            // code.
            StatusCode = 2;
            failed = true;
            if (status != THREAD_CANCELLED)
                ShowVerifyStatus(thread);
        }
        switch (status) {
        case THREAD_DONE: verified += t.Length; break;
        case THREAD_CANCELLED:
            StatusCode = 1;
            LabelTitle->SetCaption(LangText(581));
            break;
        case VERIFY_NO_FILE:
            LabelPosition->SetCaption(FileNotFoundLine(t.TempFile));
            StatusCode = 11;
            break;
        case VERIFY_READ_FAILED:
        case VERIFY_FILE_FAILED: StatusCode = 21; break;
        case VERIFY_DIFFERENT: StatusCode = 23; break;
        default: break;
        }
    }
    // The compare is over, so nothing is left to cancel until EndPass turns the button on again.
    EnableCancel(false);
    if (!failed) {
        ProgressBar->SetPosition(100);
        LabelTitle->SetCaption(LangText(583));
    } else if (StatusCode == 0) {
        StatusCode = 2;
    }
    return !failed;
}
