// The keeper's services that need no forms: versions, platform, screen saver, drives,
// and waiting off the main thread.
#include "common/keeper.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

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


TEST(WaitPumping, OtherThreadsSleepPlainly)
{
    platform::ScopedManualClock clock;
    // Makes the test's own thread the main one, so the thread started next takes the plain
    // sleeping path. The manual clock advances by exactly 300.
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
    // Nothing was switched off yet, so this must leave the state as found. The later pair clears
    // the settings and then restores them from memory.
    EnableScreenSaver(true);
    EXPECT_TRUE(SystemScreenSaverState().screenSaver);
    EXPECT_FALSE(SystemScreenSaverState().lowPower);
    EnableScreenSaver(false);
    EXPECT_FALSE(SystemScreenSaverState().screenSaver);
    EXPECT_FALSE(SystemScreenSaverState().powerOff);
    EnableScreenSaver(true);
    EXPECT_TRUE(SystemScreenSaverState().screenSaver);
    EXPECT_TRUE(SystemScreenSaverState().powerOff);
    // The memory outlives the test, so it is emptied for whichever test follows.
    ResetScreenSaverMemory();
}


TEST(CdromDrive, LettersOfAnyCaseAndUnknownLetters)
{
    EXPECT_FALSE(IsCdromDrive('q'));
    EXPECT_FALSE(IsCdromDrive('1'));
    EXPECT_EQ(IsCdromDrive('c'), IsCdromDrive('C'));
    EXPECT_FALSE(IsCdromDrive('C'));   // the system drive is a fixed disk
}


} // namespace
