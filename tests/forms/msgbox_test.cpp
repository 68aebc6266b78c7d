// Message boxes through the forms layer's box service: flags, sounds, caption, the
// status window out of the way, the busy announcements of ostrel, and error texts
// in the program log.
#include "gui_fixture.h"

#include "forms/formdummy.h"
#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/signal.h"
#include "forms/statuswindow.h"
#include "vcl/support/form_test.h"

#include <chrono>
#include <thread>

using halverd::test::CommonFormTest;
using halverd::test::LogBody;
using halverd::test::FormTest;
using halverd::test::HostOf;
using halverd::test::ReadFile;

namespace {

constexpr const char* kLog = "C:\\Logs\\boxes.LOG";

using MsgBox_ = CommonFormTest;

TEST_F(MsgBox_, FlagsIconAndSound)
{
    // Boxes with a choice and no icon of their own get the question icon and its sound. An icon
    // that is given stays, so a yes/no box with the error icon sounds as an error. A plain OK box
    // gets neither icon nor sound.
    struct Case {
        unsigned flags;
        unsigned shown;   // without the foreground and task-modal bits
        unsigned sound;   // 0: none
    } cases[] = {
        {vcl::MB_OKCANCEL, vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION, vcl::MB_ICONQUESTION},
        {vcl::MB_YESNO | vcl::MB_DEFBUTTON2, vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2,
         vcl::MB_ICONQUESTION},
        {vcl::MB_ICONEXCLAMATION, vcl::MB_ICONEXCLAMATION, vcl::MB_ICONEXCLAMATION},
        {vcl::MB_YESNO | vcl::MB_ICONERROR, vcl::MB_YESNO | vcl::MB_ICONERROR, vcl::MB_ICONERROR},
        {vcl::MB_ICONINFORMATION, vcl::MB_ICONINFORMATION, vcl::MB_ICONINFORMATION},
        {vcl::MB_OK, vcl::MB_OK, 0},
    };
    for (const Case& c : cases) {
        // The beep count keeps growing from box to box, so each case compares it with the count
        // just before.
        const unsigned beeps = vcl::MessageBeepCount();
        // The answer must be a button the box really has: Yes for a yes/no box and OK for the
        // others in the table.
        const int answer = (c.flags & vcl::MB_TYPEMASK) == vcl::MB_YESNO ? vcl::IDYES : vcl::IDOK;
        // Answers are set before the box is shown, because the call does not return until the box
        // has one.
        t_.AnswerBox(answer);
        EXPECT_EQ(MsgBox(c.flags, "Insert a blank disc."), answer);
        const vcl::MessageBoxRequest& box = t_.Boxes().back();
        EXPECT_EQ(box.flags, c.shown | vcl::MB_SETFOREGROUND | vcl::MB_TASKMODAL) << std::hex << c.flags;
        EXPECT_EQ(box.text, "Insert a blank disc.");
        EXPECT_EQ(box.caption, "Ostrel");
        if (c.sound) {
            EXPECT_EQ(vcl::MessageBeepCount(), beeps + 1) << std::hex << c.flags;
            EXPECT_EQ(vcl::LastMessageBeep(), c.sound) << std::hex << c.flags;
        } else {
            EXPECT_EQ(vcl::MessageBeepCount(), beeps) << std::hex << c.flags;
        }
    }
}

TEST_F(MsgBox_, EmptyTextShowsNothing)
{
    // No answer is prepared here: without a text the call returns 0, which is no button, before
    // any box comes up.
    EXPECT_EQ(MsgBox(vcl::MB_OK, ""), 0);
    EXPECT_EQ(MsgBox(vcl::MB_OK, nullptr), 0);
    EXPECT_EQ(ErrorBox(""), 0);
    EXPECT_TRUE(t_.Boxes().empty());
}

TEST_F(MsgBox_, CaptionAndWrappersAnswerWithTheButtonPressed)
{
    t_.AnswerBox(vcl::IDNO);
    EXPECT_EQ(MsgBoxCaption("Disc copy", vcl::MB_YESNO, "Copy again?"), vcl::IDNO);
    t_.AnswerBox(vcl::IDOK);
    InfoBoxF("%d discs found", 3);
    t_.AnswerBox(vcl::IDOK);
    WarningBox("Low space");
    t_.AnswerBox(vcl::IDOK);
    PlainBoxF("%s", "Plain");
    ASSERT_EQ(t_.Boxes().size(), 4u);
    EXPECT_EQ(t_.Boxes()[0].caption, "Disc copy");
    EXPECT_EQ(t_.Boxes()[1].text, "3 discs found");
    EXPECT_EQ(t_.Boxes()[1].flags & vcl::MB_ICONMASK, unsigned(vcl::MB_ICONINFORMATION));
    EXPECT_EQ(t_.Boxes()[2].flags & vcl::MB_ICONMASK, unsigned(vcl::MB_ICONWARNING));
    // The plain box has no icon bits, and its type bits are zero, which is the single OK button.
    EXPECT_EQ(t_.Boxes()[3].flags & (vcl::MB_ICONMASK | vcl::MB_TYPEMASK), 0u);
    EXPECT_EQ(t_.Boxes()[3].caption, "Ostrel");
}

TEST_F(MsgBox_, FormattedTextsAreCutToTheirBuffer)
{
    // The text has to be longer than the format buffer for the cut to show. One character less
    // than the buffer size arrives, as the last place holds the closing null.
    const std::string longText(3000, 'x');
    t_.AnswerBox(vcl::IDOK);
    MsgBoxF(vcl::MB_OK, "%s", longText.c_str());
    ASSERT_EQ(t_.Boxes().size(), 1u);
    EXPECT_EQ(t_.Boxes()[0].text, std::string(MsgBoxFormatSize - 1, 'x'));
}

TEST_F(MsgBox_, BoxBelongsToTheTopFormOfTheStack)
{
    vcl::TForm dialog(nullptr);
    TheFormStack->Push(&dialog);
    t_.AnswerBox(vcl::IDOK);
    MsgBox(vcl::MB_OK, "owned");
    EXPECT_EQ(t_.Boxes().back().owner, &dialog);
    // The stack holds the address of a local form, so the form must be taken off before it goes
    // out of scope.
    TheFormStack->Pop(&dialog);
}

// A box service that notes whether the status window was up while a box showed.
class StatusWatch : public vcl::MessageBoxService {
public:
    int Show(const vcl::MessageBoxRequest&) override
    {
        // The check for null comes first, so a missing status window counts as not visible.
        statusVisible = FormSplash && FormSplash->isVisible();
        return vcl::IDOK;
    }
    // Starts as true, so the test that expects false also fails if no box was ever shown.
    bool statusVisible = true;
};

TEST_F(MsgBox_, StatusWindowStepsAsideWhileTheBoxIsUp)
{
    TFormSplash splash(nullptr);
    ShowSplashText("Writing the disc");
    ASSERT_TRUE(splash.isVisible());
    StatusWatch watch;
    // The watch replaces the fixture as box service for one box only. It is a local object, so the
    // fixture must be put back before the test ends.
    vcl::SetMessageBoxService(&watch);
    MsgBox(vcl::MB_OK, "Done");
    vcl::SetMessageBoxService(&t_);
    EXPECT_FALSE(watch.statusVisible);
    // The status window is hidden only while the box is up and comes back without another call to
    // show it.
    EXPECT_TRUE(splash.isVisible());
    ShowSplashText(nullptr);
}

// A dialog of the program, shown modally on the form stack.
class TFormAsked : public vcl::TForm {
public:
    TFormAsked() : vcl::TForm(nullptr) {}
};

TEST_F(MsgBox_, StatusWindowStepsAsideWhileADialogIsUp)
{
    vcl::TForm main(nullptr);
    TheFormStack->Reset(&main);
    TFormSplash splash(nullptr);
    ShowSplashText("Reading the disc");
    ASSERT_TRUE(splash.isVisible());
    bool shown = false;
    // The handler must be registered before the dialog is shown. It runs while the dialog is modal
    // and ends it by setting a result; the flag proves that its checks were really made.
    t_.OnModal<TFormAsked>([&](TFormAsked& f) {
        shown = true;
        EXPECT_FALSE(splash.isVisible()) << "no status note over the dialog";
        EXPECT_EQ(TheFormStack->Top(), &f);
        EXPECT_TRUE(f.isEnabled());
        f.SetModalResult(vcl::mrOk);
    });
    TFormAsked dialog;
    EXPECT_EQ(ShowModalStacked(&dialog), vcl::mrOk);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(splash.isVisible()) << "the work the note tells of goes on";
    // The status window has its own place on the stack. The top goes from the dialog to the status
    // window when the dialog closes, and to the main form once the status text is taken away.
    EXPECT_EQ(TheFormStack->Top(), &splash);
    ShowSplashText(nullptr);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(TheFormStack->Top(), &main);
    EXPECT_TRUE(main.isEnabled());
    // The stack is emptied while the local main form it points to still exists.
    TheFormStack->Reset();
}

TEST_F(MsgBox_, ErrorBoxWritesTheWrappedTextToTheLog)
{
    RVLog2 log;
    // The error box writes to whatever log this global points to. It is set back to null below,
    // before the local log is destroyed.
    TheLog = &log;
    ASSERT_TRUE(log.Open(kLog));
    std::string text;
    // The repeating alphabet makes a character lost or doubled at a line break visible in the
    // comparison.
    for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
    t_.AnswerBox(vcl::IDOK);
    ErrorBox(text.c_str());
    EXPECT_EQ(t_.Boxes().back().flags & vcl::MB_ICONMASK, unsigned(vcl::MB_ICONERROR));
    log.Close();
    TheLog = nullptr;
    const std::vector<std::string> lines = LogBody(kLog);
    ASSERT_EQ(lines.size(), 3u);
    // "Error: " takes 7 characters and leaves 71 for text in each line. The 200 letters split into
    // 71, 71 and 58, and the later lines are indented by 7 spaces to stand under the first.
    EXPECT_EQ(lines[0], "Error: " + text.substr(0, 71));
    EXPECT_EQ(lines[1], std::string(7, ' ') + text.substr(71, 71));
    EXPECT_EQ(lines[2], std::string(7, ' ') + text.substr(142));
}

// ostrel tells its other instances while a box is up ----------------------------------

class TFormRecorder : public vcl::TForm, public TSuiteMessageHandler {
public:
    TFormRecorder() : vcl::TForm(nullptr) { setObjectName("FormMain"); }
    void HandleSuiteMessage(platform::UINT msg, platform::WPARAM w, platform::LPARAM) override
    {
        // Only the message and its first parameter are kept, in the order of arrival.
        received.emplace_back(msg, w);
    }
    std::vector<std::pair<platform::UINT, platform::WPARAM>> received;
};

TEST_F(MsgBox_, OstrelAnnouncesTheBoxToItsInstances)
{
    InstallTestLang();
    InstanceNumber = 3;
    TFormRecorder main;
    TFormDummy dummy(&main, OstrelWindowTitle(3));
    // Announcing is a switch for the whole program, so it is on just for this one box.
    RVFormStack2::SetAnnounce(true);
    t_.AnswerBox(vcl::IDOK);
    MsgBox(vcl::MB_OK, "Busy now");
    RVFormStack2::SetAnnounce(false);
    // The messages arrive through the event loop and not during the call, so the loop pumps until
    // both are there. It gives up after 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && main.received.size() < 2; ++i) {
        t_.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The upper half carries the instance number plus 16: 3 + 16 = 19, or 0x13, gives 0x130201 and
    // 0x130202. The order of the two messages counts as well.
    const platform::WPARAM high = static_cast<platform::WPARAM>(3 + 16) << 16;
    EXPECT_EQ(main.received, (std::vector<std::pair<platform::UINT, platform::WPARAM>>{
                                 {WM_SUITE, high | 0x201}, {WM_SUITE, high | 0x202}}));
}

TEST_F(MsgBox_, OtherProgramsAnnounceNothing)
{
    InstallTestLang();
    TFormRecorder main;
    TFormDummy dummy(&main, OstrelWindowTitle(0));
    t_.AnswerBox(vcl::IDOK);
    MsgBox(vcl::MB_OK, "Quiet");
    // That nothing comes can only be shown by waiting, here 20 rounds of at least 5 ms. There is
    // no early end, since a late message must be caught too.
    for (int i = 0; i < 20; ++i) {
        t_.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(main.received.empty());
}

} // namespace
