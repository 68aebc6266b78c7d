// pellix's status window and about box.
#include "main_window_fixture.h"

#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "forms/versiondialog.h"
#include "pellix/formconfigpwin.h"
#include "rvl/rvpath.h"

using namespace pellixtest;

namespace {

// Opens the main window, drives its menus and checks the small windows that come up: the about
// box, the status line and the splash window. A modal form is checked inside a handler given to
// t_.OnModal, which must be set before the menu click, because the click returns only after the
// handler's own button click has closed the form. The splash test also works on state shared with
// the program, TheFormStack and DebugMode, and puts both back before it ends.
TEST_F(MainWindow, TheAboutBoxShowsTheTitleAndTheProgramsVersionAndBuild)
{
    TFormMain& f = Open();
    const std::string version = RVGetFileVersion(nullptr).Str();
    const std::size_t second = version.find('.', version.find('.') + 1);
    ASSERT_NE(second, std::string::npos) << version;
    t_.OnModal<TFormVersion>([&](TFormVersion& d) {
        EXPECT_EQ(d.Caption(), "Nolvaro");
        EXPECT_EQ(d.Label1->Caption(), "Nolvaro");
        EXPECT_EQ(d.Label1->font().pointSize(), 20);
        EXPECT_TRUE(d.Label1->font().bold());
        // The same version as the login page shows.
        EXPECT_EQ(d.Label2->Caption(),
                  "Version: " + version.substr(0, second) + "." + std::to_string(RVGetBuildNumber(nullptr)));
        EXPECT_EQ(d.Label2->Caption(), f.LabelVersion->Caption());
        EXPECT_EQ(d.Label2->font().pointSize(), 12);
        // The line under the title speaks the program's language and shows whole.
        EXPECT_EQ(d.Label3->Caption(), J("仮想ディスクをユーザーからユーザーへ届けます"));
        EXPECT_EQ(d.LabelStatus->Caption(), "");
        EXPECT_EQ(d.Button1->Caption(), "OK");
        EXPECT_TRUE(t_.Grab(&d, halverd::test::BinaryDir() + "/grabs/pellix-about.png"));
        EXPECT_LE(d.Label3->fontMetrics().horizontalAdvance(d.Label3->text()), d.Label3->contentsRect().width());
        // Closes the box; without this click the modal form would stay open and the menu click
        // that raised it would not return.
        d.Button1->Click();
    });
    f.MenuHelpAbout->Click();
    EXPECT_EQ(t_.ModalForms().size(), 1u);
}

TEST_F(MainWindow, NoTextPointsToAHelpThatIsNotThere)
{
    TFormMain& f = Open();
    f.Show();
    EXPECT_EQ(f.StatusBar->SimpleText(), "");
    // The leading "!" is a mark for SetStatus and is not shown; changing the page below clears the
    // text again.
    f.SetStatus("!Ready");
    EXPECT_EQ(f.StatusBar->SimpleText(), "Ready");
    f.PageControl->SetActivePage(f.TabSheetRegist);
    f.PageControlChange(nullptr);
    EXPECT_EQ(f.StatusBar->SimpleText(), "");
}

TEST_F(MainWindow, AStatusTextLeavesTheOpenDialogEnabledAndHidesWhenItsTimeIsUp)
{
    TFormMain& f = Open();
    // Even where the suite's form stack holds the dialog, the status window leaves it alone.
    TheFormStack = new RVFormStack2;
    t_.OnModal<TFormConfigPwin>([&](TFormConfigPwin& d) {
        TheFormStack->Push(&d);
        ShowSplashTextFor(2, "checking");
        ASSERT_TRUE(FormSplash);
        EXPECT_TRUE(FormSplash->isVisible());
        EXPECT_EQ(FormSplash->LabelMessage->Caption(), "checking");
        EXPECT_EQ(FormSplash->Caption(), "Nolvaro");
        EXPECT_EQ(FormSplash->FormStyle(), vcl::fsStayOnTop);
        EXPECT_TRUE(d.isEnabled());
        EXPECT_TRUE(t_.Grab(FormSplash, halverd::test::BinaryDir() + "/grabs/pellix-status.png"));
        t_.Advance(1000);
        EXPECT_TRUE(FormSplash->isVisible());
        // The time asked for is 2: the window still stands after 1000 and must be gone at 1000 +
        // 1200 = 2200.
        t_.Advance(1200);
        EXPECT_FALSE(FormSplash->isVisible());
        EXPECT_TRUE(d.isEnabled());
        // Takes the dialog off the stack before it closes, so the stack does not keep a pointer to
        // a form that has ended.
        TheFormStack->Pop(&d);
        d.Button2->Click();
    });
    f.MenuOptiConfigPwin->Click();
    delete TheFormStack;
    // The pointer is global and outlives the test, so it must not go on pointing to the deleted
    // stack.
    TheFormStack = nullptr;

    // In a debug run the status window is a window like the others.
    pellix::DebugMode() = true;
    ShowSplashTextFor(300, "debugging");
    EXPECT_EQ(FormSplash->FormStyle(), vcl::fsNormal);
    t_.Advance(400);
    EXPECT_FALSE(FormSplash->isVisible());
    pellix::DebugMode() = false;
}

} // namespace
