// Images of every file-system kind, checked by independent readers.
#include "formatter_fixture.h"

#include <algorithm>
#include <set>
#include <sstream>

using namespace formatter_test;

namespace {

struct KindCase {
    // gtest calls this to print a case in its messages; without it the output would be the raw
    // bytes of the struct.
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::uint8_t fileSystem;
    bool boot;
    // An empty string differs from null: it still selects xorriso, just without a Joliet option.
    // The test checks the pointer and not the text.
    const char* readOptions;                 // how xorriso reads the names; null: isoinfo reads the primary tree
    std::vector<std::string> paths;          // as the reader lists them
    std::vector<std::pair<std::string, std::string>> files;   // disc path, source path
};

class FormatterKinds : public FormatterTest, public ::testing::WithParamInterface<KindCase> {};

} // namespace

// Every kind, with and without a boot image: the right names in the tree the kind
// writes, and every file's bytes back as they were.
TEST_P(FormatterKinds, IndependentReadersSeeTheTreeAndTheBytes)
{
    const KindCase& c = GetParam();
    // The sizes cover different block counts: 5000 bytes take 3 blocks, empty.dat takes none for
    // its data, and 65537 is one byte more than 32 full blocks. boot.img has the exact size of a
    // 1.44 MB floppy, 2 * 80 * 18 * 512 bytes, which dumpet reports further down. It is not added
    // as an item, so it must not show up in the tree.
    Put("a.txt", Pattern(5000, 1));
    Put("empty.dat", "");
    Put("DOCS/b.txt", Pattern(100, 2));
    Put("Long Folder Name/readme", Pattern(65537, 3));
    Put("Long Folder Name/sub/big file.bin", Pattern(200000, 4));
    Put("boot.img", Pattern(1474560, 5));
    Item("a.txt");
    Item("empty.dat");
    Item("DOCS");
    Item("Long Folder Name");
    TThreadCdfsFormatter f;
    // Kept in a local for the whole run, so that the pointer given to BootImage stays valid while
    // the formatter works.
    const std::string boot = Win(src + "/boot.img");
    if (c.boot) f.BootImage = boot.c_str();
    const std::string image = out + "/image.iso";
    ASSERT_EQ(Make(f, c.fileSystem, image), CDFS_DONE) << f.Message;

    EXPECT_EQ(Shell("isovfy " + Quote(image)).find("No errors found") != std::string::npos, true);
    std::set<std::string> expected;
    // xorriso puts single quotes around the paths it finds, so the expected ones get them too.
    for (const auto& p : c.paths) expected.insert("'" + p + "'");
    const std::string x = out + "/x";
    if (c.readOptions) {
        EXPECT_EQ(Lines(Shell(std::string("xorriso ") + c.readOptions + " -indev " + Quote(image) + " -find /")), expected);
        Shell(std::string("xorriso ") + c.readOptions + " -osirrox on -indev " + Quote(image) + " -extract / " + Quote(x));
        for (const auto& [disc, source] : c.files)
            EXPECT_TRUE(ReadFile(x + disc) == ReadFile(src + "/" + source)) << disc;
    } else {
        // isoinfo lists neither the root nor quotes, so both are added to let one expected set
        // serve both readers.
        std::set<std::string> listed = {"'/'"};
        for (const auto& line : Lines(Shell("isoinfo -f -i " + Quote(image)))) listed.insert("'" + line + "'");
        EXPECT_EQ(listed, expected);
        for (const auto& [disc, source] : c.files)
            EXPECT_TRUE(Shell("isoinfo -i " + Quote(image) + " -x " + Quote(disc)) == ReadFile(src + "/" + source)) << disc;
    }

    // Only the supplementary descriptor carries the Joliet escape; the primary one and
    // its copy keep the field zero, so that other systems find the Joliet tree.
    const std::string data = ReadFile(image);
    const std::string pvd = data.substr(16 * 2048, 2048);
    // Walks the volume descriptors from block 16 up to the terminator, whose type byte is 255.
    // Type 1 is primary and type 2 supplementary; a boot record has type 0 and passes unchecked.
    // The escape field starts at byte 88 and is 32 bytes long.
    for (int block = 16; block < 20 && data[block * 2048] != char(255); ++block) {
        const std::string descriptor = data.substr(block * 2048ull, 2048);
        if (descriptor[0] == 1) {
            EXPECT_EQ(descriptor.substr(88, 32), std::string(32, '\0')) << "block " << block;
        } else if (descriptor[0] == 2) {
            EXPECT_EQ(descriptor.substr(88, 3), "%/@") << "block " << block;
        }
    }
    // isoinfo takes the Joliet tree where it is, with its long names.
    if (c.readOptions && std::string(c.readOptions) == "-joliet on") {
        std::set<std::string> listed = {"'/'"};
        for (const auto& line : Lines(Shell("isoinfo -J -f -i " + Quote(image)))) listed.insert("'" + line + "'");
        EXPECT_EQ(listed, expected);
    }
    // Compares two truth values, so the 15 bytes must be present for Joliet and Romeo and absent
    // for the other kinds. The length is given so that the closing zero byte is compared too.
    EXPECT_EQ(pvd.substr(1383, 15) == std::string("QZK322.1 (137)\0", 15),
              c.fileSystem == FS_JOLIET || c.fileSystem == FS_ROMEO);
    if (c.boot) {
        const std::string dump = Shell("dumpet -i " + Quote(image));
        EXPECT_NE(dump.find("Checksum: 0x55aa"), std::string::npos) << dump;
        EXPECT_NE(dump.find("1.44MB floppy"), std::string::npos) << dump;
        // The boot record follows the primary descriptor in block 17, and its byte 71 holds the
        // block of the boot catalogue. The boot image is expected in the block right after the
        // catalogue, both in dumpet's report and in the bytes.
        const std::string record = ReadFile(image).substr(17 * 2048, 2048);
        EXPECT_EQ(record.substr(1, 5), "CD001");
        EXPECT_EQ(record.substr(7, 23), "EL TORITO SPECIFICATION");
        const std::uint32_t catalogue = Le32At(record, 71);
        // The space at the end keeps a short number from matching the start of a longer one, as 21
        // would match 210.
        const std::string lba = "Load LBA: " + std::to_string(catalogue + 1) + " ";
        EXPECT_NE(dump.find(lba), std::string::npos) << dump;
        EXPECT_TRUE(ReadFile(image).substr((catalogue + 1) * 2048ull, 1474560) == ReadFile(src + "/boot.img"));
    }
}

namespace {

const std::vector<std::string> longPaths = {"/", "/a.txt", "/empty.dat", "/DOCS", "/DOCS/b.txt", "/Long Folder Name",
                                            "/Long Folder Name/readme", "/Long Folder Name/sub",
                                            "/Long Folder Name/sub/big file.bin"};
const std::vector<std::pair<std::string, std::string>> longFiles = {
    {"/a.txt", "a.txt"}, {"/empty.dat", "empty.dat"}, {"/DOCS/b.txt", "DOCS/b.txt"},
    {"/Long Folder Name/readme", "Long Folder Name/readme"},
    {"/Long Folder Name/sub/big file.bin", "Long Folder Name/sub/big file.bin"}};
// The root folder's short name depends on the kind, LONGFO_1 for strict ISO and LONGFO~1 for DOS
// and Joliet, so it is passed in. The names below it are the same in both lists.
std::vector<std::string> ShortPaths(const std::string& root)
{
    return {"/", "/A.TXT", "/EMPTY.DAT", "/DOCS", "/DOCS/B.TXT", "/" + root, "/" + root + "/README",
            "/" + root + "/SUB", "/" + root + "/SUB/BIGFIL~1.BIN"};
}
// The disc paths must match those of ShortPaths for the same root. empty.dat is checked there by
// name and has no row here.
std::vector<std::pair<std::string, std::string>> ShortFiles(const std::string& root)
{
    return {{"/A.TXT", "a.txt"}, {"/DOCS/B.TXT", "DOCS/b.txt"}, {"/" + root + "/README", "Long Folder Name/readme"},
            {"/" + root + "/SUB/BIGFIL~1.BIN", "Long Folder Name/sub/big file.bin"}};
}

} // namespace

// The empty first argument leaves out the prefix, and the lambda at the end makes the case name
// part of the test name, so names must be unique and made of letters, digits or underscores.
// JolietPrimaryTree and Joliet build the same kind of image and read its two trees.
INSTANTIATE_TEST_SUITE_P(
    , FormatterKinds,
    ::testing::Values(
        KindCase{"Iso", FS_ISO9660, false, "", ShortPaths("LONGFO_1"), ShortFiles("LONGFO_1")},
        KindCase{"IsoBoot", FS_ISO9660, true, "", ShortPaths("LONGFO_1"), ShortFiles("LONGFO_1")},
        KindCase{"Dos", FS_DOS, false, "-joliet off", ShortPaths("LONGFO~1"), ShortFiles("LONGFO~1")},
        KindCase{"JolietPrimaryTree", FS_JOLIET, false, nullptr, ShortPaths("LONGFO~1"), ShortFiles("LONGFO~1")},
        KindCase{"Joliet", FS_JOLIET, false, "-joliet on", longPaths, longFiles},
        KindCase{"JolietBoot", FS_JOLIET, true, "-joliet on", longPaths, longFiles},
        KindCase{"Romeo", FS_ROMEO, false, "", longPaths, longFiles},
        KindCase{"RomeoBoot", FS_ROMEO, true, "", longPaths, longFiles}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The layout of a small Joliet image, block by block.
TEST_F(FormatterTest, JolietWorkedExampleLayout)
{
    WorkedExample();
    TThreadCdfsFormatter f;
    const std::string image = out + "/example.iso";
    ASSERT_EQ(Make(f, FS_JOLIET, image), CDFS_DONE);
    // The data ends at block 32, so the minimum of 300 applies. The file is two blocks longer,
    // 302, the same as for an empty project.
    EXPECT_EQ(f.TotalBlocks, 300);
    EXPECT_EQ(f.StartBlock, 0);
    const std::string data = ReadFile(image);
    ASSERT_EQ(data.size(), 302u * 2048);
    const std::string pvd = data.substr(16 * 2048, 2048);
    const std::string svd = data.substr(18 * 2048, 2048);
    EXPECT_EQ(pvd.substr(0, 7), std::string("\x01" "CD001\x01", 7));
    EXPECT_EQ(data.substr(17 * 2048, 2048), pvd);            // the copy
    EXPECT_EQ(svd[0], 2);
    EXPECT_EQ(data[19 * 2048], char(255));
    // Blocks 16 to 19 hold the descriptors, 20 and 22 start the primary and Joliet path tables,
    // and 24 and 25 are the roots. The 5000 bytes of a.txt fill 26 to 28, the two DOCS folders
    // take 29 and 30, and b.txt takes 31, so the data ends at 32.
    EXPECT_EQ(Le32At(pvd, 80), 32u);                          // volume space: end of the data
    // A path table entry is 8 bytes plus the name, padded to an even length. The root takes 10 and
    // DOCS 12, which makes 22; in Joliet DOCS needs two bytes a character, so 10 + 16 = 26.
    EXPECT_EQ(Le32At(pvd, 132), 22u);
    EXPECT_EQ(Le32At(svd, 132), 26u);
    EXPECT_EQ(Le32At(pvd, 140), 20u);
    EXPECT_EQ(Le32At(svd, 140), 22u);
    EXPECT_EQ(Le32At(pvd, 156 + 2), 24u);                     // primary root
    EXPECT_EQ(Le32At(svd, 156 + 2), 25u);                     // Joliet root
    const std::string listing = Shell("isoinfo -l -i " + Quote(image));
    // The brackets hold the start block and the record's flags, where 02 marks a folder.
    EXPECT_NE(listing.find("[     26 00]  A.TXT"), std::string::npos) << listing;
    EXPECT_NE(listing.find("[     29 02]  DOCS"), std::string::npos) << listing;
    EXPECT_NE(listing.find("[     31 00]  B.TXT"), std::string::npos) << listing;
    // The Joliet DOCS follows the primary one, and both trees give b.txt one extent.
    const std::string jolietDocs = data.substr(30 * 2048, 2048);
    // The folder's own record comes first, with its extent at byte 2. It and the parent's record
    // are 34 bytes each, so the record of b.txt starts at byte 68.
    EXPECT_EQ(Le32At(jolietDocs, 2), 30u);
    EXPECT_EQ(Le32At(jolietDocs, 34 + 34 + 2), 31u);
}

// Strict ISO names carry their version; a name without a dot gets ".;1".
TEST_F(FormatterTest, StrictIsoFileWithoutDotIsRecordedWithDotVersion)
{
    Put("README", "x");
    Item("README");
    TThreadCdfsFormatter f;
    const std::string image = out + "/strict.iso";
    ASSERT_EQ(Make(f, FS_ISO9660, image), CDFS_DONE);
    const std::string data = ReadFile(image);
    // The root's record is at byte 156 of the descriptor and its extent 2 bytes in, hence 158. In
    // the root block, the two 34-byte records for the folder and its parent put the first file at
    // byte 68.
    const std::string root = data.substr(Le32At(data, 16 * 2048 + 158) * 2048ull, 2048);
    ASSERT_EQ(root[68], 42);                                   // 33 + 9: the version counts
    EXPECT_EQ(root.substr(68 + 33, 9), "README.;1");
}

TEST_F(FormatterTest, EmptyProjectIsAValidImageOfMinimumBlocks)
{
    TThreadCdfsFormatter f;
    const std::string image = out + "/empty.iso";
    ASSERT_EQ(Make(f, FS_JOLIET, image), CDFS_DONE);
    EXPECT_EQ(ReadFile(image).size(), 302u * 2048);
    EXPECT_NE(Shell("isovfy " + Quote(image)).find("No errors found"), std::string::npos);
    EXPECT_EQ(Shell("xorriso -indev " + Quote(image) + " -find /"), "'/'\n");
}

// A positive start block is in every address of the image.
TEST_F(FormatterTest, StartBlockIsInEveryAddress)
{
    WorkedExample();
    TThreadCdfsFormatter f;
    f.StartBlock = 1000;
    const std::string image = out + "/at1000.iso";
    ASSERT_EQ(Make(f, FS_JOLIET, image), CDFS_DONE);
    EXPECT_EQ(f.StartBlock, 1000);
    EXPECT_EQ(f.TotalBlocks, 300);
    // The addresses move but the file does not: the descriptor is still in block 16, while the
    // path table goes from 20 to 1020 and the end of the data from 32 to 1032. TotalBlocks stays a
    // count and remains 300.
    const std::string pvd = ReadFile(image).substr(16 * 2048, 2048);
    EXPECT_EQ(Le32At(pvd, 140), 1020u);
    EXPECT_EQ(Le32At(pvd, 80), 1032u);
    const std::string x = out + "/x";
    // The displacement lets xorriso turn the shifted addresses back into positions in the file.
    Shell("xorriso -joliet on -osirrox on -displacement -1000 -indev " + Quote(image) + " -extract / " + Quote(x));
    EXPECT_EQ(ReadFile(x + "/DOCS/b.txt"), Pattern(100, 2));
    EXPECT_EQ(ReadFile(x + "/a.txt"), Pattern(5000, 1));
}

TEST_F(FormatterTest, ImagePartsJoinIntoThePlainImage)
{
    Put("a.txt", Pattern(300000, 1));
    Put("DOCS/b.txt", Pattern(100, 2));
    Item("a.txt");
    Item("DOCS");
    TThreadCdfsFormatter plain;
    ASSERT_EQ(Make(plain, FS_JOLIET, out + "/plain.iso"), CDFS_DONE);
    const std::string whole = ReadFile(out + "/plain.iso");

    TThreadCdfsFormatter parts;
    // Parts of 50 blocks, or 102400 bytes. An image of 302 blocks makes six full parts and a
    // seventh of 2 blocks.
    parts.SplitSize = 50 * 2048;
    ASSERT_EQ(Make(parts, FS_JOLIET, out + "/parts.iso"), CDFS_DONE);
    std::string joined;
    int count = 0;
    // Parts are numbered from .000, and the first number without a file ends the loop, so count is
    // then the number of parts.
    for (;; ++count) {
        char name[32];
        std::snprintf(name, sizeof name, "/parts.iso.%03d", count);
        struct stat st{};
        if (::stat((out + name).c_str(), &st) != 0) break;
        const std::string part = ReadFile(out + name);
        // The part that completes the image may be shorter, so the size is checked just for those
        // before it.
        if (joined.size() + part.size() < whole.size()) {
            EXPECT_EQ(part.size(), parts.SplitSize) << name;
        }
        joined += part;
    }
    EXPECT_EQ(count, int((whole.size() + parts.SplitSize - 1) / parts.SplitSize));
    EXPECT_TRUE(joined == whole);
    // The count runs over the whole image and does not start again with a new part.
    EXPECT_EQ(parts.BlocksWritten, int(whole.size() / 2048));
}

// Two root files whose 8.3 names collide: the later one is numbered.
TEST_F(FormatterTest, CollidingShortNamesAreNumbered)
{
    Put("one/read me.txt", "1");
    Put("two/README.TXT", "2");
    // Without its space "read me.txt" becomes README.TXT, which the second file is already called.
    // Strict ISO numbers with an underscore and shows the version, while the primary tree of a
    // Joliet image uses a tilde.
    for (auto [kind, second] : {std::pair{FS_ISO9660, "README_1.TXT;1"}, std::pair{FS_JOLIET, "README~1.TXT"}}) {
        SCOPED_TRACE(int(kind));
        // The fixture's list lives through both passes; without this the second would hold four
        // items.
        items.Clear();
        Item("one/read me.txt");
        Item("two/README.TXT");
        TThreadCdfsFormatter f;
        const std::string image = out + "/names.iso";
        ASSERT_EQ(Make(f, kind, image), CDFS_DONE);
        const std::string listing = Shell("isoinfo -l -i " + Quote(image));
        EXPECT_NE(listing.find("README.TXT"), std::string::npos) << listing;
        EXPECT_NE(listing.find(second), std::string::npos) << listing;
        // The long names differ by the space, so the Joliet tree keeps both without a number.
        if (kind == FS_JOLIET) {
            const auto names = Lines(Shell("xorriso -joliet on -indev " + Quote(image) + " -find / -type f"));
            EXPECT_EQ(names, (std::set<std::string>{"'/README.TXT'", "'/read me.txt'"}));
        }
    }
}

// The formatter sorts its own copy of the project; the caller's order stays.
TEST_F(FormatterTest, CallersItemOrderIsKept)
{
    Put("zeta.txt", "z");
    Put("alpha.txt", "a");
    // Added in reverse alphabetical order, so that a sort of the caller's own list would swap the
    // two.
    Item("zeta.txt");
    Item("alpha.txt");
    TThreadCdfsFormatter f;
    ASSERT_EQ(Make(f, FS_JOLIET, out + "/order.iso"), CDFS_DONE);
    EXPECT_NE(std::string(items.Item(0)->SourcePath).find("zeta"), std::string::npos);
    EXPECT_NE(std::string(items.Item(1)->SourcePath).find("alpha"), std::string::npos);
}

TEST_F(FormatterTest, ExclusionsLeaveEntriesOut)
{
    Put("DOCS/keep.txt", "k");
    Put("DOCS/.dot", "d");
    Put("DOCS/skip.bak", "b");
    Put("DOCS/gone/inner.txt", "i");
    Put("DOCS/hidden.txt", "h");
    ASSERT_TRUE(platform::SetFileAttributes(Win(src + "/DOCS/hidden.txt"), platform::FILE_ATTRIBUTE_HIDDEN));
    Item("DOCS");
    TThreadCdfsFormatter f;
    // One rule stands against each unwanted entry: .dot falls to the dot rule, hidden.txt to its
    // attribute, skip.bak to the extension and gone to its path. BAK is given in capitals without
    // a dot, so the match ignores case, and excluding gone takes inner.txt with it.
    f.ExcludeDotNames = true;
    f.ExcludeHidden = true;
    f.ExcludedExtensions.Add("BAK");
    f.ExcludedPaths.push_back(Win(src + "/DOCS/gone"));
    const std::string image = out + "/excl.iso";
    ASSERT_EQ(Make(f, FS_JOLIET, image), CDFS_DONE);
    EXPECT_EQ(Lines(Shell("xorriso -joliet on -indev " + Quote(image) + " -find /")),
              (std::set<std::string>{"'/'", "'/DOCS'", "'/DOCS/keep.txt'"}));
}
