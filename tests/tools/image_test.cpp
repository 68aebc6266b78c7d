// The images mkimage makes, as other systems read them: the Joliet tree with its long
// names and the volume labels of both trees.
#include "tool_fixture.h"

#include "support/run_capture.h"

using namespace tooltest;
using halverd::test::Quote;
using halverd::test::RunCapture;

TEST_F(ToolTest, OtherSystemsReadTheJolietNamesAndBothLabels)
{
    ASSERT_TRUE(WriteFile(At("Project/Long File Name.txt"), "long\n"));
    ASSERT_TRUE(WriteFile(At("Project/Reports 2024/Summary of the year.txt"), "summary\n"));
    const ProgramRun run = Run(MKIMAGE_PROGRAM, {"--volume", "\xC3\x9C" "berweisung", "Project", "disc.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string image = Quote(At("disc.iso"));

    const std::string listing = RunCapture("isoinfo -J -l -i " + image);
    for (const char* name : {"  Project ", "  Long File Name.txt ", "  Reports 2024 ", "  Summary of the year.txt "})
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    EXPECT_EQ(RunCapture("xorriso -joliet on -indev " + image + " -find / -type f 2>/dev/null"),
              "'/Project/Long File Name.txt'\n'/Project/Reports 2024/Summary of the year.txt'\n");

    // The primary label in d-characters, the Joliet one whole.
    const std::string info = RunCapture("isoinfo -d -i " + image);
    EXPECT_NE(info.find("BERWEISUNG\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Joliet with UCS level 1 found"), std::string::npos) << info;
    EXPECT_EQ(RunCapture("blkid -p -s LABEL -o value " + image), "\xC3\x9C" "berweisung\n");
    const std::string data = ReadFile(At("disc.iso"));
    EXPECT_EQ(data.substr(18 * 2048 + 40, 4), std::string("\0\xDC\0b", 4));
}

TEST_F(ToolTest, TheLongestPathsTheSuiteNamesGoInWhole)
{
    // The deepest folder's Windows form ("Z:" and the host path) is 257 bytes, its file's
    // 259: the most a path may have.
    const std::string a(75, 'a'), b(75, 'b');
    const std::string c(257 - (2 + At("fit").size() + 2 + a.size() + b.size() + 1), 'c');
    const std::string file = "fit/" + a + "/" + b + "/" + c + "/x";
    ASSERT_EQ(2 + At(file).size(), 259u);
    ASSERT_TRUE(WriteFile(At(file), "x\n"));
    const ProgramRun run = Run(MKIMAGE_PROGRAM, {"fit", "fit.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(RunCapture("isoinfo -J -f -i " + Quote(At("fit.iso"))),
              "/fit\n/fit/" + a + "\n/fit/" + a + "/" + b + "\n/fit/" + a + "/" + b + "/" + c + "\n/" + file + "\n");
}
