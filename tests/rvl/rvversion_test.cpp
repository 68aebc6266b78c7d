/*
 * Checks reading a version text and build number out of program files. ProgramWithVersion fakes a
 * program by placing the marker and a version block between filler bytes, and Put stores it under
 * a Windows path for the lookups. The running program, asked for with null, is compared with the
 * version given at build time.
 */
#include "rvl/rvpath.h"

#include "rvfs_test_support.h"

#include "platform/fileversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rvfstest::Put;
using VersionFiles = rvfstest::Fixture;

// A program file of another build: some bytes, the marker, its block, more bytes.
std::string ProgramWithVersion(const std::string& version)
{
    std::vector<unsigned char> block(platform::VersionBlockSize(version.size()));
    platform::WriteVersionBlock(version, block.data());
    std::string bytes(1000, '\x7f');
    // Copies the marker by size, so a zero byte inside it would not cut it short.
    bytes.append(platform::kVersionMarker, sizeof platform::kVersionMarker);
    bytes.append(block.begin(), block.end());
    return bytes + std::string(100, '\0');
}

TEST(RVGetFileVersion, ThisProgramCarriesTheBuildVersion)
{
    const RVStr version = RVGetFileVersion(nullptr);
    EXPECT_STREQ(version.CStr(), HALVERD_TEST_FILE_VERSION);
    const std::string text = HALVERD_TEST_FILE_VERSION;
    // The build number is the part after the last dot of the build version.
    EXPECT_EQ(RVGetBuildNumber(nullptr), std::stoul(text.substr(text.rfind('.') + 1)));
}

TEST_F(VersionFiles, OtherProgramsAndFilesWithoutAVersion)
{
    Put("C:\\t\\other.exe", ProgramWithVersion("1.2.3.456"));
    // The name differs in case from the stored one and must still be found.
    EXPECT_STREQ(RVGetFileVersion("C:\\t\\OTHER.EXE").CStr(), "1.2.3.456");
    EXPECT_EQ(RVGetBuildNumber("C:\\t\\other.exe"), 456u);
    Put("C:\\t\\short.exe", ProgramWithVersion("1.2"));
    EXPECT_STREQ(RVGetFileVersion("C:\\t\\short.exe").CStr(), "1.2");
    // With two parts there is no build number, so the answer is 0 and not 2.
    EXPECT_EQ(RVGetBuildNumber("C:\\t\\short.exe"), 0u);

    // The marker alone is not enough: what follows it must be a usable block.
    Put("C:\\t\\plain.bin", std::string(5000, 'x') + platform::kVersionMarker + "garbage");
    EXPECT_TRUE(RVGetFileVersion("C:\\t\\plain.bin").IsEmpty());
    // A block whose length runs past the end of the file is not taken.
    std::string cut = ProgramWithVersion("9.9.9.9");
    // Keeps the filler, the marker and 100 bytes after it.
    cut.resize(1000 + sizeof platform::kVersionMarker + 100);
    Put("C:\\t\\cut.exe", cut);
    EXPECT_TRUE(RVGetFileVersion("C:\\t\\cut.exe").IsEmpty());
    EXPECT_TRUE(RVGetFileVersion("C:\\t\\missing.exe").IsEmpty());
    EXPECT_EQ(RVGetBuildNumber("C:\\t\\missing.exe"), 0u);
}

} // namespace
