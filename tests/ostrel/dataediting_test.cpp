// Editing a data project in the main window: files dropped from the file manager
// (shortcuts followed with Ctrl and Shift), rows dragged, moves and deletes, names
// edited in place (cut to their fields), files and folders added from the open dialog
// and the folder list, the source drive and the import of its root, paste, wave files
// played, and the exclusion dialog.
#include "common/langtext.h"
#include "common/modes.h"
#include "common/settings.h"
#include "common/utility.h"
#include "rvl/rvregistry.h"
#include "rvl/rvshlink.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formexcept.h"
#include "ostrel/formplaywave.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "platform/vcl/clipbrd.h"
#include "writer_fixture.h"

#include <QLineEdit>

#include <algorithm>

namespace {

using halverd::test::DropOnWindow;
using halverd::test::HostOf;
using halverd::test::WriteFile;
using halverd::test::WriterTest;

// Fixture for the tests below. Its helpers put files on the suite's C: drive, set the state of the
// list view in main_ and read back the project's items in UnitData. Row numbers in the tests count
// from 0 and serve for both, since a row and its item stand at the same index.
class DataEditing : public WriterTest {
protected:
    void TearDown() override
    {
        // CustomMode is a global that several tests switch on. It goes back to false here, which
        // also happens when an ASSERT ends a test early, so the next test does not inherit it.
        CustomMode = false;
        WriterTest::TearDown();
    }
    // Gives a test the items a, b, c and d through the window's own drop path. HostOf turns the
    // Windows paths into host paths, the form a file manager drops. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void DropFour()
    {
        std::vector<std::string> dropped;
        for (const char* name : {"a", "b", "c", "d"})
            dropped.push_back(HostOf(File(name, name)));
        ASSERT_TRUE(DropOnWindow(main_.get(), dropped));
    }
    TListItem* Row(int i) const { return main_->ListViewItems->Items().Item(i); }
    // Makes the selection exactly the given rows, clearing the others, and then sets the focus
    // separately. An empty list with a focused row leaves nothing selected, which the tests use
    // where only the place of insertion matters.
    void Rows(std::initializer_list<int> rows, int focused)
    {
        TListItems& items = main_->ListViewItems->Items();
        for (int i = 0; i < items.Count(); ++i)
            items.Item(i)->SetSelected(std::find(rows.begin(), rows.end(), i) != rows.end());
        main_->ListViewItems->SetItemFocused(items.Item(focused));
    }
    // Reads the project's items and not the list view's rows, so the order checked is the one the
    // project holds. The names are joined with commas, as in "a,b,c,d".
    std::string Names() const
    {
        std::string names;
        for (int i = 0; i < UnitData->Items.Count(); ++i)
            names += std::string(i ? "," : "") + UnitData->Items.Item(i)->DiscName;
        return names;
    }
    // Joins the indexes of the selected rows without a separator: "01" is rows 0 and 1, and "" is
    // no selection. This stays unambiguous only while the list has at most ten rows.
    std::string Selection() const
    {
        std::string rows;
        TListItems& items = main_->ListViewItems->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (items.Item(i)->Selected()) rows += std::to_string(i);
        return rows;
    }
};

TEST_F(DataEditing, DroppedFilesAreMovedAndDeletedByTheSelectedRows)
{
    std::vector<std::string> dropped;
    for (const char* name : {"a", "b", "c", "d"})
        dropped.push_back(HostOf(File(name, name)));
    // No file is made for this path, and it comes last, so the four real files have to go in
    // although one of the dropped paths fails.
    dropped.push_back(HostOf("C:\\Src\\missing"));
    ASSERT_TRUE(DropOnWindow(main_.get(), dropped));
    EXPECT_EQ(Names(), "a,b,c,d") << "a path that is not there is left out without a message";
    EXPECT_TRUE(ProjectModified);
    EXPECT_EQ(main_->ListViewItems->Items().Count(), 4);

    Rows({0}, 0);
    UnitData->MoveUp();
    EXPECT_EQ(Names(), "a,b,c,d") << "the first row does not move up";
    // The two selected rows move as a block: b and c each go up by one, and a, which stood above
    // them, ends at row 2.
    Rows({1, 2}, 1);
    UnitData->MoveUp();
    EXPECT_EQ(Names(), "b,c,a,d");
    EXPECT_EQ(Selection(), "01") << "the moved rows stay selected";
    Rows({1}, 1);
    // The handler takes the key by reference and sets it to 0 once it has acted, so the key needs
    // a variable of its own. Row 1 is c at this point, and moving it down swaps it with a.
    Word key = vcl::VK_DOWN;
    main_->ListViewItems->OnKeyDown(main_->ListViewItems, key, vcl::ssCtrl | vcl::ssShift);
    EXPECT_EQ(Names(), "b,a,c,d");
    EXPECT_EQ(key, 0) << "a handled key is consumed";

    // In custom mode the new last row is selected after the last one was deleted.
    CustomMode = true;
    Rows({3}, 3);
    UnitData->DeleteSelected();
    EXPECT_EQ(Names(), "b,a,c");
    EXPECT_EQ(Selection(), "2");
    // Rows 0 and 2 of "b,a,c" are deleted in one go. Only a remains, so removing the first must
    // not shift the index used for the second.
    Rows({0, 2}, 2);
    key = vcl::VK_DELETE;
    main_->ListViewItems->OnKeyDown(main_->ListViewItems, key, 0);
    EXPECT_EQ(Names(), "a");

    // A project of a track image takes no drops.
    UnitData->TrackImageMode = true;
    // Answers are queued before the call that shows the box, because the call returns only after
    // the box is answered.
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(UnitData->DropFiles({File("e", "e")}, 0));
    EXPECT_EQ(t_.Boxes().back().text, "#378");
    EXPECT_EQ(Names(), "a");
}

// A source part of which the suite cannot name (a path past 259 bytes, a name from an
// older Latin-1 system) is refused when it is dropped, with a box naming that path,
// rather than written short later.
TEST_F(DataEditing, ASourceThatCannotGoInWholeIsRefusedAtTheAddNamingThePath)
{
    const std::string src = HostOf("C:\\Src");
    std::string deepHost = src + "/Deep", deepWin = "C:\\Src\\Deep", named;
    // "C:\Src\Deep" has 11 characters and each level adds 9, so level 27 gives 254 and level 28
    // gives 263. The path ending in folder28 is therefore the first one too long, and named keeps
    // it while the loop goes on to level 32. The box must name this folder and not the file at the
    // bottom.
    for (int i = 1; i <= 32; ++i) {
        const std::string folder = (i < 10 ? "folder0" : "folder") + std::to_string(i);
        deepHost += "/" + folder;
        deepWin += "\\" + folder;
        if (named.empty() && deepWin.size() >= 258)
            named = deepWin;
    }
    ASSERT_TRUE(WriteFile(deepHost + "/bottom.txt", "bottom"));
    // The byte E9 alone is é in Latin-1 but is not valid UTF-8. The box below shows a question
    // mark in its place.
    ASSERT_TRUE(WriteFile(src + "/Old/caf\xE9.txt", "caf"));
    // Both names are short enough for a usual file system, which allows 255 bytes each, but
    // together they make the path too long: as "C:\Src\Long\..." it would have 12 + 170 + 1 + 94 =
    // 277 characters.
    const std::string longFile = src + "/Long/" + std::string(170, 'a') + "/" + std::string(90, 'b') + ".txt";
    ASSERT_TRUE(WriteFile(longFile, "long"));
    // One answer for each of the three refused sources. The drop goes on after each refusal, so
    // a.txt, the last path, is still added.
    for (int i = 0; i < 3; ++i)
        t_.AnswerBox(vcl::IDOK);
    ASSERT_TRUE(DropOnWindow(main_.get(), {src + "/Deep", src + "/Old", longFile, HostOf(File("a.txt", "a"))}));
    EXPECT_EQ(Names(), "a.txt");
    ASSERT_EQ(t_.Boxes().size(), 3u);
    EXPECT_EQ(t_.Boxes()[0].text, "#1550 " + named);
    EXPECT_EQ(t_.Boxes()[1].text, "#1551 C:\\Src\\Old\\caf?.txt");
    EXPECT_EQ(t_.Boxes()[2].text, "#1550 " + longFile) << "a host path the suite cannot map is named as dropped";
}

TEST_F(DataEditing, AnEditedNameSetsTheDiscAndShortNamesWithinTheirFields)
{
    ASSERT_TRUE(Add(File("x.txt", "x")));
    UnitData->DataItem->UpdateList();
    TListItem* row = main_->ListViewItems->Items().Item(0);
    // The cases run in order on the same row, so each starts from the names the one before left.
    // "plain" has to clear the short name SHORT, and the last case leaves the 200 n and 15 s that
    // the custom mode part below expects.
    const struct {
        std::string typed, discName, shortName;
    } cases[] = {{"new name|SHORT", "new name", "SHORT"},
                 {"plain", "plain", ""},
                 // The edit takes 275 bytes: the bar falls off, the name is cut to its field.
                 {std::string(300, 'n') + "|" + std::string(20, 's'), std::string(259, 'n'), ""},
                 {std::string(200, 'n') + "|" + std::string(20, 's'), std::string(200, 'n'), std::string(15, 's')}};
    for (const auto& c : cases) {
        ASSERT_TRUE(row->EditCaption());
        // The text goes into the real edit control, so its own length limit applies before the
        // name is split at the bar. In the third case 275 of the 300 n remain and no bar, then the
        // name is cut to 259. The fourth has 200 + 1 + 20 = 221 characters and passes whole, and
        // only its short name is cut, to 15.
        main_->ListViewItems->Editor()->setText(QString::fromStdString(c.typed));
        main_->ListViewItems->EndEdit(true);
        EXPECT_EQ(UnitData->Items.Item(0)->DiscName, c.discName);
        EXPECT_EQ(UnitData->Items.Item(0)->ShortName, c.shortName);
        // The row shows the disc name alone; the part after the bar does not appear in the
        // caption.
        EXPECT_EQ(row->Caption(), c.discName);
    }
    // In custom mode the edit starts from both names.
    CustomMode = true;
    std::string text;
    ASSERT_TRUE(UnitData->BeginEdit(0, text));
    EXPECT_EQ(text, std::string(200, 'n') + "|" + std::string(15, 's'));
    t_.AnswerBox(vcl::IDOK);
    // EndEdit takes the text by reference. When it refuses an empty name it returns false and
    // writes the item's present name back into the variable, without the short name.
    std::string empty;
    EXPECT_FALSE(UnitData->EndEdit(0, empty));
    EXPECT_EQ(t_.Boxes().back().text, "#1035");
    EXPECT_EQ(empty, std::string(200, 'n')) << "the edit returns to the name";
    EXPECT_EQ(UnitData->Items.Item(0)->DiscName, std::string(200, 'n'));
}

TEST_F(DataEditing, FilesAndFoldersComeFromTheOpenDialogAndTheFolderList)
{
    File("Pick\\one.txt", "1");
    File("Pick\\two.txt", "2");
    File("Tree\\Inner\\x.txt", "x");
    File("Tree\\Other\\y.txt", "y");
    UnitData->ShowFolder("C:\\Src\\Pick");
    // The open dialog gets its answer in advance: both files, as if the user had picked them
    // together. They are added in the order given.
    t_.AnswerFile(std::vector<std::string>{"C:\\Src\\Pick\\one.txt", "C:\\Src\\Pick\\two.txt"});
    main_->puMenuLeftAppendFile->Click();
    EXPECT_EQ(Names(), "one.txt,two.txt");
    ASSERT_FALSE(t_.FileDialogs().empty());
    EXPECT_EQ(t_.FileDialogs().back().title, "#1037");

    // The folder list's selection goes in at the focused row; Insert adds it and
    // moves the folder list on to the next folder.
    UnitData->ShowFolder("C:\\Src\\Tree");
    // The tree's first item is the folder being shown, and its children are the folders inside it:
    // Inner at index 0 and Other at index 1.
    TTreeNode* root = main_->DirectoryListBox->Items().Item(0);
    ASSERT_EQ(root->Count(), 2);
    main_->DirectoryListBox->SetSelected(root->Item(0));
    // No row is selected and the focus is on two.txt, so the folder goes in before it, at index 1.
    // The focus alone decides the place.
    Rows({}, 1);
    main_->puMenuLeftAppendItem->Click();
    EXPECT_EQ(Names(), "one.txt,Inner,two.txt");
    CustomMode = true;
    Rows({}, 0);
    main_->DirectoryListBox->SetSelected(root->Item(1));
    Word key = vcl::VK_INSERT;
    main_->ListViewItems->OnKeyDown(main_->ListViewItems, key, 0);
    EXPECT_EQ(Names(), "Other,one.txt,Inner,two.txt");
}

// Folders open below the first level (a click on +, Right, *, a double click all
// expand the node), so any folder of the drive can be added.
TEST_F(DataEditing, TheFolderListOpensFoldersAtAnyDepth)
{
    File("Deep\\One\\Two\\Three\\z.txt", "z");
    // A file next to the folder Two. The count of 1 under One below shows that files get no node
    // in the folder list.
    File("Deep\\One\\flat.txt", "f");
    File("Deep\\Leaf\\l.txt", "l");
    UnitData->ShowFolder("C:\\Src\\Deep");
    TTreeNode* root = main_->DirectoryListBox->Items().Item(0);
    ASSERT_EQ(root->Count(), 2);
    // The two folders are told apart by name, so the test does not depend on the order in which
    // the tree lists them.
    TTreeNode* one = root->Item(0)->Text() == "One" ? root->Item(0) : root->Item(1);
    TTreeNode* leaf = one == root->Item(0) ? root->Item(1) : root->Item(0);
    EXPECT_EQ(leaf->Count(), 0) << "a folder without folders shows nothing to open";
    // The children of One are counted only after it is expanded, and the same goes for Two below
    // it. Each level has to be opened before its nodes are used.
    one->SetExpanded(true);
    ASSERT_EQ(one->Count(), 1);
    TTreeNode* two = one->Item(0);
    EXPECT_EQ(two->Text(), "Two");
    two->SetExpanded(true);
    ASSERT_EQ(two->Count(), 1);
    main_->DirectoryListBox->SetSelected(two->Item(0));
    EXPECT_EQ(UnitData->SelectedFolder(), "C:\\Src\\Deep\\One\\Two\\Three");
    // The project is still empty here, so there is no row to insert before, and the folder must go
    // in as the first item.
    Rows({}, 0);
    main_->puMenuLeftAppendItem->Click();
    EXPECT_EQ(Names(), "Three");
    EXPECT_EQ(std::string(UnitData->Items.Item(0)->SourcePath), "C:\\Src\\Deep\\One\\Two\\Three");
}

// A folder of this computer is shown in the folder list and the Source column as its
// host path; the project keeps the Windows form, and the suite's own drives keep
// their letters.
TEST_F(DataEditing, HostFoldersAreShownAsTheUserKnowsThem)
{
    // A temporary folder of the host, reached through the Windows form that HostToWinPath gives.
    // The name below it is Greek, so the path also has to come through the conversions with its
    // non-ASCII bytes intact.
    halverd::test::TempDir dir;
    const std::string host = dir.path() + "/Ελληνικά";
    ASSERT_TRUE(halverd::test::WriteFile(host + "/a.txt", "a"));
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(dir.path(), win));
    UnitData->ShowFolder(win);
    TTreeNode* root = main_->DirectoryListBox->Items().Item(0);
    EXPECT_EQ(root->Text(), dir.path());
    // The drive box above shows the host's root as the tree does, among the letters.
    EXPECT_EQ(main_->DriveComboBox->Text(), "/");
    EXPECT_GE(main_->DriveComboBox->Items().IndexOf("/"), 0);
    EXPECT_EQ(TFormMain::DriveBoxLetter("/"), 'Z');
    ASSERT_EQ(root->Count(), 1);
    // The same folder is checked in both forms: the selected folder and the item's source path are
    // in Windows form, while the third sub-item, the Source column, shows the host path.
    main_->DirectoryListBox->SetSelected(root->Item(0));
    EXPECT_EQ(UnitData->SelectedFolder(), win + "\\Ελληνικά");
    main_->puMenuLeftAppendItem->Click();
    ASSERT_EQ(UnitData->Items.Count(), 1);
    EXPECT_EQ(std::string(UnitData->Items.Item(0)->SourcePath), win + "\\Ελληνικά");
    ASSERT_EQ(Row(0)->SubItems().Count(), 3);
    EXPECT_EQ(Row(0)->SubItems()[2], host);
    // A refresh reads the folder the list shows again; its progress names the item
    // being read by its host path.
    UnitData->Refresh();
    // The caption still holds the last progress text after the refresh has ended. A backslash in
    // it would mean that a Windows path was shown.
    const std::string reading = UnitData->DataItem->PanelItem->Caption();
    EXPECT_EQ(reading.find('\\'), std::string::npos) << reading;
    EXPECT_NE(reading.find("Ελληνικά"), std::string::npos) << reading;
    // The root is fetched again because the refresh reads the folder list anew, and a node pointer
    // taken before it may no longer be good.
    root = main_->DirectoryListBox->Items().Item(0);
    EXPECT_EQ(root->Text(), dir.path());
    EXPECT_EQ(root->Count(), 1);

    // The file also brings C:\Src into being, so that there is a folder to show on one of the
    // suite's own drives.
    File("Kept\\k.txt", "k");
    UnitData->ShowFolder("C:\\Src");
    EXPECT_EQ(main_->DirectoryListBox->Items().Item(0)->Text(), "C:\\Src");
    EXPECT_EQ(main_->DriveComboBox->Text(), "C:");
}

TEST_F(DataEditing, TheSourceDriveMovesTheFolderListOrIsGivenUp)
{
    File("Here\\a.txt", "a");
    main_->DriveComboBox->Items().Add("C:");
    main_->DriveComboBox->Items().Add("Q:");
    main_->DriveComboBox->SetText("C:");
    // The letter is passed in lower case, and the folder list still shows the drive as "C:\".
    ASSERT_TRUE(UnitData->SourceDriveChange('c'));
    EXPECT_EQ(UnitData->SelectedFolder(), "C:\\");
    // A drive that is not there: retried, then given up.
    t_.AnswerBox(vcl::IDRETRY);
    // Retry makes the call look for the drive again, which brings up a second box, and Cancel ends
    // it. That is why two boxes are counted and the call returns false.
    t_.AnswerBox(vcl::IDCANCEL);
    EXPECT_FALSE(UnitData->SourceDriveChange('q'));
    ASSERT_EQ(t_.Boxes().size(), 2u);
    EXPECT_EQ(t_.Boxes().back().text, "#894");
    EXPECT_EQ(UnitData->SelectedFolder(), "C:\\") << "the folder list stays where it was";
    EXPECT_EQ(main_->DriveComboBox->Text(), "C:");
}

TEST_F(DataEditing, TheExclusionDialogSetsWhatTheItemLeavesOut)
{
    File("Keep\\a.txt", "a");
    File("Keep\\skip.tmp", "skip");
    File("Keep\\Sub\\b.txt", "b");
    ASSERT_TRUE(Add("C:\\Src\\Keep"));
    UnitData->DataItem->UpdateList();
    EXPECT_EQ(UnitData->Items.Item(0)->Files, 3);
    CustomMode = true;
    // Set only inside the handler, so it stays false if the menu item opens no dialog at all.
    // Without it the expectations in the handler could be skipped unnoticed.
    bool shown = false;
    // The handler is registered first and runs while the dialog opened by the Click below is
    // modal. Its captures by reference are good because that Click returns only after the dialog
    // has closed.
    t_.OnModal<TFormExcept>([&](TFormExcept& f) {
        shown = f.MemoExtensions->Visible() && f.Caption() == "#541";
        // Of the three files, excluding Sub takes out b.txt and the extension tmp takes out
        // skip.tmp, so the item's count falls from 3 to 1.
        EXPECT_TRUE(f.AddPath("C:\\Src\\Keep\\Sub"));
        EXPECT_FALSE(f.AddPath("C:\\Other\\x")) << "outside the item's folder";
        f.MemoExtensions->SetText("tmp\n");
        // With this box checked, OK also stores the choices as defaults under the registry key of
        // the project kind, which is read back below.
        f.CheckBoxDefault->SetChecked(true);
        f.ButtonOk->Click();
    });
    main_->ListViewItems->SetSelected(main_->ListViewItems->Items().Item(0));
    main_->MenuOpeExceptItem->Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(UnitData->Items.Item(0)->Files, 1) << "only a.txt is left";
    EXPECT_TRUE(ProjectModified);
    // The choices became the defaults of the kind.
    EXPECT_EQ(ReadSettingInt(ProjectKindName(KIND_DATA), "ExceptHiddenItem", -1), 0);
    RVStrs defaults;
    RVRegistry2 key;
    ASSERT_TRUE(key.OpenKey(ProjectKindName(KIND_DATA)));
    ASSERT_TRUE(key.ReadStrings("ExceptExtensions", defaults));
    ASSERT_EQ(defaults.Count(), 1);
    EXPECT_STREQ(defaults.Item(0), "tmp");

    // Cancel changes nothing.
    t_.OnModal<TFormExcept>([](TFormExcept& f) {
        EXPECT_EQ(f.ListViewItems->Items().Count(), 1) << "the dialog starts from the item's list";
        f.ListViewItems->Items().Clear();
        f.ButtonCancel->Click();
    });
    main_->MenuOpeExceptItem->Click();
    // The handler emptied the dialog's list, but the item still has its one path: the dialog works
    // on its own copy, and Cancel does not write it back.
    EXPECT_EQ(UnitData->Items.Item(0)->ExcludedPaths.Count(), 1);
}

// Shown as the user sees it, with or without custom mode and in the test texts and the
// program's own (whose comment wraps to a second line at the dialog's width): the list
// ends above OK and Cancel, and the comment names only the boxes that are there.
TEST_F(DataEditing, TheExclusionDialogShowsItsButtonsAndNamesOnlyItsBoxes)
{
    // The pass with the test texts, where each text is its number, comes first, because loading
    // the language file replaces the texts that LangText returns.
    for (const bool english : {false, true}) {
        if (english) {
            std::string lang;
            ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/ostrel.SOE", lang));
            ResetLanguage();
            ASSERT_NE(LoadLangFile(lang.c_str()), nullptr);
        }
        for (const bool custom : {false, true}) {
            SCOPED_TRACE(std::string(english ? "English" : "test texts") + (custom ? ", custom" : ""));
            CustomMode = custom;
            TFormExcept f(main_.get());
            // Thirty paths give the list more content than an empty one, so a list that grew with
            // its rows would run into the buttons or the comment.
            for (int i = 0; i < 30; ++i)
                f.AddPath("C:\\Data\\item" + std::to_string(i));
            f.Show();
            // Pending events have to be handled before the geometry is read; until then the layout
            // may not have given the controls their final places.
            t_.Pump();
            EXPECT_EQ(f.LabelComment->Caption(), LangText(custom ? 543 : 2073));
            if (!english) {
                EXPECT_EQ(f.LabelComment->Caption(), custom ? "#543" : "#2073");
            }
            EXPECT_EQ(f.MemoExtensions->isVisible(), custom);
            // The controls may have different parents, so every rectangle is mapped to the
            // dialog's coordinates before it is compared. heightForWidth gives the height the
            // wrapped text needs at the label's actual width, and a smaller label would cut off
            // its last line.
            const QRect comment(f.LabelComment->mapTo(&f, QPoint(0, 0)), f.LabelComment->size());
            EXPECT_GE(comment.height(), f.LabelComment->heightForWidth(comment.width())) << "the comment shows whole";
            const QRect list(f.ListViewItems->mapTo(&f, QPoint(0, 0)), f.ListViewItems->size());
            EXPECT_FALSE(list.intersects(comment));
            for (TButton* button : {f.ButtonOk, f.ButtonCancel}) {
                const QRect shown(button->mapTo(&f, QPoint(0, 0)), button->size());
                EXPECT_FALSE(list.intersects(shown)) << button->objectName().toStdString();
                EXPECT_TRUE(f.rect().contains(shown)) << button->objectName().toStdString();
            }
            f.Close();
        }
    }
}

TEST_F(DataEditing, TheExclusionListTakesPathsUnderItsBaseOnceAndSortsThemByBytes)
{
    TFormExcept f(nullptr);
    // The base path has 7 characters. A path is compared with it over that length and without
    // regard to case, so "C:\DATAX\a" passes because it begins with "C:\DATA".
    f.BasePath = "C:\\Data";
    EXPECT_TRUE(f.AddPath("C:\\Data\\b"));
    EXPECT_TRUE(f.AddPath("C:\\DATAX\\a")) << "only the base path's length is compared";
    EXPECT_TRUE(f.AddPath("C:\\Data\\C"));
    EXPECT_FALSE(f.AddPath("D:\\Data\\c")) << "another drive, refused without a word";
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(f.AddPath("C:\\DATA\\B")) << "the same path in other letters";
    EXPECT_EQ(t_.Boxes().back().text, "#557 C:\\DATA\\B");
    // Capital letters have lower byte values than small ones. "C:\DATAX" therefore comes before
    // "C:\Data", and "C" before "b", although an alphabetical order would put b first.
    f.SortList();
    ASSERT_EQ(f.ListViewItems->Items().Count(), 3);
    EXPECT_EQ(f.ListViewItems->Items().Item(0)->Caption(), "C:\\DATAX\\a");
    EXPECT_EQ(f.ListViewItems->Items().Item(1)->Caption(), "C:\\Data\\C");
    EXPECT_EQ(f.ListViewItems->Items().Item(2)->Caption(), "C:\\Data\\b");
    // Delete and Ctrl+A in the list.
    f.ListViewItems->Items().Item(1)->SetSelected(true);
    Word key = vcl::VK_DELETE;
    // Called directly, without a sender. One row is selected, so Delete takes the list from 3 to
    // 2, and Ctrl+A then selects the 2 that are left.
    f.ListViewItemsKeyDown(nullptr, key, 0);
    EXPECT_EQ(f.ListViewItems->Items().Count(), 2);
    key = 'A';
    f.ListViewItemsKeyDown(nullptr, key, vcl::ssCtrl);
    EXPECT_EQ(f.ListViewItems->SelCount(), 2);
}

TEST_F(DataEditing, RowsAreDraggedWithinTheListAndFoldersFromTheFolderList)
{
    DropFour();
    // A row moves to the row it is dropped on; past the end it becomes the last.
    Rows({0}, 0);
    // The mouse press decides whether a drag can begin: with a focused item the list goes to
    // dmAutomatic, and without one, as checked at the end, to dmManual.
    UnitData->ItemsMouseDown();
    EXPECT_EQ(main_->ListViewItems->DragMode(), vcl::dmAutomatic);
    // The moved row ends at the index of the row it was dropped on. Going down, a from row 0
    // dropped on row 2 gives "b,c,a,d"; going up, c from row 3 dropped on row 0 gives "c,b,a,d".
    ASSERT_TRUE(main_->ListViewItems->DropFrom(main_->ListViewItems, Row(2)));
    EXPECT_EQ(Names(), "b,c,a,d");
    EXPECT_EQ(Selection(), "2");
    EXPECT_EQ(main_->ListViewItems->ItemFocused(), Row(2));
    Rows({1, 3}, 1);
    // A null target stands for the space below the last row. Rows 1 and 3 are selected, but only c
    // at the focused row 1 goes to the end.
    ASSERT_TRUE(main_->ListViewItems->DropFrom(main_->ListViewItems, nullptr));
    EXPECT_EQ(Names(), "b,a,d,c") << "only the focused row moves";
    EXPECT_EQ(Selection(), "3");
    Rows({3}, 3);
    ASSERT_TRUE(main_->ListViewItems->DropFrom(main_->ListViewItems, Row(0)));
    EXPECT_EQ(Names(), "c,b,a,d");
    EXPECT_TRUE(ProjectModified);

    // The folder list's folder goes in where it is dropped.
    File("Tree\\Inner\\x.txt", "x");
    UnitData->ShowFolder("C:\\Src\\Tree");
    main_->DirectoryListBox->SetSelected(main_->DirectoryListBox->Items().Item(0)->Item(0));
    // The source control tells the two kinds of drop apart. From the folder list a new item is
    // inserted before the target row, so Inner takes index 1 and b moves down.
    ASSERT_TRUE(main_->ListViewItems->DropFrom(main_->DirectoryListBox, Row(1)));
    EXPECT_EQ(Names(), "c,Inner,b,a,d");
    EXPECT_EQ(Selection(), "1");

    // No drag starts without a focused item, and a track image takes no drop.
    main_->ListViewItems->SetItemFocused(nullptr);
    UnitData->ItemsMouseDown();
    EXPECT_EQ(main_->ListViewItems->DragMode(), vcl::dmManual);
    UnitData->TrackImageMode = true;
    EXPECT_FALSE(main_->ListViewItems->DropFrom(main_->DirectoryListBox, Row(0)));
    EXPECT_EQ(Names(), "c,Inner,b,a,d");
    UnitData->TrackImageMode = false;
}

TEST_F(DataEditing, AShortcutDroppedWithCtrlAndShiftAddsItsTarget)
{
    File("Docs\\read.txt", "r");
    const struct {
        const char* shortcut;
        bool ctrlShift;
        const char* added;
    } cases[] = {{"docs.lnk", true, "Docs"},
                 {"docs.lnk", false, "docs.lnk"},
                 {"Docs.DESKTOP", true, "Docs"},
                 {"docs.txt", true, "docs.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shortcut) + (c.ctrlShift ? " with Ctrl+Shift" : ""));
        const std::string link = "C:\\Src\\" + std::string(c.shortcut);
        // The file is created first so that its folder exists, and then the link data is written
        // to it. In the docs.txt case the content is a link too, so only the extension keeps it
        // from being followed; ".DESKTOP" shows that the extension's case does not matter.
        File(c.shortcut, "");
        RVShellLinkData data;
        data.target = "C:\\Src\\Docs";
        ASSERT_TRUE(RVWriteShellLinkFile(link.c_str(), data));
        const bool held = c.ctrlShift;
        // Stands in for the keyboard. The value -32768 has only the top bit of the 16 set, which
        // is how Windows reports a key that is held down. The flag is captured by value because
        // the hook remains set after this pass of the loop.
        platform::SetKeyStateHook([held](int vk) -> std::int16_t {
            return held && (vk == vcl::VK_CONTROL || vk == vcl::VK_SHIFT) ? std::int16_t(-32768) : std::int16_t(0);
        });
        UnitData->DeleteAll();
        ASSERT_TRUE(DropOnWindow(main_.get(), {HostOf(link)}));
        EXPECT_EQ(Names(), c.added);
        // A followed shortcut leaves no trace of itself: the source is the target's path.
        // Otherwise the source is the shortcut file.
        EXPECT_STREQ(UnitData->Items.Item(0)->SourcePath, std::string(c.added) == "Docs" ? data.target.c_str() : link.c_str());
    }
}

TEST_F(DataEditing, TheSourceDrivesRootBecomesTheItemsAndItsLabelTheVolumeName)
{
    // The box lists the system's drives.
    std::string letters;
    for (int i = 0; i < main_->DriveComboBox->Items().Count(); ++i)
        letters += main_->DriveComboBox->Items()[i] + " ";
    EXPECT_EQ(letters, "C: / ") << "the host's root as the folder list shows it";

    const std::string disc = roots_.scratch() + "/disc";
    for (const char* rel : {"/readme.txt", "/Photos/p1.jpg", "/.hidden"}) {
        std::filesystem::create_directories(std::filesystem::path(disc + rel).parent_path());
        halverd::test::WriteFile(disc + rel, rel);
    }
    const struct {
        const char* label;
        const char* volume;
    } cases[] = {{"HOLIDAY_2024", "HOLIDAY_2024"}, {"", "HALVERDTEST"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(platform::SetDrive('E', platform::DRIVE_CDROM, disc, c.label));
        UnitData->DeleteAll();
        // Both names are set to a known value before each import. With an empty label they must
        // still hold it afterwards, and with a label both must have been replaced.
        std::strcpy(VolumeName, "HALVERDTEST");
        std::strcpy(AltVolumeName, "HALVERDTEST");
        EXPECT_TRUE(UnitData->ImportDriveRoot('e'));
        EXPECT_EQ(Names(), "Photos,readme.txt") << "names starting with a dot are left out";
        EXPECT_EQ(UnitData->SelectedFolder(), "E:\\");
        EXPECT_EQ(main_->DriveComboBox->Text(), "E:");
        EXPECT_STREQ(VolumeName, c.volume);
        EXPECT_STREQ(AltVolumeName, c.volume);
    }
    UnitData->DeleteAll();
    ASSERT_TRUE(platform::SetDrive('E', platform::DRIVE_CDROM, roots_.scratch() + "/empty"));
    // The folder has to exist by the time of the import, so that the false result comes from an
    // empty root and not from a missing one.
    std::filesystem::create_directories(roots_.scratch() + "/empty");
    EXPECT_FALSE(UnitData->ImportDriveRoot('E')) << "an empty root gives no items";
}

TEST_F(DataEditing, PasteShowsTheClipboardsTextAndPlayTakesTheSelectedWaveFiles)
{
    CustomMode = true;
    vcl::SetClipboardText("Tracks for the summer disc");
    // The state of the menu items is worked out when the menu pops up, so the handler is called
    // again after each change of clipboard, focus or Kind before Enabled is read.
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_TRUE(main_->puMenuRightPaste->Enabled());
    t_.AnswerBox(vcl::IDOK);
    main_->puMenuRightPaste->Click();
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "Tracks for the summer disc");
    // The low byte of the flags holds the button set and the icon, so 0 means OK alone and no
    // icon.
    EXPECT_EQ(t_.Boxes().back().flags & 0xFFu, 0u) << "a plain box: OK only, no icon";
    vcl::SetClipboardText("");
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_FALSE(main_->puMenuRightPaste->Enabled());

    const std::string text = File("note.txt", "not a wave");
    std::string made;
    // sox makes a real wave file of 2 seconds, 16-bit stereo at 22050 Hz, because the dialog below
    // opens and plays it. Its output is kept to be shown if the command fails.
    ASSERT_EQ(Shell("sox -n -r 22050 -c 2 -b 16 " + Quote(HostOf("C:\\Src\\tone.wav")) + " synth 2 sine 440", &made), 0)
        << made;
    ASSERT_TRUE(Add("C:\\Src\\tone.wav"));
    ASSERT_TRUE(Add(text));
    UnitData->DataItem->UpdateList();
    // Play is offered for a wave file in a project that has an audio part (the item
    // shows in custom mode, as a custom-mode start makes it).
    main_->puMenuRightPlayWave->SetVisible(true);
    Rows({0, 1}, 0);
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_FALSE(main_->puMenuRightPlayWave->Enabled());
    UnitData->Kind = 3;
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_TRUE(main_->puMenuRightPlayWave->Enabled());
    // Both rows stay selected and only the focus moves to note.txt. The menu item goes by the
    // focused row, not by the selection.
    Rows({0, 1}, 1);
    main_->PopupMenuRight->OnPopup(main_->PopupMenuRight);
    EXPECT_FALSE(main_->puMenuRightPlayWave->Enabled()) << "the focused row is no wave file";
    UnitData->Kind = 2;

    std::vector<std::string> offered;
    t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
        for (int i = 0; i < f.ComboBoxFiles->Items().Count(); ++i)
            offered.push_back(f.ComboBoxFiles->Items()[i]);
        t_.Advance(100);
        EXPECT_EQ(f.MediaPlayer.GetMode(), platform::WavePlayer::Mode::Playing);
        f.ButtonClose->Click();
    });
    // Called directly, with the focus still on note.txt. PlayWave goes by the selected rows and
    // leaves out those that are no wave files, so the dialog offers tone.wav alone.
    UnitData->PlayWave();
    EXPECT_EQ(offered, std::vector<std::string>{"C:\\Src\\tone.wav"});
}

} // namespace
