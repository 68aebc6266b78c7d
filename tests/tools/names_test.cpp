// The file names a Linux user has, under the default code page: German, French,
// Japanese, Korean and emoji names go through mkimage, into a disc folder named in
// Japanese, through a virtual drive and back, and other systems read them.
#include "tool_fixture.h"

#include "support/run_capture.h"

#include <algorithm>
#include <sstream>

using namespace tooltest;
using halverd::test::Quote;
using halverd::test::RunCapture;

namespace {

const char* const kFiles[] = {
    "\xC3\x9C" "berweisung \xC3\x9F.txt",                                        // Überweisung ß.txt
    "caf\xC3\xA9 cr\xC3\xA8me/r\xC3\xA9sum\xC3\xA9.doc",                          // café crème/résumé.doc
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",                                  // 日本語.txt
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80/"
    "mixed Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2\xE5\xAD\x97.txt",                  // 日本語フォルダ/mixed Grüße 漢字.txt
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x8C\x8C\xEC\x9D\xBC.txt",           // 한국어 파일.txt
    "emoji \xF0\x9F\x98\x80 x.txt",                                               // emoji 😀 x.txt
};

class NamesTest : public AdapterTest {
protected:
    void MakeTree()
    {
        int n = 0;
        for (const char* name : kFiles)
            ASSERT_TRUE(WriteFile(At(std::string("tree/") + name), "content " + std::to_string(++n) + "\n"));
    }
};

} // namespace

TEST_F(NamesTest, TheJolietTreeHoldsEveryNameAndOtherSystemsExtractIt)
{
    MakeTree();
    const ProgramRun run = Run(MKIMAGE_PROGRAM, {"--fs", "joliet", "tree", "disc.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string image = Quote(At("disc.iso"));

    std::vector<std::string> listed, expected;
    std::istringstream lines(RunCapture("xorriso -joliet on -indev " + image + " -find / -type f 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    for (const char* name : kFiles) expected.push_back("'/tree/" + std::string(name) + "'");
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    RunCapture("xorriso -osirrox on -indev " + image + " -extract /tree " + Quote(At("out")) + " 2>/dev/null");
    EXPECT_EQ(Snapshot(At("out")), Snapshot(At("tree")));
}

// Names given on the command line take the ISO 9660 rule: what is not a d-character
// becomes "_", once for each character however many bytes it has.
TEST_F(NamesTest, IsoNamesReplaceEachCharacterOnce)
{
    MakeTree();
    const ProgramRun run = Run(MKIMAGE_PROGRAM, {"--fs", "iso", At("tree/" + std::string(kFiles[0])),
                                                 At("tree/" + std::string(kFiles[2])),
                                                 At("tree/" + std::string(kFiles[5])), "disc.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string listing = RunCapture("isoinfo -l -i " + Quote(At("disc.iso")));
    for (const char* name : {"  _BERW_1.TXT;1 ", "  ___1.TXT;1 ", "  EMOJI_1.TXT;1 "})
        EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
}

TEST_F(NamesTest, ADiscFolderNamedInJapaneseMountsAndReads)
{
    MakeTree();
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"tree", "disc.iso"}).exitCode, 0);
    const std::string folder = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x82\xA4\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xB8";
    ProgramRun run = Run(VDISC_PROGRAM, {"image", folder, "disc.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Run(VDRIVECTL_PROGRAM, {"mount", "D", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "mounted " + folder + "\n");
    run = Run(VDRIVECTL_PROGRAM, {"status", "D"});
    EXPECT_NE(run.out.find("folder: " + At(folder) + "\n"), std::string::npos) << run.out;

    const std::string image = ReadFile(At("disc.iso"));
    run = Run(SCSITOOL_PROGRAM, {"read", "D", "0", std::to_string(image.size() / 2048), "back.iso"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(ReadFile(At("back.iso")) == image);
}
