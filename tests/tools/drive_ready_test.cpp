// A disc just mounted spins up, and its drive reports "becoming ready" meanwhile:
// scsitool waits for it as every other tool does, instead of failing.
#include "tool_fixture.h"

using namespace tooltest;

TEST_F(AdapterTest, ScsitoolReadsADiscRightAfterItsMount)
{
    ASSERT_TRUE(WriteFile(At("src/a.txt"), std::string(100000, 'a')));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "disc.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "Disc", "disc.iso"}).exitCode, 0);
    const std::string image = ReadFile(At("disc.iso"));
    const std::string blocks = std::to_string(image.size() / 2048);

    ProgramRun run = Run(VDRIVECTL_PROGRAM, {"mount", "D", "Disc"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "mounted Disc\n");
    run = Run(SCSITOOL_PROGRAM, {"toc", "D:"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    char leadOut[32];
    std::snprintf(leadOut, sizeof leadOut, "Lead-out  %6zu\n", image.size() / 2048);
    EXPECT_EQ(run.out.rfind("Track  1  Session 1  Start      0", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(leadOut), std::string::npos) << run.out;

    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Disc"}).exitCode, 0);
    run = Run(SCSITOOL_PROGRAM, {"read", "D", "0", blocks, "back.iso"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(ReadFile(At("back.iso")) == image);

    // The drive's folder is shown as the host names it, never in Windows form.
    run = Run(VDRIVECTL_PROGRAM, {"status", "D"});
    EXPECT_NE(run.out.find("folder: " + At("Disc") + "\n"), std::string::npos) << run.out;
}

// A blank disc has no tracks yet: toc says so, and is no failure, in the recorder
// and in a drive that only reads.
TEST_F(AdapterTest, ScsitoolTocOfABlankDiscSaysItIsBlank)
{
    ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", "Blank", "333000"}).exitCode, 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"blank", "Other", "333000"}).exitCode, 0);
    for (const auto& [drive, disc] : {std::pair{"D", "Blank"}, std::pair{"F", "Other"}}) {
        ProgramRun run = Run(VDRIVECTL_PROGRAM, {"mount", drive, disc});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        run = Run(SCSITOOL_PROGRAM, {"toc", std::string(drive) + ":"});
        EXPECT_EQ(run.exitCode, 0) << drive << "\n" << run.out << run.err;
        EXPECT_EQ(run.out, "Blank disc: it has no table of contents yet\n") << drive;
        EXPECT_EQ(run.err, "") << drive;
    }
}
