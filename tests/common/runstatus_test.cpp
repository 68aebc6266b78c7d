/*
 * Tests the run status through which programs tell one another their state and pass requests, and
 * the named lock that guards it. A status is a registry number under a program's own key; the
 * fixture creates the keys, since a write does not. The tests set a current value, try to write
 * another and check whether it was taken or refused. Waiting is measured on a manual clock, so the
 * timeouts cost no real time. Threads and a child process then show who may take, release or lose
 * the lock.
 */
#include "common/support/common_fixture.h"

#include "common/langtext.h"
#include "common/regvalues.h"
#include "common/runstatus.h"
#include "platform/clock.h"
#include "platform/kernelobj.h"
#include "support/child_process.h"

#include <thread>

using halverd::test::CommonTest;

namespace {

class RunStatus_ : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        InstallTestLang();
        CreateKey(21);
        CreateKey(22);
        CreateKey(23);
    }
    // Writes the registry value directly, past the lock and the rules of WriteRunStatus, so a test
    // can begin from any state, a pending request included.
    void SetMirel(RUNSTATUS v)
    {
        ASSERT_TRUE(common::WriteRegDwordExisting(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", v));
    }
};

TEST_F(RunStatus_, MissingValuesAndOtherTypesReadAsZero)
{
    EXPECT_EQ(GetMirelRunStatus(), 0u);
    EXPECT_EQ(ReadRunStatus("\\Software\\Nobody"), 0u);
    // The digits are stored as a string, not a number; a value of the wrong type counts as missing
    // and is not converted.
    ASSERT_TRUE(common::WriteRegString(platform::HKEY_CURRENT_USER, LangText(22), "RunStatus", "19"));
    EXPECT_EQ(GetMirelRunStatus(), 0u);
}

TEST_F(RunStatus_, NothingIsWrittenForAProgramWithoutItsKey)
{
    EXPECT_FALSE(WriteRunStatus("\\Software\\KAVRIN\\Nobody", RUNSTATUS_ACTIVE));
    platform::HKEY key = nullptr;
    // Nonzero means the key could not be opened: the refused write must not have created it along
    // the way.
    EXPECT_NE(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, "Software\\KAVRIN\\Nobody", platform::KEY_READ, &key), 0);
}

// What a write does for each (current value, new value): written, or refused.
TEST_F(RunStatus_, RequestAndStateTable)
{
    // Keeps the last case quick: a request over a pending one waits before it is refused.
    platform::ScopedManualClock clock;
    struct Case { RUNSTATUS current, value; bool written; } cases[] = {
        {0, RUNSTATUS_ACTIVE, true},
        {RUNSTATUS_ACTIVE, RUNSTATUS_HIDDEN, true},
        {RUNSTATUS_ACTIVE, RUNSTATUS_REQ_RELOADDISC | 2u << 16, true},
        {RUNSTATUS_BACKGROUND, RUNSTATUS_REQ_NEWDISC, true},
        {0, RUNSTATUS_REQ_BLANKDISC, false},                      // not running
        {RUNSTATUS_REQ_OPENDISC, RUNSTATUS_ACTIVE, true},         // the program's own answer
        {RUNSTATUS_REQ_OPENDISC, RUNSTATUS_REQ_SELECTDISC, false}, // pending request
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.current << " <- " << c.value);
        SetMirel(c.current);
        EXPECT_EQ(WriteRunStatus(LangText(22), c.value), c.written);
        // A refused write must leave the current value untouched.
        EXPECT_EQ(GetMirelRunStatus(), c.written ? c.value : c.current);
    }
}

TEST_F(RunStatus_, RequestToAStoppedProgramFailsAtOnce)
{
    platform::ScopedManualClock clock;
    std::uint32_t start = platform::GetTickCount();
    EXPECT_FALSE(SetMirelRunStatus(RUNSTATUS_REQ_NEWDISC, 1));
    // There is no point in waiting for a program that is not running, so the clock must not have
    // moved at all.
    EXPECT_EQ(platform::GetTickCount() - start, 0u);
}

TEST_F(RunStatus_, PendingRequestBlocksForFiveSecondsInStepsOf200)
{
    platform::ScopedManualClock clock;
    SetMirel(RUNSTATUS_REQ_OPENDISC | 1u << 16);
    std::uint32_t start = platform::GetTickCount();
    EXPECT_FALSE(SetMirelRunStatus(RUNSTATUS_REQ_RELOADDISC, 1));
    std::uint32_t waited = platform::GetTickCount() - start;
    // More than 5000, at most 5200 and a multiple of 200 leave a single result: 5200, or 26 steps.
    EXPECT_GT(waited, 5000u);
    EXPECT_LE(waited, 5200u);
    EXPECT_EQ(waited % 200, 0u);
    // Giving up must also release the lock, or other programs would stay shut out.
    EXPECT_FALSE(platform::MutexExists(kRunStatusLockName));
}

TEST_F(RunStatus_, OwnRequestIsNotWrittenOverAnOwnRequest)
{
    platform::ScopedManualClock clock;
    ASSERT_TRUE(SetOstrelRunStatus(RUNSTATUS_ACTIVE));
    EXPECT_TRUE(SetOstrelRunStatus(RUNSTATUS_REQ_OPENDISC, 3));
    // The argument 3 lands in the upper half. While this request is pending another is refused,
    // but a plain state such as HIDDEN replaces it.
    EXPECT_EQ(LastOwnRunStatus(), RUNSTATUS_REQ_OPENDISC | 3u << 16);
    EXPECT_FALSE(SetOstrelRunStatus(RUNSTATUS_REQ_NEWDISC, 3));
    EXPECT_TRUE(SetOstrelRunStatus(RUNSTATUS_HIDDEN));
    EXPECT_EQ(GetOstrelRunStatus(), RUNSTATUS_HIDDEN);
}

// The hold is not counted: a second take by the same thread fails, and one release is enough to
// end it. Releasing without a hold reports false.
TEST_F(RunStatus_, LockTwiceFailsAndAnUnheldLockIsNotReleased)
{
    EXPECT_FALSE(LockRunStatus(false, 0));
    ASSERT_TRUE(LockRunStatus(true, 0));
    EXPECT_FALSE(LockRunStatus(true, 0));
    EXPECT_TRUE(platform::MutexExists(kRunStatusLockName));
    EXPECT_TRUE(LockRunStatus(false, 0));
    EXPECT_FALSE(LockRunStatus(false, 0));
    EXPECT_FALSE(platform::MutexExists(kRunStatusLockName));
}

// A thread that did not take the lock (as a TOC refresh whose take failed) cannot
// drop another thread's hold.
TEST_F(RunStatus_, AnotherThreadCannotReleaseTheHold)
{
    ASSERT_TRUE(LockRunStatus(true, 0));
    // Both start as true, so the false values below must come from the calls in the thread.
    bool took = true, released = true;
    std::thread other([&] {
        took = LockRunStatus(true, 0);
        released = LockRunStatus(false, 0);
    });
    other.join();
    EXPECT_FALSE(took);
    EXPECT_FALSE(released);
    EXPECT_TRUE(platform::MutexExists(kRunStatusLockName));
    EXPECT_TRUE(LockRunStatus(false, 0));
}

TEST_F(RunStatus_, LockTimesOutWhileAnotherHolds)
{
    platform::ScopedManualClock clock;
    // The first argument makes this thread the owner. The attempt runs in another thread because a
    // mutex lets its owner in again without waiting.
    platform::HANDLE other = platform::CreateMutex(true, kRunStatusLockName);
    std::thread([&] {
        std::uint32_t start = platform::GetTickCount();
        EXPECT_FALSE(LockRunStatus(true, 1000));
        EXPECT_GE(platform::GetTickCount() - start, 1000u);
    }).join();
    platform::CloseHandle(other);
}

HALVERD_CHILD(HoldRunStatusLock)
{
    if (!LockRunStatus(true, 0)) return 2;
    std::printf("held\n");
    // Standard output to a pipe is buffered; without the flush the parent would wait for this line
    // until the sleep ended.
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}

TEST_F(RunStatus_, TheLockHoldsAcrossProcessesAndEndsWithTheHolder)
{
    auto child = halverd::test::Child::Start("HoldRunStatusLock");
    std::string line;
    // Waiting for the child's word removes the race: from here on the lock is known to be held.
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "held");
    EXPECT_FALSE(LockRunStatus(true, 0));
    SetMirel(RUNSTATUS_ACTIVE);
    {
        // The blocked write waits for the lock, and the manual clock makes that wait free. It is
        // confined to this block.
        platform::ScopedManualClock clock;
        EXPECT_FALSE(WriteRunStatus(LangText(22), RUNSTATUS_HIDDEN));
    }
    child.Kill();
    // The lock ends with the process, so its end is awaited before the write that must now
    // succeed.
    child.Wait();
    EXPECT_TRUE(WriteRunStatus(LangText(22), RUNSTATUS_HIDDEN));
    EXPECT_EQ(GetMirelRunStatus(), RUNSTATUS_HIDDEN);
}

// A 19 left by a manager that died does not count: its mutex is gone.
TEST_F(RunStatus_, MirelIsActiveOnlyWhileItsMutexExists)
{
    SetMirel(RUNSTATUS_ACTIVE);
    EXPECT_FALSE(IsMirelActive());
    // Text 26 holds the mutex name. The same status that was ignored a moment ago now counts, and
    // with HIDDEN the mutex alone is not enough.
    platform::HANDLE mirel = platform::CreateMutex(true, LangText(26));
    EXPECT_TRUE(IsMirelActive());
    SetMirel(RUNSTATUS_HIDDEN);
    EXPECT_FALSE(IsMirelActive());
    platform::CloseHandle(mirel);
}

} // namespace
