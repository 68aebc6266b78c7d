// The receive page's list, the polling timer, the send rule and the progress display.
#include "exchange_road.h"

#include "pellix/formforward.h"
#include "pellix/popupwindow.h"
#include "pellix_client/script_server.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

using namespace pellixtest;

namespace {

// Three files travel from ivy11 to jack1, and jack1's window is read for sizes, alignment, menu
// and notices. A second login of jack1 then lists the same three items and has to stay silent, so
// the time of the last announced item must outlive the window that announced it.
TEST_F(ExchangeRoad, SizesAreRoundedUpThousandsAndAnItemIsAnnouncedOnceAcrossRuns)
{
    StartServer();
    Register("ivy11", "pw");
    Register("jack1", "pw");
    TFormMain& i = LoginAs("ivy11");
    // The sizes sit around the step at a thousand: 1 and 1000 bytes both show as 1, while 1001
    // shows as 2. Counting in units of 1024 would give 1 for the last one and fail.
    for (std::size_t size : {1, 1000, 1001}) {
        // The answer is queued ahead of SendFile because the message box opens and closes inside
        // that call. One is needed for each file sent.
        t_.AnswerBox(vcl::IDOK);
        SendFile(i, "jack1", WriteFile("f" + std::to_string(size), Bytes(size, 's')), "");
    }
    // The rows and Items[2] are read by index further down, so the test stops here unless all
    // three items are on the server.
    ASSERT_EQ(ListedFor("jack1", 3).Count(), 3u);

    TFormMain& j = LoginAs("jack1");
    ASSERT_TRUE(j.RefreshItemList());
    std::vector<std::string> sizes;
    // The sub-items leave out the row's caption, so SubItems()[3] is the same cell as column 4 of
    // the model, the one expected at the right.
    for (int row = 0; row < j.ListView1->Items().Count(); ++row)
        sizes.push_back(j.ListView1->Items()[row]->SubItems()[3]);
    EXPECT_EQ(sizes, (std::vector<std::string>{"1", "1", "2"}));
    // The sizes line up at the right; the other columns at the left.
    const QAbstractItemModel* cells = j.ListView1->CurrentView()->model();
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(cells->index(0, column).data(Qt::TextAlignmentRole).value<int>() & Qt::AlignHorizontal_Mask,
                  column == 4 ? Qt::AlignRight : Qt::AlignLeft)
            << column;
    // A right click on a row pops up the list's menu.
    j.PageControl->SetActivePage(j.TabSheetRecv);
    // Selecting the row first is what makes PMRecv enabled in the menu; with the list focused but
    // nothing selected it is shown disabled.
    j.ListView1->ClickItem(j.ListView1->Items()[0]);
    QWidget* rows = j.ListView1->CurrentView()->viewport();
    // The event carries the position twice, inside the viewport and on the screen. It goes to the
    // viewport, since that is the widget of an item view that receives the mouse.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), rows->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(rows, &rightClick);
    EXPECT_TRUE(j.PopupMenu->Menu()->isVisible());
    EXPECT_TRUE(j.PMRecv->Visible());
    EXPECT_TRUE(j.PMRecv->Enabled());
    EXPECT_TRUE(j.PMDelete->Visible());
    EXPECT_FALSE(j.PMQuit->Visible());
    j.PopupMenu->Menu()->hide();
    // ButtonCommentClick is tried below with no selection, so the row picked for the menu has to
    // be let go first.
    j.ListView1->ClearSelection();
    const std::string arrived = J("新しいファイルが届いています。");
    // There is one notice per item, even though the three arrive in a single listing.
    EXPECT_EQ(j.PopupWindow()->Notices(), (std::deque<std::string>{arrived, arrived, arrived}));
    // The mark moves on to the Posted time of the last row, not of the first, so that none of the
    // three counts as new again.
    EXPECT_EQ(j.LastItemTime, j.Items[2].Posted);
    // Within five seconds a refresh only redraws.
    EXPECT_FALSE(j.RefreshItemList());
    EXPECT_EQ(j.ListView1->Items().Count(), 3);
    j.ButtonCommentClick(nullptr);   // nothing selected: no box
    // The three boxes are those answered while sending; the comment button has added none.
    EXPECT_EQ(t_.Boxes().size(), 3u);

    TFormMain& again = LoginAs("jack1");
    ASSERT_TRUE(again.RefreshItemList());
    EXPECT_TRUE(again.PopupWindow()->Notices().empty());
}

// The received list's date column holds a whole date and time in the list's font.
TEST_F(MainWindow, TheDateColumnHoldsAWholeDateAndTime)
{
    TFormMain& f = Open();
    // The text is measured with the list's own font metrics, so the check holds whatever font the
    // machine running the test has.
    const int needed = f.ListView1->fontMetrics().horizontalAdvance("2026-12-15 16:30:00");
    EXPECT_GT(f.ListView1->Columns()[2]->Width(), needed);
}

// The two failures move different things: a busy answer pushes the polling slider one step up, and
// a server that can't be reached clears AutoLogin. LoggedIn and the host are set by hand, so no
// login precedes the listing.
TEST_F(MainWindow, ABusyServerLengthensThePollingStepAndAnotherFailureEndsAutoLogin)
{
    // The greeting is normal and only a request containing LIST gets the busy error, so the
    // failure comes from the listing and not from connecting.
    ScriptServer server([](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        if (c.Get().find(" LIST") != std::string::npos)
            c.SendText("ERROR BUSY");
    });
    TFormMain& f = Open();
    f.LoggedIn = true;
    pellix::CurrentHost() = server.host();
    // Position 16 is one below the last. The busy answer moves it to 17, where the text changes to
    // the one for no polling at all.
    f.UpDownPolling->SetPosition(16);
    EXPECT_FALSE(f.RefreshItemList());
    EXPECT_EQ(f.UpDownPolling->Position(), 17);
    EXPECT_EQ(f.EditPolling->Text(), J("サーバをポーリングしない。"));
    EXPECT_EQ(f.StatusBar->SimpleText(), J("サーバが混雑しています。"));

    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // quickly without a server to stop.
    pellix::CurrentHost() = "127.0.0.1:1";
    f.AutoLogin = true;
    // Without this the refresh would fall within five seconds of the previous listing and only
    // redraw. That also returns false, but the dead address would never be tried.
    f.LastListTime = 0;
    EXPECT_FALSE(f.RefreshItemList());
    EXPECT_FALSE(f.AutoLogin);
    EXPECT_EQ(f.StatusBar->SimpleText(), J("サーバにアクセスできません。"));
}

// Advance moves the timer on without real waiting, and LastListTime tells whether a tick has
// listed.
TEST_F(ExchangeRoad, PollingListsAtTheFirstTickAfterLoginThenByTheStepAndNeverAtTheLast)
{
    StartServer();
    Register("kate1", "pw");
    TFormMain& k = LoginAs("kate1");
    // Position 0 stands for five minutes. SetPosition is followed by the click handler, which
    // brings the edit box, and with it the interval, into line.
    k.UpDownPolling->SetPosition(0);
    k.UpDownPollingClick(nullptr);
    EXPECT_EQ(k.EditPolling->Text(), "5");
    t_.Advance(1000);
    const std::time_t first = k.LastListTime;
    EXPECT_NE(first, 0);
    // The first listing came at about 1 second, so the next is due at about 301. This step reaches
    // 241 seconds and must not list; the following one reaches 361 and must.
    t_.Advance(4 * 60 * 1000);
    EXPECT_EQ(k.LastListTime, first);
    t_.Advance(2 * 60 * 1000);
    EXPECT_GT(k.LastListTime, first);

    k.UpDownPolling->SetPosition(17);
    k.UpDownPollingClick(nullptr);
    // With both times at zero a poll would be overdue at once, so the three silent seconds that
    // follow can only be due to the last position switching polling off.
    k.LastPollTime = k.LastListTime = 0;
    t_.Advance(3000);
    EXPECT_EQ(k.LastListTime, 0);
    // A typed number counts from the next tick on.
    k.EditPolling->SetText("1");
    t_.Advance(1000);
    EXPECT_NE(k.LastListTime, 0);
}

// ShowProgress takes the total first and the amount done second, while its caption shows them the
// other way round. A total of zero must give 0 instead of dividing by it.
TEST_F(MainWindow, TheProgressOfAnEmptyTransferShowsNoShare)
{
    TFormMain& f = Open();
    // A panel 200 wide makes each percent two pixels: 5000 of 9999 is 50 percent, so the bar is
    // 100 wide.
    f.PanelProgress->resize(200, 8);
    EXPECT_EQ(f.ShowProgress(0, 0, "TX"), 0);
    EXPECT_EQ(f.LabelProgress->Caption(), "0/0");
    EXPECT_EQ(f.PanelPosition->width(), 0);
    EXPECT_EQ(f.ShowProgress(9999, 5000, "RX"), 50);
    EXPECT_EQ(f.LabelProgress->Caption(), "5000/9999");
    EXPECT_EQ(f.PanelPosition->width(), 100);
    EXPECT_EQ(vcl::Application->Title(), "Nolvaro RX: 50%");
}

TEST_F(ExchangeRoad, AFileBeyondFourGibibytesIsRefusedBeforeAnythingIsSent)
{
    StartServer();
    Register("liam1", "pw");
    Register("mona1", "pw");
    const std::string huge = WriteFile("huge.qmu", "");
    // The low 32 bits of this size are just 10, so a size cut to 32 bits would pass as a file of
    // ten bytes.
    std::filesystem::resize_file(huge, (std::uint64_t(1) << 32) + 10);   // sparse: no blocks
    TFormMain& l = LoginAs("liam1");
    t_.AnswerBox(vcl::IDOK);
    SendFile(l, "mona1", huge, "");
    EXPECT_EQ(BoxTexts().back(), J("4GB 以上のファイルは送信できません。"));
    // The server is asked as well, because the box alone would not show that no item was created.
    EXPECT_EQ(ListFor("mona1").Count(), 0u);
}

TEST(Addressees, ANameOrATextBeginningWithAllPassesAsTyped)
{
    // A comma separates addressees, but a space or a semicolon anywhere fails the text, so
    // "bobby,carla" passes and "bobby, carla" does not. ALL and allUsers are there because a name
    // that starts with those letters must not be turned down.
    struct Case {
        const char* text;
        bool passes;
    } cases[] = {{"bobby", true}, {"ALL", true}, {"allUsers", true}, {"bobby,carla", true},
                 {"bobby, carla", false}, {"bo b", false}, {"bo;b", false}};
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(pellix::SplitAddressees(c.text, parts), c.passes) << c.text;
    }
}

TEST_F(ExchangeRoad, TheSendButtonWantsAddresseesAndAnExistingFile)
{
    TFormMain& f = Open();
    const std::string file = WriteFile("x.qmu", "x");
    // The addressee is filled in first, so only the path decides the button in the checks that
    // follow.
    f.ComboBoxSendTo->SetText("bobby");
    // A folder exists but is not a file, so it must leave the button off just as a missing path
    // does.
    f.EditExportFile->SetText(pellix::SuitePath(dir_.path()));
    EXPECT_FALSE(f.ButtonSend->Enabled());
    f.EditExportFile->SetText(pellix::SuitePath(file) + "-missing");
    EXPECT_FALSE(f.ButtonSend->Enabled());
    f.EditExportFile->SetText(pellix::SuitePath(file));
    EXPECT_TRUE(f.ButtonSend->Enabled());
    f.ComboBoxSendTo->SetText("");
    f.UpdateSendButton();
    EXPECT_FALSE(f.ButtonSend->Enabled());
}

// Every field re-checks the button: a file browsed first, the addressee typed after.
TEST_F(ExchangeRoad, TypingTheAddresseeAfterBrowsingTheFileEnablesTheSendButton)
{
    TFormMain& f = Open();
    const std::string file = WriteFile("browsed.qmu", "x");
    f.PageControl->SetActivePage(f.TabSheetSend);
    // The file dialog is modal within the click, so its answer has to be waiting beforehand.
    t_.AnswerFile(pellix::SuitePath(file));
    f.ButtonBrowes->Click();
    EXPECT_EQ(f.EditExportFile->Text(), pellix::SuitePath(file));
    EXPECT_FALSE(f.ButtonSend->Enabled());
    f.ComboBoxSendTo->lineEdit()->insert("bobby");   // as typing or pasting does
    EXPECT_TRUE(f.ButtonSend->Enabled());
    f.ComboBoxSendTo->lineEdit()->selectAll();
    f.ComboBoxSendTo->lineEdit()->del();
    EXPECT_FALSE(f.ButtonSend->Enabled());
}

// A path typed rather than browsed shows the file's size all the same.
TEST_F(ExchangeRoad, ATypedPathShowsTheFilesSize)
{
    TFormMain& f = Open();
    const std::string file = WriteFile("typed.qmu", std::string(25000, 't'));
    // Written into the box, as typing or pasting leaves it.
    f.EditExportFile->SetText(pellix::SuitePath(file));
    // The panel counts in thousands as the list does: 25000 bytes show as 25. A path without a
    // file empties it, so no earlier size lingers.
    EXPECT_EQ(f.PanelFileSize->Caption(), "25");
    f.EditExportFile->SetText(pellix::SuitePath(file) + "-missing");
    EXPECT_EQ(f.PanelFileSize->Caption(), "");
}

// PopupMenuPopup picks the items from the focus at the moment it is called, so the same menu is
// filled twice here, before and after the list gets the focus.
TEST_F(MainWindow, ThePopupMenuIsTheListsWithTheListFocusedAndTheTraysOtherwise)
{
    TFormMain& f = Open();
    f.PopupMenuPopup(nullptr);
    EXPECT_TRUE(f.PMOpenSub->Visible());
    EXPECT_TRUE(f.PMQuit->Visible());
    EXPECT_FALSE(f.PMOpenMain->Visible());
    EXPECT_FALSE(f.PMRecv->Visible());
    f.ListView1->SetFocus();
    f.PopupMenuPopup(nullptr);
    EXPECT_TRUE(f.PMRecv->Visible());
    // The item is visible because the list has the focus, yet disabled because no row is selected.
    EXPECT_FALSE(f.PMRecv->Enabled());
    EXPECT_FALSE(f.PMQuit->Visible());
}

} // namespace
