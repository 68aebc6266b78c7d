// Timers on the test clock, and TThread with Synchronize.
#include <gtest/gtest.h>

#include <atomic>

#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

TEST(Timer, FiresOnTheTestClockOnlyWhenDue)
{
    FormTest t;
    TForm form;
    TTimer timer(&form);
    timer.SetInterval(1000);
    std::vector<std::uint64_t> ticks;
    // The handler reads the test clock, so each tick carries its due time: the Advance of 2500
    // ends at 3500, yet the last tick must say 3000.
    timer.OnTimer = [&](TObject*) { ticks.push_back(platform::GetTickCount64()); };
    std::uint64_t start = platform::GetTickCount64();
    t.Advance(999);
    EXPECT_TRUE(ticks.empty());
    t.Advance(1);
    t.Advance(2500);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0] - start, 1000u);
    EXPECT_EQ(ticks[2] - start, 3000u);
    timer.SetEnabled(false);
    t.Advance(10000);
    EXPECT_EQ(ticks.size(), 3u);
}

TEST(Timer, HandlerCanStopItselfAndCountWithTag)
{
    FormTest t;
    TForm form;
    TTimer timer(&form);
    timer.SetInterval(500);
    timer.OnTimer = [&](TObject*) {
        timer.SetTag(timer.Tag() + 1);
        // The tenth tick falls at 5000 ms, so the stop has to take effect inside the running
        // Advance; otherwise the tag would reach 120.
        if (timer.Tag() == 10) timer.SetEnabled(false);
    };
    t.Advance(60'000);
    EXPECT_EQ(timer.Tag(), 10);
}

class TThreadCount : public TThread {
public:
    std::atomic<int> steps{0};
    std::vector<std::string>* log = nullptr;

protected:
    void Execute() override
    {
        while (!Terminated() && steps < 1000000) {
            ++steps;
            // Synchronize holds this thread until the main thread has run the lambda, so log needs
            // no lock; it must be set before Resume.
            if (steps == 5) Synchronize([this] { log->push_back("sync"); });
        }
        ReturnValue = 7;
    }
};

TEST(Thread, CreatedSuspendedResumedTerminatedAndWaitedFor)
{
    FormTest t;
    std::vector<std::string> log;
    TThreadCount thread;
    thread.log = &log;
    EXPECT_TRUE(thread.Suspended());
    EXPECT_EQ(thread.steps, 0);
    thread.OnTerminate = [&](TObject*) { log.push_back("terminate"); };
    thread.Resume();
    // The flag may be seen before or after step 5, so "sync" may be missing from the log. If step
    // 5 is reached, WaitFor has to serve the call on this thread, or both would wait for ever.
    thread.Terminate();
    EXPECT_EQ(thread.WaitFor(), 7);
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(thread.Terminated());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "terminate");
}

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileMessagesArePumped)
{
    FormTest t;
    std::vector<std::string> log;
    TThreadCount thread;
    thread.log = &log;
    // Without Terminate the count runs to its cap and passes step 5 on the way; the loop must
    // pump, or Finished would never turn true.
    thread.Resume();
    while (!thread.Finished()) t.Pump();
    thread.WaitFor();
    EXPECT_EQ(log, std::vector<std::string>{"sync"});
    EXPECT_TRUE(IsMainThread());
}

class TThreadSelfFree : public TThread {
public:
    explicit TThreadSelfFree(bool* gone) : gone_(gone) {}
    ~TThreadSelfFree() override { *gone_ = true; }

protected:
    void Execute() override {}

private:
    bool* gone_;
};

TEST(Thread, FreeOnTerminateDeletesOnTheMainThread)
{
    FormTest t;
    bool gone = false;
    auto* thread = new TThreadSelfFree(&gone);
    thread->SetFreeOnTerminate(true);
    thread->Resume();
    // Any Pump may delete the thread, so only gone is read from here; the limit on rounds turns a
    // missing delete into a failure instead of a hang.
    for (int i = 0; i < 2000 && !gone; ++i) {
        t.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(gone);
}

TEST(Thread, NeverResumedThreadNeverRuns)
{
    FormTest t;
    std::vector<std::string> log;
    {
        TThreadCount thread;
        thread.log = &log;
    }
    EXPECT_TRUE(log.empty());
}

} // namespace
