// A program without forms (a tool, a model test): the core's boxes write their text to
// stderr and answer with their default button, waits sleep, and the log has no window.
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/support/log_fixture.h"
#include "common/uihooks.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <string>
#include <thread>

using halverd::test::CommonTest;
using halverd::test::LogTest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using namespace platform::msgbox;

namespace {

// The low bits of the flags choose the set of buttons and MB_DEFBUTTON2 or 3 the position in it:
// MB_YESNOCANCEL with MB_DEFBUTTON3 answers IDCANCEL, its third button. Caption and text go out as
// one line, joined by a colon.
TEST(WithoutForms, BoxesAnswerWithTheirDefaultButtonAndWriteToStderr)
{
    struct Case { unsigned flags; int answer; } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},   // no third button: the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        CaptureStderr();
        EXPECT_EQ(MsgBoxCaption("Ostrel", c.flags, "Write the disc?"), c.answer);
        EXPECT_EQ(GetCapturedStderr(), "Ostrel: Write the disc?\n");
    }
    CaptureStderr();
    // An empty text answers 0 and writes nothing, so the captured output holds just the line of
    // ErrorBox, which has no caption.
    EXPECT_EQ(MsgBox(MB_OK, ""), 0);
    EXPECT_EQ(ErrorBox("No disc"), IDOK);
    EXPECT_EQ(GetCapturedStderr(), "No disc\n");
}

// Two texts are asked for but one message is expected, so the failed load must be remembered.
// ResetLanguage at the start forgets an earlier result, and at the end keeps this failure from the
// next test.
TEST(WithoutForms, MissingLanguageFileIsSaidOnStderrOnce)
{
    halverd::test::TestRoots roots;
    ResetLanguage();
    SetProgramPath("C:\\Nowhere\\bin\\mkimage.EXE");
    CaptureStderr();
    EXPECT_STREQ(LangText(21), "");
    EXPECT_STREQ(LangText(22), "");
    EXPECT_EQ(GetCapturedStderr(), "Error: \"C:\\Nowhere\\mkimage\\mkimage.SOE\" File not found.\n");
    EXPECT_FALSE(LangLoaded());
    ResetLanguage();
}

// This thread is made the main one, so the wait takes the main-thread way although there is no
// message loop. The manual clock lets the difference be exact, as real time adds nothing to the
// 300 ms.
TEST(WithoutForms, WaitsOnTheMainThreadSleepPlainly)
{
    platform::ScopedManualClock clock;
    MainThreadId = std::this_thread::get_id();
    EXPECT_FALSE(Ui().HasMessageLoop());
    const std::uint32_t start = platform::GetTickCount();
    WaitPumping(300);
    EXPECT_EQ(platform::GetTickCount() - start, 300u);
}

using Keeper_ = LogTest;

// Deleting TheKeeper must also remove the log, which the null TheLog shows. ExitCommonUnit comes
// after that.
TEST_F(Keeper_, StartsWithTheProgramLogAndNoWindows)
{
    DevelopmentMode = true;
    ASSERT_TRUE(InitCommonUnit());
    ASSERT_NE(TheLog, nullptr);
    ASSERT_TRUE(TheLog->Open("C:\\Logs\\ostrel.LOG"));
    TheLog->ShowLogWindow(true);
    EXPECT_FALSE(TheLog->IsLogWindowVisible());
    delete TheKeeper;
    EXPECT_EQ(TheLog, nullptr);
    ExitCommonUnit();
}

using Start_ = CommonTest;

// CommonTest installs no language file by itself, and that is why the start is refused. TheKeeper
// is deleted and the unit left after a refusal too.
TEST_F(Start_, ARefusedStartIsSaidOnStderr)
{
    CaptureStderr();
    EXPECT_FALSE(InitCommonUnit());
    const std::string said = GetCapturedStderr();
    EXPECT_NE(said.find("File not found."), std::string::npos) << said;
    delete TheKeeper;
    ExitCommonUnit();
}

} // namespace
