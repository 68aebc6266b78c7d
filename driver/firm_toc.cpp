#include "driver/firm_queries.h"

#include "driver/state.h"
#include "driver/trace.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace driver {

namespace {

constexpr std::size_t DiscInfoBytes = 34;
constexpr std::size_t TrackInfoBytes = 28;
constexpr std::size_t SubChannelBytes = 24;
constexpr std::size_t FullTocEntryBytes = 11;
constexpr std::size_t CdTextPackBytes = 18;
constexpr std::int32_t BlankLeadIn = 441000;     // 98:00:00
constexpr std::int32_t LargestCdAddress = 359999; // 79:59:74

std::uint8_t Control(std::uint8_t mode) { return (mode & TRACK_AUDIO) ? 0x10 : 0x14; }

// MSF of a block address as the TOC gives it (150 blocks of lead-in before block 0).
void PutMsf(std::uint8_t* p, std::int64_t block) { BinToMsf(static_cast<std::int32_t>(block + 150), p); }

Srb& Request(VDrive& drive) { return *drive.Srb; }

// Not ready for the disc and track information: only a missing or loading medium
// refuses; a unit attention is taken and the command goes on.
bool ReadyForInformation(VDrive& drive)
{
    if (drive.IsReady())
        return true;
    if ((drive.SenseCode >> 16) == 2)
        return false;
    drive.SetSenseCode(0);
    return true;
}

// The data length field of an answer cut to n bytes.
void PutCutLength(std::uint8_t* answer, std::uint32_t n) { platform::PutBe16(answer, n >= 2 ? n - 2 : 0); }

const MirelTrack* LastEntry(const Mirel& disc)
{
    return disc.UsedTracks() > 0 ? &disc.Tracks[disc.UsedTracks() - 1] : nullptr;
}

std::uint32_t TocLength(const std::uint8_t* answer) { return platform::GetBe16(answer) + 2; }

// A track-at-once track that took blocks and was not closed: its write run still open
// (its writer may have died) or ended without CLOSE TRACK.
const MirelTrack* OpenTrack(const VDrive& drive)
{
    const Mirel& disc = drive.Disc;
    const int count = disc.UsedTracks();
    if (count >= MIREL_MAX_TRACKS || drive.IsSessionAtOnceMode() || disc.IsClosed())
        return nullptr;
    const MirelTrack& t = disc.Tracks[count];
    const bool open = drive.TrackPending || drive.wTrack == &t;
    return open && t.Count > 0 ? &t : nullptr;
}

} // namespace

// --- Helpers -------------------------------------------------------------------

std::uint32_t CopyAnswer(const Srb* srb, const std::uint8_t* answer, std::size_t answerBytes, std::uint32_t allowed)
{
    if (!srb || !srb->DataBuffer)
        return 0;
    std::size_t n = std::min<std::size_t>({answerBytes, allowed, srb->DataTransferLength});
    std::memcpy(srb->DataBuffer, answer, n);
    return static_cast<std::uint32_t>(n);
}

std::uint32_t CopyAnswer(VDrive& drive, const std::uint8_t* answer, std::size_t answerBytes, std::uint32_t allowed)
{
    return CopyAnswer(drive.Srb, answer, answerBytes, allowed);
}

// --- READ TOC ------------------------------------------------------------------

std::uint8_t ReadToc(VDrive& drive)
{
    Srb& srb = Request(drive);
    std::uint32_t allocation = std::min<std::uint32_t>(platform::GetBe16(&srb.Cdb[7]), srb.DataTransferLength);
    TracePrintf("Firm::ReadToc: %d Cdb=%*D\n", allocation, 10, srb.Cdb.data());
    if (!drive.IsReady()) {
        TracePrintf("Quarn->ReadToc: Not Ready.\n");
        return SRB_STATUS_ERROR;
    }
    if (allocation == 0)
        return SRB_STATUS_SUCCESS;
    std::vector<std::uint8_t> answer(TocBufferBytes, 0);
    bool msf = (srb.Cdb[1] & 0x02) != 0;
    int format = srb.Cdb[2] & 0x0F;
    if (format == 0)
        format = srb.Cdb[9] >> 6;
    std::uint8_t result = SRB_STATUS_ERROR;
    switch (format) {
    case 0: result = msf ? ReadToc0Msf(drive, answer.data()) : ReadToc0(drive, answer.data()); break;
    case 1: result = msf ? ReadToc1Msf(drive, answer.data()) : ReadToc1(drive, answer.data()); break;
    case 2: result = ReadToc2Msf(drive, answer.data()); break;
    case 3:
        if (drive.Disc.IsTrackAtOnce()) {
            result = ReadToc3Msf(drive, answer.data());
        } else {
            drive.SetSenseCode(SENSE_ILLEGAL_REQUEST);
            result = SRB_STATUS_ERROR;
        }
        break;
    case 4: result = ReadToc4(drive, answer.data()); break;
    case 5: result = ReadToc5(drive, answer.data()); break;
    default: break;
    }
    if (result == SRB_STATUS_SUCCESS) {
        std::uint32_t sent =
            CopyAnswer(drive, answer.data(), std::min<std::size_t>(TocLength(answer.data()), answer.size()), allocation);
        if (State().Win9x)
            ReportTocDump(format, answer.data(), sent);
    } else
        TracePrintf("ReadToc: Format=%d, Result=%d\n", format, result);
    return result;
}

namespace {

// Format 0 in either address form.
std::uint8_t TrackToc(VDrive& drive, std::uint8_t* answer, bool msf)
{
    const Mirel& disc = drive.Disc;
    // The TOC is that of the closed sessions: a session left open has no lead-in yet,
    // whatever tracks of it are closed.
    int count = disc.UsedTracks();
    while (count > 0 && disc.Tracks[count - 1].Session > disc.SessionCount)
        --count;
    int startTrack = drive.Srb->Cdb[6];
    answer[2] = count > 0 ? 1 : 0;
    answer[3] = static_cast<std::uint8_t>(count);
    std::uint8_t* d = answer + 4;
    auto put = [&](std::uint8_t control, std::uint8_t number, std::int64_t address) {
        d[1] = control;
        d[2] = number;
        if (msf)
            PutMsf(d + 5, address);
        else
            platform::PutBe32(d + 4, static_cast<std::uint32_t>(address));
        d += 8;
    };
    for (int i = 0; i < count; ++i) {
        const MirelTrack& t = disc.Tracks[i];
        if (t.Number >= startTrack)
            put(Control(t.Mode), t.Number, t.Start);
    }
    if (count > 0) {
        const MirelTrack& last = disc.Tracks[count - 1];
        put(Control(last.Mode), 0xAA, last.End() + (disc.IsTrackAtOnce() ? MIREL_TAO_RUN_OUT : 0));
    }
    platform::PutBe16(answer, static_cast<std::uint32_t>(d - answer - 2));
    return SRB_STATUS_SUCCESS;
}

// Format 1 in either address form.
std::uint8_t SessionToc(VDrive& drive, std::uint8_t* answer, bool msf)
{
    const Mirel& disc = drive.Disc;
    if (disc.SessionCount == 0) {
        platform::PutBe16(answer, 2);
        return SRB_STATUS_SUCCESS;
    }
    platform::PutBe16(answer, 10);
    answer[2] = 1;
    answer[3] = disc.SessionCount;
    const MirelTrack* first = nullptr;
    int highest = 0;
    for (int i = 0; i < disc.UsedTracks(); ++i)
        if (disc.Tracks[i].Session > highest) {
            highest = disc.Tracks[i].Session;
            first = &disc.Tracks[i];
        }
    if (first) {
        answer[5] = Control(first->Mode);
        answer[6] = first->Number;
        if (msf)
            PutMsf(answer + 9, first->Start);
        else
            platform::PutBe32(answer + 8, static_cast<std::uint32_t>(first->Start));
    }
    return SRB_STATUS_SUCCESS;
}

} // namespace

std::uint8_t ReadToc0(VDrive& drive, std::uint8_t* answer) { return TrackToc(drive, answer, false); }
std::uint8_t ReadToc0Msf(VDrive& drive, std::uint8_t* answer) { return TrackToc(drive, answer, true); }
std::uint8_t ReadToc1(VDrive& drive, std::uint8_t* answer) { return SessionToc(drive, answer, false); }
std::uint8_t ReadToc1Msf(VDrive& drive, std::uint8_t* answer) { return SessionToc(drive, answer, true); }

std::uint8_t ReadToc2Msf(VDrive& drive, std::uint8_t* answer)
{
    const Mirel& disc = drive.Disc;
    if (disc.Status & DISC_LARGE) {
        drive.SetSenseCode(SENSE_INCOMPATIBLE_MEDIUM);
        return SRB_STATUS_ERROR;
    }
    answer[2] = 1;
    answer[3] = disc.SessionCount;
    int start = std::max<int>(drive.Srb->Cdb[6], 1);
    if (start > disc.SessionCount)
        return SRB_STATUS_ERROR;
    const int used = disc.UsedTracks();
    // A session listed without any track entry stands on an empty entry.
    const MirelTrack none{};
    std::uint8_t* d = answer + 4;
    auto entry = [&](int session, std::uint8_t control, std::uint8_t point) {
        std::memset(d, 0, FullTocEntryBytes);
        d[0] = static_cast<std::uint8_t>(session);
        d[1] = control;
        d[3] = point;
        std::uint8_t* e = d;
        d += FullTocEntryBytes;
        return e;
    };
    for (int s = start; s <= disc.SessionCount; ++s) {
        int firstIndex = -1;
        for (int i = 0; i < used; ++i)
            if (disc.Tracks[i].Session == s) {
                firstIndex = i;
                break;
            }
        if (firstIndex < 0)
            firstIndex = used - 1;
        const MirelTrack& first = firstIndex >= 0 ? disc.Tracks[firstIndex] : none;
        std::uint8_t control = Control(first.Mode);
        std::uint8_t* e = entry(s, control, 0xA0);
        e[8] = first.Number;
        e[9] = first.Mode & 0x20;
        e = entry(s, control, 0xA1);
        e[8] = static_cast<std::uint8_t>(first.Number + drive.GetTrackCount(s) - 1);
        e = entry(s, control, 0xA2);
        PutMsf(e + 8, drive.GetA2Address(s));
        const MirelTrack* lastOfSession = &first;
        for (int i = firstIndex; i >= 0 && i < used && disc.Tracks[i].Session == s; ++i) {
            const MirelTrack& t = disc.Tracks[i];
            e = entry(s, Control(t.Mode), t.Number);
            PutMsf(e + 8, t.Start);
            lastOfSession = &t;
        }
        std::int32_t b0 = drive.GetB0Address(s);
        if (b0 != -1) {
            e = entry(s, lastOfSession->IsAudio() ? 0x51 : 0x54, 0xB0);
            if (b0 == 0xFFFFFF)
                e[4] = e[5] = e[6] = 0xFF;
            else
                PutMsf(e + 4, b0);
            e[7] = static_cast<std::uint8_t>(s + 1);
            PutMsf(e + 8, disc.IsClosed() ? drive.GetA2Address(disc.SessionCount) : disc.EffectiveCapacity());
        }
    }
    platform::PutBe16(answer, static_cast<std::uint32_t>(d - answer - 2));
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadToc3Msf(VDrive& drive, std::uint8_t* answer)
{
    const Mirel& disc = drive.Disc;
    std::uint8_t* d = answer + 4;
    for (int i = 0; i < disc.UsedTracks(); ++i) {
        const MirelTrack& t = disc.Tracks[i];
        d[1] = Control(t.Mode);
        d[3] = t.Number;
        PutMsf(d + 4, t.End() + MIREL_TAO_RUN_OUT);
        PutMsf(d + 8, t.Start);
        d += FullTocEntryBytes;
    }
    platform::PutBe16(answer, static_cast<std::uint32_t>(d - answer - 2));
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadToc4(VDrive& drive, std::uint8_t* answer)
{
    const Mirel& disc = drive.Disc;
    if ((disc.Status & DISC_AT_ONCE) && disc.SessionCount == 1) {
        platform::PutBe16(answer, 2);
        return SRB_STATUS_SUCCESS;
    }
    // A 74-minute CD-R: lead-in from 97:24:00, last lead-out start 74:43:00.
    static const std::uint8_t atip[28] = {0x00, 0x1A, 0x00, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x61, 0x18,
                                          0x00, 0x00, 0x4A, 0x2B, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};
    std::memcpy(answer, atip, sizeof atip);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadToc5(VDrive& drive, std::uint8_t* answer)
{
    const Mirel& disc = drive.Disc;
    std::size_t packs = 0;
    if ((disc.Status & DISC_CDTEXT) && disc.CdTextOffset != 0 &&
        drive.FileRead(disc.CdTextOffset, answer + 4, static_cast<std::uint32_t>(CdTextAnswerBytes))) {
        const std::uint8_t* first = answer + 4;
        for (std::size_t at = 0; at + CdTextPackBytes <= CdTextAnswerBytes; at += CdTextPackBytes) {
            const std::uint8_t* pack = first + at;
            if (pack[0] == 0 || (at > 0 && std::memcmp(pack, first, CdTextPackBytes) == 0))
                break;
            ++packs;
        }
    }
    answer[2] = answer[3] = 0;
    platform::PutBe16(answer, static_cast<std::uint32_t>(2 + packs * CdTextPackBytes));
    return SRB_STATUS_SUCCESS;
}

// --- Disc and track information -------------------------------------------------

std::uint8_t ReadDiscInformation(VDrive& drive)
{
    if (!ReadyForInformation(drive))
        return SRB_STATUS_ERROR;
    const Mirel& disc = drive.Disc;
    std::uint8_t a[DiscInfoBytes] = {};
    std::uint32_t n = std::min<std::uint32_t>(drive.Srb->DataTransferLength, DiscInfoBytes);
    PutCutLength(a, n);
    // A disc without room for another session is complete as a closed one: no
    // further session, and so no lead-in or lead-out to come (FF:FF:FF, as MMC has it).
    const bool closed = drive.TakesNoSession();
    // Erasable; a blank disc is an empty disc with an empty session.
    a[2] = 0x10;
    if (closed && !disc.IsBlank())
        a[2] |= 0x0E;
    else if (!disc.IsBlank())
        // A session written at once is incomplete while its write run is on.
        a[2] |= (disc.Status & DISC_SESSION_OPEN) || (drive.wTrack && drive.IsSessionAtOnceMode()) ? 0x05 : 0x01;
    a[3] = 1;
    a[4] = static_cast<std::uint8_t>(disc.SessionCount + (closed ? 0 : 1));
    int lastTrack = 1;
    if (!disc.IsBlank())
        for (int i = 0; i < disc.UsedTracks(); ++i)
            if (disc.Tracks[i].Session == disc.SessionCount)
                lastTrack = disc.Tracks[i].Number;
    int trackCount = disc.UsedTracks();
    if (!closed) {
        ++trackCount;
        if (!disc.IsBlank())
            ++lastTrack;
    }
    a[5] = static_cast<std::uint8_t>(lastTrack);
    a[6] = static_cast<std::uint8_t>(trackCount);
    bool large = (disc.Status & DISC_LARGE) != 0;
    a[7] = large ? 0x20 : 0;
    if (disc.UsedTracks() == 0 && !large)
        a[8] = 0xFF;
    else
        a[8] = disc.CountTracks(0x20) > 0 ? 0x20 : 0;
    if (closed) {
        std::memset(a + 17, 0xFF, 3);
        std::memset(a + 21, 0xFF, 3);
    } else {
        BinToMsf(disc.IsBlank() ? BlankLeadIn : disc.NextWritableAddress, a + 17);
        BinToMsf(std::min(disc.EffectiveCapacity(), LargestCdAddress), a + 21);
    }
    CopyAnswer(drive, a, sizeof a, n);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadTrackInformation(VDrive& drive)
{
    if (!ReadyForInformation(drive))
        return SRB_STATUS_ERROR;
    const Mirel& disc = drive.Disc;
    std::uint8_t a[TrackInfoBytes] = {};
    std::uint32_t n = std::min<std::uint32_t>(drive.Srb->DataTransferLength, TrackInfoBytes);
    PutCutLength(a, n);
    int number = drive.Srb->Cdb[5];
    int count = disc.UsedTracks();
    if (number >= 1 && number <= count) {
        const MirelTrack& t = disc.Tracks[number - 1];
        std::uint8_t kind = t.Mode & TRACK_DATA_BITS;
        a[2] = static_cast<std::uint8_t>(number);
        a[3] = t.Session;
        a[5] = kind ? 4 : 0;
        a[6] = kind == TRACK_MODE1 ? 1 : kind == TRACK_MODE2 ? 2 : 0x0F;
        platform::PutBe32(a + 8, static_cast<std::uint32_t>(t.Start));
        std::int64_t end;
        if (disc.IsTrackAtOnce())
            end = t.End() + MIREL_TAO_RUN_OUT;
        else if (number < count && disc.Tracks[number].Session == t.Session)
            end = disc.Tracks[number].Start;
        else
            end = drive.GetA2Address(t.Session);
        platform::PutBe32(a + 12, static_cast<std::uint32_t>(end));
        platform::PutBe32(a + 24, static_cast<std::uint32_t>(t.Count));
    } else if ((number == count + 1 || number == 0xFF) && !drive.TakesNoSession()) {
        // The invisible track: where the next write goes.
        std::int32_t nwa = drive.GetNextWritableAddress() + (drive.IsSessionAtOnceMode() ? 0 : 150);
        // Never below none, nor beyond what the field's readers take as a count.
        const std::int64_t room = static_cast<std::int64_t>(disc.EffectiveCapacity()) - nwa;
        const auto free = static_cast<std::uint32_t>(std::clamp<std::int64_t>(room, 0, INT32_MAX));
        a[2] = static_cast<std::uint8_t>(count + 1);
        a[3] = static_cast<std::uint8_t>(disc.SessionCount + 1);
        a[6] = 0x4F;
        a[7] = 1;
        platform::PutBe32(a + 8, static_cast<std::uint32_t>(nwa));
        platform::PutBe32(a + 12, static_cast<std::uint32_t>(nwa));
        platform::PutBe32(a + 16, free);
        platform::PutBe32(a + 24, free);
        // Asked by its number, an open track answers as itself: where it starts and
        // the blocks it holds; the next write still goes where the invisible track says.
        const MirelTrack* open = number == count + 1 ? OpenTrack(drive) : nullptr;
        if (open) {
            std::uint8_t kind = open->Mode & TRACK_DATA_BITS;
            a[3] = open->Session;
            a[5] = kind ? 4 : 0;
            a[6] = kind == TRACK_MODE1 ? 1 : kind == TRACK_MODE2 ? 2 : 0x0F;
            platform::PutBe32(a + 8, static_cast<std::uint32_t>(open->Start));
            platform::PutBe32(a + 24, static_cast<std::uint32_t>(open->Count));
        }
    } else {
        drive.SetSenseCode(SENSE_INVALID_TRACK);
        return SRB_STATUS_ERROR;
    }
    CopyAnswer(drive, a, sizeof a, n);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadCdRecordedCapacity(VDrive& drive)
{
    if (!drive.IsReady())
        return SRB_STATUS_ERROR;
    const MirelTrack* last = LastEntry(drive.Disc);
    std::int64_t lastBlock = last ? last->End() - 1 : 0;
    if (lastBlock < 0)
        lastBlock = 0;
    std::uint8_t a[8];
    platform::PutBe32(a, static_cast<std::uint32_t>(lastBlock));
    platform::PutBe32(a + 4, 2048);
    CopyAnswer(drive, a, sizeof a, sizeof a);
    TracePrintf("Firm::ReadCdRecordedCapacity: Size=%d, %d, %d\n", static_cast<int>(lastBlock), 2048,
                drive.Srb->DataTransferLength);
    return SRB_STATUS_SUCCESS;
}

// --- Sub-channel and mechanism ----------------------------------------------------

namespace {

// A stored catalogue or ISRC text of at most 15 characters.
std::string TitleText(const Mirel& disc, std::size_t at)
{
    if (at + 16 > disc.Titles.size())
        return {};
    const std::uint8_t* p = disc.Titles.data() + at;
    std::size_t n = 0;
    while (n < 15 && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The sub-channel file of a copied disc may hold the true addresses of a block.
void SubChannelAddress(VDrive& drive, std::int32_t& absolute, std::int32_t& relative)
{
    std::string name;
    if (absolute < 0 || !JoinPath(drive.Path, DISCDATA_QS0, name))
        return;
    HANDLE h = FileOpen(name, FILE_MODE_READ);
    if (!h)
        return;
    std::uint8_t q[8];
    if (driver::FileRead(h, static_cast<std::int64_t>(absolute) * 8, q, sizeof q)) {
        absolute = platform::GetLeI32(q);
        relative = platform::GetLeI32(q + 4);
    }
    FileClose(h);
}

} // namespace

std::uint8_t ReadSubChannel(VDrive& drive)
{
    Srb& srb = Request(drive);
    bool msf = (srb.Cdb[1] & 0x02) != 0;
    if (!drive.IsReady())
        return SRB_STATUS_ERROR;
    const Mirel& disc = drive.Disc;
    std::uint8_t a[SubChannelBytes] = {};
    a[1] = drive.GetPlayStatus();
    switch (srb.Cdb[3]) {
    case 1: {
        int track = 0;
        std::int32_t absolute = 0, relative = 0;
        drive.GetCurrentAddress(track, absolute, relative);
        SubChannelAddress(drive, absolute, relative);
        platform::PutBe16(a + 2, 12);
        a[4] = 1;
        a[5] = (drive.GetTrackMode(track) & TRACK_AUDIO) ? 0x10 : 0x14;
        a[6] = static_cast<std::uint8_t>(track);
        a[7] = static_cast<std::uint8_t>(track - 1);
        if (msf) {
            PutMsf(a + 9, absolute);
            BinToMsf(relative, a + 13);
        } else {
            platform::PutBe32(a + 8, static_cast<std::uint32_t>(absolute));
            platform::PutBe32(a + 12, static_cast<std::uint32_t>(relative));
        }
        break;
    }
    case 2: {
        std::string mcn = TitleText(disc, 0);
        platform::PutBe16(a + 2, 20);
        a[4] = 2;
        if (!mcn.empty())
            a[8] = 0x80;
        std::memcpy(a + 9, mcn.data(), mcn.size());
        break;
    }
    case 3: {
        int track = srb.Cdb[6];
        // Only tracks 1 to 99 have an ISRC slot.
        std::string isrc = track >= 1 && track <= MIREL_MAX_TRACKS ? TitleText(disc, 16 * static_cast<std::size_t>(track))
                                                                   : std::string();
        platform::PutBe16(a + 2, 20);
        a[4] = 3;
        a[5] = static_cast<std::uint8_t>(((drive.GetTrackMode(track) & TRACK_DATA_BITS) ? 4 : 0) |
                                         (isrc.empty() ? 0 : 0x30));
        if (!isrc.empty())
            a[8] = 0x80;
        std::memcpy(a + 9, isrc.data(), isrc.size());
        break;
    }
    default:
        TraceEprintf("Qordv%d->ReadSubChannel: CDB=%12D\n", drive.Index, srb.Cdb.data());
        drive.SetSenseCode(SENSE_INVALID_COMMAND);
        return SRB_STATUS_ERROR;
    }
    CopyAnswer(drive, a, sizeof a, sizeof a);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t MechanismStatus(VDrive& drive)
{
    std::uint8_t a[8] = {};
    a[1] = drive.IsReady() ? 0x10 : 0;
    CopyAnswer(drive, a, sizeof a, sizeof a);
    return SRB_STATUS_SUCCESS;
}

// --- Commands answered minimally ---------------------------------------------------

std::uint8_t GetConfiguration(VDrive& drive)
{
    TraceEprintf("Firm::GetConfiguration() %12D\n", drive.Srb->Cdb.data());
    return SRB_STATUS_ERROR;
}

std::uint8_t GetPerformance(VDrive& drive)
{
    TraceEprintf("Firm::GetPerformance() %12D\n", drive.Srb->Cdb.data());
    return SRB_STATUS_ERROR;
}

std::uint8_t GetEventStatusNotification(VDrive& drive)
{
    TracePrintf("Error: Not supported command. (CDB=%*D)\n", 10, drive.Srb->Cdb.data());
    drive.SetSenseCode(SENSE_INVALID_COMMAND);
    return SRB_STATUS_ERROR;
}

namespace {

// The DVD queries: a ready disc larger than a CD, and the whole data buffer zeroed
// for the answer.
bool DvdQuery(VDrive& drive)
{
    if (!drive.IsReady())
        return false;
    if (!drive.Disc.IsDvd()) {
        drive.SetSenseCode(SENSE_INCOMPATIBLE_FORMAT);
        return false;
    }
    if (drive.Srb->DataBuffer)
        std::memset(drive.Srb->DataBuffer, 0, drive.Srb->DataTransferLength);
    return true;
}

} // namespace

std::uint8_t ReportKey(VDrive& drive)
{
    if (!DvdQuery(drive))
        return SRB_STATUS_ERROR;
    std::uint8_t a[8] = {};
    PutCutLength(a, std::min<std::uint32_t>(drive.Srb->DataTransferLength, sizeof a));
    int format = drive.Srb->Cdb[10] & 0x3F;
    if (format == 8) {
        a[4] = 0x25;   // RPC state
        a[5] = 0xFF;
        a[6] = 1;
    } else {
        TracePrintf("Error: Not supported format %d(%X).\n", format, format);
    }
    CopyAnswer(drive, a, sizeof a, sizeof a);
    return SRB_STATUS_SUCCESS;
}

std::uint8_t ReadDvdStructure(VDrive& drive)
{
    if (!DvdQuery(drive))
        return SRB_STATUS_ERROR;
    std::vector<std::uint8_t> a(2052, 0);
    PutCutLength(a.data(), std::min<std::uint32_t>(drive.Srb->DataTransferLength, 2052));
    int format = drive.Srb->Cdb[7];
    if (format == 0) {
        static const std::uint8_t physical[12] = {0x01, 0x02, 0x31, 0x10, 0x00, 0x03,
                                                  0x00, 0x00, 0x00, 0xFC, 0x53, 0x00};
        std::memcpy(a.data() + 4, physical, sizeof physical);
    } else {
        TracePrintf("Error: Not supported format %d(%X).\n", format, format);
    }
    CopyAnswer(drive, a.data(), a.size(), static_cast<std::uint32_t>(a.size()));
    return SRB_STATUS_SUCCESS;
}

} // namespace driver
