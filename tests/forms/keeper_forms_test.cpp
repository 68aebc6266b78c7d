// The keeper with the forms behind the core's hooks: the start-up and its boxes, the form
// stack, the message loop and centring.
#include "gui_fixture.h"

#include "forms/formstack2.h"
#include "forms/keeper_forms.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/regvalues.h"
#include "common/signal.h"
#include "platform/clock.h"
#include "platform/vcl/vcl.h"
#include "vcl/support/form_test.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <thread>

using halverd::test::CommonGuiTest;
using halverd::test::FormTest;

namespace {

// Teardown deletes the keeper first, which is harmless when a test has already deleted it or the
// start was refused, as the pointer is then null. The hooks are static and may hold references to
// a finished test's locals, so they are cleared before the next test.
class Keeper_ : public CommonGuiTest {
protected:
    void TearDown() override
    {
        delete TheKeeper;
        ExitCommonUnit();
        RVSystemKeeper::MakeLog = nullptr;
        MakeStatusWindow = nullptr;
        RVSystemKeeper::DeleteDriveList = nullptr;
        CommonGuiTest::TearDown();
    }
};

// Reports its own destruction through gone_, so the flag must outlive the log.
class RecordingLog : public RVLog2 {
public:
    explicit RecordingLog(bool* gone) : gone_(gone) {}
    ~RecordingLog() override { *gone_ = true; }
    bool* gone_;
};

TEST_F(Keeper_, SystemIniPathFollowsTheInstallDirectory)
{
    FormTest t;
    InstallTestLang();
    ASSERT_TRUE(common::WriteRegString(platform::HKEY_LOCAL_MACHINE, "\\Software\\KAVRIN\\Ostrel", "InstallDirectory",
                                       "C:\\Program Files\\KAVRIN"));
    bool logGone = false, drivesGone = false;
    // Both hooks must be in place before InitCommonUnit, which makes the log. They refer to
    // locals, so this test deletes the keeper itself while the flags still exist.
    RVSystemKeeper::MakeLog = [&] { return std::make_unique<RecordingLog>(&logGone); };
    RVSystemKeeper::DeleteDriveList = [&] { drivesGone = true; };
    ASSERT_TRUE(InitCommonUnit());
    EXPECT_STREQ(SystemIniPath->CStr(), "C:\\Program Files\\KAVRIN\\HALVERD.INI");
    ASSERT_NE(TheLog, nullptr);
    ASSERT_NE(TheFormStack, nullptr);
    // Deleting the keeper also destroys the log, calls the drive list hook and clears the global
    // pointers.
    delete TheKeeper;
    EXPECT_EQ(TheKeeper, nullptr);
    EXPECT_EQ(TheLog, nullptr);
    EXPECT_TRUE(logGone);
    EXPECT_TRUE(drivesGone);
}

TEST_F(Keeper_, WithoutInstallDirectoryTheIniPathIsTheBareName)
{
    FormTest t;
    InstallTestLang();
    ASSERT_TRUE(InitCommonUnit());
    // With no directory in the registry, no separator is put in front of the name either.
    EXPECT_STREQ(SystemIniPath->CStr(), "HALVERD.INI");
}

TEST_F(Keeper_, AFinalBackslashOfTheInstallDirectoryIsNotDoubled)
{
    FormTest t;
    InstallTestLang();
    // The value ends in a backslash, and the expected path still has just one before HALVERD.INI.
    ASSERT_TRUE(common::WriteRegString(platform::HKEY_LOCAL_MACHINE, "\\Software\\KAVRIN\\Ostrel", "InstallDirectory",
                                       "D:\\Suite\\"));
    ASSERT_TRUE(InitCommonUnit());
    EXPECT_STREQ(SystemIniPath->CStr(), "D:\\Suite\\HALVERD.INI");
}

TEST_F(Keeper_, MissingLanguageFileRefusesTheStart)
{
    FormTest t;
    // No language file is installed here, so the start fails with one box, which needs its answer
    // queued beforehand.
    t.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(InitCommonUnit());
    EXPECT_EQ(t.Boxes().size(), 1u);
}

TEST_F(Keeper_, LanguageFileWithoutTheNamesRefusesTheStart)
{
    FormTest t;
    // Texts 21 and 22 are present and 23 is not, so the box must name 23, the first one missing.
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{21, "\\Software\\KAVRIN\\Ostrel"}, {22, "\\Software\\KAVRIN\\Halverd"}});
    t.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(InitCommonUnit());
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_NE(t.Boxes()[0].text.find("text 23"), std::string::npos);
}

TEST(WaitPumping, ZeroStillHandlesPendingMessagesOnce)
{
    FormTest t;
    MainThreadId = std::this_thread::get_id();
    bool ran = false;
    // A queued call runs only when messages are handled, so ran turns true only if the zero wait
    // pumps.
    QMetaObject::invokeMethod(vcl::Application->MainForm() ? static_cast<QObject*>(vcl::Application->MainForm())
                                                           : static_cast<QObject*>(QCoreApplication::instance()),
                              [&] { ran = true; }, Qt::QueuedConnection);
    std::uint32_t start = platform::GetTickCount();
    WaitPumping(0);
    EXPECT_TRUE(ran);
    WaitPumping(1000);
    // start was taken before the zero wait, so the limit holds for both waits together. The
    // unsigned difference stays right when the tick count wraps.
    EXPECT_GE(platform::GetTickCount() - start, 1000u);
}

// Each further instance is shifted by 20 pixels right and down. On a 1920 x 1080 screen, instance
// 2 gives a left of (1920 - 201) / 2 + 40 = 899 and a top of (1080 - 101) / 2 + 40 = 529; the odd
// sizes also fix the rounding down.
TEST(CenterForm, CentredWithTwentyPixelsPerInstance)
{
    FormTest t;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int saved = InstanceNumber;
    for (int instance : {0, 2}) {
        InstanceNumber = instance;
        vcl::TForm form;
        form.SetPosition(vcl::poScreenCenter);
        form.SetBounds(0, 0, 201, 101);
        CenterForm(&form);
        // Centring turns the automatic placement off, and the computed position is the one that
        // holds.
        EXPECT_EQ(form.Position(), vcl::poDesigned);
        EXPECT_EQ(form.Left(), (screen.width() - 201) / 2 + 20 * instance);
        EXPECT_EQ(form.Top(), (screen.height() - 101) / 2 + 20 * instance);
        EXPECT_EQ(form.Width(), 201);
        EXPECT_EQ(form.Height(), 101);
    }
    // InstanceNumber is a global, so later tests need its old value back.
    InstanceNumber = saved;
    // A null form must be accepted without a crash.
    CenterForm(nullptr);
}

// Without the language file the start-up box says so, once.
TEST(LangTextMissing, SaysSoOnceAndLeavesTextsEmpty)
{
    FormTest t;
    halverd::test::TestRoots roots;
    // Forgets a language loaded by an earlier test, which would otherwise answer the lookups
    // below.
    ResetLanguage();
    SetProgramPath("C:\\Nowhere\\bin\\ostrel.EXE");
    t.AnswerBox(vcl::IDOK);
    EXPECT_STREQ(LangText(21), "");
    // Only one box is expected, so this second lookup must fail silently.
    EXPECT_STREQ(LangText(22), "");
    EXPECT_FALSE(LangLoaded());
    ASSERT_EQ(t.Boxes().size(), 1u);
    // The path named is not beside the program: the bin folder gives way to one named after the
    // program.
    EXPECT_EQ(t.Boxes()[0].text, "Error: \"C:\\Nowhere\\ostrel\\ostrel.SOE\" File not found.");
    EXPECT_EQ(t.Boxes()[0].flags, unsigned(vcl::MB_OK | vcl::MB_ICONERROR));
    EXPECT_EQ(LangFailedPath(), "C:\\Nowhere\\ostrel\\ostrel.SOE");
    // Clears the failed state so that later tests can load a language again.
    ResetLanguage();
}

} // namespace
