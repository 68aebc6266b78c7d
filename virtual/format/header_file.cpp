/*
 * Finds and opens a disc's header file and reads its parts by offset, refusing what does not fit.
 * ReadDiscInfo goes from the folder to the header, then its optional blocks, then the alternate
 * record of each track that has one. A compressed block needs the table from ReadAccessTable
 * first, as the table turns the block's address into a file offset. Failures return false and
 * leave a code and the path concerned in the DiscError.
 */
#include "virtual/format/header_file.h"

#include "virtual/format/rle_codec.h"

#include <cstring>

namespace hostfs = platform::hostfs;

HeaderFile::~HeaderFile() { Close(); }

bool HeaderFile::Open(const std::string& path, DiscError& error)
{
    Close();
    hostfs::EntryInfo info;
    // The information comes from the opened file, not from the path again, so the regular-file
    // test and the later reads concern the same file.
    if (!file_.Open(path, hostfs::kRead) || !file_.GetInfo(info) || !info.regular) {
        file_.Close();
        return error.Set(VDERR_HEADER_OPEN, path);
    }
    // A shared lock for as long as the file is open, so that a program asking for the
    // file without sharing (a rename, a delete) sees it is in use.
    file_.TakeSharedLock();
    // Set only on success: after a failed Open, Path() still gives the file opened before, if
    // there was one.
    path_ = path;
    return true;
}

void HeaderFile::Close() { file_.Close(); }

// Gives 0 when the size cannot be had, and CheckOptionalBlocks then refuses a header that names
// any block.
std::uint64_t HeaderFile::Size() const
{
    hostfs::EntryInfo info;
    return file_.GetInfo(info) ? info.size : 0;
}

bool HeaderFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) const
{
    return file_.ReadAt(offset, buffer, size, got);
}

bool HeaderFile::ReadExact(std::uint64_t offset, void* buffer, std::size_t size) const
{
    return file_.ReadExact(offset, buffer, size);
}

bool CheckOptionalBlocks(const MirelHeader& header, std::uint64_t fileSize)
{
    if (header.IsCompressed() && header.AccessTableOffset == 0)
        return false;
    struct Block { std::uint32_t offset; std::uint32_t size; };
    const Block blocks[] = {{header.AccessTableOffset, ACCESS_TABLE_BYTES},
                            {header.CdTextOffset, CDTEXT_BLOCK_BYTES},
                            {header.ErrMapOffset, ERRMAP_BYTES},
                            {header.TitlesOffset, TITLES_BYTES}};
    for (const Block& b : blocks) {
        // Offset 0 means that the disc does not have this block.
        if (b.offset == 0)
            continue;
        // Added in 64 bits because offset 0xFFFFFFFF plus 1600 would wrap to 1599 in 32 bits and
        // pass. A block that ends exactly at the end of the file is accepted.
        if (b.offset < MIREL_HEADER_SIZE || static_cast<std::uint64_t>(b.offset) + b.size > fileSize)
            return false;
    }
    return true;
}

bool ReadDiscInfo(const std::string& path, DiscInfo& info, DiscError& error)
{
    info = DiscInfo{};
    std::string folder = DiscFolderOf(path);
    hostfs::EntryInfo entry;
    std::string probe;
    // The join only tests the length, and probe is not used again. DISCINFO.QMS and DISCINFO.MNG
    // are as long as DISCINFO.QMR, so one test covers all three.
    if (folder.empty() || !hostfs::GetInfo(folder, entry) || !entry.directory ||
        !JoinDiscPath(folder, DISCINFO_QMR, probe))
        return error.Set(VDERR_UNREACHABLE, folder.empty() ? path : folder);
    // Tested before the header, so the marker refuses the folder even when a valid header lies
    // beside it.
    std::string marker = FindDiscFile(folder, DISCINFO_MNG);
    if (!marker.empty())
        return error.Set(VDERR_NOT_A_DISC, marker);

    info.HeaderPath = GetDiscInfoPath(folder);
    // Looked up before opening, so that a missing header reports VDERR_NOT_A_DISC and one that
    // exists but will not open reports VDERR_HEADER_OPEN.
    if (!hostfs::GetInfo(info.HeaderPath, entry))
        return error.Set(VDERR_NOT_A_DISC, info.HeaderPath);
    HeaderFile file;
    if (!file.Open(info.HeaderPath, error))
        return false;
    info.FileSize = file.Size();
    std::vector<std::uint8_t> image(MIREL_HEADER_SIZE);
    if (!file.ReadExact(0, image.data(), image.size()))
        return error.Set(VDERR_NOT_A_DISC, info.HeaderPath);
    info.Header.Assign(image.data());
    // Assign has already brought an older header up to date, so these checks see the adjusted
    // offsets. IsMountable must pass before the loop below, which relies on TrackCount being at
    // most 99.
    if (!info.Header.IsMountable() || !CheckOptionalBlocks(info.Header, info.FileSize))
        return error.Set(VDERR_NOT_A_DISC, info.HeaderPath);

    for (int i = 0; i < info.Header.TrackCount; ++i) {
        const MirelTrack& t = info.Header.Tracks[i];
        VDAltRecord record;
        if ((t.Storage & STORAGE_ALT_FILE) && !ReadAltRecord(file, t.Offset, record, error))
            return false;
        // One entry is added for every track, with or without a record, so AltPaths keeps the same
        // indexes as Header.Tracks.
        info.AltPaths.push_back(record.Path());
    }
    return true;
}

bool ReadAccessTable(const HeaderFile& file, const MirelHeader& header, AccessTable& table,
                     DiscError& error)
{
    std::vector<std::uint8_t> bytes(ACCESS_TABLE_BYTES);
    // The lower bound also catches offset 0, a disc without a table, before anything is read.
    if (header.AccessTableOffset < MIREL_HEADER_SIZE ||
        !file.ReadExact(header.AccessTableOffset, bytes.data(), bytes.size()) ||
        !table.Read(bytes.data(), bytes.size()))
        return error.Set(VDERR_NOT_A_DISC, file.Path());
    return true;
}

bool ReadAltRecord(const HeaderFile& file, std::uint32_t offset, VDAltRecord& record,
                   DiscError& error)
{
    std::vector<std::uint8_t> bytes(VDAltRecord::Size);
    if (offset < MIREL_HEADER_SIZE || !file.ReadExact(offset, bytes.data(), bytes.size()) ||
        !record.Read(bytes.data(), bytes.size()))
        return error.Set(VDERR_NOT_A_DISC, file.Path());
    return true;
}

bool ReadCompressedBlock(const HeaderFile& file, const AccessTable& table, std::int64_t address,
                         int blockSize, std::uint8_t* out, DiscError& error)
{
    std::uint32_t offset = 0;
    if (!IsKnownBlockSize(blockSize) || !table.Get(address, offset))
        return error.Set(VDERR_NOT_A_DISC, file.Path());
    // A stored 2448-byte block is 2450 bytes with its record header: fetch all of it.
    std::uint8_t record[RLE_MAX_RECORD];
    std::size_t got = 0;
    // A record near the end of the file may come back short, which is no error by itself; got
    // tells the decoder how many bytes are real.
    if (!file.ReadAt(offset, record, sizeof record, got) || got < 4)
        return error.Set(VDERR_NOT_A_DISC, file.Path());
    std::uint8_t block[RLE_MAX_BLOCK];
    std::size_t produced = sizeof block;
    // Decoded into a local buffer first, so out is written only when the length is exactly
    // blockSize. A record that decodes to 2352 bytes for a 2048-byte track fails instead of
    // running past the caller's buffer.
    if (!DecompressSector(record, got, block, produced) ||
        produced != static_cast<std::size_t>(blockSize))
        return error.Set(VDERR_NOT_A_DISC, file.Path());
    std::memcpy(out, block, produced);
    return true;
}
