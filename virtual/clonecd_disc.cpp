/*
 * Turns a CloneCD image and its control file into a disc folder. ConvertCloneCdImage checks the
 * name, reads the control file and lets LayOutCloneCdDisc plan the track entries in memory, so
 * input they refuse creates no file. It then reads the image once to find unreadable sectors,
 * writes the header area with the resulting map, and reads the track ranges again to copy them
 * out. Counts and offsets are written before the track data, so each copy must deliver exactly the
 * planned blocks. The progress counters and the stop callback are shared by both reading passes.
 */
#include "virtual/clonecd_disc.h"

#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/optional_blocks.h"
#include "virtual/format/vd_err_map.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace hostfs = platform::hostfs;

namespace {

constexpr std::uint32_t Sector = BLOCK_SIZE_RAW;
constexpr std::uint32_t PieceSectors = 32;
constexpr std::uint32_t ScanUnitsPerSector = 470;   // about a fifth of a sector's bytes
constexpr std::uint32_t WaveHeaderBytes = 46;
// A sector the imaging program could not read carries this mark where its EDC and
// ECC would be.
constexpr std::uint32_t UnreadableMarkAt = 2336;
constexpr std::uint32_t UnreadableMarkBytes = 10;

// An empty stop callback means the work cannot be cancelled; calling it unchecked would throw.
bool MayGoOn(const std::function<bool()>& stop)
{
    return !stop || !stop();
}

// Returns 0 for a mode it does not know, which LayOutCloneCdDisc turns into UnknownMode, so no
// track constant used here may be 0.
std::uint8_t TrackModeOf(int mode)
{
    switch (mode) {
    case 0: return TRACK_AUDIO;
    case 1: return TRACK_MODE1;
    case 2: return TRACK_MODE2_FORM1;
    default: return 0;
    }
}

// Marks every sector that carries the unreadable mark; reads the image in pieces.
CloneCdFault ScanReadErrors(const hostfs::File& in, std::int32_t blocks, VDErrMap& errors,
                            CloneCdProgress& progress, const std::function<bool()>& stop)
{
    std::vector<std::uint8_t> piece(PieceSectors * Sector);
    static const std::uint8_t mark[UnreadableMarkBytes] = {0x55, 0x55, 0x55, 0x55, 0x55,
                                                           0x55, 0x55, 0x55, 0x55, 0x55};
    for (std::int32_t at = 0; at < blocks;) {
        if (!MayGoOn(stop))
            return CloneCdFault::Cancelled;
        // The last piece may be shorter: 70 blocks are read as 32, 32 and 6.
        const std::uint32_t n = std::min<std::uint32_t>(PieceSectors, static_cast<std::uint32_t>(blocks - at));
        if (!in.ReadExact(static_cast<std::uint64_t>(at) * Sector, piece.data(), n * Sector))
            return CloneCdFault::ImageUnreadable;
        // All ten bytes must match. The map is indexed by the sector's position in the image, not
        // within its track.
        for (std::uint32_t i = 0; i < n; ++i)
            if (std::memcmp(piece.data() + i * Sector + UnreadableMarkAt, mark, sizeof mark) == 0)
                errors.set(static_cast<std::uint32_t>(at) + i);
        at += static_cast<std::int32_t>(n);
        progress.Done += n * ScanUnitsPerSector;
    }
    return CloneCdFault::None;
}

// Copies a track's sectors to out from offset on; a short read fails, since the
// header already counts every block.
CloneCdFault CopyTrack(const hostfs::File& in, const MirelTrack& track, hostfs::File& out, std::uint64_t offset,
                       CloneCdProgress& progress, const std::function<bool()>& stop)
{
    std::vector<std::uint8_t> piece(PieceSectors * Sector);
    for (std::int32_t done = 0; done < track.Count;) {
        if (!MayGoOn(stop))
            return CloneCdFault::Cancelled;
        const std::uint32_t n = std::min<std::uint32_t>(PieceSectors, static_cast<std::uint32_t>(track.Count - done));
        const std::size_t bytes = n * Sector;
        // The source position counts from the track's start in the image, the target position from
        // the track's own first block, so sectors between tracks are never copied.
        if (!in.ReadExact((static_cast<std::uint64_t>(track.Start) + done) * Sector, piece.data(), bytes))
            return CloneCdFault::ImageUnreadable;
        if (!out.WriteAt(offset + static_cast<std::uint64_t>(done) * Sector, piece.data(), bytes))
            return CloneCdFault::WriteFailed;
        done += static_cast<std::int32_t>(n);
        // A full piece adds 60211 here and 15040 in the scan, together 75251 of its 75264 bytes.
        // Rounding down keeps Done from passing Total.
        progress.Done += static_cast<std::uint32_t>(bytes * 4 / 5);
    }
    return CloneCdFault::None;
}

// The 46 bytes are 12 for RIFF and WAVE, 8 + 18 for the format chunk and 8 for the data chunk's
// head. Bytes 36 and 37, the size of the format extension, stay zero from the fill.
std::vector<std::uint8_t> WaveHeader(std::uint32_t dataBytes)
{
    std::vector<std::uint8_t> h(WaveHeaderBytes, 0);
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 sectors give 235200 bytes of data and a
    // size of 235238.
    platform::PutLe32(h.data() + 4, WaveHeaderBytes - 8 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    platform::PutLe32(h.data() + 16, 18);
    platform::PutLe16(h.data() + 20, 1);        // PCM
    platform::PutLe16(h.data() + 22, 2);        // channels
    platform::PutLe32(h.data() + 24, 44100);
    // Bytes per second: 44100 frames of 4 bytes, two channels of 16 bits each.
    platform::PutLe32(h.data() + 28, 176400);
    platform::PutLe16(h.data() + 32, 4);
    platform::PutLe16(h.data() + 34, 16);
    std::memcpy(h.data() + 38, "data", 4);
    platform::PutLe32(h.data() + 42, dataBytes);
    return h;
}

CloneCdFault WriteWaveTrack(const hostfs::File& in, const MirelTrack& track, const std::string& folder,
                            CloneCdProgress& progress, const std::function<bool()>& stop)
{
    char name[16];
    std::snprintf(name, sizeof name, TRACK_WAV_FORMAT, track.Number);
    hostfs::File wave;
    const std::vector<std::uint8_t> header = WaveHeader(static_cast<std::uint32_t>(track.Count) * Sector);
    if (!wave.Open(folder + "/" + name, hostfs::kWrite | hostfs::kCreateAlways) ||
        !wave.WriteAt(0, header.data(), header.size()))
        return CloneCdFault::WriteFailed;
    return CopyTrack(in, track, wave, WaveHeaderBytes, progress, stop);
}

MirelTitles TitlesOf(const CcdControl& control)
{
    // Each text fills at most its 16 bytes.
    MirelTitles titles;
    titles.SetCatalog(control.Catalog.substr(0, MirelTitles::TextBytes));
    // Tracks are numbered from 1 in the titles but from 0 in the control file's list.
    for (std::size_t i = 0; i < control.Tracks.size(); ++i)
        titles.SetIsrc(static_cast<int>(i + 1), control.Tracks[i].Isrc.substr(0, MirelTitles::TextBytes));
    return titles;
}

} // namespace

// Builds the entries in a local header and assigns it only on success. Example with 1000 blocks:
// track 1 has INDEX 1 at 0, track 2 has INDEX 0 at 300 and INDEX 1 at 450. Track 1 then gets Start
// 0 and Count 300, track 2 gets Start 450 and Count 550, and sectors 300 to 449 belong to neither.
CloneCdFault LayOutCloneCdDisc(const CcdControl& control, std::int32_t blocks, const std::string& name,
                               MirelHeader& header)
{
    const std::size_t count = control.Tracks.size();
    if (count == 0)
        return CloneCdFault::NoTracks;
    if (count > static_cast<std::size_t>(MIREL_MAX_TRACKS))
        return CloneCdFault::TrackNumberTooHigh;
    MirelHeader h;
    std::uint64_t offset = CLONECD_HEADER_AREA;
    for (std::size_t i = 0; i < count; ++i) {
        const CcdTrack& t = control.Tracks[i];
        const std::uint8_t mode = TrackModeOf(t.Mode);
        if (mode == 0)
            return CloneCdFault::UnknownMode;
        // The range is checked here because Start is stored in 32 bits below.
        if (t.Index1 < 0 || t.Index1 > std::numeric_limits<std::int32_t>::max())
            return CloneCdFault::IndexOutOfOrder;
        std::int64_t end = blocks;
        if (i + 1 < count) {
            const CcdTrack& next = control.Tracks[i + 1];
            if (next.Index0 > next.Index1)
                return CloneCdFault::IndexOutOfOrder;
            // A negative INDEX 0 means no pregap was given. If INDEX 1 is negative as well, end
            // becomes negative and the next test refuses it.
            end = next.Index0 >= 0 ? next.Index0 : next.Index1;
            if (end <= t.Index1)
                return CloneCdFault::IndexOutOfOrder;
        }
        // For the last track, where end equals blocks, this catches a start at or past the end of
        // the image.
        if (end > blocks || end <= t.Index1)
            return CloneCdFault::ImageShorterThanDisc;
        MirelTrack& e = h.Tracks[i];
        e.Mode = mode;
        e.Session = 1;
        e.Number = static_cast<std::uint8_t>(i + 1);
        e.Offset = static_cast<std::uint32_t>(offset);
        e.BlockSize = static_cast<std::int16_t>(BLOCK_SIZE_RAW);
        e.Storage = mode == TRACK_AUDIO ? STORAGE_WAVE_FILE : 0;
        e.Start = static_cast<std::int32_t>(t.Index1);
        e.Count = static_cast<std::int32_t>(end - t.Index1);
        // Only data tracks take room in the header file. A data track of 300 blocks moves the next
        // offset on by 705600 bytes, an audio track by nothing.
        if (mode != TRACK_AUDIO)
            offset += static_cast<std::uint64_t>(e.Count) * Sector;
    }
    // An image longer than the lead-out is accepted; a shorter one has lost sectors.
    if (control.LeadOut > blocks)
        return CloneCdFault::ImageShorterThanDisc;
    // The name is not checked here; ConvertCloneCdImage runs CheckCloneCdDiscName beforehand.
    h.SetDiscName(name);
    h.Status = DISC_CLOSED | DISC_AT_ONCE;
    h.SessionCount = 1;
    h.TrackCount = static_cast<std::uint8_t>(count);
    h.Capacity = blocks;
    h.LayOutOptionalBlocks(false, false, true, true);
    header = h;
    return CloneCdFault::None;
}

// Judges a single byte. Values from 0x80 up pass, so double-byte characters must be stepped over
// by the caller.
bool IsDiscNameChar(unsigned char c)
{
    return c >= 0x20 && c != 0x7F && !std::strchr("\\/:*?\"<>|", c);
}

CloneCdFault CheckCloneCdDiscName(const std::string& name)
{
    // A name as long as the field is refused too, which leaves room for a terminating zero.
    if (name.size() >= sizeof(MirelHeader{}.Name))
        return CloneCdFault::NameTooLong;
    if (name.empty() || name == "." || name == "..")
        return CloneCdFault::NameInvalid;
    // The trail byte of a double-byte character may be any byte, a backslash too.
    bool lastIsDotOrBlank = false;
    for (const char* p = name.c_str(); *p != '\0';) {
        const int length = platform::CharLength(p);
        const auto c = static_cast<unsigned char>(*p);
        if (length == 1 && !IsDiscNameChar(c))
            return CloneCdFault::NameInvalid;
        // Set anew for each character, so only the last one counts: "a. b" passes and "a." does
        // not.
        lastIsDotOrBlank = length == 1 && (c == '.' || c == ' ');
        p += length;
    }
    return lastIsDotOrBlank ? CloneCdFault::NameInvalid : CloneCdFault::None;
}

std::string CloneCdCompanion(const std::string& image, const char* extension)
{
    const std::size_t slash = image.rfind('/');
    const std::size_t dot = image.rfind('.');
    // A dot before the last slash belongs to a folder: "/my.discs/image" becomes
    // "/my.discs/image.ccd", not "/my.ccd".
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? image.substr(0, dot) : image;
    const std::string path = stem + "." + extension;
    // An image directly under the root needs "/" spelled out, since the part before its slash is
    // empty.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : image.substr(0, slash);
    const std::string found = FindDiscFile(folder, path.substr(slash == std::string::npos ? 0 : slash + 1));
    return found.empty() ? path : found;
}

CloneCdFault ConvertCloneCdImage(const std::string& image, const std::string& folder, const std::string& name,
                                 CloneCdProgress& progress, const std::function<bool()>& stop)
{
    // Total stays 0 until the image's size is known, so a reader must not divide by it unchecked.
    progress.Total = 0;
    progress.Done = 0;
    if (CloneCdFault fault = CheckCloneCdDiscName(name); fault != CloneCdFault::None)
        return fault;
    CcdControl control;
    if (CloneCdFault fault = ReadCcdControl(CloneCdCompanion(image, "ccd"), control); fault != CloneCdFault::None)
        return fault;
    hostfs::File in;
    hostfs::EntryInfo info;
    if (!in.Open(image, hostfs::kRead) || !in.GetInfo(info) || !info.regular)
        return CloneCdFault::ImageUnreadable;
    if (info.size % Sector != 0)
        return CloneCdFault::ImageNotWholeSectors;
    const auto total = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.size, 0xFFFFFFFFu));
    progress.Total = total;
    MirelHeader header;
    if (CloneCdFault fault = LayOutCloneCdDisc(control, static_cast<std::int32_t>(total / Sector), name, header);
        fault != CloneCdFault::None)
        return fault;

    hostfs::File out;
    // Created only after the layout is accepted. A scan that fails or is cancelled leaves this
    // file empty.
    if (!out.Open(folder + "/" + DISCINFO_QMR, hostfs::kWrite | hostfs::kCreateAlways))
        return CloneCdFault::WriteFailed;
    VDErrMap errors;
    if (CloneCdFault fault = ScanReadErrors(in, header.Capacity, errors, progress, stop); fault != CloneCdFault::None)
        return fault;
    // Sent out as one block, so the header, map and titles must all lie within it; bytes that none
    // of them fills are zero.
    std::vector<std::uint8_t> area(CLONECD_HEADER_AREA, 0);
    header.Write(area.data());
    std::memcpy(area.data() + header.ErrMapOffset, errors.GetData(), ERRMAP_BYTES);
    TitlesOf(control).Write(area.data() + header.TitlesOffset);
    if (!out.WriteAt(0, area.data(), area.size()))
        return CloneCdFault::WriteFailed;

    for (int i = 0; i < header.TrackCount; ++i) {
        const MirelTrack& track = header.Tracks[i];
        const CloneCdFault fault = track.IsAudio() ? WriteWaveTrack(in, track, folder, progress, stop)
                                                   : CopyTrack(in, track, out, track.Offset, progress, stop);
        if (fault != CloneCdFault::None)
            return fault;
    }
    // A stop requested during the last piece still counts as a cancellation.
    if (!MayGoOn(stop))
        return CloneCdFault::Cancelled;
    // Rounding and skipped pregaps leave Done short of Total, so it is set to the end here.
    progress.Done = total;
    return CloneCdFault::None;
}
