/*
 * Exercises the system helpers: the flag, event and critical section between threads, the cursor
 * guard, and the version, language, tick, key and window queries. The version and language answers
 * are cached, so a test that changes their source must call RVResetSystemCaches before asking
 * again, and FreshCaches does so at both ends of a test. Input comes from environment variables, a
 * version override, a manual clock or a hook; whatever a test installs is taken out again before
 * the next one runs.
 */
#include "rvl/rvsys.h"

#include "platform/clock.h"
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Sets an environment variable (null: unsets it) and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            // Copied at once, because the setenv below may invalidate the pointer that getenv
            // returned.
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Fresh caches before and after, so each case sees its own platform answer.
struct FreshCaches {
    FreshCaches() { RVResetSystemCaches(); }
    // The override goes first; resetting before it was cleared would leave room for the faked
    // answer to be cached again.
    ~FreshCaches()
    {
        platform::ClearVersionOverride();
        RVResetSystemCaches();
    }
};

TEST(RVInterlockedFlag, FreshFlagRefusesOnceThenWorks)
{
    RVInterlockedFlag flag;
    EXPECT_EQ(flag.Value(), -1);
    // Exchange reports true when it changed a word that was already 0 or 1. Here the word goes -1,
    // 1, 0, 1, 1, 0, 0, which gives false, true, true, false, true, false.
    EXPECT_FALSE(flag.Exchange(true));   // the word was -1
    EXPECT_EQ(flag.Value(), 1);          // but it is busy now
    EXPECT_TRUE(flag.Exchange(false));
    EXPECT_TRUE(flag.Exchange(true));
    EXPECT_FALSE(flag.Exchange(true));
    EXPECT_TRUE(flag.Exchange(false));
    EXPECT_FALSE(flag.Exchange(false));
}

TEST(RVInterlockedFlag, OnlyOneThreadOwnsIt)
{
    RVInterlockedFlag flag;
    // Takes the word from -1 to 0. Without this the first thread would be refused because of the
    // -1 and the others because of the 1, leaving no owner at all.
    flag.Exchange(false);
    std::atomic<int> owners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // The threads never release the flag, so the count does not depend on the order in
            // which they run.
            if (flag.Exchange(true))
                ++owners;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(owners.load(), 1);
}

TEST(RVEvent, ManualResetStaysSignalled)
{
    RVEvent event;
    EXPECT_FALSE(event.Wait(0));
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(0));
    // A second wait succeeds because the first one did not consume the signal; Reset alone takes
    // it back.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.Wait(10));
}

TEST(RVEvent, WakesAWaiterFromAnotherThread)
{
    RVEvent event;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_TRUE(event.Wait(platform::INFINITE));
    setter.join();
}

TEST(RVEvent, AFailedWaitIsNotASignal)
{
    RVEvent event;
    // Starts at -1 so that a result that was never stored differs from a failed wait, 0, and from
    // a signal, 1.
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = event.Wait(10000) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Closing ends the wait long before its 10 seconds are up, and the waiter must see that as a
    // failure.
    EXPECT_TRUE(event.Close());
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(RVEvent, WithoutAHandleEverythingFails)
{
    RVEvent event;
    // The first Close gives the handle up; the second finds none and fails like the calls after
    // it.
    EXPECT_TRUE(event.Close());
    EXPECT_FALSE(event.Close());
    EXPECT_FALSE(event.Set());
    EXPECT_FALSE(event.Reset());
    EXPECT_FALSE(event.Wait(0));
}

TEST(RVCriticalSection, ReentrantAndExclusive)
{
    RVCriticalSection section;
    EXPECT_TRUE(section.Enter());
    // Lock(true, -1) counts as a second Enter and Lock(false, -1) below as a Leave. The depth goes
    // 1, 2, 1, 0, and the other thread gets in at 0.
    EXPECT_TRUE(section.Lock(true, -1));
    std::atomic<bool> entered{false};
    std::thread other([&] {
        section.Enter();
        entered = true;
        section.Leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    EXPECT_TRUE(section.Leave());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(entered.load());   // still held once
    EXPECT_TRUE(section.Lock(false, -1));
    other.join();
    EXPECT_TRUE(entered.load());
}

// Leave returns true even when the caller holds nothing, so its result does not tell whether the
// section was released.
TEST(RVCriticalSection, LeavingUnheldIsHarmless)
{
    RVCriticalSection section;
    EXPECT_TRUE(section.Leave());
    // This thread ends while still inside, so the section belongs to somebody else when the test
    // calls Leave.
    std::thread holder([&] { section.Enter(); });
    holder.join();
    EXPECT_TRUE(section.Leave());   // not ours: nothing happens
}

TEST(RVSetCursor, SecondSetKeepsTheFirstSavedCursor)
{
    platform::SetScreenCursor(0);
    {
        RVSetCursor guard(-11);
        EXPECT_EQ(platform::GetScreenCursor(), -11);
        // The guard saved 0 when it was built with -11. If Set saved again, it would keep -11 and
        // leave that behind at the end of the scope.
        guard.Set(-19);
        EXPECT_EQ(platform::GetScreenCursor(), -19);
    }
    EXPECT_EQ(platform::GetScreenCursor(), 0);
    {
        // A guard that was never set has nothing saved, so the -2 put there during its life must
        // survive it.
        RVSetCursor unset;
        platform::SetScreenCursor(-2);
    }
    EXPECT_EQ(platform::GetScreenCursor(), -2);
    // The cursor is shared by the whole process and is put back for later tests.
    platform::SetScreenCursor(0);
}

TEST(RVGetOsVersion, NtByDefaultAnd98OnThe9xPlatform)
{
    FreshCaches fresh;
    {
        // Unset here so that a value from the shell running the tests cannot change the default.
        ScopedEnv env("HALVERD_PLATFORM", nullptr);
        EXPECT_EQ(RVGetOsVersion(), 0x20500u);
        EXPECT_FALSE(RVIsWin9x());
        EXPECT_TRUE(RVIsNt4OrLater());
    }
    // Without this the NT answer cached in the block above would also be given for 9x.
    RVResetSystemCaches();
    {
        ScopedEnv env("HALVERD_PLATFORM", "9x");
        EXPECT_EQ(RVGetOsVersion(), 0x1040Au);
        EXPECT_TRUE(RVIsWin9x());
        EXPECT_FALSE(RVIsNt4OrLater());
    }
}

TEST(RVGetOsVersion, IsNt4OrLaterTable)
{
    // The word is the platform id shifted by 16, the major version by 8, and the minor version: NT
    // 3.51 gives 0x20000 + 0x300 + 0x33 = 0x20333. The ntFour column holds for major 4 alone, nt51
    // from 5.1 upwards, and on 9x all three NT columns are false, even for 4.90.
    struct Case { std::uint32_t platformId, major, minor; std::uint32_t word; bool win9x, nt4, ntFour, nt51; } cases[] = {
        {platform::VER_PLATFORM_WIN32_NT, 3, 51, 0x20333, false, false, false, false},
        {platform::VER_PLATFORM_WIN32_NT, 4, 0, 0x20400, false, true, true, false},
        {platform::VER_PLATFORM_WIN32_NT, 4, 255, 0x204FF, false, true, true, false},
        {platform::VER_PLATFORM_WIN32_NT, 5, 0, 0x20500, false, true, false, false},
        {platform::VER_PLATFORM_WIN32_NT, 5, 1, 0x20501, false, true, false, true},
        {platform::VER_PLATFORM_WIN32_NT, 10, 0, 0x20A00, false, true, false, true},
        {platform::VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x10400, true, false, false, false},
        {platform::VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x1045A, true, false, false, false},
    };
    FreshCaches fresh;
    for (const Case& c : cases) {
        platform::OsVersionInfo info;
        info.platformId = c.platformId;
        info.majorVersion = c.major;
        info.minorVersion = c.minor;
        platform::SetVersionOverride(&info);
        RVResetSystemCaches();
        EXPECT_EQ(RVGetOsVersion(), c.word);
        EXPECT_EQ(RVIsWin9x(), c.win9x) << std::hex << c.word;
        EXPECT_EQ(RVIsNt4OrLater(), c.nt4) << std::hex << c.word;
        EXPECT_EQ(IsWinNT4(), c.ntFour) << std::hex << c.word;
        EXPECT_EQ(IsWinNT51OrLater(), c.nt51) << std::hex << c.word;
    }
}

TEST(RVGetOsVersion, AFailedQueryIsTriedAgain)
{
    FreshCaches fresh;
    // Passing null makes the query fail, while ClearVersionOverride brings the real answer back.
    // No cache reset stands between the two reads, so a cached 0 would show up in the second.
    platform::SetVersionOverride(nullptr);
    EXPECT_EQ(RVGetOsVersion(), 0u);
    platform::ClearVersionOverride();
    EXPECT_EQ(RVGetOsVersion(), 0x20500u);
}

TEST(RVGetSystemLanguage, FromTheEnvironment)
{
    // HALVERD_LANGUAGE wins over LC_ALL, and LC_ALL over LANG. It takes a name, a decimal or a hex
    // id: 1041 is 0x411. An unusable value such as "bogus" falls through to the next source, and a
    // locale that is neither Japanese nor English ends as 0x409. An explicit 0x407 is kept,
    // though, and is neither of the two.
    struct Case { const char* language; const char* lcAll; const char* lang; unsigned id; bool ja, en; } cases[] = {
        {"ja", nullptr, nullptr, 0x411, true, false},
        {"en", nullptr, "ja_JP.UTF-8", 0x409, false, true},
        {"1041", nullptr, nullptr, 1041, true, false},
        {"0x0809", nullptr, nullptr, 0x809, false, true},
        {"0x0407", nullptr, nullptr, 0x407, false, false},
        {nullptr, nullptr, "ja_JP.UTF-8", 0x411, true, false},
        {nullptr, "C", "ja_JP.UTF-8", 0x409, false, true},
        {nullptr, "ja_JP.eucJP", "C", 0x411, true, false},
        {nullptr, nullptr, "de_DE.UTF-8", 0x409, false, true},
        {"bogus", nullptr, "ja_JP", 0x411, true, false},
    };
    FreshCaches fresh;
    for (const Case& c : cases) {
        // All three are set for each row, null meaning unset, so nothing from the previous row or
        // the shell leaks in.
        ScopedEnv a("HALVERD_LANGUAGE", c.language), b("LC_ALL", c.lcAll), d("LANG", c.lang);
        RVResetSystemCaches();
        EXPECT_EQ(RVGetSystemLanguage(), c.id) << (c.language ? c.language : "-");
        EXPECT_EQ(RVIsJapaneseSystem(), c.ja);
        EXPECT_EQ(RVIsEnglishSystem(), c.en);
    }
}

TEST(RVGetSystemLanguage, ReadOnceAndKept)
{
    FreshCaches fresh;
    ScopedEnv a("HALVERD_LANGUAGE", "ja");
    EXPECT_TRUE(RVIsJapaneseSystem());
    // Saves the "ja" set above. Destruction runs backwards, so "ja" returns first and then the
    // value from before the test.
    ScopedEnv b("HALVERD_LANGUAGE", "en");
    EXPECT_TRUE(RVIsJapaneseSystem());
}

TEST(RVElapsedTicks, CountsFromTheFirstCallAndWraps)
{
    FreshCaches fresh;
    platform::ScopedManualClock clock(0xFFFFFF00ull);
    // The first call fixes the start, so it gives 0 although the clock already stands at
    // 0xFFFFFF00.
    EXPECT_EQ(RVElapsedTicks(), 0u);
    clock->Advance(250);   // the tick count wraps past 2^32
    EXPECT_EQ(RVElapsedTicks(), 250u);
}

TEST(RVIsKeyDown, ReadsTheKeyStateHook)
{
    EXPECT_FALSE(RVIsKeyDown(0x10));
    // The top bit, 0x8000, means down. Other keys answer 1, the toggle bit, so a plain test for
    // non-zero would wrongly report 0x7B as down.
    platform::SetKeyStateHook([](int vk) -> std::int16_t { return vk == 0x10 ? static_cast<std::int16_t>(0x8000) : 1; });
    EXPECT_TRUE(RVIsKeyDown(0x10));
    EXPECT_FALSE(RVIsKeyDown(0x7B));   // toggled but not down
    platform::SetKeyStateHook(nullptr);
    EXPECT_FALSE(RVIsKeyDown(0x10));
}

TEST(RVForceForegroundWindow, GoesThroughTheHook)
{
    int window = 0;
    EXPECT_FALSE(RVForceForegroundWindow(&window));
    void* seen = nullptr;
    // The hook writes to a local through a reference, so it has to be removed before the test
    // returns.
    platform::SetForegroundHook([&seen](void* w) {
        seen = w;
        return true;
    });
    EXPECT_TRUE(RVForceForegroundWindow(&window));
    EXPECT_EQ(seen, &window);
    EXPECT_FALSE(RVForceForegroundWindow(nullptr));
    platform::SetForegroundHook(nullptr);
}

} // namespace
