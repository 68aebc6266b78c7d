/*
 * Reads and writes the blocks of a disc whose data lies outside its header file, either in one
 * file per track (waves and images) or in numbered part files that split the disc by block number.
 * Loading opens these files; a nonzero PartShift then sends block transfers to the parts, while
 * otherwise reads use the handle and data offset kept in each track's record. Parts are open for
 * reading or for writing, and the first transfer of the other kind reopens them. Unloading closes
 * the handles and forgets the file names found.
 */
#include "driver/vd_alt_file.h"

#include "driver/trace.h"
#include "driver/vdrive.h"
#include "platform/byteorder.h"
#include "virtual/format/header_file.h"
#include "virtual/format/vd_alt_record.h"
#include "virtual/format/wave_header.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace driver {

namespace {

constexpr std::uint32_t CifProbeBytes = 40960;

// A track's file may be shorter than the track the TOC gives (a short wave, a file
// on a file disc): past its end the track reads as zeros, which plays as silence.
bool ReadTrackFile(HANDLE h, std::int64_t at, void* buffer, std::uint32_t size)
{
    std::uint64_t fileSize = 0;
    if (at < 0 || !driver::GetFileSize(h, fileSize))
        return false;
    // Bytes really in the file from this position: for a 5000-byte file, reading 2352 at 4000
    // takes 1000 and leaves 1352 as zeros. Clamping the position to the file size first keeps the
    // unsigned subtraction from wrapping, and a start past the end gives 0, which FileRead accepts
    // as success.
    std::uint32_t stored = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(size, fileSize - std::min<std::uint64_t>(fileSize, static_cast<std::uint64_t>(at))));
    std::memset(static_cast<std::uint8_t*>(buffer) + stored, 0, size - stored);
    return driver::FileRead(h, at, buffer, stored);
}

bool IsDriveLetterPath(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The text after the last backslash, double-byte characters stepped over.
std::string BaseName(const std::string& path)
{
    const char* slash = mbsrchr(path.c_str(), '\\');
    return slash ? std::string(slash + 1) : path;
}

// The folder that holds a folder, or empty when the path has no backslash.
std::string ParentFolder(const std::string& folder)
{
    const char* slash = mbsrchr(folder.c_str(), '\\');
    return slash ? folder.substr(0, static_cast<std::size_t>(slash - folder.c_str())) : std::string();
}

std::int64_t FindBytes(const std::uint8_t* data, std::size_t size, std::size_t from, const char* pattern,
                       std::size_t length)
{
    for (std::size_t i = from; i + length <= size; ++i)
        if (std::memcmp(data + i, pattern, length) == 0)
            return static_cast<std::int64_t>(i);
    return -1;
}

} // namespace

VDAltFile::~VDAltFile() { UnloadDisc(); }

bool VDAltFile::LoadDisc(VDrive* drive)
{
    UnloadDisc();
    Drive = drive;
    const Mirel& disc = drive->Disc;
    if (disc.SplitShift != 0) {
        PartShift = disc.SplitShift;
        PartMask = (1u << PartShift) - 1;
        OpenParts(MaxParts, FILE_MODE_READ);
    }
    // A file that cannot be opened does not fail the load; only a disc without tracks does. On a
    // disc that is not split, reading such a track fails later.
    for (int i = 0; i < disc.UsedTracks(); ++i)
        OpenTrack(disc.Tracks[i]);
    return disc.UsedTracks() > 0;
}

bool VDAltFile::OpenTrack(const MirelTrack& track)
{
    const char* name = GetFileName(track);
    if (!name)
        return false;
    VDAltTrack& record = Track[track.Index];
    if (record.hFile)
        FileClose(record.hFile);
    record.hFile = FileOpen(name, FILE_MODE_READ);
    record.DataOffset = 0;
    if (!record.hFile)
        return false;
    if (track.Storage & STORAGE_WAVE_FILE) {
        std::uint8_t header[WAVE_HEADER_BYTES];
        // If the header cannot be read, DataOffset stays 0 and the track reads from the file's
        // first byte.
        if (driver::FileRead(record.hFile, 0, header, sizeof header))
            record.DataOffset = GetWaveFileHeaderSize(header);
    } else if ((track.Storage & STORAGE_ALT_FILE) && track.Start == 0) {
        GetIsoFileParameter(record);
    }
    TracePrintf("VDAltFile::Open() Success. File=%s\n", name);
    return true;
}

bool VDAltFile::UnloadDisc()
{
    for (VDAltTrack& record : Track) {
        if (record.hFile)
            FileClose(record.hFile);
        record = VDAltTrack{};
    }
    CloseParts();
    Drive = nullptr;
    PartMask = PartShift = 0;
    PartsWritable = 0;
    return true;
}

const char* VDAltFile::GetFileName(const MirelTrack& track, std::string* buffer)
{
    if (!(track.Storage & (STORAGE_WAVE_FILE | STORAGE_ALT_FILE)) || track.Index >= MIREL_MAX_TRACKS)
        return nullptr;
    VDAltTrack& record = Track[track.Index];
    // The name is looked up once and kept until unload. The returned pointer points into this
    // record, so it must not be used after UnloadDisc.
    if (record.FileName.empty() && Drive) {
        const std::string& folder = Drive->Path;
        if (track.Storage & STORAGE_ALT_FILE) {
            // The record must lie wholly in the header file and hold a terminated path.
            std::uint64_t size = 0;
            std::vector<std::uint8_t> bytes(VDAltRecord::Size);
            VDAltRecord alt;
            if (track.Offset >= MIREL_HEADER_SIZE && GetFileSize(Drive->hInfo, size) &&
                static_cast<std::uint64_t>(track.Offset) + bytes.size() <= size &&
                driver::FileRead(Drive->hInfo, track.Offset, bytes.data(), static_cast<std::uint32_t>(bytes.size())) &&
                alt.Read(bytes.data(), bytes.size()) && !alt.Path().empty()) {
                std::string stored = alt.Path();
                // A disc moved to another drive finds its files there; a disc on a share
                // has no letter to give.
                if (IsDriveLetterPath(stored) && IsDriveLetterPath(folder))
                    stored[0] = folder[0];
                std::string found;
                if (!IsFile(stored)) {
                    std::string base = BaseName(stored);
                    // Tried in this order when the stored path does not open: the DISCDATA folder
                    // inside the disc folder, the disc folder itself, then its parent. A path too
                    // long for JoinPath stays empty and is passed over.
                    std::string candidates[3];
                    std::string inData;
                    if (JoinPath(folder, DISCDATA, inData))
                        JoinPath(inData, base, candidates[0]);
                    JoinPath(folder, base, candidates[1]);
                    std::string parent = ParentFolder(folder);
                    if (!parent.empty())
                        JoinPath(parent, base, candidates[2]);
                    for (const std::string& c : candidates)
                        if (!c.empty() && IsFile(c)) {
                            found = c;
                            break;
                        }
                }
                record.FileName = found.empty() ? stored : found;
            }
        } else {
            char name[16];
            TraceSprintf(name, sizeof name, "TRACK%02d.WAV", track.Number);
            JoinPath(folder, name, record.FileName);
        }
    }
    if (record.FileName.empty())
        return nullptr;
    if (buffer)
        *buffer = record.FileName;
    return record.FileName.c_str();
}

HANDLE VDAltFile::GetHandle(const MirelTrack& track) const
{
    // A split disc has no single file per track, so callers get 0 and the byte-offset Read fails
    // for it.
    if (PartShift != 0 || track.Index >= MIREL_MAX_TRACKS)
        return 0;
    return Track[track.Index].hFile;
}

bool VDAltFile::Read(const MirelTrack& track, std::int64_t offset, void* buffer, std::uint32_t size)
{
    HANDLE h = GetHandle(track);
    if (!h)
        return false;
    return ReadTrackFile(h, offset + Track[track.Index].DataOffset, buffer, size);
}

bool VDAltFile::Read(const MirelTrack& track, std::int32_t address, std::int32_t count, void* buffer,
                     std::size_t bufferSize)
{
    if (count < 0 || track.Index >= MIREL_MAX_TRACKS)
        return false;
    std::int64_t blockSize = std::max<std::int64_t>(track.BlockSize, 0);
    // Part files hold every block at PartBlockSize, so a split read may fill more than the track's
    // block size; the buffer is checked against the larger of the two.
    std::int64_t stride = PartShift != 0 ? std::max<std::int64_t>(blockSize, PartBlockSize) : blockSize;
    if (static_cast<std::uint64_t>(count * stride) > bufferSize)
        return false;
    // Every way below fills the blocks whole, zeros past a file's end.
    if (PartShift != 0) {
        if (PartsWritable) {
            CloseParts();
            OpenParts(MaxParts, FILE_MODE_READ);
            PartsWritable = 0;
        }
        return PartIo(address, count, buffer, false);
    }
    const VDAltTrack& record = Track[track.Index];
    if (!record.hFile)
        return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t bytes = static_cast<std::uint32_t>(count * blockSize);
    if (track.Start == 0) {
        // An image of unknown geometry is taken as holding blocks of the stored size.
        std::int64_t fileBlockSize = record.FileBlockSize ? record.FileBlockSize : blockSize;
        if (fileBlockSize == blockSize)
            return driver::FileRead(record.hFile, address * blockSize + record.DataOffset, out, bytes);
        // The sizes differ, so each block is picked out on its own: with 2352-byte file blocks,
        // data offset 16 and 2048-byte track blocks, block 3 is read at 3 * 2352 + 16 = 7072.
        for (std::int32_t i = 0; i < count; ++i)
            if (!driver::FileRead(record.hFile, (static_cast<std::int64_t>(address) + i) * fileBlockSize + record.DataOffset,
                                  out + i * blockSize, static_cast<std::uint32_t>(blockSize)))
                return false;
        return true;
    }
    // A later track's file begins at the track's own start, so addresses count from there; a lower
    // one would give a negative block number.
    if (address < track.Start)
        return false;
    return ReadTrackFile(record.hFile, (static_cast<std::int64_t>(address) - track.Start) * blockSize + record.DataOffset,
                         out, bytes);
}

bool VDAltFile::Write(const MirelTrack&, std::int32_t address, std::int32_t count, const void* buffer)
{
    if (PartShift == 0 || !Drive || count < 0)
        return false;
    if (!PartsWritable) {
        CloseParts();
        std::int64_t blocks = Drive->Disc.GetBlockCount();
        // One part for each 131072 blocks, rounded up: 300000 blocks give 3. Above MaxParts the
        // count is divided by four, rounded up, and the shift-based minimum below then raises it
        // if needed.
        std::int64_t n = (blocks + 131071) / 131072;
        if (n > MaxParts)
            n = (n + 3) / 4;
        // Never fewer parts than the split exponent needs for the disc's blocks.
        std::int64_t needed = (blocks + PartMask) >> PartShift;
        n = std::min<std::int64_t>(std::max(n, needed), MaxParts);
        OpenParts(static_cast<int>(n), FILE_MODE_READ_WRITE);
        // Without a reserved track there is nothing to write into yet: the write fails
        // and the next one looks again.
        PartsWritable = n > 0 ? 1 : 0;
    }
    return PartIo(address, count, const_cast<void*>(buffer), true);
}

// Handles already in hPart would be overwritten without being closed, so callers run CloseParts or
// UnloadDisc first.
void VDAltFile::OpenParts(int count, int mode)
{
    for (int n = 0; n < count && n < MaxParts; ++n) {
        char name[16];
        TraceSprintf(name, sizeof name, "%s.%03d", DISCDATA, n);
        std::string path;
        if (Drive && JoinPath(Drive->Path, name, path))
            hPart[n] = FileOpen(path, mode);
        // Reading stops at the first missing part; writing opens every part it needs.
        if (!hPart[n] && mode == FILE_MODE_READ)
            break;
    }
}

void VDAltFile::CloseParts()
{
    for (HANDLE& h : hPart) {
        if (h)
            FileClose(h);
        h = 0;
    }
}

bool VDAltFile::PartIo(std::int32_t address, std::int32_t count, void* buffer, bool write)
{
    if (address < 0)
        return false;
    std::int64_t end = static_cast<std::int64_t>(address) + count;
    // The end is exclusive, so a run that stops exactly at a part boundary also goes block by
    // block: at shift 17, blocks 131070 and 131071 give an end of 131072, which belongs to part 1.
    // A failure in that loop leaves the earlier blocks transferred.
    if ((static_cast<std::int64_t>(address) >> PartShift) == (end >> PartShift))
        return PartBlockIo(address, count, buffer, write);
    auto* p = static_cast<std::uint8_t*>(buffer);
    for (std::int32_t i = 0; i < count; ++i)
        if (!PartBlockIo(address + i, 1, p + static_cast<std::size_t>(i) * PartBlockSize, write))
            return false;
    return true;
}

bool VDAltFile::PartBlockIo(std::int32_t block, std::int32_t count, void* buffer, bool write)
{
    // The high bits choose the part and the low bits the place in it: at shift 17, block 131075 is
    // block 3 of part 1. The caller must keep the whole run inside one part.
    std::int64_t part = static_cast<std::int64_t>(block) >> PartShift;
    if (part >= MaxParts || !hPart[part])
        return false;
    std::int64_t offset = static_cast<std::int64_t>(block & PartMask) * PartBlockSize;
    std::uint32_t bytes = static_cast<std::uint32_t>(count) * PartBlockSize;
    return write ? driver::FileWrite(hPart[part], offset, buffer, bytes)
                 : driver::FileRead(hPart[part], offset, buffer, bytes);
}

std::uint32_t GetWaveFileHeaderSize(const std::uint8_t* header) { return WaveFileHeaderSize(header); }

// Sets the block size and data start of an image, by extension for ISO and IMG and by measuring
// the distance between two volume descriptors for CIF. When neither way applies the record is left
// as it was, and the result tells whether it holds a block size.
bool GetIsoFileParameter(VDAltTrack& record)
{
    std::size_t dot = record.FileName.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : record.FileName.substr(dot + 1);
    if (_stricmp(extension.c_str(), "ISO") == 0 || _stricmp(extension.c_str(), "IMG") == 0) {
        record.FileBlockSize = 2048;
        record.DataOffset = 0;
    } else if (_stricmp(extension.c_str(), "CIF") == 0 && record.hFile) {
        std::vector<std::uint8_t> head(CifProbeBytes);
        if (driver::FileRead(record.hFile, 0, head.data(), CifProbeBytes)) {
            static const char pvd[] = {1, 'C', 'D', '0', '0', '1', 1};
            std::int64_t first = FindBytes(head.data(), head.size(), 0, pvd, sizeof pvd);
            // The second search starts one byte past the first descriptor's 2048 bytes, the
            // earliest place for the next "CD001", since a type byte comes before it.
            std::int64_t next = first < 0 ? -1
                                          : FindBytes(head.data(), head.size(), static_cast<std::size_t>(first + 2048 + 1),
                                                      "CD001", 5);
            if (next >= 0) {
                // next - 1 is the start of the second descriptor. With first = 37648 and next =
                // 40001 the block size is 2352 and the data offset 37648 - 16 * 2352 = 16, as ISO
                // 9660 puts the first descriptor in block 16.
                std::int64_t blockSize = next - 1 - first;
                std::int64_t dataOffset = first - 16 * blockSize;
                // A descriptor before block 16 of its own geometry is no image.
                if (dataOffset >= 0) {
                    record.FileBlockSize = static_cast<std::uint32_t>(blockSize);
                    record.DataOffset = static_cast<std::uint32_t>(dataOffset);
                }
            }
        }
    }
    return record.FileBlockSize != 0;
}

void ExpandWaveTo44100(const std::uint8_t* source, std::int32_t frames, std::uint8_t* output, int factor)
{
    // Each 4-byte frame is repeated factor times, so output must hold frames * factor * 4 bytes
    // and must not overlap source; factor 2 takes 22050 frames a second to 44100.
    for (std::int32_t i = 0; i < frames; ++i)
        for (int k = 0; k < factor; ++k) {
            std::memcpy(output, source + static_cast<std::size_t>(i) * 4, 4);
            output += 4;
        }
}

} // namespace driver
