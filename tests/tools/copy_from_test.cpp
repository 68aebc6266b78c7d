// vdisc copy-from: a disc in a virtual drive of the adapter daemon copied through the
// SCSI layer into a new virtual disc folder, which then reads and mounts like its source.
#include "tool_fixture.h"

using namespace tooltest;

namespace {

class CopyFromTest : public AdapterTest {
protected:
    // An ISO image made by the suite's formatter, as the closed data disc "Disc".
    std::string MakeDataDisc()
    {
        EXPECT_TRUE(WriteFile(At("src/a.txt"), std::string(300000, 'a')));
        EXPECT_TRUE(WriteFile(At("src/b/c.bin"), std::string(70000, '\x5A')));
        EXPECT_EQ(Run(MKIMAGE_PROGRAM, {"src", "disc.iso"}).exitCode, 0);
        EXPECT_EQ(Run(VDISC_PROGRAM, {"image", "Disc", "disc.iso"}).exitCode, 0);
        return ReadFile(At("disc.iso"));
    }
    std::string Toc(const std::string& drive)
    {
        const ProgramRun run = Run(SCSITOOL_PROGRAM, {"toc", drive});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }
    std::string ReadBack(const std::string& folder, std::size_t blocks)
    {
        const std::string out = folder + ".back";
        const ProgramRun run = Run(VDISC_PROGRAM, {"read", folder, "0", std::to_string(blocks), out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadFile(At(out));
    }
};

} // namespace

TEST_F(CopyFromTest, ADataDiscIsCopiedBlockForBlockWithAndWithoutCompression)
{
    const std::string image = MakeDataDisc();
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Disc"}).exitCode, 0);
    const std::string toc = Toc("D:");
    struct Case { const char* folder; std::vector<std::string> options; };
    for (const Case& c : {Case{"Copy", {}}, Case{"Packed", {"--compress-data"}}}) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = {"copy-from", "D:", c.folder};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Run(VDISC_PROGRAM, args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Tracks=1\n"), std::string::npos) << run.out;
        EXPECT_TRUE(ReadBack(c.folder, image.size() / 2048) == image);
    }
    // The copy mounts in the drive and shows its source's table of contents.
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"eject", "D"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Copy"}).exitCode, 0);
    EXPECT_EQ(Toc("D:"), toc);
    const ProgramRun read = Run(SCSITOOL_PROGRAM, {"read", "D", "0", std::to_string(image.size() / 2048), "d.iso"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(ReadFile(At("d.iso")) == image);
}

TEST_F(CopyFromTest, ACopyIntoADiscFolderIsRefusedAndLeavesItAlone)
{
    MakeDataDisc();
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Disc"}).exitCode, 0);
    const auto before = Snapshot(At("Disc"));
    const ProgramRun run = Run(VDISC_PROGRAM, {"copy-from", "D", "Disc"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("holds a virtual disc already"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(At("Disc")), before);
    EXPECT_EQ(Run(VDISC_PROGRAM, {"copy-from", "Q", "Other"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(At("Other")));
}
