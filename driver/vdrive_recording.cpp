// Recording onto a virtual drive: the write parameters page, track-at-once and
// session-at-once write runs, the cue sheet, reserved tracks, CD-TEXT from the
// lead-in, test writes, closing tracks and sessions, and blanking. Data blocks go
// into the header file (or the DISCDATA parts of a large disc), audio blocks into
// TRACKnn.WAV, and the header is written back after each track and session.
#include "driver/vdrive.h"

#include "driver/state.h"
#include "driver/trace.h"
#include "platform/byteorder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace driver {

namespace {

const char* const Source = "vdrive_recording";

constexpr std::int32_t SENSE_BAD_ADDRESS = 0x052100;
constexpr std::int32_t SENSE_NOT_SAO = 0x052C00;
// No room for another track entry.
constexpr std::int32_t SENSE_NO_MORE_TRACKS = 0x057205;

constexpr std::size_t WpmpBytes = 56;
constexpr std::int32_t PregapBlocks = 150;
constexpr std::int32_t LeadInCdText = -9150;
constexpr std::uint32_t FirstTaoOffset = 5964;
constexpr std::uint32_t ScratchBytes = 16384;
constexpr std::uint8_t MultiSessionNext = 3;

int MultiSessionField(const std::array<std::uint8_t, 56>& page) { return page[3] >> 6; }

std::int32_t AudioPause(const std::array<std::uint8_t, 56>& page)
{
    return platform::GetBe16(page.data() + 14);
}

// The gap a closed session leaves before the next one.
std::int32_t SessionGap(int sessionCount)
{
    return sessionCount == 0 ? MIREL_REOPEN_GAP_FIRST : MIREL_REOPEN_GAP_LATER;
}

} // namespace

bool VDrive::SetWpmp(const std::uint8_t* page)
{
    if (page) {
        if (IsTestWrite() && !(page[2] & 0x10))
            ResetTestWrite();
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(page[1]) + 2, WpmpBytes);
        std::memcpy(Wpmp.data(), page, n);
    }
    Wpmp[1] = 50;
    Wpmp[2] &= 0x53;
    int type = Wpmp[2] & 0x0F;
    if (type == 0 || type == 3)
        Wpmp[2] = static_cast<std::uint8_t>((Wpmp[2] & 0x10) | 1);
    Wpmp[3] &= 0xF4;
    Wpmp[4] &= 0x0F;
    if ((Wpmp[0] & 0x3F) != 5) {
        Wpmp.fill(0);
        Wpmp[0] = 5;
        Wpmp[1] = 50;
        Wpmp[2] = 1;
        Wpmp[15] = PregapBlocks;
    }
    Wpmp[0] &= 0x3F;
    return true;
}

void VDrive::ResetTestWrite()
{
    if (!IsTestWrite())
        return;
    // The write run ends while the bit still keeps its header out of the file.
    EndWrite();
    Wpmp[2] &= static_cast<std::uint8_t>(~0x10);
    PlayTick = PauseTick = GetTickCount();
    TrackPending = 0;
    if (hInfo) {
        DiscRead();
        Disc.Path = Path;
        RecoverOpenTrack();
        SetNextWritableAddress();
    } else {
        Disc.Blank();
    }
}

bool VDrive::BlankDisc()
{
    if (!hInfo)
        return false;
    int tracks = Disc.UsedTracks();
    // The disc keeps its name and size: the folder stays named like its disc and a
    // large disc stays large.
    std::array<char, 80> name = Disc.Name;
    std::int32_t capacity = Disc.Capacity;
    std::uint8_t splitShift = Disc.SplitShift;
    Close();
    AltFile.UnloadDisc();
    TrackPending = 0;
    for (int n = 1; n <= tracks; ++n) {
        char base[16];
        TraceSprintf(base, sizeof base, TRACK_WAV_FORMAT, n);
        std::string file;
        if (!JoinPath(Path, base, file))
            continue;
        TracePrintf("Drive%d->BlankDisc: Delete=%s\n", Index, file.c_str());
        if (IsFile(file))
            FileDelete(file);
    }
    HANDLE h = FileOpen(InfoFile, FILE_MODE_CREATE);
    bool written = false;
    if (h) {
        Disc.Blank();
        Disc.Name = name;
        Disc.Capacity = capacity;
        Disc.SplitShift = splitShift;
        Disc.Adjust();
        std::uint8_t image[MIREL_HEADER_SIZE];
        Disc.Write(image);
        written = driver::FileWrite(h, 0, image, sizeof image);
        FileClose(h);
    }
    Close();
    AltFile.LoadDisc(this);
    bool open = Open();
    return written && open;
}

bool VDrive::SetCueSheet(const std::uint8_t* sheet, std::uint32_t length)
{
    TracePrintf("%s(%d) Drive%d->SetCueSheet.\n", Source, __LINE__, Index);
    if (!IsSessionAtOnceMode()) {
        SetSenseCode(SENSE_NOT_SAO);
        return false;
    }
    // Its tracks would join the header of a disc that takes none.
    if (TakesNoSession()) {
        SetSenseCode(SENSE_CANNOT_WRITE);
        return false;
    }
    if (!sheet)
        length = 0;
    std::int32_t leadOut = 0;
    bool hasLeadOut = false;
    int lowest = MIREL_MAX_TRACKS;
    std::string catalog;
    std::vector<std::pair<int, std::string>> isrcs;
    for (std::uint32_t at = 0; at + 8 <= length; at += 8) {
        const std::uint8_t* e = sheet + at;
        // Catalogue number and ISRC lines carry characters, not a track's place.
        if ((e[0] & 0x0F) == 2) {
            catalog.append(reinterpret_cast<const char*>(e + 1), strnlen(reinterpret_cast<const char*>(e + 1), 7));
            continue;
        }
        if ((e[0] & 0x0F) == 3) {
            if (isrcs.empty() || isrcs.back().first != e[1])
                isrcs.emplace_back(e[1], std::string());
            isrcs.back().second.append(reinterpret_cast<const char*>(e + 2),
                                       strnlen(reinterpret_cast<const char*>(e + 2), 6));
            continue;
        }
        int number = e[1];
        if (number == 0xAA) {
            leadOut = platform::GetMsf(e + 5) - PregapBlocks;
            hasLeadOut = true;
            continue;
        }
        // Only index 1 starts a track; later indexes lie within it.
        if (e[2] != 1 || number < 1 || number > MIREL_MAX_TRACKS)
            continue;
        MirelTrack& t = Disc.Tracks[number - 1];
        switch (e[3]) {
        case 0x00: t.Mode = TRACK_AUDIO; break;
        case 0x10: t.Mode = TRACK_MODE1; break;
        case 0x20: t.Mode = TRACK_MODE2; break;
        default:
            SetSenseCode(SENSE_INVALID_FIELD);
            TracePrintf("Drive%d->SetCueSheet: Not supported format.\n", Index);
            return false;
        }
        t.BlockSize = 0;
        t.Session = static_cast<std::uint8_t>(Disc.SessionCount + 1);
        t.Number = static_cast<std::uint8_t>(number);
        t.Start = platform::GetMsf(e + 5) - PregapBlocks;
        if (t.Start < 0) {
            SetSenseCode(SENSE_BLOCK_OUT_OF_RANGE);
            return false;
        }
        Disc.TrackCount = static_cast<std::uint8_t>(std::max<int>(Disc.TrackCount, number));
        lowest = std::min(lowest, number - 1);
    }
    if (lowest < MIREL_MAX_TRACKS && !hasLeadOut) {
        // Without a lead-out the last track would have no end.
        SetSenseCode(SENSE_INVALID_FIELD);
        return false;
    }
    std::int32_t pause = AudioPause(Wpmp);
    for (int i = lowest; i < Disc.UsedTracks(); ++i) {
        MirelTrack& t = Disc.Tracks[i];
        t.Offset = 0;
        t.Count = i + 1 < Disc.UsedTracks() ? Disc.Tracks[i + 1].Start - pause - t.Start : leadOut - t.Start;
    }
    TracePrintf("SetCueSheet\n");
    for (int i = 0; i < Disc.UsedTracks(); ++i) {
        const MirelTrack& t = Disc.Tracks[i];
        TracePrintf("  Session %2d, Track %2d, " "Start %6d, " "tSize %6d, " "sMode %02X, bSize %4d\n", t.Session,
                    t.Number, t.Start, t.Count, t.Mode, t.BlockSize);
    }
    if (lowest < MIREL_MAX_TRACKS) {
        Disc.NextWritableAddress = lowest == 0 ? MIREL_BLANK_NEXT_WRITABLE : Disc.Tracks[lowest].Start - PregapBlocks;
        TracePrintf("SetCueSheet: Track=%d NextWritableAddress=%d FileOffset=%d\n", lowest + 1,
                    Disc.NextWritableAddress, GetFileSize(hInfo));
    }
    Disc.Status |= DISC_AT_ONCE;
    if ((!catalog.empty() || !isrcs.empty()) && !StoreTitles(catalog, isrcs))
        return false;
    return UpdateDisc();
}

// The catalogue number and the ISRCs into the disc's catalogue block, which the
// header file holds once, in front of the data written after it.
bool VDrive::StoreTitles(const std::string& catalog, const std::vector<std::pair<int, std::string>>& isrcs)
{
    auto put = [this](std::size_t at, const std::string& text) {
        const std::size_t n = std::min<std::size_t>(text.size(), 15);
        std::fill(Disc.Titles.begin() + at, Disc.Titles.begin() + at + 16, 0);
        std::copy(text.begin(), text.begin() + n, Disc.Titles.begin() + at);
    };
    if (!catalog.empty())
        put(0, catalog);
    for (const auto& [track, text] : isrcs)
        if (track >= 1 && track <= MIREL_MAX_TRACKS)
            put(16 * static_cast<std::size_t>(track), text);
    if (IsTestWrite())
        return true;
    if (Disc.TitlesOffset == 0) {
        Disc.TitlesOffset = GetFileSize(hInfo);
        Disc.HeaderSize += static_cast<std::int32_t>(Disc.Titles.size());
    }
    return FileWrite(Disc.TitlesOffset, Disc.Titles.data(), static_cast<std::uint32_t>(Disc.Titles.size()));
}

bool VDrive::ReserveTrack(std::uint32_t size)
{
    TracePrintf("RVDrive::ReserveTrack(%d)\n", size);
    if (!IsSessionAtOnceMode()) {
        SetSenseCode(SENSE_NOT_SAO);
        TracePrintf("RVDrive::ReserveTrack: Error!\n");
        return false;
    }
    if (Disc.TrackCount >= MIREL_MAX_TRACKS) {
        SetSenseCode(SENSE_NO_MORE_TRACKS);
        return false;
    }
    if (TakesNoSession()) {
        SetSenseCode(SENSE_CANNOT_WRITE);
        return false;
    }
    Disc.Status |= DISC_AT_ONCE | DISC_LARGE;
    MirelTrack& t = Disc.Tracks[Disc.TrackCount];
    ++Disc.TrackCount;
    t.Mode = TRACK_MODE1;
    t.BlockSize = 0;
    t.Session = static_cast<std::uint8_t>(Disc.SessionCount + 1);
    t.Number = Disc.TrackCount;
    Disc.NextWritableAddress += PregapBlocks;
    t.Start = Disc.NextWritableAddress;
    t.Count = static_cast<std::int32_t>(std::min<std::uint32_t>(size, 0x7FFFFFFF));
    TracePrintf("ReserveTrack: Track=%d Begin=%d Size=%d\n", t.Number, t.Start, t.Count);
    return UpdateDisc();
}

// A track-at-once track whose write run ended without being closed (its writer died,
// the disc was taken out, the adapter stopped) follows the counted tracks in the
// header with every block written: it is the open track again, which CLOSE TRACK or
// CLOSE SESSION closes, as on a real recorder. So also on a disc whose earlier session
// was written at once: its open session says a track at once was begun.
void VDrive::RecoverOpenTrack()
{
    TrackPending = 0;
    const bool trackAtOnce = Disc.IsTrackAtOnce() || (Disc.Status & DISC_SESSION_OPEN);
    if (Disc.TrackCount >= MIREL_MAX_TRACKS || !trackAtOnce || Disc.IsClosed())
        return;
    const MirelTrack& t = Disc.Tracks[Disc.TrackCount];
    if (t.Count <= 0 || t.BlockSize <= 0 || t.Session != Disc.SessionCount + 1)
        return;
    TracePrintf("Drive%d->RecoverOpenTrack: Track=%d Start=%d Count=%d\n", Index, t.Number, t.Start, t.Count);
    TrackPending = 1;
    Disc.Status |= DISC_SESSION_OPEN;
}

bool VDrive::ReopenHeader(int mode)
{
    if (hInfo)
        FileClose(hInfo);
    hInfo = FileOpen(InfoFile, mode);
    return hInfo != 0;
}

bool VDrive::BeginWrite(std::int32_t address)
{
    PrintfEnabler on(!State().Win9x);
    TracePrintf("%s(%d) VDrive::BeginWrite(); Begin.\n", Source, __LINE__);
    AttentionSense = 0;
    if (wTrack) {
        TracePrintf("Drive%d->BeginWrite: wTrack != NULL\n", Index);
        return false;
    }
    if (TakesNoSession()) {
        TracePrintf("Drive%d->BeginWrite: Closed Disc\n", Index);
        return false;
    }
    TracePrintf("Drive->BeginWrite(%d);\n", address);
    if (IsSessionAtOnceMode()) {
        std::int32_t pregap = (Disc.Status & DISC_LARGE) ? 0 : PregapBlocks;
        MirelTrack* found = nullptr;
        for (int i = 0; i < Disc.UsedTracks() && !found; ++i)
            if (static_cast<std::int64_t>(Disc.Tracks[i].Start) - pregap >= address)
                found = &Disc.Tracks[i];
        if (!found)
            return false;
        if (!ReopenHeader(FILE_MODE_READ_WRITE)) {
            TracePrintf("Drive%d->BeginWrite: Can't open file.\n", Index);
            return false;
        }
        wTrack = found;
        wTrack->Offset = GetFileSize(hInfo);
        if (wTrack->IsAudio())
            WaveOpen(wTrack, FILE_MODE_CREATE);
        return true;
    }
    // A track ended but not yet closed is counted before the next one takes an entry.
    if (TrackPending) {
        TrackPending = 0;
        ++Disc.TrackCount;
    }
    if (Disc.TrackCount >= MIREL_MAX_TRACKS) {
        SetSenseCode(SENSE_NO_MORE_TRACKS);
        return false;
    }
    MirelTrack& t = Disc.Tracks[Disc.TrackCount];
    std::uint8_t format = Wpmp[8];
    std::uint8_t blockType = Wpmp[4] & 0x0F;
    std::uint8_t mode = t.Mode;
    if (format == 0 && blockType == 0)
        mode = TRACK_AUDIO;
    else if (format == 0 && blockType == 8)
        mode = TRACK_MODE1;
    else if (format == 0x20 && blockType == 10)
        mode = TRACK_MODE2_FORM1;
    else if (format == 0x20 && blockType == 13)
        mode = TRACK_MODE2_FORM2;
    else if (format != 0 && format != 0x20) {
        TracePrintf("Drive%d->BeginWrite: Not Supported Format. SFormat%d DBType=%d\n", Index, format, blockType);
        return false;
    }
    if (!ReopenHeader(FILE_MODE_READ_WRITE)) {
        TracePrintf("Drive%d->BeginWrite: Can't open file.\n", Index);
        return false;
    }
    t.Mode = mode;
    t.BlockSize = 0;
    t.Session = static_cast<std::uint8_t>(Disc.SessionCount + 1);
    t.Number = static_cast<std::uint8_t>(Disc.TrackCount + 1);
    Disc.NextWritableAddress += PregapBlocks;
    t.Start = Disc.NextWritableAddress;
    if (Disc.TrackCount == 0) {
        t.Offset = FirstTaoOffset;
    } else {
        const MirelTrack& previous = Disc.Tracks[Disc.TrackCount - 1];
        t.Offset = previous.Offset;
        if (!previous.IsAudio())
            t.Offset += static_cast<std::uint32_t>(previous.BlockSize * previous.Count);
    }
    t.Count = 0;
    wTrack = &t;
    TracePrintf("Drive%d->BeginWrite: Session=%d Track=%d Address=%d Offset=%d\n", Index, t.Session, t.Number, address,
                t.Offset);
    return true;
}

bool VDrive::WriteCdText(const std::uint8_t* data, std::uint32_t size)
{
    Disc.Status |= DISC_CDTEXT;
    std::vector<std::uint8_t> text(CDTEXT_BLOCK_BYTES, 0);
    // Four 6-bit symbols make three bytes.
    std::uint32_t symbols = std::min<std::uint32_t>(size, CDTEXT_BLOCK_BYTES / 3 * 4);
    for (std::uint32_t in = 0, out = 0; in + 4 <= symbols; in += 4, out += 3) {
        std::uint8_t s0 = data[in] & 0x3F, s1 = data[in + 1] & 0x3F, s2 = data[in + 2] & 0x3F,
                     s3 = data[in + 3] & 0x3F;
        text[out] = static_cast<std::uint8_t>(s0 << 2 | s1 >> 4);
        text[out + 1] = static_cast<std::uint8_t>(s1 << 4 | s2 >> 2);
        text[out + 2] = static_cast<std::uint8_t>(s2 << 6 | s3);
    }
    if (IsTestWrite()) {
        Info->Status |= VDriveInfo::STATUS_TEST_WRITE;
        return true;
    }
    Disc.CdTextOffset = GetFileSize(hInfo);
    if (!FileWrite(Disc.CdTextOffset, text.data(), CDTEXT_BLOCK_BYTES))
        return false;
    Disc.HeaderSize += static_cast<std::int32_t>(CDTEXT_BLOCK_BYTES);
    // The track's blocks follow the text, never over it.
    if (wTrack && wTrack->BlockSize == 0 && wTrack->Offset < Disc.CdTextOffset + CDTEXT_BLOCK_BYTES)
        wTrack->Offset = Disc.CdTextOffset + CDTEXT_BLOCK_BYTES;
    return true;
}

bool VDrive::StoreBlocks(std::int32_t address, std::int32_t count, const std::uint8_t* data, std::size_t blockBytes)
{
    if (IsTestWrite() || count == 0) {
        Info->Status |= VDriveInfo::STATUS_TEST_WRITE;
        return true;
    }
    // The wave takes whole frames: smaller blocks would hand it bytes from beyond the
    // request's own data.
    if (wTrack->IsAudio() && blockBytes < CD_FRAME_BYTES) {
        SetSenseCode(SENSE_INVALID_FIELD);
        return false;
    }
    return Store([&] {
        if (wTrack->IsAudio())
            return WaveWrite(wTrack, address - wTrack->Start, count, data);
        if (Disc.Status & DISC_LARGE)
            return AltFile.Write(*wTrack, address, count, data);
        std::int64_t offset = (static_cast<std::int64_t>(address) - wTrack->Start) * wTrack->BlockSize + wTrack->Offset;
        return WriteHeaderFile(offset, data, static_cast<std::uint32_t>(count * wTrack->BlockSize));
    });
}

bool VDrive::Write(std::int32_t address, std::int32_t count, const std::uint8_t* buffer, std::uint32_t size)
{
    TracePrintf("Drive%d->Write(Addr=%d, Count=%d,...);\n", Index, address, count);
    if (address == 0 && count == 0 && !buffer && size == 0) {
        if (EmulationMode == 1 && !IsSessionAtOnceMode())
            return CloseTrack(0);
        return EndWrite();
    }
    if (!wTrack && !BeginWrite(address))
        return false;
    if (count < 0 || static_cast<std::int64_t>(wTrack->BlockSize) * count > MAX_TRANSFER || size > MAX_TRANSFER ||
        (wTrack->BlockSize == 0 && count > 0 && size / static_cast<std::uint32_t>(count) == 0)) {
        TracePrintf("Drive%d->Write(bAddr=%d, bCount=%d,...);BlockSize=%d\n", Index, address, count, wTrack->BlockSize);
        SetSenseCode(SENSE_INVALID_FIELD);
        return false;
    }
    CurrentAddress = address + count;
    std::size_t room = std::max<std::size_t>({ScratchBytes, size,
                                              static_cast<std::size_t>(count) * static_cast<std::size_t>(wTrack->BlockSize)});
    std::vector<std::uint8_t> scratch(room, 0);
    if (buffer && size)
        std::memcpy(scratch.data(), buffer, size);
    const std::uint8_t* data = scratch.data();

    if (IsSessionAtOnceMode() && address == LeadInCdText)
        return WriteCdText(data, size);
    if ((Disc.Status & DISC_CDTEXT) && address < -PregapBlocks)
        return true;
    if (address != Disc.NextWritableAddress || static_cast<std::int64_t>(address) + count >= Disc.Capacity) {
        SetSenseCode(SENSE_BAD_ADDRESS);
        TracePrintf("Drive%d->Write: Error, bAddr=%d, NextWritableAddress=%d\n", Index, address,
                    Disc.NextWritableAddress);
        EndFailedWrite();
        return false;
    }
    if (wTrack->BlockSize == 0 && count != 0 && wTrack->IsAudio() &&
        size / static_cast<std::uint32_t>(count) < CD_FRAME_BYTES &&
        size / static_cast<std::uint32_t>(count) != BLOCK_SIZE_MODE1) {
        SetSenseCode(SENSE_INVALID_FIELD);   // an audio track is written in frames (or turns into data)
        return false;
    }
    if (wTrack->BlockSize == 0 && count != 0) {
        wTrack->BlockSize = static_cast<std::int16_t>(size / static_cast<std::uint32_t>(count));
        if (wTrack->BlockSize == BLOCK_SIZE_MODE1 && wTrack->IsAudio()) {
            wTrack->Mode = TRACK_MODE1;
            Wpmp[4] = static_cast<std::uint8_t>((Wpmp[4] & 0xF0) | 8);
        } else if (wTrack->IsAudio() && (!hWave || WaveTrack != wTrack)) {
            WaveOpen(wTrack, FILE_MODE_CREATE);
        }
    }
    // The blocks of one request are all of one size, whichever track they fall in.
    std::size_t blockBytes = count > 0 ? size / static_cast<std::uint32_t>(count)
                                       : static_cast<std::size_t>(wTrack->BlockSize);

    if (IsSessionAtOnceMode()) {
        int at = wTrack->Index + 1;
        MirelTrack* next = at < Disc.UsedTracks() ? &Disc.Tracks[at] : nullptr;
        if (next && address < next->Start && static_cast<std::int64_t>(address) + count > next->Start) {
            std::int32_t n = next->Start - address;
            // An audio track keeps the next track's pre-gap in its wave; a data track
            // keeps only its own blocks.
            std::int32_t own = wTrack->IsAudio()
                                   ? n
                                   : static_cast<std::int32_t>(std::clamp<std::int64_t>(wTrack->End() - address, 0, n));
            if (!IsTestWrite() && own > 0 && !StoreBlocks(address, own, data, blockBytes)) {
                TracePrintf("Drive%d->Write: Error! bAddr=%d FileOffset=%d Mode=%02X\n", Index, address, wTrack->Offset,
                            wTrack->Mode);
                EndWrite();
                return false;
            }
            TracePrintf("Write: Address over next track, Addr=%d Adjust=%d\n", address, n);
            address += n;
            count -= n;
            data += n * blockBytes;
            size -= std::min<std::uint32_t>(size, static_cast<std::uint32_t>(n * blockBytes));
            Disc.NextWritableAddress += n;
        }
        if (next && static_cast<std::int64_t>(address) + count > wTrack->End() && next->Start > address) {
            std::int32_t n = static_cast<std::int32_t>(wTrack->End() - address);
            TracePrintf("Write: Address over current track, Addr=%d Adjust=%d\n", address, n);
            if (!(wTrack->IsAudio() && next->IsAudio())) {
                std::int32_t kept = std::max(n, 0);
                Disc.NextWritableAddress += count - kept;
                count = kept;
                size = static_cast<std::uint32_t>(count * blockBytes);
            }
        }
        if (next && next->Start <= address && next->Count) {
            TracePrintf("Write: Cange track %d to %d, Address=%d Count=%d\n", wTrack->Number, next->Number, address,
                        count);
            WaveClose();
            wTrack = next;
            wTrack->Offset = GetFileSize(hInfo);
            if (wTrack->IsAudio())
                WaveOpen(wTrack, FILE_MODE_CREATE);
            if (wTrack->BlockSize == 0)
                wTrack->BlockSize = static_cast<std::int16_t>(blockBytes);
        }
    }

    std::int32_t first = GetSessionAddress(wTrack->Session);
    if (first > address) {
        TracePrintf("Drive%d->Write(bAddr=%d, bCount=%d,...); Adjust LeadIn\n", Index, address, count);
        if (static_cast<std::int64_t>(address) + count <= wTrack->Start) {
            Disc.NextWritableAddress += count;
            return true;
        }
        std::int32_t n = wTrack->Start - address;
        Disc.NextWritableAddress += n;
        count -= n;
        data += n * blockBytes;
        address = wTrack->Start;
    }
    if (wTrack->Mode == TRACK_MODE2 && count > 0)
        wTrack->Mode = (data[2] & 0x20) ? TRACK_MODE2_FORM2 : TRACK_MODE2_FORM1;

    if (!StoreBlocks(address, count, data, blockBytes)) {
        TracePrintf("Drive%d->Write: Error! bAddr=%d FileOffset=%d Mode=%02X\n", Index, address,
                    static_cast<int>((static_cast<std::int64_t>(address) - wTrack->Start) * wTrack->BlockSize +
                                wTrack->Offset),
                    wTrack->Mode);
        EndFailedWrite();
        return false;
    }
    Disc.NextWritableAddress += count;
    if (!IsSessionAtOnceMode()) {
        wTrack->Count += count;
        // From its first blocks on, a track-at-once track leaves its session open,
        // whether or not its write run is ever ended.
        Disc.Status |= DISC_SESSION_OPEN;
    }
    // The header follows every write, so that nothing written is lost when the write
    // run never ends (the writer dies, the disc is taken out, the adapter stops).
    return UpdateDisc();
}

void VDrive::EndFailedWrite()
{
    // A track-at-once track that never took a block is no track at all: the disc
    // stays as it was before the write.
    if (!IsSessionAtOnceMode() && wTrack->Count == 0)
        AbandonTrack();
    else
        EndWrite();
}

void VDrive::AbandonTrack()
{
    int at = wTrack->Index;
    *wTrack = MirelTrack{};
    wTrack->Index = static_cast<std::uint8_t>(at);
    wTrack->Number = static_cast<std::uint8_t>(at + 1);
    Disc.NextWritableAddress -= PregapBlocks;
    WaveClose();
    ReopenHeader(FILE_MODE_READ);
    wTrack = nullptr;
}

bool VDrive::EndWrite()
{
    PrintfEnabler on(!State().Win9x);
    TracePrintf("%s(%d) VDrive::EndWrite(); Begin.\n", Source, __LINE__);
    if (!wTrack) {
        TracePrintf("Drive%d->EndWrite: Not started.\n", Index);
        return false;
    }
    TracePrintf("%s(%d) Drive%d->EndWrite: Address=%d TrackSize=%dBlocks\n", Source, __LINE__, Index,
                Disc.NextWritableAddress, wTrack->Count);
    if (wTrack->IsAudio()) {
        WaveClose();
        wTrack->Storage = STORAGE_WAVE_FILE;
    } else if (!(Disc.Status & DISC_LARGE)) {
        wTrack->Storage = 0;
    }
    if (!IsSessionAtOnceMode()) {
        TrackPending = 1;
        Disc.Status |= DISC_SESSION_OPEN;
        // The layout counts run-out blocks on a disc written track at once only: on one
        // whose earlier session was written at once its lead-outs and the next
        // session's start have none, and so has the next writable block.
        if (Disc.IsTrackAtOnce())
            Disc.NextWritableAddress += MIREL_TAO_RUN_OUT;
    } else {
        // Written at once, the writing passes from track to track by itself (Write),
        // and the suite's writers flush only after the last track or when stopped: a
        // write run that ends, in whichever track (stopped, a block refused, the disc
        // taken out, the adapter stopping), ends its session.
        EndSessionAtOnce(MultiSessionField(Wpmp) != MultiSessionNext);
    }
    if (MultiSessionField(Wpmp) != 0 && Disc.SessionCount > 1)
        Disc.Status |= DISC_SESSION_AT_ONCE;
    bool result = UpdateDisc();
    // The 9x file layer leaves the header hidden after a write run.
    if (State().Win9x)
        SetFileAttr(InfoFile, 0x02);
    if (!ReopenHeader(FILE_MODE_READ))
        result = false;
    wTrack = nullptr;
    return result;
}

// The session ends at the lead-out its cue sheet set, however far its write came: the
// next one starts where the TOC says. The blocks the write never reached are kept as
// a recorder leaves them, empty blocks and silence: each data track's blocks lie in
// the header file, apart from the others' and before whatever a later session adds,
// and each audio track has its wave.
void VDrive::EndSessionAtOnce(bool closeDisc)
{
    const int session = Disc.SessionCount + 1;
    const int used = Disc.UsedTracks();
    if (used == 0 || Disc.Tracks[used - 1].Session != session)
        return;
    if (!IsTestWrite())
        KeepUnwrittenBlocks(session);
    Disc.NextWritableAddress = static_cast<std::int32_t>(Disc.Tracks[used - 1].End()) + SessionGap(Disc.SessionCount);
    ++Disc.SessionCount;
    Disc.Status |= DISC_AT_ONCE;
    if (closeDisc)
        Disc.Status |= DISC_CLOSED;
}

void VDrive::KeepUnwrittenBlocks(int session)
{
    const bool large = (Disc.Status & DISC_LARGE) != 0;
    std::uint64_t end = 0;
    GetFileSize(hInfo, end);
    for (int i = 0; i < Disc.UsedTracks(); ++i) {
        MirelTrack& t = Disc.Tracks[i];
        if (t.Session != session)
            continue;
        // A track the write never reached; so is one whose run ended before its first block.
        const bool reached = t.BlockSize != 0;
        if (t.IsAudio()) {
            if (!reached || !(t.Storage & STORAGE_WAVE_FILE)) {
                WaveOpen(&t, FILE_MODE_CREATE);
                WaveClose();
            }
            t.Storage = STORAGE_WAVE_FILE;
            if (!reached) {
                t.BlockSize = CD_FRAME_BYTES;
                // A track at once after it starts its blocks from here.
                if (!large)
                    t.Offset = static_cast<std::uint32_t>(end);
            }
            continue;
        }
        if (!reached)
            t.BlockSize = static_cast<std::int16_t>((t.Mode & TRACK_DATA_BITS) == TRACK_MODE2 ? BLOCK_SIZE_MODE2
                                                                                                : BLOCK_SIZE_MODE1);
        if (large)
            continue;
        if (!reached) {
            t.Offset = static_cast<std::uint32_t>(end);
            t.Storage = 0;
        }
        end = std::max<std::uint64_t>(end, t.Offset + static_cast<std::uint64_t>(t.BlockSize) * t.Count);
    }
    // The header file reaches past the last of them: what lies in between reads as zeros.
    std::uint64_t size = 0;
    if (!large && GetFileSize(hInfo, size) && size < end) {
        const std::uint8_t zero = 0;
        FileWrite(static_cast<std::int64_t>(end) - 1, &zero, 1);
    }
}

// A session written at once whose write run never ended, as when the adapter itself
// was killed under it, ends as the disc is loaded again. The write's choice of a next
// session went with the adapter: the disc stays appendable, which keeps every choice
// open. A cue sheet whose writing never began leaves nothing to end.
void VDrive::RecoverSessionAtOnce()
{
    if (!(Disc.Status & DISC_AT_ONCE) || (Disc.Status & DISC_SESSION_OPEN) || Disc.IsClosed())
        return;
    const int session = Disc.SessionCount + 1;
    const auto begun = std::find_if(Disc.Tracks.begin(), Disc.Tracks.begin() + Disc.UsedTracks(),
                                    [session](const MirelTrack& t) { return t.Session == session && t.BlockSize != 0; });
    if (begun == Disc.Tracks.begin() + Disc.UsedTracks())
        return;
    TracePrintf("Drive%d->RecoverSessionAtOnce: Session=%d\n", Index, session);
    EndSessionAtOnce(false);
    UpdateDisc();
}

bool VDrive::CloseTrack(int)
{
    EndWrite();
    if (TrackPending) {
        TrackPending = 0;
        ++Disc.TrackCount;
        return UpdateDisc();
    }
    TracePrintf("Drive%d->CloseTrack: Closed last track.\n", Index);
    return false;
}

bool VDrive::CloseSession()
{
    // A write run at once still on (its writer gone) ends, and its session with it.
    if (wTrack && IsSessionAtOnceMode())
        return EndWrite();
    if (wTrack || TrackPending)
        CloseTrack(0);
    if (!(Disc.Status & DISC_SESSION_OPEN)) {
        TracePrintf("Drive%d->CloseSession: Closed last session.\n", Index);
        return false;
    }
    Disc.Status &= static_cast<std::uint16_t>(~DISC_SESSION_OPEN);
    if (MultiSessionField(Wpmp) != MultiSessionNext)
        Disc.Status |= DISC_CLOSED;
    Disc.NextWritableAddress += SessionGap(Disc.SessionCount);
    ++Disc.SessionCount;
    return UpdateDisc();
}

} // namespace driver
