/*
 * Reads what is on the disc in a drive into a CDTRACKS, on a thread of its own, and leaves the
 * outcome in ThreadStatus. Execute wraps Run, which checks the drive, fetches the tables of
 * contents and the volume name, then calls ReadTrack for one track after another and finishes with
 * gaps, disc kind and CD text. ReadTrack and its helpers probe the disc with trial reads that
 * change the drive's block mode, so a mode set earlier cannot be relied on after a probe.
 */
#include "recording/Thrdinfo.h"

#include "common/rvlog2.h"
#include "common/utility.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "disc/isodir.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSource = "Thrdinfo";

std::atomic<std::int32_t> messageFlag{0};

// The first blocks of a Mode 2 track that a copy leaves out.
constexpr std::uint8_t kMode2Marker[16] = {0x54, 0x44, 0x49, 0x01, 0x50, 0x01, 0x02, 0x02,
                                           0x02, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};

bool Begins(const std::uint8_t* bytes, const char* text, std::size_t n) { return std::memcmp(bytes, text, n) == 0; }

} // namespace

int TrackGap(const CDTRACK& t, const CDTRACK& next)
{
    // The result is what is left after the pause. A track at 0 of 1000 blocks with the next in its
    // session at 1200 gives 1200 - 1000 - 150 = 50; a next start of 1100 gives -50.
    const int pause = next.Session == t.Session ? 150 : t.Session == 1 ? 11400 : 6900;
    return next.Start - (t.Start + t.Length) - pause;
}

TThreadReadInfo::TThreadReadInfo(RVDrive* drive, bool adjustLengths, CDTRACKS* tracks)
    : TDiscThread(true), Drive(drive), Tracks(tracks), AdjustLengths(adjustLengths)
{
    if (drive)
        disc_ = std::make_unique<RVDriveDisc>(drive);
    // Last, so that Execute finds disc_ already set.
    Resume();
}

TThreadReadInfo::~TThreadReadInfo() { EndThread(); }

std::atomic<std::int32_t>& TThreadReadInfo::MessageFlag() { return messageFlag; }

void TThreadReadInfo::Execute()
{
    ThreadStatus = THREAD_RUNNING;
    if (Tracks)
        Tracks->Clear();
    if (!DoneEvent) {
        ThreadStatus = THREAD_FAILED;
        return;
    }
    Run();
    // These three are outcomes Run reaches before it locks the tray; later exits, failure and
    // cancelling included, must unlock it.
    if (Drive && ThreadStatus != INFO_NOT_READY && ThreadStatus != INFO_BLANK && ThreadStatus != INFO_NO_TOC)
        Drive->LoadEject(TRAY_ALLOW_REMOVAL);
    SetDone();
}

void TThreadReadInfo::Run()
{
    if (!Drive || !Tracks) {
        ThreadStatus = THREAD_FAILED;
        return;
    }
    // The list only borrows disc_, so this pointer is good only while the thread object lives.
    Tracks->Drive = disc_.get();
    if (!Drive->IsReady(0)) {
        ThreadStatus = INFO_NOT_READY;
        return;
    }
    if (Drive->IsBlankDisc()) {
        Tracks->DiscKind = DISC_KIND_BLANK;
        ThreadStatus = INFO_BLANK;
        return;
    }
    Drive->SetSpeed(0x7FFFFFFF);
    std::uint8_t toc0[796] = {};
    if (!Drive->ReadToc(0, toc0, false, sizeof toc0) || !Drive->ReadToc(2, fullToc_, false, sizeof fullToc_)) {
        ThreadStatus = INFO_NO_TOC;
        return;
    }
    ThreadLog("%s(%d)\n", kSource, __LINE__);
    if (TheLog) {
        TheLog->DumpToc0(toc0);
        TheLog->DumpFullToc(2, fullToc_, false);
    }
    Drive->LoadEject(TRAY_LOAD_LOCK);
    Tracks->Sessions = Drive->GetSessionCount();
    Tracks->DiscClosed = Drive->IsDiscClosed() ? 1 : 0;
    Tracks->HasPregap = 0;
    TrackCount = Drive->GetTrackCount();
    if (TrackCount < 0) {
        ThreadStatus = THREAD_FAILED;
        return;
    }
    ReadVolumeName();

    std::uint8_t mcn[24] = {};
    if (AspiReadSubChannel(Drive->DeviceId, true, true, 2, 0, mcn, sizeof mcn) == 0 && mcn[4] == 2 && (mcn[8] & 0x80))
        std::memcpy(Tracks->Mcn, mcn + 9, std::min<std::size_t>(sizeof Tracks->Mcn - 1, 13));
    Tracks->ReadTracksFromSubchannel(disc_.get());

    // The length field counts two more header bytes and then entries of 11 bytes: 46 gives (46 -
    // 2) / 11 = 4.
    const int entries = (platform::GetBe16(fullToc_) - 2) / 11;
    for (int i = 1; i <= TrackCount && !Terminated() && ThreadStatus == THREAD_RUNNING; ++i) {
        if (i > MaxTrack)
            break;
        // Tracks the list already holds are not read again; with 3 in it, work starts at track 4.
        if (Tracks->Count() >= i)
            continue;
        const std::uint8_t* descriptor = nullptr;
        for (int e = 0; e < entries && !descriptor; ++e)
            if (fullToc_[4 + e * 11 + 3] == i)
                descriptor = fullToc_ + 4 + e * 11;
        if (!descriptor)
            continue;
        CDTRACK track;
        if (!ReadTrack(i, descriptor, track))
            break;
        Tracks->AddTrackCopy(track);
        TracksRead = i;
    }
    // Cancelling empties the list, while a failed track leaves the ones read before it in place.
    if (Terminated()) {
        Tracks->Clear();
        ThreadStatus = THREAD_CANCELLED;
        return;
    }
    if (ThreadStatus != THREAD_RUNNING)
        return;
    if (AdjustLengths)
        ComputeGaps();
    Tracks->Recount();
    CDTRACK* first = Tracks->Count() > 0 ? Tracks->Item(0) : nullptr;
    if (first && (first->BlockMode & 0x30)) {
        if (Drive->IsPhotoCd())
            Tracks->DiscKind = DISC_KIND_PHOTOCD;
        else if (Drive->IsVideoCd())
            Tracks->DiscKind = DISC_KIND_VIDEOCD;
    }
    if (Tracks->AudioTracks > 0) {
        CDTEXT text;
        if (text.ReadFromDrive(disc_.get()))
            text.ToTracks(*Tracks);
    }
    if (Tracks->DataTracks > 0 && Tracks->VolumeName[0] == '\0')
        ReadVolumeName();
    ThreadStatus = THREAD_DONE;
}

// Leaves the drive in the tried mode, so a caller that goes on reading has to set its own again.
bool TThreadReadInfo::Readable(int address, int mode, int size)
{
    return Drive->SetBlockMode(mode, size) && Drive->CanReadBlock(address, size);
}

bool TThreadReadInfo::ReadTrack(int i, const std::uint8_t* descriptor, CDTRACK& t)
{
    t.Drive = disc_.get();
    t.Session = descriptor[0];
    t.TrackNumber = i;
    t.Start = Drive->GetTrackStart(i);
    int mode = Drive->GetTrackBlockMode(i);
    t.BlockMode = t.TocBlockMode = static_cast<std::uint8_t>(mode);
    t.RawReadSize = 0;
    if (Readable(t.Start, mode, 2352))
        t.RawReadSize = 2352;
    // The larger size wins where both can be read; 0 stays when neither can.
    if (Readable(t.Start, mode, 2448))
        t.RawReadSize = 2448;
    t.BlockSize = (mode & 0x08) ? 2352 : 2048;
    Drive->SetBlockMode(mode, t.BlockSize);
    t.Length = Drive->GetTrackLength(i);
    t.UnreadableTail = 0;

    std::uint8_t isrc[24] = {};
    if (AspiReadSubChannel(Drive->DeviceId, true, true, 3, i, isrc, sizeof isrc) == 0 && isrc[4] == 3 &&
        (isrc[8] & 0x80))
        std::memcpy(t.Isrc, isrc + 9, std::min<std::size_t>(sizeof t.Isrc - 1, 12));

    if ((mode & 0x38) == 0x10) {
        // A track written at once ends in run-out blocks that cannot be read.
        for (int back = 2; back >= 1; --back) {
            // With a length of 1000, block 998 is tried first: if it fails, the length becomes 998
            // and the tail 2; otherwise 999 is tried. The test for at > 0 keeps at least one
            // block.
            const int at = t.Length - back;
            if (at > 0 && !Readable(t.Start + at, 0x10, 2048)) {
                t.UnreadableTail = t.Length - at;
                t.Length = at;
                break;
            }
        }
    }
    if (mode & 0x20) {
        if (Tracks->DiscKind == DISC_KIND_VIDEOCD)
            mode = i == 1 ? 0x21 : 0x22;
        else if (Tracks->DiscKind == DISC_KIND_PHOTOCD || Drive->IsIsoTrack(i))
            mode = 0x21;
        if (mode != 0x21) {
            if (!Readable(t.Start + 16, mode, 2336)) {
                ThreadStatus = INFO_MODE2_UNREADABLE;
                return false;
            }
            if (mode == 0x20)
                mode = Drive->BlockMode;
        }
        t.BlockMode = static_cast<std::uint8_t>(mode);
        t.BlockSize = 2336;
    }
    if (AdjustLengths && (t.BlockMode & 0x20))
        AdjustMode2Length(t);
    // A readable audio block just before the start shows a pregap, counted from the end of the
    // last listed track, or from block 0 when the list is empty.
    if ((t.BlockMode & 0x08) && t.Start > 0 && Readable(t.Start - 1, 0x08, 2352)) {
        CDTRACK* previous = Tracks->LastTrack();
        t.Pregap = previous ? t.Start - (previous->Start + previous->Length) : t.Start;
        Tracks->HasPregap = 1;
    }
    // Both ends of the gap must be readable as audio. When AdjustLengths is set, ComputeGaps later
    // replaces this value.
    if ((t.BlockMode & 0x08) && i < TrackCount && Drive->IsAudioTrack(i + 1) && Tracks->Count() + 1 < MaxTrack) {
        const int next = Drive->GetTrackStart(i + 1);
        const int after = t.Start + t.Length;
        if (next - after < 6750 && Readable(after, 0x08, 2352) && Readable(next - 1, 0x08, 2352))
            t.GapAfter = next - after;
    }
    Drive->SetBlockMode(t.BlockMode, t.BlockSize);
    // A track cut short (its write failed or was stopped part-way) may hold fewer
    // than the 150 blocks of a whole one; it is still the disc's track.
    if (t.Length < 1 || t.Length > Drive->MaxDiscBlocks) {
        ThreadStatus = THREAD_FAILED;
        return false;
    }
    return true;
}

void TThreadReadInfo::AdjustMode2Length(CDTRACK& t)
{
    // Each marker block moves the start on and shortens the length alike, so the end stays put:
    // two of them turn start 1000 and length 500 into 1002 and 498.
    for (int n = 0; n < 100; ++n) {
        if (!Drive->SetBlockMode(t.BlockMode, 2048) || !Drive->Read(t.Start, 1, 2048, block_) ||
            std::memcmp(block_, kMode2Marker, sizeof kMode2Marker) != 0)
            break;
        ++t.Start;
        --t.Length;
    }
    Drive->SetBlockMode(t.BlockMode, 2336);
    // Checks the last 150 blocks in groups of 15. With a length of 1000 and the group at 895
    // failing, single reads start at 881, and a first failure at 903 makes that the length; if all
    // the single reads work, the length stays.
    for (int at = std::max(t.Length - 150, 0); at < t.Length; at += 15) {
        const int n = std::min(15, t.Length - at);
        if (Drive->Read(t.Start + at, n, 2336, block_))
            continue;
        for (int one = std::max(at - 14, 0); one < at + n; ++one) {
            if (!Drive->Read(t.Start + one, 1, 2336, block_)) {
                ThreadLog("ThreadReadInfo: Adjust track length %d to %d\n", t.Length, one);
                t.Length = one;
                return;
            }
        }
        return;
    }
}

void TThreadReadInfo::ComputeGaps()
{
    const int count = Tracks->Count();
    for (int k = 0; k < count; ++k) {
        CDTRACK* t = Tracks->Item(k);
        int gap;
        if (k + 1 < count) {
            gap = TrackGap(*t, *Tracks->Item(k + 1));
        } else {
            // The last listed track is measured against the lead-out or, when the disc has more
            // tracks than the list, against the next track's start less 150.
            int leadOut = Drive->GetLeadOutAddress();
            if (TrackCount > count)
                leadOut = Drive->GetTrackStart(t->TrackNumber + 1) - 150;
            gap = leadOut - t->Start - t->Length;
        }
        if (gap != 0)
            ThreadLog("FormCopyReadContents: Track %d Adjust gap = %d\n", k + 1, gap);
        // A track reaching into the pause is cut: 1000 blocks with a gap of -50 become 950 with
        // none.
        if (gap < 0) {
            t->Length += gap;
            gap = 0;
        }
        t->GapAfter = gap;
    }
}

void TThreadReadInfo::ReadVolumeName()
{
    std::uint8_t toc1[12] = {};
    if (!Drive->ReadToc(1, toc1, false, sizeof toc1) || Drive->IsAudioTrack(toc1[6]))
        return;
    const int start = static_cast<int>(platform::GetBe32(toc1 + 8));
    Tracks->LastSessionStart = start;
    // ISO 9660 volume descriptors start 16 blocks into the session; CD001 follows the type byte.
    if (!Drive->SetBlockMode(0x10, 2048) || !Drive->Read(start + 16, 5, 2048, block_) || !Begins(block_ + 1, "CD001", 5))
        return;
    char name[36] = {};
    const std::uint8_t* marker = block_ + 1383;
    // The compared lengths include the terminating zero, so a longer text with the same beginning
    // does not match.
    if ((Begins(marker, "QZK322.1 (137)", 15)) || Begins(marker, "QZK322.0.472", 13)) {
        bool found = false;
        for (int k = 1; k <= 2 && !found; ++k) {
            const std::uint8_t* svd = block_ + k * 2048;
            // The literal is split because \x02CD would be read as one hex escape.
            if (!Begins(svd, "\x02" "CD001\x01\x00", 8))
                continue;
            std::snprintf(name, sizeof name, "%s", JolietVolumeName(svd).c_str());
            found = true;
        }
        if (!found)
            return;
    } else if (const std::uint8_t* joliet = FindJolietDescriptor(block_, 5)) {
        // Another writer's Joliet tree: its name is the one that writer meant.
        std::snprintf(name, sizeof name, "%s", JolietVolumeName(joliet).c_str());
    } else {
        // The volume identifier of the primary descriptor, 32 bytes without a terminator; the
        // zeroed name supplies one.
        std::memcpy(name, block_ + 40, 32);
    }
    TrimSpaces(name);
    std::snprintf(Tracks->VolumeName, sizeof Tracks->VolumeName, "%s", name);
}
