/*
 * Checks the naming rules of the disc file systems, the list of alternative names, and data items
 * with their sizes, dates and exclusions. The rule tests run tables of names through the
 * validators; the DataItems tests build a real folder tree and compare sizes with sums worked out
 * by hand. CurrentFileSystem and the system code page are shared by the whole process, so the
 * tests that change them set them again at the end.
 */
#include "disc/ditem.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Same order as the flags in NameCase and the columns of the tables.
enum Rule { Iso, IsoDir, Dos, Joliet, Romeo };

bool Apply(Rule rule, const char* name)
{
    switch (rule) {
    case Iso: return IsIsoFileName(name);
    case IsoDir: return IsIsoDirectoryName(name);
    case Dos: return IsDosName(name);
    case Joliet: return IsJolietName(name);
    case Romeo: return IsRomeoName(name);
    }
    // Reached by no enumerator; it gives the function a value on the path after the switch.
    return false;
}

// The tables fill this by position, so the order of the flags must not change without them.
struct NameCase {
    std::string name;
    bool iso, isoDir, dos, joliet, romeo;
};

void CheckTable(const std::vector<NameCase>& cases)
{
    // EXPECT lets the loop go on, so one run shows all the names and rules that disagree.
    for (const NameCase& c : cases) {
        EXPECT_EQ(Apply(Iso, c.name.c_str()), c.iso) << "ISO file: " << c.name;
        EXPECT_EQ(Apply(IsoDir, c.name.c_str()), c.isoDir) << "ISO folder: " << c.name;
        EXPECT_EQ(Apply(Dos, c.name.c_str()), c.dos) << "DOS: " << c.name;
        EXPECT_EQ(Apply(Joliet, c.name.c_str()), c.joliet) << "Joliet: " << c.name;
        EXPECT_EQ(Apply(Romeo, c.name.c_str()), c.romeo) << "Romeo: " << c.name;
    }
}

} // namespace

TEST(NameRules, EachFileSystemAcceptsItsOwnNames)
{
    // The empty name passes under all five rules. The runs of "x" sit on both sides of the length
    // limits: Joliet takes 64 but not 65, Romeo 128 but not 129. A name with a dot, such as
    // README.TXT, is a valid ISO file but not a valid ISO folder.
    CheckTable({
        //                                 ISO    ISOdir DOS    Joliet Romeo
        {"", true, true, true, true, true},
        {"README.TXT", true, false, true, true, true},
        {"readme.txt", false, false, true, true, true},
        {"README", true, true, true, true, true},
        {"MY_DIR", true, true, true, true, true},
        {"ABCDEFGHI.TXT", false, false, false, true, true},       // nine-letter base
        {"A.B.C", false, false, false, true, true},               // second dot
        {"NAME.TEXT", false, false, false, true, true},           // four-letter extension
        {"NAME-1.TXT", false, false, true, true, true},           // "-" is DOS but not ISO
        {"A B", false, false, true, true, true},                  // a blank is a DOS character
        {"WHAT?.TXT", false, false, false, false, true},
        {"A;1", false, false, false, false, true},
        {"A*B", false, false, false, false, true},
        {"A:B", false, false, false, false, true},
        {"A/B", false, false, false, false, true},
        {"A\\B", false, false, false, false, true},
        {"A+B", false, false, false, true, true},                 // "+" is no DOS character
        {std::string(64, 'x'), false, false, false, true, true},
        {std::string(65, 'x'), false, false, false, false, true},
        {std::string(128, 'x'), false, false, false, false, true},
        {std::string(129, 'x'), false, false, false, false, false},
    });
}

TEST(NameRules, DoubleByteCharactersCountOnce)
{
    // The validators take no code page, so the system one has to be set before double-byte names
    // are tested.
    platform::SetSystemCodePage(platform::CP_JAPANESE);
    const std::string kanji = platform::Utf8ToAnsi("漢", platform::CP_JAPANESE);
    std::string thirtyTwo, sixtyFive;
    // 32 pairs are 64 bytes. 65 pairs are 130 bytes, which Romeo refuses although they are just 65
    // characters. The DOS base is likewise measured in bytes: four pairs fit into 8, five do not.
    for (int i = 0; i < 32; ++i)
        thirtyTwo += kanji;
    for (int i = 0; i < 65; ++i)
        sixtyFive += kanji;
    // The trail byte of "表" is a backslash, which is no separator inside the pair.
    const std::string table = platform::Utf8ToAnsi("表", platform::CP_JAPANESE);
    // If the trail byte were something else, the case with this name would prove nothing about
    // separators.
    ASSERT_EQ(table[1], '\\');
    CheckTable({
        {thirtyTwo, false, false, false, true, true},
        {sixtyFive, false, false, false, false, false},
        {kanji + kanji + kanji + kanji + ".TXT", false, false, true, true, true},   // 8 bytes of base
        {kanji + kanji + kanji + kanji + kanji + ".TXT", false, false, false, true, true},
        {table + ".TXT", false, false, true, true, true},
        {"\xB1\xB2.TXT", false, false, true, true, true},   // half-width katakana
    });
    platform::SetSystemCodePage(0);
}

TEST(NameRules, CurrentFileSystemChoosesTheRule)
{
    // Kinds 1, 2, 19 and 20 are ISO 9660, DOS, Joliet and Romeo. 7 is none of them, and then even
    // "A" is refused.
    const struct {
        int kind;
        const char* name;
        bool file, folder;
    } cases[] = {
        {1, "README.TXT", true, false}, {1, "DIR", true, true},  {2, "readme.txt", true, true},
        {19, "Long name", true, true},  {20, "a;b", true, true},  {7, "A", false, false},
    };
    for (const auto& c : cases) {
        CurrentFileSystem = static_cast<std::uint8_t>(c.kind);
        EXPECT_EQ(IsValidFileName(c.name), c.file) << c.kind << " " << c.name;
        EXPECT_EQ(IsValidDirectoryName(c.name), c.folder) << c.kind << " " << c.name;
    }
    // Leaves Joliet as the current kind for tests that run later in this process.
    CurrentFileSystem = 19;
}

TEST(NameRules, FileSystemNames)
{
    EXPECT_STREQ(FileSystemName(1), "ISO 9660");
    EXPECT_STREQ(FileSystemName(2), "DOS");
    EXPECT_STREQ(FileSystemName(19), "Joliet");
    EXPECT_STREQ(FileSystemName(20), "Romeo");
    // An unknown number is named Joliet, and unknown or empty text is read as 19 below, so both
    // directions share one fallback.
    EXPECT_STREQ(FileSystemName(5), "Joliet");
    const struct {
        const char* text;
        int kind;
    } cases[] = {{"ISO 9660", 1}, {"iso9660", 1}, {"dos", 2}, {"ROMEO", 20}, {"Joliet", 19}, {"", 19}, {"UDF", 19}};
    for (const auto& c : cases)
        EXPECT_EQ(FileSystemFromName(c.text), c.kind) << c.text;
}

TEST(AltNames, OnePairPerSourceFoundFromTheCursor)
{
    ALTNAMES names;
    names.Set(nullptr, "C:\\Data\\One.txt", "FIRST");
    names.Set(nullptr, "C:\\Data\\Two.txt", "SECOND");
    // The same source in another case: the first pair gets the new name but keeps the spelling of
    // its path, and no third pair is added.
    names.Set(nullptr, "c:\\data\\ONE.TXT", "AGAIN");
    ASSERT_EQ(names.Count(), 2);
    EXPECT_STREQ(names.Item(0)->AltName, "AGAIN");
    EXPECT_STREQ(names.Item(0)->SourcePath, "C:\\Data\\One.txt");
    // The search wraps round from behind the last pair found.
    ASSERT_NE(names.Find("C:\\Data\\Two.txt"), nullptr);
    // Finding Two has moved the cursor past One, so this succeeds only by wrapping round.
    EXPECT_EQ(names.Find("C:\\DATA\\ONE.TXT"), names.Item(0));
    // One letter short: a mere prefix of a path does not match.
    EXPECT_EQ(names.Find("C:\\Data\\One.tx"), nullptr);
    // A null name is stored as empty text, and the pair is still added. With the item's pair
    // below, that makes four.
    EXPECT_STREQ(names.Set(nullptr, "C:\\x", nullptr)->AltName, "");
    DITEM item;
    std::strcpy(item.SourcePath, "C:\\Data\\Item");
    std::strcpy(item.DiscName, "ITEM");
    names.SetFromItem(&item);
    EXPECT_EQ(names.Count(), 4);
    names.RemoveItem(&item);
    EXPECT_EQ(names.Count(), 3);
    EXPECT_EQ(names.Item(2)->Index, 2);
}

// Builds a tree of five files in which the folder "secret" is hidden, so that its two files count
// or not depending on the item's settings.
class DataItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write("tree/a.bin", 3000);
        Write("tree/b.txt", 10);
        Write("tree/sub/c.bin", 5000);
        Write("tree/secret/d.bin", 7000);
        Write("tree/secret/deep/e.bin", 11);
        ASSERT_TRUE(platform::HostToWinPath(dir_ / "tree", tree_));
        ASSERT_TRUE(platform::SetFileAttributes(tree_ + "\\secret", platform::FILE_ATTRIBUTE_HIDDEN |
                                                                        platform::FILE_ATTRIBUTE_DIRECTORY));
    }
    void Write(const std::string& name, std::size_t bytes)
    {
        ASSERT_TRUE(halverd::test::WriteFile(dir_ / name, std::string(bytes, 'x')));
    }
    halverd::test::TempDir dir_;
    std::string tree_;
};

TEST_F(DataItems, SetPathCountsTheWholeTreeAndRefreshHonoursExclusions)
{
    DITEM item;
    item.SetPath(tree_.c_str());
    EXPECT_TRUE(item.IsFolder());
    EXPECT_STREQ(item.DiscName, "tree");
    EXPECT_EQ(item.Bytes, 3000u + 10 + 5000 + 7000 + 11);
    // SetPath rounds the total up once: 15021 bytes are 8 blocks. Refresh rounds up file by file,
    // which is why the sum below is 2 + 1 + 3 for 8010 bytes.
    EXPECT_EQ(item.Blocks, 8);

    item.ExcludeHidden = 1;
    ASSERT_TRUE(item.Refresh());
    EXPECT_EQ(item.Bytes, 3000u + 10 + 5000);
    // The top folder counts too: tree and sub. The hidden folder takes its files and the folder
    // below it out of the totals.
    EXPECT_EQ(item.Folders, 2);
    EXPECT_EQ(item.Files, 3);
    EXPECT_EQ(item.Blocks, 2 + 1 + 3);

    // The extension is given without a dot, and both it and the path differ in case from the names
    // on disk. Only a.bin is left.
    item.ExcludedExtensions.Add("TXT");
    item.ExcludedPaths.Add((tree_ + "\\SUB").c_str());
    ASSERT_TRUE(item.Refresh());
    EXPECT_EQ(item.Bytes, 3000u);
    EXPECT_EQ(item.Files, 1);
}

// The data list's sizes count a file whose path has the most a path may: 259 bytes.
TEST_F(DataItems, SizesCountTheDeepestFilesAPathMayName)
{
    std::string fit;
    ASSERT_TRUE(platform::HostToWinPath(dir_ / "fit", fit));
    // Fills the path up to the limit: the folder ends at 257 bytes, and "\x" makes 259. The length
    // of the temporary folder varies, so that of the second name is worked out from it.
    const std::string a(80, 'a'), c(257 - (fit.size() + 1 + a.size() + 1), 'c');
    ASSERT_EQ(fit.size() + 1 + a.size() + 1 + c.size() + 2, 259u);
    Write("fit/" + a + "/" + c + "/x", 5);
    DITEM item;
    item.SetPath(fit.c_str());
    EXPECT_EQ(item.Bytes, 5u);
    ASSERT_TRUE(item.Refresh());
    EXPECT_EQ(item.Bytes, 5u);
    EXPECT_EQ(item.Files, 1);
}

TEST_F(DataItems, VanishedSourceKeepsItsDate)
{
    DITEM item;
    // Writes the path directly, so the item has not yet read a date from any source and shows its
    // initial one.
    std::strcpy(item.SourcePath, (tree_ + "\\gone").c_str());
    EXPECT_FALSE(item.Refresh());
    EXPECT_EQ(item.Date[0], 1960);
    EXPECT_EQ(item.Date[1], 1);
    item.SetPath((tree_ + "\\a.bin").c_str());
    const std::int16_t year = item.Date[0];
    EXPECT_GT(year, 2000);
    platform::DeleteFile(tree_ + "\\a.bin");
    // The file is gone, yet the date read by SetPath stays and does not fall back to 1960.
    EXPECT_FALSE(item.Refresh());
    EXPECT_EQ(item.Date[0], year);
}

TEST_F(DataItems, ListSortsAndSharesExclusions)
{
    DITEMS items;
    // Set while the list is empty; items added later take the setting over.
    items.SetExcludeHidden(true);
    items.AddPath((tree_ + "\\b.txt").c_str());
    items.AddPath((tree_ + "\\sub").c_str());
    items.AddPath((tree_ + "\\a.bin").c_str());
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(2)->ExcludeHidden, 1);
    items.SortByName();
    EXPECT_STREQ(items.Item(0)->DiscName, "a.bin");
    EXPECT_STREQ(items.Item(2)->DiscName, "sub");
    // Sorting renumbers the items, so Index again equals the position.
    EXPECT_EQ(items.Item(2)->Index, 2);
    items.SortBySize();
    EXPECT_STREQ(items.Item(0)->DiscName, "b.txt");
    // b.txt takes 1 block, a.bin 2 and sub 3.
    EXPECT_EQ(items.TotalBlocks(), 1 + 2 + 3);

    RVStrs paths;
    paths.Add((tree_ + "\\sub\\c.bin").c_str());
    // Lies under none of the items, so it is not kept: one path comes back out of the two given.
    paths.Add((tree_ + "\\other").c_str());
    items.SetExcludedPaths(paths);
    RVStrs all;
    items.GetExcludedPaths(all);
    ASSERT_EQ(all.Count(), 1);
    EXPECT_TRUE(items.GetExcludeHidden());
    EXPECT_TRUE(items.SwapItems(0, 2));
    // Three items have the indexes 0 to 2, so 3 is refused. Inserting at -1 appends, and the new
    // item gets index 3.
    EXPECT_FALSE(items.DeleteItem(3));
    EXPECT_EQ(items.InsertItem(-1)->Index, 3);
}
