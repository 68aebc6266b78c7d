// The log, status and logo windows, driven headless and grabbed once each.
#include "gui_fixture.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/keeper.h"
#include "forms/logowindow.h"
#include "forms/logwindow.h"
#include "common/modes.h"
#include "forms/resources.h"
#include "common/rvlog2.h"
#include "forms/statuswindow.h"
#include "common/settings.h"
#include "vcl/support/form_test.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using halverd::test::CommonFormTest;
using halverd::test::FormTest;
using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

namespace {

class Windows_ : public CommonFormTest {
protected:
    void TearDown() override
    {
        // Drops the pictures a test registered before the base fixture is taken down, so that the
        // next test starts without them.
        ForgetResources();
        CommonFormTest::TearDown();
    }
    // What the window displays, as against log.Lines(), which the form keeps itself; the tests
    // compare both.
    static std::vector<std::string> MemoLines(TFormLog& log) { return log.Memo->Lines().ToVector(); }
};

// Log window -------------------------------------------------------------------------

TEST_F(Windows_, LogWindowJoinsAnUnfinishedLineWithItsRest)
{
    TFormLog log(nullptr);
    log.Show();
    // Without a newline at its end the text stays an open line, and the next call goes on with it
    // instead of starting a new one. A closing newline adds no empty line.
    log.AddText("Drive->Eject(); ");
    log.AddText("Begin\n");
    log.AddText("two\nthree\n");
    EXPECT_EQ(std::vector<std::string>(log.Lines().begin(), log.Lines().end()),
              (std::vector<std::string>{"Drive->Eject(); Begin", "two", "three"}));
    EXPECT_EQ(MemoLines(log), (std::vector<std::string>{"Drive->Eject(); Begin", "two", "three"}));
}

TEST_F(Windows_, LogWindowKeepsTheLast500Lines)
{
    TFormLog log(nullptr);
    log.Show();
    for (int i = 1; i <= 501; ++i) log.AddText(("line " + std::to_string(i) + "\n").c_str());
    ASSERT_EQ(log.Lines().size(), 500u);
    EXPECT_EQ(log.Lines().front(), "line 2");
    EXPECT_EQ(log.Lines().back(), "line 501");
    const std::vector<std::string> memo = MemoLines(log);
    ASSERT_EQ(memo.size(), 500u);
    EXPECT_EQ(memo.front(), "line 2");
    EXPECT_EQ(memo.back(), "line 501");
}

TEST_F(Windows_, LinesThatArrivedWhileHiddenAppearOnShow)
{
    TFormLog log(nullptr);
    log.AddText("while hidden\n");
    // The open line has to survive the change from hidden to shown: the text added after Show
    // still joins it, and the memo ends with two lines, not three.
    log.AddText("unfinished ");
    EXPECT_TRUE(MemoLines(log).empty());
    log.Show();
    log.AddText("and done\n");
    EXPECT_EQ(MemoLines(log), (std::vector<std::string>{"while hidden", "unfinished and done"}));
    ASSERT_TRUE(t_.Grab(&log, GrabPath("log_window")));
}

TEST_F(Windows_, SaveAppendsTheSelectionOrEverything)
{
    const std::string shot = "C:\\Logs\\shot.txt";
    ASSERT_TRUE(WriteFile(HostOf(shot), "earlier\r\n"));
    TFormLog log(nullptr);
    log.Show();
    log.AddText("alpha\nbeta\ngamma\n");
    t_.AnswerFile(shot);
    t_.Press(&log, "ButtonSave");
    // With nothing selected the whole log goes behind the old content, with CR LF between the
    // lines and none after the last.
    EXPECT_EQ(ReadFile(HostOf(shot)), "earlier\r\nalpha\r\nbeta\r\ngamma");
    EXPECT_EQ(log.LogShotPath(), shot);

    // Blocks count from 0, so this is the second line; moving to its end with the anchor kept
    // selects just "beta".
    QTextCursor cursor(log.Memo->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    log.Memo->setTextCursor(cursor);
    t_.AnswerFile(shot);
    t_.Press(&log, "ButtonSave");
    // The first save left "gamma" without a line end, so the appended selection follows it
    // directly.
    EXPECT_EQ(ReadFile(HostOf(shot)), "earlier\r\nalpha\r\nbeta\r\ngammabeta");
    ASSERT_EQ(t_.FileDialogs().size(), 2u);
    EXPECT_TRUE(t_.FileDialogs()[1].save);
    EXPECT_EQ(t_.FileDialogs()[1].fileName, shot);
}

TEST_F(Windows_, SaveIntoAnUnopenableFileShowsTheError)
{
    TFormLog log(nullptr);
    log.Show();
    log.AddText("alpha\n");
    t_.AnswerFile("C:\\No such folder\\shot.txt");
    t_.AnswerBox(vcl::IDOK);
    t_.Press(&log, "ButtonSave");
    ASSERT_EQ(t_.Boxes().size(), 1u);
    // rfind with position 0 looks only at the start, so the message must begin with "#106"; the
    // path may stand anywhere after it.
    EXPECT_EQ(t_.Boxes()[0].text.rfind("#106", 0), 0u) << t_.Boxes()[0].text;
    EXPECT_NE(t_.Boxes()[0].text.find("C:\\No such folder\\shot.txt"), std::string::npos);
    EXPECT_EQ(t_.Boxes()[0].flags & vcl::MB_ICONMASK, unsigned(vcl::MB_ICONERROR));
}

TEST_F(Windows_, LogWindowKeepsItsPlacement)
{
    {
        // This window is destroyed at the end of the block, so the next one can have these bounds
        // only from what was saved.
        TFormLog log(nullptr);
        log.SetBounds(120, 90, 640, 360);
    }
    TFormLog again(nullptr);
    EXPECT_EQ(again.Left(), 120);
    EXPECT_EQ(again.Top(), 90);
    EXPECT_EQ(again.Width(), 640);
    EXPECT_EQ(again.Height(), 360);
    EXPECT_FALSE(again.isVisible());
}

TEST_F(Windows_, LogWindowKeepsItsVisibilityAndShotFile)
{
    {
        TFormLog log(nullptr);
        EXPECT_FALSE(log.isVisible());
        log.Show();
        t_.AnswerFile("C:\\Logs\\kept.txt");
        t_.Press(&log, "ButtonSave");
    }
    // The default of -1 tells a setting that was never written from a stored 0.
    EXPECT_EQ(ReadSettingInt("LogWindowVisible", -1), 1);
    RVStr shot;
    ReadSettingString("LogShotFile", shot);
    EXPECT_STREQ(shot.CStr(), "C:\\Logs\\kept.txt");
    TFormLog again(nullptr);
    // Visible without a call to Show: the stored visibility is applied while the window is made.
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(again.LogShotPath(), "C:\\Logs\\kept.txt");
    EXPECT_EQ(FormLog, &again);
}

// Status window ----------------------------------------------------------------------

TEST_F(Windows_, StatusTimeBelow120IsSecondsAbove120Milliseconds)
{
    TFormSplash splash(nullptr);
    // Small times count in seconds and large ones in milliseconds, so 3 and 3000 both stand for
    // three seconds; ms holds what each time should come to.
    struct Case {
        unsigned time;
        std::uint64_t ms;
    } cases[] = {{3, 3000}, {3000, 3000}, {100, 100000}, {120, 120}};
    for (const Case& c : cases) {
        ShowSplashTextFor(c.time, "Reading the disc");
        ASSERT_TRUE(splash.isVisible()) << c.time;
        t_.Advance(c.ms - 250);
        EXPECT_TRUE(splash.isVisible()) << c.time;
        t_.Advance(500);
        EXPECT_FALSE(splash.isVisible()) << c.time;
    }
}

TEST_F(Windows_, StatusWithoutTimeStaysUntilReplacedOrCleared)
{
    TFormSplash splash(nullptr);
    ShowSplashText("Writing track 1");
    t_.Advance(600000);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.LabelMessage->Caption(), "Writing track 1");
    EXPECT_EQ(splash.Caption(), "Ostrel");
    // It sits on the form stack and takes no input.
    EXPECT_EQ(TheFormStack->Top(), &splash);
    EXPECT_FALSE(splash.Enabled());
    ASSERT_TRUE(t_.Grab(&splash, GrabPath("status_window")));
    ShowSplashTextF("Writing track %d of %d", 2, 9);
    EXPECT_EQ(splash.LabelMessage->Caption(), "Writing track 2 of 9");
    // A null text hides the window and also takes it off the form stack, which is empty again
    // afterwards.
    ShowSplashText(nullptr);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(TheFormStack->Count(), 0);
}

TEST_F(Windows_, StatusStaysOnTopExceptInDebugMode)
{
    TFormSplash splash(nullptr);
    ShowSplashText("Normal");
    EXPECT_EQ(splash.FormStyle(), vcl::fsStayOnTop);
    ShowSplashText(nullptr);
    EXPECT_EQ(splash.FormStyle(), vcl::fsNormal);
    // The mode is looked at when a text is shown, not when the window is made: the same window
    // that stayed on top before now keeps the normal style.
    DebugMode = true;
    ShowSplashText("Debugging");
    EXPECT_EQ(splash.FormStyle(), vcl::fsNormal);
    ShowSplashText(nullptr);
}

TEST_F(Windows_, StatusGrowsAroundItsTextAndStaysCentred)
{
    TFormSplash splash(nullptr);
    ShowSplashText("Short");
    const int centre = splash.Left() + splash.Width() / 2;
    ShowSplashText("A much longer status text than the one before it");
    // The client area follows the label's size hint, with 50 pixels added across and 30 down.
    EXPECT_EQ(splash.ClientWidth(), splash.LabelMessage->sizeHint().width() + 50);
    EXPECT_EQ(splash.ClientHeight(), splash.LabelMessage->sizeHint().height() + 30);
    // Halving a width drops the odd pixel, so the centre may differ by one.
    EXPECT_NEAR(splash.Left() + splash.Width() / 2, centre, 1);
    ShowSplashText(nullptr);
}

TEST_F(Windows_, FormattedStatusIsCutToItsBuffer)
{
    TFormSplash splash(nullptr);
    const std::string text(5000, 's');
    ShowSplashTextF("%s", text.c_str());
    // 2047 characters are what a 2048-byte buffer holds beside its terminating null; the rest of
    // the 5000 is cut off without an error.
    EXPECT_EQ(splash.LabelMessage->Caption().size(), 2047u);
    ShowSplashText(nullptr);
}

// Logo and wait window ---------------------------------------------------------------

QPixmap Picture()
{
    QPixmap picture(64, 64);
    picture.fill(Qt::white);
    QPainter paint(&picture);
    paint.setBrush(QColor(40, 90, 200));
    paint.drawEllipse(4, 4, 56, 56);
    return picture;
}

TEST_F(Windows_, WaitWindowShowsItsPictureTextAndDisabledOk)
{
    RVLog2 log;
    // The global points at a local log, so it is set back to null before the test ends.
    TheLog = &log;
    // Opened before the window is made, since the window logs its own creation.
    ASSERT_TRUE(log.Open("C:\\Logs\\logo.LOG"));
    RegisterResourceBitmap(300, Picture());
    SetLangMacro('M', "Halverd Ostrel");
    {
        // The window lives in a block of its own, so that its destruction is logged too before the
        // log is closed and read.
        TFormLogo logo(300, "Waiting for the drive to become ready");
        EXPECT_EQ(FormLogo, &logo);
        EXPECT_TRUE(logo.isVisible());
        EXPECT_EQ(logo.Caption(), "Halverd Ostrel");
        EXPECT_EQ(logo.Width(), 273);
        EXPECT_EQ(logo.Height(), 192);
        EXPECT_FALSE(logo.PanelLogo->Visible());
        EXPECT_FALSE(logo.ButtonOk->Enabled());
        EXPECT_EQ(logo.ButtonOk->Caption(), "#40");
        EXPECT_TRUE(logo.LabelWaitTop->font().bold());
        // The timer that hides the window runs only in debug mode.
        EXPECT_FALSE(logo.Timer->Enabled());
        ASSERT_TRUE(t_.Grab(&logo, GrabPath("wait_window")));
    }
    EXPECT_EQ(FormLogo, nullptr);
    log.Close();
    TheLog = nullptr;
    const std::string text = ReadFile(HostOf("C:\\Logs\\logo.LOG"));
    EXPECT_NE(text.find("FormLogo->FormCreate(Begin) Tick="), std::string::npos);
    EXPECT_NE(text.find("FormLogo->FormDestroy(Begin) Tick="), std::string::npos);
}

TEST_F(Windows_, WaitWindowWithoutItsPictureIsNeverShown)
{
    // No picture is registered under 301, and without one the window stays hidden although its
    // text is given.
    TFormLogo logo(301, "Missing picture");
    EXPECT_FALSE(logo.isVisible());
}

TEST_F(Windows_, WaitWindowHidesAfter110SecondsInDebugMode)
{
    RegisterResourceBitmap(300, Picture());
    // Set before the window is made, because the timer is already expected to run right after
    // construction.
    DebugMode = true;
    TFormLogo logo(300, "Debug wait");
    ASSERT_TRUE(logo.Timer->Enabled());
    t_.Advance(100000);
    EXPECT_TRUE(logo.isVisible());
    // 100000 ms and another 10000 ms make the 110 seconds: the window is still there after the
    // first step and gone after the second.
    t_.Advance(10000);
    EXPECT_FALSE(logo.isVisible());
}

} // namespace
