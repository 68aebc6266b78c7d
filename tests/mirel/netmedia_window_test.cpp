// The network media window over this computer's media information folder: the columns
// each kind of entry shows, the sort orders and a hand-made order, folders dropped from
// the desktop, the timer's reloads, and an owner's commands on its entries.
#include "dialog_fixture.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "mediainfo/mediainfo.h"
#include "mirel/mediafolder.h"
#include "mirel/mmdconfig.h"
#include "mirel/netmedia.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/shares.h"
#include "rvl/rvini.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <ctime>
#include <filesystem>

namespace {

using halverd::test::HostOf;

// One catalogue entry to write. The name comes without its computer, and bytes is decimal text
// that goes into both size keys. A limit of 0x7fffffff stands for no limit: the users' cell then
// shows a text instead of a count.
struct Entry {
    std::string name;
    const char* type;
    const char* bytes;
    int limit;
    int users;
};

// Puts a shared media information folder of TESTPC under the window. The tests change the
// catalogue file behind the window's back, so a change shows once the window has read the folder
// again and refilled its list.
class NetMedia_ : public mireltest::MirelDialogTest {
protected:
    void SetUp() override
    {
        MirelDialogTest::SetUp();
        // A fatal failure in the base class leaves that function alone, so without this check the
        // set-up would go on with a broken fixture.
        if (HasFatalFailure()) return;
        CreateKey(22);
        ShareFolder("C:\\MI", "MI");
        ASSERT_TRUE(catalogue.SetPath("\\\\TESTPC\\MI"));
    }
    void TearDown() override
    {
        // The mode is a global that outlives the test. Left on, it would carry over into the next
        // test of the same process.
        CustomMode = false;
        MirelDialogTest::TearDown();
    }
    // The folder must exist before its first catalogue is written into it. A failed ASSERT here
    // returns from this helper and not from its caller.
    static void ShareFolder(const std::string& folder, const std::string& share)
    {
        std::filesystem::create_directories(HostOf(folder));
        ASSERT_TRUE(WriteFirstCatalogue(folder, "TESTPC", share, "Shared"));
        ASSERT_EQ(platform::NetShareAdd({share, folder, "", 0}), 0u);
    }
    // An entry of this computer in the catalogue file, used by as many computers.
    static void Write(const Entry& e)
    {
        RVIniCtrl ini("C:\\MI\\MEDIAINF.INI");
        // The section's name is also the row's caption: Alpha gives Alpha@TESTPC.
        const std::string id = e.name + "@TESTPC";
        const std::string now = std::to_string(std::time(nullptr));
        ini.WriteString(id.c_str(), "Path", ("\\\\TESTPC\\MI\\" + e.name).c_str());
        ini.WriteString(id.c_str(), "Owner", "TESTPC");
        ini.WriteString(id.c_str(), "Name", e.name.c_str());
        ini.WriteString(id.c_str(), "Type", e.type);
        ini.WriteString(id.c_str(), "RealBytes", e.bytes);
        ini.WriteString(id.c_str(), "TotalBytes", e.bytes);
        ini.WriteString(id.c_str(), "Stamp", now.c_str());
        ini.WriteString(id.c_str(), "AccessLimit", std::to_string(e.limit).c_str());
        // The numbering starts at PC2: two users write ComputerPC2 and ComputerPC3, and with a
        // limit of 5 the row reads "2 / 5".
        for (int i = 0; i < e.users; ++i)
            ini.WriteString(id.c_str(), ("ComputerPC" + std::to_string(i + 2)).c_str(), now.c_str());
    }
    std::vector<std::string> Names(TFormNetMedia& w)
    {
        std::vector<std::string> names;
        for (int i = 0; i < w.ListViewMediaItem->Items().Count(); ++i)
            names.push_back(w.ListViewMediaItem->Items()[i]->Caption());
        return names;
    }
    // The caption comes first, so every cell sits one place later here than in SubItems(): the
    // users are cell 1 here and SubItems()[0] there.
    static std::vector<std::string> Row(vcl::TListItem* item)
    {
        std::vector<std::string> row{item->Caption()};
        for (int i = 0; i < item->SubItems().Count(); ++i) row.push_back(item->SubItems()[i]);
        return row;
    }

    RVMediaInfo catalogue;
};

} // namespace

TEST_F(NetMedia_, EachEntryShowsItsUsersKindSizeAndFolder)
{
    TFormNetMedia window(nullptr);
    // It can be made smaller down to 440 x 240, and never larger than the screen.
    EXPECT_EQ(window.minimumSize(), QSize(440, 240));
    EXPECT_EQ(window.maximumSize(), QGuiApplication::primaryScreen()->size());
    ASSERT_TRUE(window.LoadMediaInfo());
    window.UpdateDisc();
    EXPECT_EQ(window.ListViewMediaItem->Items().Count(), 0);
    // No language file is loaded here, so a text shows as its number followed by its arguments, in
    // this case the count of rows.
    EXPECT_EQ(window.StatusBar->SimpleText(), "#829 0");

    Write({"Alpha", "DataCd", "1", 0x7fffffff, 0});
    Write({"Beta", "AudioCd", "0", 5, 2});
    Write({"Gamma", "BlankCd", "1572864", 99, 0});
    {
        // The inner block ends the ini object before the window reads the file. A link has neither
        // sizes, limit nor stamp, and its path lies outside this folder.
        RVIniCtrl ini("C:\\MI\\MEDIAINF.INI");
        ini.WriteString("Other@TESTPC", "Path", "\\\\TESTPC\\OTHER");
        ini.WriteString("Other@TESTPC", "Owner", "TESTPC");
        ini.WriteString("Other@TESTPC", "Name", "Other");
        ini.WriteString("Other@TESTPC", "Type", MEDIAINFO_LINK_TYPE);
    }
    ASSERT_TRUE(window.LoadMediaInfo());
    window.UpdateDisc();
    vcl::TListItems& rows = window.ListViewMediaItem->Items();
    ASSERT_EQ(rows.Count(), 4);
    using Cells = std::vector<std::string>;
    // Sizes round up to whole megabytes: 1 byte shows as 1MB, 0 as 0MB, and 1572864, which is 1.5
    // times 1048576, as 2MB.
    EXPECT_EQ(Row(rows[0]), (Cells{"Alpha@TESTPC", "#824", "#495", "1MB", "#504", "\\\\TESTPC\\MI\\Alpha"}));
    EXPECT_EQ(Row(rows[1]), (Cells{"Beta@TESTPC", "2 / 5", "#494", "0MB", "#504", "\\\\TESTPC\\MI\\Beta"}));
    EXPECT_EQ(Row(rows[2]), (Cells{"Gamma@TESTPC", "0 / 99", "#501", "2MB", "#504", "\\\\TESTPC\\MI\\Gamma"}));
    // The cells for users, size and the fifth column stay empty rather than showing zeros, since a
    // link carries no such values.
    EXPECT_EQ(Row(rows[3]), (Cells{"Other@TESTPC", "", "#822", "", "", "\\\\TESTPC\\OTHER"}));
    EXPECT_EQ(window.StatusBar->SimpleText(), "#829 4");
}

TEST_F(NetMedia_, SortsByNameKindAndSizeKeepsTheDateOrderAndAHandMadeOne)
{
    CustomMode = true;   // the sort commands are the custom mode's
    // The file's order differs from the sorted ones. The lower-case name shows that case does not
    // count: comparing bytes would put Mid and Zed before alpha.
    Write({"Zed", "DataCd", "300", 0x7fffffff, 0});
    Write({"alpha", "AudioCd", "100", 0x7fffffff, 0});
    Write({"Mid", "BlankCd", "200", 0x7fffffff, 0});
    TFormNetMedia window(nullptr);
    ASSERT_TRUE(window.LoadMediaInfo());
    window.UpdateDisc();
    using Names_ = std::vector<std::string>;
    // Before any sort the rows follow the order in which the entries were written.
    EXPECT_EQ(Names(window), (Names_{"Zed@TESTPC", "alpha@TESTPC", "Mid@TESTPC"}));
    window.MenuView->Click();
    window.MenuViewSortGroup->Click();   // kinds 2, 1, 0x10000
    EXPECT_EQ(Names(window), (Names_{"alpha@TESTPC", "Zed@TESTPC", "Mid@TESTPC"}));
    window.MenuViewSortName->Click();
    EXPECT_EQ(Names(window), (Names_{"alpha@TESTPC", "Mid@TESTPC", "Zed@TESTPC"}));
    window.MenuViewSortSize->Click();
    EXPECT_EQ(Names(window), (Names_{"alpha@TESTPC", "Mid@TESTPC", "Zed@TESTPC"}));
    window.MenuViewSortName->Click();
    window.MenuViewSortDate->Click();   // no key: the order stays
    EXPECT_EQ(Names(window), (Names_{"alpha@TESTPC", "Mid@TESTPC", "Zed@TESTPC"}));

    // Sorted before each refill, until a row is dragged onto another.
    window.MenuViewSortName->Click();
    window.MenuViewSortAuto->Click();
    ASSERT_TRUE(window.MenuViewSortAuto->Checked());
    vcl::TListItems& rows = window.ListViewMediaItem->Items();
    window.ListViewMediaItem->SetSelected(rows[2]);
    // The list is its own drop source, so the selected row moves: Zed, dropped on alpha, lands
    // before it, and the other two keep their order.
    ASSERT_TRUE(window.ListViewMediaItem->DropFrom(window.ListViewMediaItem, rows[0]));
    EXPECT_FALSE(window.MenuViewSortAuto->Checked());
    EXPECT_EQ(Names(window), (Names_{"Zed@TESTPC", "alpha@TESTPC", "Mid@TESTPC"}));
    // With automatic sorting still on, this refill would put Zed last again.
    window.UpdateDisc();
    EXPECT_EQ(Names(window), (Names_{"Zed@TESTPC", "alpha@TESTPC", "Mid@TESTPC"}));
}

TEST_F(NetMedia_, AFileDroppedFromAMediaInformationFolderLinksThatFolder)
{
    ShareFolder("C:\\Linked", "LINKED");
    std::filesystem::create_directories(HostOf("C:\\Plain"));
    ASSERT_TRUE(halverd::test::WriteFile(HostOf("C:\\Plain\\note.txt"), "x"));
    TFormNetMedia window(nullptr);
    ASSERT_TRUE(window.LoadMediaInfo());
    window.UpdateDisc();
    window.Show();
    // A folder without the catalogue file, and a file in one, links nothing.
    EXPECT_TRUE(halverd::test::DropOnWindow(&window, {HostOf("C:\\Plain"), HostOf("C:\\Plain\\note.txt")}));
    // The drop is taken even though neither path leads to a link.
    EXPECT_EQ(window.ListViewMediaItem->Items().Count(), 0);
    EXPECT_TRUE(halverd::test::DropOnWindow(&window, {HostOf("C:\\Linked\\MEDIAINF.INI")}));
    vcl::TListItems& rows = window.ListViewMediaItem->Items();
    ASSERT_EQ(rows.Count(), 1);
    // The dropped path is a local one, yet the row names the share: C:\Linked becomes
    // \\TESTPC\LINKED, and the caption is built from the share and the computer.
    EXPECT_EQ(Row(rows[0]), (std::vector<std::string>{"LINKED@TESTPC", "", "#822", "", "", "\\\\TESTPC\\LINKED"}));
    window.Hide();
}

TEST_F(NetMedia_, OnlyAShownWindowOfThisComputersFolderReloadsEveryTenMinutes)
{
    TFormNetMedia window(nullptr);
    ASSERT_TRUE(window.LoadMediaInfo());
    window.Loaded = true;
    window.UpdateDisc();
    // Written after the window has read the folder, so the row can appear through a reload alone.
    Write({"Late", "DataCd", "1", 0x7fffffff, 0});
    auto tenMinutes = [&] {
        // Calling the timer's handler directly lets ten minutes pass without waiting for them.
        for (int i = 0; i < TFormNetMedia::ReloadTicks; ++i) window.TimerTimer(window.Timer);
    };
    tenMinutes();   // hidden
    EXPECT_EQ(window.ListViewMediaItem->Items().Count(), 0);
    window.Show();
    // The ticks spent hidden bring the reload no nearer: a full count is needed from here, and one
    // tick less still shows nothing.
    for (int i = 0; i < TFormNetMedia::ReloadTicks - 1; ++i) window.TimerTimer(window.Timer);
    EXPECT_EQ(window.ListViewMediaItem->Items().Count(), 0);
    window.TimerTimer(window.Timer);
    EXPECT_EQ(window.ListViewMediaItem->Items().Count(), 1);
    window.Hide();
}

TEST_F(NetMedia_, AnOwnerWithdrawsRestoresAndLimitsItsEntriesButSeesNoStoredPassword)
{
    Write({"Alpha", "DataCd", "1", 0x7fffffff, 0});
    TFormNetMedia window(nullptr);
    ASSERT_TRUE(window.LoadMediaInfo());
    window.UpdateDisc();
    vcl::TListItems& rows = window.ListViewMediaItem->Items();
    ASSERT_EQ(rows.Count(), 1);

    // Publish settings: a limit of two, saved in the catalogue.
    window.ListViewMediaItem->SetSelected(rows[0]);
    // The dialog's answer has to be in place before the command runs, because the command does not
    // return until the modal dialog is closed.
    t.OnModal<TFormMmdConfig>([](TFormMmdConfig& f) {
        f.CheckBoxAccessLimit->Click();
        // One step from the value the dialog starts with gives 2, which the row and the file must
        // then both show.
        f.UpDownAccessLimit->Click(vcl::btPrev);
        f.ButtonOk->Click();
    });
    window.MenuFilePermitClick(window.MenuFilePermit);
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]->SubItems()[0], "0 / 2");
    char limit[16] = {};
    // A fresh reader looks at the file itself, so a limit changed merely in the window's memory
    // would not pass.
    RVIniCtrl("C:\\MI\\MEDIAINF.INI").GetStr("Alpha@TESTPC", "AccessLimit", limit, sizeof limit);
    EXPECT_STREQ(limit, "2");

    // The catalogue keeps no password that could be shown: the box says who has it.
    t.AnswerBox(platform::IDOK);
    window.ListViewMediaItem->SetSelected(rows[0]);
    window.MenuFileShowPasswordClick(window.MenuFileShowPassword);
    // One box in all: the settings command before it raised none.
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#1266 Alpha@TESTPC");

    // Withdrawn, then taken back by Undo.
    window.ListViewMediaItem->SetSelected(rows[0]);
    window.MenuEditDeleteClick(window.MenuEditDelete);
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(window.UndoLevel, 1);
    window.MenuEditUndoClick(window.MenuEditUndo);
    EXPECT_EQ(window.UndoLevel, 0);
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]->Caption(), "Alpha@TESTPC");
    char name[16] = {};
    // Undo must bring back the section in the file as well as the row in the list.
    RVIniCtrl("C:\\MI\\MEDIAINF.INI").GetStr("Alpha@TESTPC", "Name", name, sizeof name);
    EXPECT_STREQ(name, "Alpha");
}

TEST_F(NetMedia_, KeysWithdrawUndoAndRefresh)
{
    Write({"Alpha", "DataCd", "1", 0x7fffffff, 0});
    TFormNetMedia window(nullptr);
    ASSERT_TRUE(window.LoadMediaInfo());
    window.UpdateDisc();
    window.Show();
    vcl::TListItems& rows = window.ListViewMediaItem->Items();
    ASSERT_EQ(rows.Count(), 1);
    window.ListViewMediaItem->SetSelected(rows[0]);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes to the view inside the list, and sendEvent returns after it is handled, so the
    // rows can be checked at once.
    QCoreApplication::sendEvent(window.ListViewMediaItem->CurrentView(), &del);
    EXPECT_EQ(rows.Count(), 0);
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendEvent(window.ListViewMediaItem->CurrentView(), &undo);
    ASSERT_EQ(rows.Count(), 1);
    // F5 reads the folder again: a disc published meanwhile shows.
    Write({"Beta", "AudioCd", "1", 0x7fffffff, 0});
    // This key goes to the window and not to the list.
    window.SendKey(vcl::VK_F5);
    EXPECT_EQ(rows.Count(), 2);
    window.Hide();
}

// With the English texts the program shows, both bars' lines show whole at the
// window's first size and at its smallest.
TEST_F(NetMedia_, TheBarsShowTheirWholeLines)
{
    ResetLanguage();
    std::string win;
    // The loader takes a path as the program sees it, so the host's path is converted first.
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/mirel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    TFormNetMedia window(nullptr);
    ASSERT_TRUE(window.LoadMediaInfo());
    window.UpdateDisc();
    window.Show();
    // Both sizes are taken before the first pass resizes the window, so the first one is still its
    // opening size.
    for (const QSize size : {window.size(), window.minimumSize()}) {
        window.resize(size);
        // The layout has to run before measuring, or the labels would still have the widths of the
        // previous size.
        QCoreApplication::processEvents();
        for (vcl::TStatusBar* bar : {window.NaviBar, window.StatusBar}) {
            for (QLabel* line : bar->findChildren<QLabel*>()) {
                if (line->text().isEmpty()) continue;
                SCOPED_TRACE(line->text().toStdString());
                // The size hint is the room the label asks for its text; anything less would cut
                // the line off.
                EXPECT_GE(line->width(), line->sizeHint().width());
                EXPECT_GE(line->height(), line->sizeHint().height());
            }
        }
    }
    // The loop ends with the minimum size, so the picture shows the window at its smallest.
    EXPECT_TRUE(t.Grab(&window, GrabPath("mirel-netmedia-smallest")));
    window.Hide();
}
