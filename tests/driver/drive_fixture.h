#pragma once
// Helpers of the drive tests: disc folders written as real files with the disc
// format's own records, their Windows-form names, and a drive whose clock the test
// moves.
#include "driver/state.h"
#include "driver/vdrive.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/test_roots.h"
#include "support/win_path.h"
#include "virtual/disc_fixture.h"
#include "virtual/format/mirel_header.h"
#include "virtual/format/optional_blocks.h"
#include "virtual/format/rle_codec.h"
#include "virtual/format/vd_alt_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace drivetest {

using Bytes = std::vector<std::uint8_t>;

// A recognisable byte of a stored block.
inline std::uint8_t BlockByte(std::int64_t block, std::size_t i)
{
    return static_cast<std::uint8_t>(block * 7 + i * 13 + (i >> 8));
}

inline Bytes BlockData(std::int64_t block, std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = BlockByte(block, i);
    return b;
}

using halverd::test::Win;

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

inline void WriteBytes(const std::string& hostPath, const Bytes& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    ASSERT_TRUE(halverd::test::WriteFile(hostPath, std::string(bytes.begin(), bytes.end()))) << hostPath;
}

// A closed one-session disc with one Mode 1 track of count blocks in the header file.
inline MirelHeader DataHeader(const std::string& name, std::int32_t count) { return disctest::DataDisc(name, count); }

// Writes header + tail as folder/fileName.
inline void WriteDisc(const std::string& folder, const MirelHeader& header, const Bytes& tail = {},
                      const std::string& fileName = DISCINFO_QMR)
{
    Bytes all = header.Bytes();
    Append(all, tail);
    WriteBytes(folder + "/" + fileName, all);
}

// A data disc of count blocks with BlockData contents.
inline std::string MakeDataDisc(const std::string& folder, std::int32_t count = 20,
                                const std::string& fileName = DISCINFO_QMR)
{
    Bytes tail;
    for (std::int32_t b = 0; b < count; ++b)
        Append(tail, BlockData(b, BLOCK_SIZE_MODE1));
    WriteDisc(folder, DataHeader(std::filesystem::path(folder).filename().string(), count), tail, fileName);
    return folder;
}

// What follows the header of a compressed disc (the header laid out with its block
// table): the table, then one record for each block.
inline Bytes CompressedTail(const MirelHeader& header, const std::vector<Bytes>& blocks)
{
    AccessTable table;
    Bytes records;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::uint8_t record[RLE_MAX_RECORD];
        CompressSector(blocks[b].data(), blocks[b].size(), record);
        EXPECT_TRUE(table.Set(static_cast<std::int64_t>(b), static_cast<std::uint32_t>(header.HeaderSize + records.size())));
        records.insert(records.end(), record, record + RecordSize(record));
    }
    Bytes tail(ACCESS_TABLE_BYTES);
    table.Write(tail.data());
    Append(tail, records);
    return tail;
}

inline bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// Every drive test gets fresh roots, a manual clock and a fresh driver state (quiet
// traces, no drives), which ends before the roots go.
class DriveTest : public ::testing::Test {
protected:
    // Loads a folder and lets the drive become ready (unit attention taken).
    void LoadReady(driver::VDrive& drive, const std::string& hostFolder)
    {
        ASSERT_TRUE(drive.Load(Win(hostFolder).c_str()));
        clock->Advance(2000);
        EXPECT_FALSE(drive.IsReady());
        ASSERT_TRUE(drive.IsReady());
    }
    // From here on, what reaches the standard error stand-in collects in `trace`.
    void CaptureTrace()
    {
        driver::SetErrorOutput([this](const char* p, std::size_t n) { trace.append(p, n); });
    }

    halverd::test::TestRoots roots;
    platform::ScopedManualClock clock;
    std::string dir = roots.scratch();
    std::string trace;   // outlives the state, whose end may still trace
    driver::DriverState state;
};

} // namespace drivetest
