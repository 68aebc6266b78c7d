/*
 * Checks where the platform layer takes its folders, computer name and time from. The root tests
 * set up an environment through TestRoots and compare what the getters answer; the last test shows
 * that a child process inherits it. The clock tests install a manual clock for one scope, in which
 * Sleep advances the time at once instead of waiting.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/roots.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <cstdlib>

using halverd::test::TestRoots;

TEST(Roots, ComeFromTheEnvironment)
{
    TestRoots roots("mybox");
    EXPECT_EQ(platform::HomeRoot(), roots.home());
    EXPECT_EQ(platform::MachineRoot(), roots.machine());
    EXPECT_EQ(platform::RuntimeRoot(), roots.runtime());
    EXPECT_EQ(platform::ComputerName(), "MYBOX");
}

TEST(Roots, DefaultsFollowTheHomeRoot)
{
    TestRoots roots;
    // With the variable gone the machine root falls back to a folder below the home root.
    unsetenv("HALVERD_MACHINE");
    EXPECT_EQ(platform::MachineRoot(), roots.home() + "/machine");
    unsetenv("HALVERD_RUNTIME");
    setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    EXPECT_EQ(platform::RuntimeRoot(), "/run/user/77/halverd");
}

TEST(Roots, ComputerNameIsUpperCaseAndAtMostFifteenCharacters)
{
    TestRoots roots("averyveryverylongname");
    // The 21 characters are cut to the first 15.
    EXPECT_EQ(platform::ComputerName(), "AVERYVERYVERYLO");
}

TEST(Clock, ManualClockMovesOnlyWhenAskedOrSlept)
{
    platform::ScopedManualClock clock(5000, 1000000);
    EXPECT_EQ(platform::GetTickCount(), 5000u);
    platform::Sleep(3 * 3600 * 1000);          // three hours, at once
    EXPECT_EQ(platform::GetTickCount64(), 5000u + 3 * 3600 * 1000);
    EXPECT_EQ(platform::WallClockSeconds(), (1000000 + 3 * 3600 * 1000) / 1000);
    clock->Advance(1);
    EXPECT_EQ(platform::GetTickCount(), 5001u + 3 * 3600 * 1000);
}

TEST(Clock, TickCountWrapsAtThirtyTwoBits)
{
    platform::ScopedManualClock clock(0xFFFFFFF0ull);
    clock->Advance(0x20);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the low 32 bits are 0x10.
    EXPECT_EQ(platform::GetTickCount(), 0x10u);
}

TEST(Clock, RealClockIsBackAfterTheScope)
{
    { platform::ScopedManualClock clock(1); }
    auto a = platform::GetTickCount64();
    platform::Sleep(20);
    // The bound is below the 20 ms slept, to leave room for coarse ticks.
    EXPECT_GE(platform::GetTickCount64() - a, 15u);
}

HALVERD_CHILD(PrintComputerName)
{
    std::printf("%s %s\n", platform::ComputerName().c_str(), args.empty() ? "" : args[0].c_str());
    return 3;
}

TEST(TestSupport, ChildProcessSeesTheSameRoots)
{
    TestRoots roots("kid");
    auto child = halverd::test::Child::Start("PrintComputerName", {"hello"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    EXPECT_EQ(line, "KID hello");
    EXPECT_EQ(child.Wait(), 3);
}
