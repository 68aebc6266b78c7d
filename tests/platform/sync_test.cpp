/*
 * Tests the locking primitives with a second thread wherever ownership or waking matters. Each
 * thread is joined before its results are read, so the plain variables it writes need no lock of
 * their own.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(CriticalSection, ReentrantForTheOwnerOnly)
{
    platform::CriticalSection section;
    section.Enter();
    section.Enter();
    EXPECT_TRUE(section.OwnedByCurrentThread());
    // Both start as true, so the false results below can only come from the other thread.
    bool otherGot = true, otherLeft = true;
    std::thread other([&] {
        otherGot = section.TryEnter();
        otherLeft = section.Leave();
    });
    other.join();
    EXPECT_FALSE(otherGot);
    EXPECT_FALSE(otherLeft);
    // Two Enters need two Leaves; after the first the thread still owns the section.
    EXPECT_TRUE(section.Leave());
    EXPECT_TRUE(section.OwnedByCurrentThread());
    EXPECT_TRUE(section.Leave());
    EXPECT_FALSE(section.OwnedByCurrentThread());
    EXPECT_FALSE(section.Leave());
    std::thread later([&] {
        otherGot = section.TryEnter();
        section.Leave();
    });
    later.join();
    EXPECT_TRUE(otherGot);
}

TEST(ManualResetEvent, SignalledTimeoutAndFailed)
{
    auto event = platform::CreateManualResetEvent(false);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Wait(0), platform::WaitResult::Timeout);
    EXPECT_EQ(event->Wait(5), platform::WaitResult::Timeout);
    EXPECT_TRUE(event->Set());
    EXPECT_EQ(event->Wait(0), platform::WaitResult::Signaled);
    // The event stays set after a successful wait until Reset.
    EXPECT_EQ(event->Wait(platform::INFINITE), platform::WaitResult::Signaled);
    EXPECT_TRUE(event->Reset());
    platform::WaitResult seen = platform::WaitResult::Signaled;
    std::thread waiter([&] { seen = event->Wait(platform::INFINITE); });
    // Gives the waiter time to block, so that Close has to wake it. A waiter that comes later
    // finds the event closed and gets the same result.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event->Close();
    waiter.join();
    EXPECT_EQ(seen, platform::WaitResult::Failed);
    EXPECT_TRUE(event->IsClosed());
    EXPECT_FALSE(event->Set());
    EXPECT_FALSE(event->Reset());
    EXPECT_EQ(event->Wait(0), platform::WaitResult::Failed);
    EXPECT_EQ(platform::CreateManualResetEvent(true)->Wait(0), platform::WaitResult::Signaled);
}

TEST(InterlockedExchange, ReturnsThePreviousValue)
{
    std::atomic<std::int32_t> word{-1};
    EXPECT_EQ(platform::InterlockedExchange(word, 1), -1);
    EXPECT_EQ(platform::InterlockedExchange(word, 0), 1);
    EXPECT_EQ(word.load(), 0);
}

} // namespace
