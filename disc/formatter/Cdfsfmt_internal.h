#pragma once
// The formatter's working records: one directory or root file of a tree, and one
// entry of a folder listing.
#include "common/langtext.h"
#include "disc/formatter/Cdfsfmt.h"
#include "platform/byteorder.h"

#include <cstring>

struct TThreadCdfsFormatter::Entry {
    DITEM* Item = nullptr;     // root items only
    std::string SourcePath;       // "@:\" for the root and earlier entries
    int RootLength = 2;
    std::string Name;
    int Parent = 0;
    int Depth = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Size = 0;       // a file's size, or a folder's planned size
    std::uint8_t FileFlags = 0;
    std::uint8_t Date[7] = {};    // years since 1900, month, day, hour, minute, second, zone
    std::uint32_t Extent = 0;
    // Earlier session: where it was, and its records as they will be written again.
    std::uint32_t OrgExtent = 0;
    std::uint32_t RecordsSize = 0;
    std::vector<std::uint8_t> Records;
    int PathRecordOffset = -1;    // where its path table record starts

    bool IsEarlier() const { return OrgExtent != 0; }
};

struct TThreadCdfsFormatter::Found {
    std::string Name;             // long name
    std::string ShortName;        // 8.3 name, unique in its folder
    platform::DWORD Attributes = 0;
    std::uint64_t Size = 0;
    std::uint8_t Date[6] = {};
    bool IsFolder() const { return (Attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsHidden() const { return (Attributes & platform::FILE_ATTRIBUTE_HIDDEN) != 0; }
};

namespace cdfs {

inline std::uint32_t Blocks(std::uint64_t bytes) { return std::uint32_t((bytes + 2047) / 2048); }

// Zero blocks written after the last file, before any padding to the minimum size.
enum : std::int32_t { TRAILING_BLOCKS = 2 };

// Case-insensitive equality of two texts of the system code page.
bool SameNoCase(const std::string& a, const std::string& b);
// Upper case, double-byte aware.
std::string Upper(const std::string& text);
// A text of the system code page as UCS-2 big-endian, at most maxChars characters.
std::string ToUcs2Be(const std::string& text, std::size_t maxChars);
// Offsets of the records in directory data, as the disc's readers walk them; the walk
// stops at a record that does not fit.
std::vector<std::uint32_t> RecordOffsets(const std::vector<std::uint8_t>& data);
// Broken-down local time of a file time or a calendar time.
void LocalDate(std::time_t t, std::uint8_t* date6);

// Buffers the system keeps at a fixed size.
enum : std::uint32_t {
    ROOT_BUFFER = 204800,
    PATH_TABLE_BUFFER = 262144,
    // 33 + 2 x 110 rounds up to 254: a longer UCS-2 name would not fit a record.
    MAX_UCS2_NAME_CHARS = 110,
};

} // namespace cdfs
