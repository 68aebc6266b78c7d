// The data project: its keys in the project file, the blocks it needs, its items'
// names checked against the file system and settled through the name and duplicate
// dialogs, and the items it drops before a write.
#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formdupentry.h"
#include "ostrel/formrename.h"
#include "common/pfile.h"
#include "ostrel/unitdata.h"
#include "ostrel_fixture.h"
#include "platform/fs.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using halverd::test::HostOf;
using halverd::test::OstrelTest;
using halverd::test::WriteFile;

// Each test gets a TUnitData of its own and works on real files under C:\Src, which HostOf maps to
// a host path. Boxes and modal dialogs are answered through t_: the answer is queued or the
// handler registered first, and then comes the call that opens the window, because a modal window
// holds that call until it closes. What the boxes said is read back afterwards. FileSystem,
// WriteType, BlockMode and the like are globals, so they are set before the call they steer.
class DataProject : public OstrelTest {
protected:
    void SetUp() override
    {
        OstrelTest::SetUp();
        unit_ = std::make_unique<TUnitData>(2);
        FileSystem = 19;
        CurrentFileSystem = 19;
        AppendTo = 0;
    }
    void TearDown() override
    {
        // The unit goes before the base fixture is torn down. Left to the member's destructor it
        // would outlive that teardown, since gtest destroys the fixture object only after TearDown
        // has returned.
        unit_.reset();
        OstrelTest::TearDown();
    }
    // A file of the given size under C:\Src.
    static std::string File(const std::string& rel, std::size_t bytes = 10)
    {
        // The file is written at the host path, but the Windows path is returned, because that is
        // the form Add takes. Missing parent folders are made on the way: big\sub\f2.bin also
        // creates big and big\sub.
        const std::string win = "C:\\Src\\" + rel;
        std::string host = HostOf(win);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        WriteFile(host, std::string(bytes, 'x'));
        return win;
    }
    // Only forms the path and creates nothing. The folder exists once File has put something below
    // it or the test has made it itself.
    static std::string Folder(const std::string& rel) { return "C:\\Src\\" + rel; }
    bool Add(const std::string& path) { return unit_->DataItem->AddItemAtEnd(path.c_str(), true); }
    // An index past the last box gives "(none)", so a box that did not come fails the comparison
    // instead of reading beyond the list. ShownNumber drops the first character and makes 0 of
    // that text.
    std::string ShownText(std::size_t i) const { return i < t_.Boxes().size() ? t_.Boxes()[i].text : "(none)"; }
    // The number of the text a box showed ("#964 C:\x" is 964).
    int ShownNumber(std::size_t i) const { return std::atoi(ShownText(i).c_str() + 1); }

    std::unique_ptr<TUnitData> unit_;
};

TEST_F(DataProject, TheProjectFileKeepsItemsRenamedSourcesAndExclusions)
{
    File("one\\a.txt");
    File("one\\b.txt");
    File("two\\c.txt");
    File("two\\d.txt");
    ASSERT_TRUE(Add(Folder("one")));
    ASSERT_TRUE(Add(Folder("two")));
    DITEMS& items = unit_->Items;
    // Each renamed source is tied to the item it belongs to, two per item, so that loading has to
    // restore the link as well as the two names.
    unit_->AltNames.Set(items.Item(0), "C:\\Src\\one\\a.txt", "A1.TXT");
    unit_->AltNames.Set(items.Item(0), "C:\\Src\\one\\b.txt", "B1.TXT");
    unit_->AltNames.Set(items.Item(1), "C:\\Src\\two\\c.txt", "C2.TXT");
    unit_->AltNames.Set(items.Item(1), "C:\\Src\\two\\d.txt", "D2.TXT");
    items.Item(1)->Flags |= DITEM_REPLACE;
    RVStrs excluded;
    excluded.Add("C:\\Src\\one\\b.txt");
    items.SetExcludedPaths(excluded);
    RVStrs extensions;
    extensions.Add("tmp");
    items.SetExcludedExtensions(extensions);
    items.SetExcludeHidden(true);
    unit_->TrackImageMode = false;
    unit_->PermitDefMode = true;
    // 0x21 goes in and 0x20 is expected back: the file keeps the mode only as Mode 2, not the
    // exact value.
    BlockMode = 0x21;
    std::strcpy(VolumeName, "SAVED");
    ASSERT_TRUE(unit_->SaveProject("C:\\p.qmp"));
    EXPECT_FALSE(ProjectModified);

    // The unit is emptied and the globals are given other values, so that what is checked below
    // can only have come from the project file.
    unit_->Clear();
    BlockMode = 0x10;
    VolumeName[0] = '\0';
    ASSERT_TRUE(unit_->LoadProject("C:\\p.qmp"));
    ASSERT_EQ(items.Count(), 2);
    EXPECT_STREQ(items.Item(0)->SourcePath, "C:\\Src\\one");
    EXPECT_STREQ(items.Item(1)->DiscName, "two");
    EXPECT_TRUE(items.Item(1)->Flags & DITEM_REPLACE);
    EXPECT_FALSE(items.Item(0)->Flags & DITEM_CHECKED) << "a loaded item is checked again";
    EXPECT_EQ(items.Item(1)->Files, 2) << "the items are read again after loading";
    // All four names come back, including the one for b.txt, which is also on the list of excluded
    // paths.
    ASSERT_EQ(unit_->AltNames.Count(), 4);
    const char* expected[4][2] = {{"C:\\Src\\one\\a.txt", "A1.TXT"}, {"C:\\Src\\one\\b.txt", "B1.TXT"},
                                  {"C:\\Src\\two\\c.txt", "C2.TXT"}, {"C:\\Src\\two\\d.txt", "D2.TXT"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(unit_->AltNames.Item(i)->SourcePath, expected[i][0]);
        EXPECT_STREQ(unit_->AltNames.Item(i)->AltName, expected[i][1]);
        // Names 0 and 1 belong to item 0, names 2 and 3 to item 1. The pointers must lead to the
        // items made by this load, since the earlier ones went with Clear.
        EXPECT_EQ(unit_->AltNames.Item(i)->Item, items.Item(i / 2));
    }
    RVStrs paths;
    items.GetExcludedPaths(paths);
    ASSERT_EQ(paths.Count(), 1);
    EXPECT_STREQ(paths.Item(0), "C:\\Src\\one\\b.txt");
    EXPECT_TRUE(items.GetExcludeHidden());
    EXPECT_EQ(BlockMode, 0x20) << "Mode2 in a project file is Mode 2";
    EXPECT_TRUE(unit_->PermitDefMode);
    EXPECT_STREQ(VolumeName, "SAVED");
}

TEST_F(DataProject, LoadingStopsAtTheFirstMissingItemAndDropsItemsWithoutSource)
{
    File("here.txt");
    // Item 0 has no type key, but its source exists. Item 1 has no type key and its source is
    // missing, so it is dropped. Item 2 is missing too but stays, because its key says it is a
    // file. There is no item 3, so reading ends there and item 4 is not reached.
    halverd::test::WriteFile(HostOf("C:\\gap.qmp"),
                             "[CONFIG]\r\nProjectMode=Data\r\nBlockMode=mode2\r\nTrackImageMode=1\r\n"
                             "DataItem0=C:\\Src\\here.txt\r\nDataItem1=C:\\Src\\gone.txt\r\n"
                             "DataItem2=C:\\Src\\gone2.txt\r\nDataItem2Type=File\r\nDataItem4=C:\\Src\\here.txt\r\n");
    ASSERT_TRUE(unit_->LoadProject("C:\\gap.qmp"));
    ASSERT_EQ(unit_->Items.Count(), 2) << "item 1 has neither type nor source; item 4 follows a gap";
    EXPECT_STREQ(unit_->Items.Item(1)->SourcePath, "C:\\Src\\gone2.txt");
    EXPECT_TRUE(unit_->Items.Item(1)->Flags & DITEM_FILE);
    EXPECT_EQ(BlockMode, 0x20) << "mode2 in any case";
    EXPECT_TRUE(unit_->TrackImageMode);
}

TEST_F(DataProject, RequiredBlocksCountTheItemsAndTheSessionsRunOut)
{
    // An empty project needs 170 blocks before the extras. Write type 0 adds 2, and types 0 and 1
    // add 6750 while the disc stays open; closing it with type 0 leaves only the 2. Type 2 adds
    // nothing.
    const struct {
        int writeType, closeDisc, extra;
    } cases[] = {{0, 0, 2 + 6750}, {1, 0, 6750}, {2, 0, 0}, {0, 1, 2}};
    for (const auto& c : cases) {
        WriteType = c.writeType;
        CloseDiscMode = c.closeDisc;
        EXPECT_EQ(unit_->RequiredBlocks(), 170 + c.extra) << c.writeType << "/" << c.closeDisc;
    }
    // The loop ended with CloseDiscMode at 1, which would take the 6750 out of the sum expected
    // below.
    WriteType = 0;
    CloseDiscMode = 0;
    // With 2048 bytes to a block, 5000 bytes take 3 blocks and 10 bytes take 1. The two folders
    // are big and big\sub.
    File("big\\f1.bin", 5000);
    File("big\\sub\\f2.bin", 10);
    ASSERT_TRUE(Add(Folder("big")));
    // 3 + 1 data blocks, 2 folders, one block of folder and one of file records.
    EXPECT_EQ(unit_->RequiredBlocks(), 170 + 4 + 2 + 1 + 1 + 2 + 6750);
}

TEST_F(DataProject, SizesShowInTheListsUnits)
{
    // A started unit counts as a whole one: 1536 bytes show as 2 with units of 1024 and of 1000,
    // and a single byte shows as 1, not 0. Thousands are separated by commas. The highest 64-bit
    // value is no size at all and gives a text without a number.
    const struct {
        bool custom;
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {{false, 1536, "2#155"},      {true, 1536, "2#155"},          {false, 1, "1#155"},
                 {true, 1, "1#155"},          {false, 999999ull * 1024, "999,999#155"},
                 {false, 1000000ull * 1024, "1,000,000#155"}, {false, ~0ull, "#154"}};
    for (const auto& c : cases) {
        CustomMode = c.custom;
        SizeUnit = c.custom ? 1000 : 1024;
        EXPECT_EQ(TFormDataItem::SizeText(c.bytes), c.shown) << c.bytes;
    }
    // Both are globals that outlive this test, and this fixture's SetUp does not set them.
    CustomMode = false;
    SizeUnit = 1024;
}

TEST_F(DataProject, AddingRefusesWhatIsMissingOrTakenAndCountsTheRest)
{
    File("a\\x.txt", 100);
    File("b\\a", 1);
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(Add(Folder("nothing")));
    EXPECT_EQ(ShownText(0), "#874 C:\\Src\\nothing");
    // This answer is not for the folder "a", which is added without a box. It waits for the
    // refusal of b\a.
    t_.AnswerBox(vcl::IDOK);
    ASSERT_TRUE(Add(Folder("a")));
    EXPECT_FALSE(Add(Folder("b\\a"))) << "a file named as an item";
    EXPECT_EQ(ShownText(1), "#876 a");
    EXPECT_EQ(unit_->Items.Count(), 1);
    // The refused file leaves no trace in the totals: they hold the 100 bytes of x.txt and not the
    // one byte of b\a.
    EXPECT_EQ(unit_->DataItem->TotalFiles, 1);
    EXPECT_EQ(unit_->DataItem->TotalBytes, 100u);
    unit_->DataItem->RemoveItem(0);
    // The list is empty by now, so index 5 is out of range; the call must leave the list and the
    // totals as they are.
    unit_->DataItem->RemoveItem(5);
    EXPECT_EQ(unit_->Items.Count(), 0);
    EXPECT_EQ(unit_->DataItem->TotalBytes, 0u);
}

// The string object owns the characters and must be defined before the pointer into it, because
// the case table holds plain char pointers. The name is 74 characters long.
const std::string kLongNameText = std::string(70, 'n') + ".txt";
const char* const kLongName = kLongNameText.c_str();

TEST_F(DataProject, NamesAreProposedByTheFileSystemsRules)
{
    // With file system 1 a folder name loses its dot: "ABCDE.FGH" closes up to exactly eight
    // characters, "ABCDEFGH.X" is cut to eight, and the dot of "A.B" becomes an underscore. Names
    // that are too long, or hold a character such as "+", are replaced by a numbered one, where a
    // file keeps its extension. With 19, "report~0.txt" is taken, so the next number is appended
    // to that candidate.
    const struct {
        int fileSystem;
        const char* make;   // a file, or a folder when it ends in "\"
        const char* taken;  // another name in the same folder
        const char* proposal;
    } cases[] = {
        {1, "ABCDE.FGH\\", nullptr, "ABCDEFGH"},
        {1, "ABCDEFGH.X\\", nullptr, "ABCDEFGH"},
        {1, "A.B\\", nullptr, "A_B"},
        {1, "long file name.txt", nullptr, "FILE0000.TXT"},
        {1, "long folder name\\", nullptr, "DIR00000"},
        {2, "a+b.txt", nullptr, "FILE0000.TXT"},
        {19, "report.txt", "report~0.txt", "report~0~1.txt"},
        {19, kLongName, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty folder, so a name left by an earlier case cannot count as
        // taken.
        std::filesystem::remove_all(HostOf("C:\\Src"));
        FileSystem = c.fileSystem;
        std::string make = c.make;
        const bool folder = make.back() == '\\';
        if (folder) make.pop_back();
        std::string path = folder ? Folder(make) : File(make);
        if (folder) std::filesystem::create_directories(HostOf(path));
        if (c.taken) File(c.taken);
        ALTNAMES entries;
        // The entry belongs to no item and has no alternate name yet; ProposeName has only the
        // source path to work from.
        entries.Set(nullptr, path.c_str(), "");
        TFormRename dialog;
        dialog.Entries = &entries;
        dialog.IsFile = !folder;
        ASSERT_TRUE(dialog.ProposeName(entries.Item(0))) << c.make;
        // A null proposal marks the long name, whose expected text is built here: 60 letters and
        // ".txt" make 64 characters.
        if (c.proposal)
            EXPECT_STREQ(dialog.Proposal, c.proposal) << c.make;
        else
            EXPECT_EQ(std::string(dialog.Proposal), std::string(60, 'n') + ".txt") << "cut to the Joliet length";
    }
}

TEST_F(DataProject, TheNameDialogSettlesTheNamesBeforeWriting)
{
    FileSystem = 1;
    File("Mixed Folder\\long file name.txt");
    File("Mixed Folder\\OK.TXT");
    t_.AnswerBox(vcl::IDOK);   // the warning that names will change when the item is added
    ASSERT_TRUE(Add(Folder("Mixed Folder")));
    EXPECT_EQ(unit_->AltNames.Count(), 0) << "the names are settled before writing";
    int shown = 0;
    // The handlers are used up in the order they are registered. The first dialog is for the
    // folder, the second for the long file name; OK.TXT already fits and gets none, so two are
    // expected.
    t_.OnModal<TFormRename>([&](TFormRename& f) {
        ++shown;
        f.ButtonOkClick(nullptr);   // takes the proposal
    });
    t_.OnModal<TFormRename>([&](TFormRename& f) {
        ++shown;
        EXPECT_TRUE(f.IsFile);
        f.EditAltName->SetText("bad name");
        // The refusal box opens while the dialog is still up, so its answer is queued here, just
        // before the click. A modal result of 0 means the dialog stays open for another try.
        t_.AnswerBox(vcl::IDOK);
        f.ButtonOkClick(nullptr);
        EXPECT_EQ(f.ModalResult(), 0) << "a name ISO 9660 cannot hold is refused";
        f.EditAltName->SetText("NOTES.TXT");
        f.ButtonOkClick(nullptr);
    });
    EXPECT_TRUE(unit_->DataItem->CheckAllNames());
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(unit_->AltNames.Count(), 2);
    EXPECT_STREQ(unit_->AltNames.Item(0)->AltName, "DIR00000");
    EXPECT_STREQ(unit_->AltNames.Item(1)->AltName, "NOTES.TXT");
    // The name chosen for the item's own folder also becomes its name on the disc.
    EXPECT_STREQ(unit_->Items.Item(0)->DiscName, "DIR00000");
    EXPECT_TRUE(unit_->Items.Item(0)->Flags & DITEM_CHECKED);
}

TEST_F(DataProject, ACancelledNameDialogKeepsNoNames)
{
    FileSystem = 1;
    File("x\\long name.txt");
    t_.AnswerBox(vcl::IDOK);
    ASSERT_TRUE(Add(Folder("x")));
    // One handler is enough, because cancelling ends the check. Neither an alternate name nor the
    // checked flag may remain from it.
    t_.OnModal<TFormRename>([](TFormRename& f) { f.ButtonCancel->Click(); });
    EXPECT_FALSE(unit_->DataItem->CheckAllNames());
    EXPECT_EQ(unit_->AltNames.Count(), 0);
    EXPECT_FALSE(unit_->Items.Item(0)->Flags & DITEM_CHECKED);
}

TEST_F(DataProject, DepthCountsFilesAndFoldersBelowTheItem)
{
    FileSystem = 1;
    unit_->PermitFileSystemDepth = false;
    const struct {
        int levels;
        bool warned;
    } cases[] = {{8, false}, {9, true}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(HostOf("C:\\Src"));
        unit_->Clear();
        unit_->PermitFileSystemDepth = false;
        std::string rel = "TOP";
        // TOP is the item itself and is not counted. With 8 levels the loop adds D1 to D7, and
        // with F.TXT the depth is 8, the deepest that passes unasked. With 9 levels D8 is added
        // and the depth is 9.
        for (int i = 1; i < c.levels; ++i) rel += "\\D" + std::to_string(i);
        File(rel + "\\F.TXT");
        if (c.warned) t_.AnswerBox(vcl::IDOK);   // the warning when the item is added
        ASSERT_TRUE(Add(Folder("TOP")));
        // Taken after the item is added, so the warning shown then is not mistaken for the
        // question CheckAllNames asks.
        const std::size_t before = t_.Boxes().size();
        if (c.warned) t_.AnswerBox(vcl::IDNO);
        EXPECT_EQ(unit_->DataItem->CheckAllNames(), !c.warned) << c.levels;
        EXPECT_EQ(unit_->DataItem->Depth, c.levels);
        const bool asked = t_.Boxes().size() > before && ShownNumber(t_.Boxes().size() - 1) == 977;
        EXPECT_EQ(asked, c.warned) << c.levels;
    }
}

TEST_F(DataProject, ATakenNameIsRenamedThroughTheDuplicateDialog)
{
    File("one\\same");
    File("two\\same");
    ASSERT_TRUE(Add(Folder("one\\same")));
    // The second "same" gets into the list the way a loaded project brings it.
    DITEM copy(*unit_->Items.Item(0));
    // Add would refuse a second item of the same name, so a copy of the first is pointed at the
    // other source and put in directly.
    std::strcpy(copy.SourcePath, "C:\\Src\\two\\same");
    unit_->Items.AddItemCopy(copy);
    t_.OnModal<TFormDupEntry>([](TFormDupEntry& f) { f.ButtonRename->Click(); });
    // Answers the box that refuses "same" inside the rename dialog, not the duplicate dialog
    // itself.
    t_.AnswerBox(vcl::IDOK);
    t_.OnModal<TFormRename>([](TFormRename& f) {
        f.EditAltName->SetText("same");
        f.ButtonOkClick(nullptr);
        EXPECT_EQ(f.ModalResult(), 0) << "still taken";
        // The part before the bar becomes the disc name, the part after it the short name.
        f.EditAltName->SetText("other|OTHER");
        f.ButtonOkClick(nullptr);
    });
    EXPECT_TRUE(unit_->CheckDuplicates());
    EXPECT_STREQ(unit_->Items.Item(0)->DiscName, "other") << "the first of the two is asked about";
    EXPECT_STREQ(unit_->Items.Item(0)->ShortName, "OTHER");
    EXPECT_STREQ(unit_->Items.Item(1)->DiscName, "same");
    ASSERT_NE(unit_->AltNames.Find("C:\\Src\\one\\same"), nullptr);
    EXPECT_EQ(ShownText(0), "#991");
}

TEST_F(DataProject, CancellingTheDuplicateDialogStopsTheCheck)
{
    File("one\\same");
    ASSERT_TRUE(Add(Folder("one\\same")));
    DITEM copy(*unit_->Items.Item(0));
    unit_->Items.AddItemCopy(copy);
    t_.OnModal<TFormDupEntry>([](TFormDupEntry& f) { f.ButtonCancel->Click(); });
    EXPECT_FALSE(unit_->CheckDuplicates());
}

TEST_F(DataProject, MissingItemsAreTakenOutOnRequest)
{
    File("keep.txt");
    File("gone.txt");
    ASSERT_TRUE(Add(File("keep.txt")));
    ASSERT_TRUE(Add(File("gone.txt")));
    std::filesystem::remove(HostOf("C:\\Src\\gone.txt"));
    t_.AnswerBox(vcl::IDYES);
    EXPECT_TRUE(unit_->CheckItems(true));
    ASSERT_EQ(unit_->Items.Count(), 1);
    EXPECT_EQ(ShownText(0), "#964 C:\\Src\\gone.txt");
    std::filesystem::remove(HostOf("C:\\Src\\keep.txt"));
    // Yes takes out the last item. The list is then empty, which brings a second box, and the
    // check fails although the removal itself went through.
    t_.AnswerBox(vcl::IDYES);
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(unit_->CheckItems(true));
    EXPECT_EQ(unit_->Items.Count(), 0);
    EXPECT_EQ(t_.Boxes().back().text, "#967");

    // A file of this computer is named by its host path.
    halverd::test::TempDir dir;
    ASSERT_TRUE(halverd::test::WriteFile(dir.path() + "/data.bin", "data"));
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(dir.path() + "/data.bin", win));
    // keep.txt was deleted above, so File makes it anew. With it in the list, taking out data.bin
    // leaves an item and the check succeeds.
    ASSERT_TRUE(Add(File("keep.txt")));
    ASSERT_TRUE(Add(win));
    std::filesystem::remove(dir.path() + "/data.bin");
    t_.AnswerBox(vcl::IDYES);
    EXPECT_TRUE(unit_->CheckItems(true));
    EXPECT_EQ(t_.Boxes().back().text, "#964 " + dir.path() + "/data.bin");
}

} // namespace
