#include "common_fixture.h"

#include "common/formstack2.h"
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

using halverd::test::CommonTest;
using halverd::test::FormTest;

namespace {

class Keeper_ : public CommonTest {
protected:
    void TearDown() override
    {
        delete TheKeeper;
        ExitCommonUnit();
        RVSystemKeeper::MakeLog = nullptr;
        RVSystemKeeper::MakeStatusWindow = nullptr;
        RVSystemKeeper::DeleteDriveList = nullptr;
        CommonTest::TearDown();
    }
};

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
    RVSystemKeeper::MakeLog = [&] { return std::make_unique<RecordingLog>(&logGone); };
    RVSystemKeeper::DeleteDriveList = [&] { drivesGone = true; };
    ASSERT_TRUE(InitCommonUnit());
    EXPECT_STREQ(SystemIniPath->CStr(), "C:\\Program Files\\KAVRIN\\HALVERD.INI");
    ASSERT_NE(TheLog, nullptr);
    ASSERT_NE(TheFormStack, nullptr);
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
    EXPECT_STREQ(SystemIniPath->CStr(), "HALVERD.INI");
}

TEST_F(Keeper_, AFinalBackslashOfTheInstallDirectoryIsNotDoubled)
{
    FormTest t;
    InstallTestLang();
    ASSERT_TRUE(common::WriteRegString(platform::HKEY_LOCAL_MACHINE, "\\Software\\KAVRIN\\Ostrel", "InstallDirectory",
                                       "D:\\Suite\\"));
    ASSERT_TRUE(InitCommonUnit());
    EXPECT_STREQ(SystemIniPath->CStr(), "D:\\Suite\\HALVERD.INI");
}

TEST_F(Keeper_, MissingLanguageFileRefusesTheStart)
{
    FormTest t;
    t.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(InitCommonUnit());
    EXPECT_EQ(t.Boxes().size(), 1u);
}

TEST_F(Keeper_, LanguageFileWithoutTheNamesRefusesTheStart)
{
    FormTest t;
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{21, "\\Software\\KAVRIN\\Ostrel"}, {22, "\\Software\\KAVRIN\\Halverd"}});
    t.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(InitCommonUnit());
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_NE(t.Boxes()[0].text.find("text 23"), std::string::npos);
}

TEST(ProgramVersion, SplitsTheFileVersion)
{
    struct Case { const char* text; bool ok; int major, minor, build; platform::DWORD word; } cases[] = {
        {"2.1.0.57", true, 2, 1, 57, 0x0201},
        {"2.1", true, 2, 1, 0, 0x0201},
        {"3", true, 3, 0, 0, 0x0300},
        {"", false, -1, -1, -1, 0x0777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetProgramFileVersion(c.text);
        ProgramVersionWord = 0x0777;
        int major = -1, minor = -1, build = -1;
        EXPECT_EQ(GetProgramVersion(&major, &minor, &build), c.ok);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        EXPECT_EQ(build, c.build);
        EXPECT_EQ(ProgramVersionWord, c.word);
    }
    EXPECT_TRUE(IsWinNT());
    EXPECT_FALSE(IsWin9x());
}

TEST(WaitPumping, ZeroStillHandlesPendingMessagesOnce)
{
    FormTest t;
    MainThreadId = std::this_thread::get_id();
    bool ran = false;
    QMetaObject::invokeMethod(vcl::Application->MainForm() ? static_cast<QObject*>(vcl::Application->MainForm())
                                                           : static_cast<QObject*>(QCoreApplication::instance()),
                              [&] { ran = true; }, Qt::QueuedConnection);
    std::uint32_t start = platform::GetTickCount();
    WaitPumping(0);
    EXPECT_TRUE(ran);
    WaitPumping(1000);
    EXPECT_GE(platform::GetTickCount() - start, 1000u);
}

TEST(WaitPumping, OtherThreadsSleepPlainly)
{
    platform::ScopedManualClock clock;
    MainThreadId = std::this_thread::get_id();
    std::thread([] {
        std::uint32_t start = platform::GetTickCount();
        WaitPumping(300);
        EXPECT_EQ(platform::GetTickCount() - start, 300u);
    }).join();
}

TEST(ScreenSaver, RestoreBeforeAnySwitchSetsBackWhatItRead)
{
    ResetScreenSaverMemory();
    SystemScreenSaverState() = ScreenSaverState{true, false, true};
    EnableScreenSaver(true);
    EXPECT_TRUE(SystemScreenSaverState().screenSaver);
    EXPECT_FALSE(SystemScreenSaverState().lowPower);
    EnableScreenSaver(false);
    EXPECT_FALSE(SystemScreenSaverState().screenSaver);
    EXPECT_FALSE(SystemScreenSaverState().powerOff);
    EnableScreenSaver(true);
    EXPECT_TRUE(SystemScreenSaverState().screenSaver);
    EXPECT_TRUE(SystemScreenSaverState().powerOff);
    ResetScreenSaverMemory();
}

TEST(CdromDrive, LettersOfAnyCaseAndUnknownLetters)
{
    EXPECT_FALSE(IsCdromDrive('q'));
    EXPECT_FALSE(IsCdromDrive('1'));
    EXPECT_EQ(IsCdromDrive('c'), IsCdromDrive('C'));
    EXPECT_FALSE(IsCdromDrive('C'));   // the system drive is a fixed disk
}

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
        EXPECT_EQ(form.Position(), vcl::poDesigned);
        EXPECT_EQ(form.Left(), (screen.width() - 201) / 2 + 20 * instance);
        EXPECT_EQ(form.Top(), (screen.height() - 101) / 2 + 20 * instance);
        EXPECT_EQ(form.Width(), 201);
        EXPECT_EQ(form.Height(), 101);
    }
    InstanceNumber = saved;
    CenterForm(nullptr);
}

} // namespace
