#pragma once
// Reading a disc's header file: the header, its optional blocks, the VDAltRecords and
// compressed blocks, each checked against what the file really holds before use.
#include "platform/hostfs.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_header.h"
#include "virtual/format/optional_blocks.h"
#include "virtual/format/vd_alt_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A header file opened for reading (others may read too).
class HeaderFile {
public:
    HeaderFile() = default;
    ~HeaderFile();
    HeaderFile(const HeaderFile&) = delete;
    HeaderFile& operator=(const HeaderFile&) = delete;

    // Opens a regular file; VDERR_HEADER_OPEN with the path when it cannot be opened.
    bool Open(const std::string& path, DiscError& error);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Path() const { return path_; }
    std::uint64_t Size() const;
    // Reads up to size bytes at offset; got is what was read. False on a read error.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) const;
    // True only when all size bytes were read.
    bool ReadExact(std::uint64_t offset, void* buffer, std::size_t size) const;

private:
    platform::hostfs::File file_;
    std::string path_;
};

// A disc as its header file describes it.
struct DiscInfo {
    MirelHeader Header;
    std::string HeaderPath;
    std::uint64_t FileSize = 0;
    std::vector<std::string> AltPaths;   // per track: the VDAltRecord's path, or empty
};

// Reads and checks a disc folder (or the folder of a file path):
//   missing folder, or a path too long to hold its files: VDERR_UNREACHABLE (folder);
//   a "DISCINFO.MNG" marker, a missing header file, a short or invalid header, a version
//   above 255, optional blocks or VDAltRecords outside the file or a VDAltRecord path
//   without its NUL: VDERR_NOT_A_DISC (the file concerned);
//   a header file that cannot be opened: VDERR_HEADER_OPEN (header file).
bool ReadDiscInfo(const std::string& path, DiscInfo& info, DiscError& error);

// The optional blocks the header names lie after the header and inside a file of
// fileSize bytes, and a compressed disc has its block table.
bool CheckOptionalBlocks(const MirelHeader& header, std::uint64_t fileSize);

// Reads the block table of a compressed disc.
bool ReadAccessTable(const HeaderFile& file, const MirelHeader& header, AccessTable& table,
                     DiscError& error);
// Reads the VDAltRecord at a track's data offset.
bool ReadAltRecord(const HeaderFile& file, std::uint32_t offset, VDAltRecord& record,
                   DiscError& error);
// Reads and decodes the compressed record of one block into blockSize bytes at out.
// Fails (VDERR_NOT_A_DISC, header file) for an address outside the table, an unknown
// block size, a record under 4 bytes, a rejected coding or a decoded length other than
// the block size.
bool ReadCompressedBlock(const HeaderFile& file, const AccessTable& table, std::int64_t address,
                         int blockSize, std::uint8_t* out, DiscError& error);
