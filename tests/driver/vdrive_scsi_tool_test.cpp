/*
 * Runs the real command line program as a separate process and checks its exit code and printed
 * lines. The arguments are a disc folder, or "-" for an empty drive, then the command bytes in hex
 * and a transfer length. A command that ran prints a status line, followed on success by its data
 * at 32 bytes a line. The exit code tells only whether the program could run the command: a SCSI
 * error still exits with 0.
 */
#include "firm_fixture.h"
#include "support/run_program.h"

#include <sstream>

using namespace drivetest;

namespace {

// The exit code starts at -1, a value that no test here expects.
struct ToolRun {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string err;
};

class VdriveScsiTool : public DriveTest {
protected:
    // Runs the real program; its output a line at a time.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& workingFolder = "/")
    {
        halverd::test::ProgramRun ran = halverd::test::RunProgram(VDRIVE_SCSI_PROGRAM, args, workingFolder);
        ToolRun run;
        run.exitCode = ran.exitCode;
        std::istringstream out(ran.out);
        // A newline at the end of the output adds no empty entry, so the size of lines is the
        // number of lines printed.
        for (std::string line; std::getline(out, line);)
            run.lines.push_back(line);
        run.err = ran.err;
        return run;
    }

    static std::string Hex(const std::string& bytes)
    {
        std::string text;
        char two[3];
        // Going through unsigned char keeps bytes from 0x80 up from turning negative and printing
        // as ffffff... The digits are lower case, as the comparisons with the program's output
        // need.
        for (unsigned char c : bytes) {
            std::snprintf(two, sizeof two, "%02x", c);
            text += two;
        }
        return text;
    }
};

TEST_F(VdriveScsiTool, InquiryAndSenseOfAnEmptyDrive)
{
    // The fifth command byte, 0x40, asks for 64 bytes: two lines of data after the status line,
    // three in all.
    ToolRun inquiry = Tool({"-", "120000004000", "64"});
    EXPECT_EQ(inquiry.exitCode, 0) << inquiry.err;
    ASSERT_EQ(inquiry.lines.size(), 3u);
    EXPECT_EQ(inquiry.lines[0], "status=0x01 sense=000000");
    // The first 8 bytes take 16 digits, the 16 characters of text another 32.
    EXPECT_EQ(inquiry.lines[1].substr(0, 16 + 32), "0580020227000018" + Hex("KAVRIN  QORDV T0"));
    EXPECT_EQ(inquiry.lines[1].size(), 64u);
    // Digit 32 of the second data line is byte 32 + 16 = 48 of the reply.
    EXPECT_EQ(inquiry.lines[2].substr(32, 10), Hex("(28)") + "00");

    // A failed command: the first line only, and still exit 0.
    ToolRun tur = Tool({"-", "00 00 00 00 00 00"});
    EXPECT_EQ(tur.exitCode, 0);
    ASSERT_EQ(tur.lines.size(), 1u);
    // 0x84 is 0x04 with bit 0x80 added. The bit appears here together with a sense code, while the
    // unknown command below gives a bare 0x04 and no sense.
    EXPECT_EQ(tur.lines[0], "status=0x84 sense=023A00");
    ToolRun unknown = Tool({"-", "5E00000000000000000000", "8"});
    EXPECT_EQ(unknown.exitCode, 0);
    ASSERT_EQ(unknown.lines.size(), 1u);
    EXPECT_EQ(unknown.lines[0], "status=0x04 sense=000000");
}

TEST_F(VdriveScsiTool, ReadsBlocksOfADiscFolder)
{
    std::filesystem::create_directories(dir + "/src");
    WriteBytes(dir + "/src/file.bin", BlockData(5, 9000));
    ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -V TOOLDISC -o '" + dir + "/image.iso' '" + dir +
                           "/src' 2>/dev/null"));
    std::string iso = halverd::test::ReadFile(dir + "/image.iso");
    std::int32_t blocks = static_cast<std::int32_t>(iso.size() / 2048);
    DiscError error;
    ASSERT_TRUE(MakeImageDisc(dir + "/ToolDisc", dir + "/image.iso", error)) << error.File;

    // Blocks 16 and 17: the volume descriptors, 32 bytes a line.
    ToolRun read = Tool({dir + "/ToolDisc", "28000000001000000200", "4096"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    // Two blocks are 4096 bytes, and 4096 / 32 = 128 data lines plus the status line.
    ASSERT_EQ(read.lines.size(), 129u);
    EXPECT_EQ(read.lines[0], "status=0x01 sense=000000");
    std::string all;
    for (std::size_t i = 1; i < read.lines.size(); ++i) {
        EXPECT_EQ(read.lines[i].size(), 64u);
        all += read.lines[i];
    }
    EXPECT_EQ(all, Hex(iso.substr(16 * 2048, 4096)));
    // A folder named from the working folder.
    ToolRun relative = Tool({"ToolDisc", "28000000001000000200", "4096"}, dir);
    EXPECT_EQ(relative.lines, read.lines);

    // Past the track, and more blocks than the transfer length holds.
    char past10[21];
    // Asks for the first block after the last one. The four digits fill the low half of the
    // address, so the image must stay under 65536 blocks for the text to fit its 20 digits.
    std::snprintf(past10, sizeof past10, "28000000%04x00000100", static_cast<unsigned>(blocks));
    ToolRun past = Tool({dir + "/ToolDisc", past10, "2048"});
    EXPECT_EQ(past.exitCode, 0);
    ASSERT_EQ(past.lines.size(), 1u);
    EXPECT_EQ(past.lines[0], "status=0x84 sense=056300");
    // Asks for ten blocks, far more than 2352 bytes can hold.
    ToolRun tooMany = Tool({dir + "/ToolDisc", "be000000001000000a100000", "2352"});
    ASSERT_EQ(tooMany.lines.size(), 1u);
    EXPECT_EQ(tooMany.lines[0], "status=0x84 sense=052400");
}

TEST_F(VdriveScsiTool, RefusesWhatItCannotRun)
{
    std::filesystem::create_directories(dir + "/NotADisc");
    struct Case { std::vector<std::string> args; int code; };
    // Code 2 is for bad arguments: no command, a non-hex digit, an odd digit count, an empty
    // command, one longer than 16 bytes, or a length outside the range. Code 1 is for a folder
    // that holds no disc.
    const Case cases[] = {
        {{"-"}, 2},
        {{"-", "12zz"}, 2},
        {{"-", "120"}, 2},
        {{"-", ""}, 2},
        {{"-", "12000000240000000000000000000000000000", "36"}, 2},
        {{"-", "120000002400", "65537"}, 2},
        {{"-", "120000002400", "-1"}, 2},
        {{dir + "/NotADisc", "000000000000"}, 1},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, c.code) << c.args.size();
        EXPECT_TRUE(run.lines.empty());
    }
}

} // namespace
