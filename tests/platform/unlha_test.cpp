// The archiver stand-in: archives it makes are read by lhasa, an independent reader,
// byte for byte; what it extracts stays inside the destination.
#include "platform/fs.h"
#include "platform/lha_archive.h"
#include "platform/lha_lh5.h"
#include "platform/unlha.h"
#include "support/run_capture.h"
#include "support/test_roots.h"
#include "support/win_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using halverd::test::Quote;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::Win;
using halverd::test::WriteFile;
using namespace platform::lha;

// Error output is joined to the text, so that a failed assertion can print what the command
// complained about.
int Shell(const std::string& command, std::string* out = nullptr)
{
    int code = -1;
    std::string text = halverd::test::RunCapture(command + " 2>&1", &code);
    if (out)
        *out = text;
    return code;
}

// A fixed seed gives the same bytes in each run. Random data does not compress, so it makes the
// archiver fall back to storing.
std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Text that repeats with variation: long and short matches, near and far.
std::string Prose(std::size_t n, unsigned seed)
{
    static const char* words[] = {"disc ", "track ", "virtual ", "folder ", "header ", "the ", "a ", "block ",
                                  "2048 ", "audio ", "\n", "session ", "image "};
    std::mt19937 random(seed);
    std::string text;
    // The divisor 13 is the number of entries in words and must change with it. The text
    // overshoots by part of a word and is then cut to n exactly.
    while (text.size() < n)
        text += words[random() % 13];
    text.resize(n);
    return text;
}

// Runs one command line through the archiver with a 256 KiB buffer for its messages. The buffer
// starts zeroed, so it reads as an empty text if nothing is written.
int Archiver(const std::string& command, std::string* output = nullptr)
{
    std::vector<char> buffer(0x40000);
    const int result = platform::Unlha(nullptr, command.c_str(), buffer.data(), static_cast<platform::DWORD>(buffer.size()));
    if (output)
        *output = buffer.data();
    return result;
}

class UnlhaTest : public ::testing::Test {
protected:
    TestRoots roots;
    std::string dir = roots.scratch();
};

TEST_F(UnlhaTest, LhasaReadsEveryMemberAsWritten)
{
    // The members cover an empty file, a very short one, data that cannot shrink, text of several
    // megabytes, and long runs of one byte broken by a few random ones.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Disc/DISCINFO.QMR", Prose(300000, 1)},
        {"Disc/notes.txt", "short\n"},
        {"Disc/empty.bin", ""},
        {"Disc/DISCDATA/random.bin", RandomBytes(200000, 2)},
        {"Disc/DISCDATA/deep/long.txt", Prose(2500000, 3)},
        {"Disc/DISCDATA/deep/runs.bin", std::string(700000, 'z') + RandomBytes(10, 4) + std::string(100, 'z')},
    };
    for (const auto& [name, data] : files)
        ASSERT_TRUE(WriteFile(dir + "/src/" + name, data));
    std::string output;
    // The arguments are the archive, the base folder with its closing backslash, and a pattern
    // relative to that folder. Member names therefore begin with Disc and not with src.
    ASSERT_EQ(Archiver("a /rax \"" + Win(dir + "/out.lzh") + "\" \"" + Win(dir + "/src") + "\\\" \"Disc\\*.*\"", &output), 0)
        << output;

    std::string listing;
    ASSERT_EQ(Shell("lhasa v " + Quote(dir + "/out.lzh"), &listing), 0) << listing;
    // Both methods must appear: -lh5- for compressed members and -lh0- for stored ones.
    EXPECT_NE(listing.find("-lh5-"), std::string::npos) << listing;
    EXPECT_NE(listing.find("-lh0-"), std::string::npos) << listing;
    ASSERT_EQ(Shell("lhasa t " + Quote(dir + "/out.lzh"), &listing), 0) << listing;
    std::filesystem::create_directories(dir + "/lhasa");
    ASSERT_EQ(Shell("cd " + Quote(dir + "/lhasa") + " && lhasa xq " + Quote(dir + "/out.lzh"), &listing), 0) << listing;
    // Compared inside EXPECT_TRUE, so that a difference prints the name and not megabytes of data.
    for (const auto& [name, data] : files)
        EXPECT_TRUE(ReadFile(dir + "/lhasa/" + name) == data) << name << " differs as lhasa reads it";
    // Compressible members shrink.
    EXPECT_LT(std::filesystem::file_size(dir + "/out.lzh"), 1500000u);

    std::filesystem::create_directories(dir + "/ours");
    // The same archive through the suite's own reader, in a second folder so that nothing lhasa
    // wrote can be mistaken for it.
    ASSERT_EQ(Archiver("x /ax \"" + Win(dir + "/out.lzh") + "\" \"" + Win(dir + "/ours") + "\\\"", &output), 0) << output;
    for (const auto& [name, data] : files)
        EXPECT_TRUE(ReadFile(dir + "/ours/" + name) == data) << name << " differs as the suite reads it";
}

TEST_F(UnlhaTest, StoreSwitchKeepsEveryMemberAsItIs)
{
    ASSERT_TRUE(WriteFile(dir + "/src/a.txt", Prose(50000, 5)));
    // The z in the switch asks for storing. The text is of the kind that would otherwise be
    // compressed, so a missing -lh5- shows that the switch was obeyed.
    ASSERT_EQ(Archiver("a /raxz \"" + Win(dir + "/z.lzh") + "\" \"" + Win(dir + "/src") + "\\\" \"*.*\""), 0);
    std::string listing;
    ASSERT_EQ(Shell("lhasa v " + Quote(dir + "/z.lzh"), &listing), 0);
    EXPECT_EQ(listing.find("-lh5-"), std::string::npos) << listing;
    EXPECT_NE(listing.find("-lh0-"), std::string::npos) << listing;
}

// Asked before each member and each MiB of one, so a large member is no long wait.
TEST_F(UnlhaTest, AStopCheckEndsTheWorkWithinAMemberAndTakesTheArchiveAway)
{
    ASSERT_TRUE(WriteFile(dir + "/src/a.bin", RandomBytes(3 << 20, 6)));
    ASSERT_TRUE(WriteFile(dir + "/src/b.txt", "b"));
    const std::string command = "a /rax \"" + Win(dir + "/stop.lzh") + "\" \"" + Win(dir + "/src") + "\\\" \"*.*\"";
    std::vector<char> buffer(0x40000);
    int asked = 0;
    // The third question is answered with stop. With a.bin taken first, the questions come before
    // the member, before its first MiB and before its second, so the work ends in the middle of
    // it.
    EXPECT_EQ(platform::Unlha(nullptr, command.c_str(), buffer.data(), static_cast<platform::DWORD>(buffer.size()),
                              [&asked] { return ++asked == 3; }),
              LHA_ERROR_STOPPED);
    // Once told to stop, the archiver does not ask again.
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(std::filesystem::exists(dir + "/stop.lzh"));
    EXPECT_NE(std::string(buffer.data()).find("stopped"), std::string::npos) << buffer.data();
}

TEST_F(UnlhaTest, MembersThatWouldLeaveTheDestinationAreRefused)
{
    ASSERT_TRUE(WriteFile(dir + "/payload", "payload"));
    // A step to the parent, an absolute path, a drive, and two names that enter a folder and then
    // climb two levels, one written with backslashes. Each would end outside the destination.
    const char* names[] = {"../escaped", "/tmp/absolute", "C:/drive", "a\\..\\..\\b", "sub/../../up"};
    int n = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string archive = dir + "/bad" + std::to_string(n) + ".lzh";
        // The writer is used directly because it takes the member name as given, which allows
        // names that adding files from a folder would not produce.
        ArchiveWriter writer;
        ASSERT_EQ(writer.Open(archive), LHA_OK);
        // An ordinary member comes first, so one acceptable name must not make the whole archive
        // acceptable.
        ASSERT_EQ(writer.AddFile(dir + "/payload", "good.txt", false), LHA_OK);
        ASSERT_EQ(writer.AddFile(dir + "/payload", name, false), LHA_OK);
        ASSERT_EQ(writer.Close(), LHA_OK);
        // The counter moves on only here, so archive and destination share a number. The extra
        // level "in" means that a name climbing one step would land in a folder of this test,
        // where the checks below look for it.
        const std::string dest = dir + "/dest" + std::to_string(n++) + "/in";
        std::filesystem::create_directories(dest);
        std::string log;
        EXPECT_EQ(ExtractArchive(archive, dest, log), LHA_ERROR_UNSAFE_NAME) << log;
        EXPECT_FALSE(std::filesystem::exists(dest + "/../escaped"));
        EXPECT_FALSE(std::filesystem::exists(dest + "/../up"));
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute"));

    // A link, stored as a folder entry "name|target" by the systems that keep links.
    ArchiveWriter writer;
    ASSERT_EQ(writer.Open(dir + "/link.lzh"), LHA_OK);
    ASSERT_EQ(writer.AddFolder("escape|/etc", 0), LHA_OK);
    // If the entry before it became a link, this file would be written through it into /etc.
    ASSERT_EQ(writer.AddFile(dir + "/payload", "escape/passwd", true), LHA_OK);
    ASSERT_EQ(writer.Close(), LHA_OK);
    std::filesystem::create_directories(dir + "/linked");
    std::string log;
    EXPECT_EQ(ExtractArchive(dir + "/link.lzh", dir + "/linked", log), LHA_ERROR_UNSAFE_NAME) << log;
    // Neither the link nor the file behind it may be created.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/linked"));
}

TEST_F(UnlhaTest, DamagedOrCutArchivesAreRefused)
{
    ASSERT_TRUE(WriteFile(dir + "/src/a.txt", Prose(100000, 6)));
    ASSERT_EQ(Archiver("a /rax \"" + Win(dir + "/good.lzh") + "\" \"" + Win(dir + "/src") + "\\\" \"*.*\""), 0);
    const std::string good = ReadFile(dir + "/good.lzh");
    std::string flipped = good;
    // XOR with a value other than zero always changes the byte. The middle of the archive lies in
    // the compressed data of its single member.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x5A);
    ASSERT_TRUE(WriteFile(dir + "/flipped.lzh", flipped));
    ASSERT_TRUE(WriteFile(dir + "/cut.lzh", good.substr(0, good.size() / 2)));
    for (const char* name : {"flipped.lzh", "cut.lzh"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directories(dir + "/x-" + name);
        std::string log;
        // Only failure is asked for, since damage can be noticed at different points, such as
        // while decoding or in the checksum.
        EXPECT_NE(ExtractArchive(dir + "/" + name, dir + "/x-" + name, log), LHA_OK) << log;
    }
    std::string output;
    EXPECT_EQ(Archiver("q /x \"a\" \"b\"", &output), LHA_ERROR_COMMAND);
    EXPECT_NE(output.find("not understood"), std::string::npos);
    // A pattern that matches nothing is an error of its own and must leave no empty archive
    // behind.
    EXPECT_EQ(Archiver("a /rax \"" + Win(dir + "/none.lzh") + "\" \"" + Win(dir + "/src") + "\\\" \"*.none\""),
              LHA_ERROR_NO_FILE);
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.lzh"));
}

TEST(Lh5, CrcMatchesTheArchiveCheck)
{
    const std::string text = "123456789";
    // 0xBB3D is the well-known check value of this CRC-16 for the digits 1 to 9, starting from 0.
    EXPECT_EQ(Crc16(0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0xBB3D);
}

} // namespace
