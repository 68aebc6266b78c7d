// The rule every program and tool asks before it writes where the user chose: a file
// of a disc is known by its identity, under whatever name reaches it; and the one way
// outputs are made, whole beside their place, the earlier file kept until then.
#include "build_fixture.h"

#include "rvl/rvregistry.h"
#include "virtual/Vdcls.h"
#include "virtual/discinuse.h"
#include "virtual/stagedoutput.h"

#include <filesystem>

namespace {

using buildtest::Quote;
using buildtest::RunBuild;
using buildtest::Shell;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

class DiscRule : public ::testing::Test {
protected:
    void SetUp() override { buildtest::UseTestTexts(); }

    // A disc built from an image that stays where it is, put on the rack as mirel
    // keeps it.
    void BuildImageDisc()
    {
        ASSERT_TRUE(WriteFile(dir + "/src/files/a.txt", "on the disc\n"));
        std::string out;
        ASSERT_EQ(Shell("xorriso -as mkisofs -quiet -J -o " + Quote(iso) + " " + Quote(dir + "/src/files"), &out), 0)
            << out;
        ASSERT_EQ(RunBuild(disc, {iso}, 2), BUILD_DONE);
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd");
        reg.OpenKey("", true);
        reg.WriteInt("DiscCount", 1);
        reg.CreateKey("~\\Disc000");
        reg.WriteString("Path", halverd::test::Win(disc).c_str());
    }

    TestRoots roots;
    std::string dir = roots.scratch();
    std::string iso = dir + "/src/data.iso";
    std::string disc = dir + "/Disc";
};

TEST_F(DiscRule, AFileOfADiscIsTheDiscsUnderEveryNameThatReachesIt)
{
    BuildImageDisc();
    std::filesystem::create_directories(dir + "/links");
    std::filesystem::create_hard_link(iso, dir + "/links/hl.iso");
    std::filesystem::create_hard_link(disc + "/DISCINFO.QMR", dir + "/links/header.iso");
    std::filesystem::create_symlink(iso, dir + "/links/sym.iso");
    std::filesystem::copy_file(iso, dir + "/links/copy.iso");
    ASSERT_TRUE(WriteFile(dir + "/links/other.iso", "not the disc's\n"));
    RVQuarn loaded;
    ASSERT_TRUE(loaded.Load(disc));
    const struct {
        const char* name;
        std::string path;
        bool claimed;
    } cases[] = {
        {"the track by its own path", iso, true},
        {"a hard link of the track", dir + "/links/hl.iso", true},
        {"a hard link of the header", dir + "/links/header.iso", true},
        {"a symbolic link to the track", dir + "/links/sym.iso", true},
        {"a copy of the track", dir + "/links/copy.iso", false},
        {"another file", dir + "/links/other.iso", false},
        {"a new file beside the links", dir + "/links/new.iso", false},
    };
    for (const auto& c : cases) {
        const DiscClaim claim = ClaimOfPath(c.path);
        EXPECT_EQ(claim.Is, c.claimed ? DiscClaim::OwnFile : DiscClaim::None) << c.name;
        if (c.claimed) {
            EXPECT_EQ(std::filesystem::path(claim.Folder), std::filesystem::path(disc)) << c.name;
        }
        EXPECT_EQ(DiscHoldsPath(loaded, c.path), c.claimed) << c.name;
    }
}

// A bind mount of the folder that holds a disc's track shows the track under another
// path; the tool that would write there hears that it is the disc's file. The mount
// lives in a namespace of the tool's run alone.
TEST_F(DiscRule, ABindMountOfADiscsFileIsTheDiscsFile)
{
    if (Shell("unshare -rm true") != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    BuildImageDisc();
    const std::string mount = dir + "/mnt";
    std::filesystem::create_directories(mount);
    const std::string track = ReadFile(iso);
    std::string out;
    const int code = Shell("unshare -rm sh -c " +
                               Quote("mount --bind " + Quote(dir + "/src") + " " + Quote(mount) + " && exec " +
                                     Quote(VDISC_PROGRAM) + " read " + Quote(disc) + " 0 1 " + Quote(mount + "/data.iso")),
                           &out);
    EXPECT_NE(code, 0) << out;
    EXPECT_NE(out.find("is a file of"), std::string::npos) << out;
    EXPECT_TRUE(ReadFile(iso) == track);
}

// A cancel or a failure before Commit keeps the earlier file; Commit replaces it whole.
TEST_F(DiscRule, AStagedOutputKeepsTheEarlierFileUntilItIsWhole)
{
    const std::string target = dir + "/earlier.iso";
    ASSERT_TRUE(WriteFile(target, "earlier contents\n"));
    const auto entries = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    };
    for (const bool discardFirst : {true, false}) {
        StagedOutput staged(target);
        ASSERT_TRUE(staged.Begin());
        EXPECT_NE(staged.Work(), target);
        ASSERT_TRUE(WriteFile(staged.Work(), "half of the new"));
        EXPECT_EQ(ReadFile(target), "earlier contents\n");
        if (discardFirst)
            staged.Discard();
        // Leaving the scope is the cancel of a window that is closed.
    }
    EXPECT_EQ(ReadFile(target), "earlier contents\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"earlier.iso"});
    {
        StagedOutput staged(target);
        ASSERT_TRUE(staged.Begin());
        ASSERT_TRUE(WriteFile(staged.Work(), "the whole new image\n"));
        ASSERT_TRUE(staged.Commit());
    }
    EXPECT_EQ(ReadFile(target), "the whole new image\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"earlier.iso"});
}

} // namespace
