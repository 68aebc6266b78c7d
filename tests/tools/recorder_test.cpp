// Which drive records is told by every tool alike, and a disc that takes another
// session says where that session's image must start.
#include "tool_fixture.h"

#include <cstdlib>

using namespace tooltest;

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The value after "next session start " in cdrec info's output, or -1.
long NextSessionStart(const std::string& info)
{
    const std::string key = "next session start ";
    const std::size_t at = info.find(key);
    return at == std::string::npos ? -1 : std::atol(info.c_str() + at + key.size());
}

} // namespace

TEST_F(AdapterTest, OnlyTheRecorderIsSaidToWriteAndCdrecNamesIt)
{
    ProgramRun run = Run(VDRIVECTL_PROGRAM, {"list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("D: 0 200 empty (recorder)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("E: 1 201 empty\n"), std::string::npos) << run.out;
    run = Run(SCSITOOL_PROGRAM, {"list"});
    EXPECT_NE(run.out.find("D: 200 KAVRIN QORDV T0L0 (recorder)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("F: 202 KAVRIN QORDV T0L2\n"), std::string::npos) << run.out;

    run = Run(SCSITOOL_PROGRAM, {"caps", "D"});
    EXPECT_NE(run.out.find("Writes CD-R: yes\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Maximum write speed: "), std::string::npos) << run.out;
    run = Run(SCSITOOL_PROGRAM, {"caps", "F"});
    EXPECT_NE(run.out.find("Reads CD-R: yes\n"), std::string::npos) << run.out;
    for (const char* line : {"Writes CD-R: no\n", "Writes CD-RW: no\n", "Writes DVD: no\n", "Test write: no\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    EXPECT_EQ(run.out.find("write speed"), std::string::npos) << run.out;

    // A drive that only reads is refused before its disc is touched, empty or not.
    ASSERT_TRUE(WriteFile(At("src/a.txt"), "a\n"));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "a.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", "Blank", "333000"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "F", "Blank"}).exitCode, 0);
    for (const auto& args : {std::vector<std::string>{"write", "F", "a.iso"}, {"write", "E:", "a.iso"}, {"close", "F"}}) {
        run = Run(CDREC_PROGRAM, args);
        EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[1];
        const std::string drive = args[1].substr(0, 1);
        EXPECT_EQ(run.err, "cdrec: " + drive + ": the drive only reads and cannot record; the recorder is D:\n");
    }
    EXPECT_NE(Run(VDISC_PROGRAM, {"info", "Blank"}).out.find("Sessions=0\n"), std::string::npos);
}

// An image made for the block cdrec info names, as another writer makes one for a
// new session, is written there and read back as the disc's last session.
TEST_F(AdapterTest, CdrecInfoNamesWhereTheNextSessionStarts)
{
    if (std::system("command -v xorriso >/dev/null 2>&1 && command -v isoinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xorriso or isoinfo is not installed";
    ASSERT_TRUE(WriteFile(At("one/a.txt"), std::string(300000, 'a')));
    ASSERT_TRUE(WriteFile(At("two/b.txt"), "second session\n"));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"one", "one.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", "Multi", "333000"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Multi"}).exitCode, 0);
    ProgramRun run = Run(CDREC_PROGRAM, {"write", "D", "one.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    run = Run(CDREC_PROGRAM, {"info", "D"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const long next = NextSessionStart(run.out);
    ASSERT_GT(next, 0) << run.out;
    // The drive's next writable block is the gap before the session's first track.
    const std::string header = Run(VDISC_PROGRAM, {"info", "Multi"}).out;
    EXPECT_NE(header.find("NextWritable=" + std::to_string(next - 150) + "\n"), std::string::npos) << header;

    const std::string make = "xorriso -as mkisofs -quiet -V SECOND -C 0," + std::to_string(next) + " -o " +
                             Quote(At("two.iso")) + " " + Quote(At("two")) + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    run = Run(CDREC_PROGRAM, {"write", "D", "two.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Run(CDREC_PROGRAM, {"info", "D"});
    EXPECT_NE(run.out.find("track 2 session 2 mode 10 start " + std::to_string(next) + " "), std::string::npos)
        << run.out;
    EXPECT_GT(NextSessionStart(run.out), next) << run.out;

    // The drive finds the new session's tree; so does isoinfo in the blocks read back.
    run = Run(SCSITOOL_PROGRAM, {"info", "D"});
    EXPECT_NE(run.out.find("Sessions: 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Volume label: SECOND\n"), std::string::npos) << run.out;
    const std::string blocks = std::to_string(ReadFile(At("two.iso")).size() / 2048);
    run = Run(CDREC_PROGRAM, {"read", "D", std::to_string(next), blocks, "back.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string list = "isoinfo -i " + Quote(At("back.iso")) + " -N " + std::to_string(next) + " -f > " +
                             Quote(At("tree.txt")) + " 2>&1";
    ASSERT_EQ(std::system(list.c_str()), 0);
    EXPECT_EQ(ReadFile(At("tree.txt")), "/B.TXT;1\n");
}

// A file shorter than the shortest track a recorder writes (300 blocks, 4 seconds)
// is written as a data track of 300 blocks, its own bytes first and zeros after, and
// the disc stays readable: track at once and session at once, one session each.
TEST_F(AdapterTest, AShortFileBecomesATrackOfTheShortestLength)
{
    std::string noise(1000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>(i * 7919 % 251);
    ASSERT_TRUE(WriteFile(At("notes.txt"), "my notes 12345678\n"));
    ASSERT_TRUE(WriteFile(At("noise.bin"), noise));
    ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", "Short", "333000"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Short"}).exitCode, 0);
    const struct {
        const char* file;
        const char* how;
    } cases[] = {{"notes.txt", "--tao"}, {"noise.bin", "--sao"}};
    int track = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.how);
        ProgramRun run = Run(CDREC_PROGRAM, {"info", "D"});
        const long start = track == 0 ? 0 : NextSessionStart(run.out);
        ASSERT_GE(start, 0) << run.out << run.err;
        run = Run(CDREC_PROGRAM, {"write", "D", c.file, c.how});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "wrote 1 track, " + std::string(std::string(c.how) == "--sao" ? "450" : "300") + " blocks\n");
        ++track;
        run = Run(CDREC_PROGRAM, {"info", "D"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string line = "track " + std::to_string(track) + " session " + std::to_string(track) +
                                 " mode 10 start " + std::to_string(start) + " length 300";
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
        const std::string back = std::string("back-") + c.file;
        run = Run(CDREC_PROGRAM, {"read", "D", std::to_string(start), "300", back});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string file = ReadFile(At(c.file));
        EXPECT_TRUE(ReadFile(At(back)) == file + std::string(300 * 2048 - file.size(), '\0'));
    }
    const ProgramRun run = Run(SCSITOOL_PROGRAM, {"info", "D"});
    EXPECT_NE(run.out.find("Sessions: 2\n"), std::string::npos) << run.out << run.err;
}
