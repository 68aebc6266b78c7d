// The worker thread frame without a drive: status words, sense codes, the message
// lock, the done event and what a failed thread's box says.
#include "recording/discthread.h"
#include "recording/thrdcd.h"
#include "recording/threadwait.h"
#include "disc/disc_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

// A thread whose Execute waits for the test's word, reports, and ends as told.
class ScriptThread : public TDiscThread {
public:
    ScriptThread() : TDiscThread(false) {}
    ~ScriptThread() override { EndThread(); }
    std::atomic<bool> go{false};
    std::atomic<int> transfers{0};
    std::atomic<bool> ran{false};
    std::atomic<bool> quiet{false};   // no message of its own: the dialog's line is shown

protected:
    std::atomic<std::int32_t>& MessageFlag() override
    {
        static std::atomic<std::int32_t> flag{0};
        return flag;
    }
    void Execute() override
    {
        ran = true;
        if (!DoneEvent) {
            ThreadStatus = THREAD_FAILED;
            return;
        }
        ThreadStatus = THREAD_RUNNING;
        while (!go && !Terminated())
            std::this_thread::yield();
        for (int i = 0; i < transfers && !Terminated(); ++i) {
            ++BlocksDone;
            if (!quiet)
                Report("Sector %d", i);
        }
        ThreadStatus = Terminated() ? THREAD_CANCELLED : THREAD_DONE;
        SetDone();
    }
};

// Counts what the waiting loop shows, and asks for a cancel after some passes.
class CountingView : public DiscThreadView {
public:
    int progress = 0, cancelAfter = -1, cancels = 0;
    int lineAt = -1;   // the progress count when the line was last shown
    std::string lastMessage;
    void Progress(std::int32_t) override { ++progress; }
    void ShowMessage(const char* text) override
    {
        lastMessage = text;
        lineAt = progress;
    }
    bool CancelRequested() override { return cancelAfter >= 0 && progress > cancelAfter; }
    void Cancelling() override { ++cancels; }
};

TEST(DiscThreadFrame, SenseCodesKeepTheFirstAndTheLast)
{
    ScriptThread t;
    t.SetSenseCode(0);
    EXPECT_EQ(t.FirstSenseCode, 0u);
    t.SetSenseCode(0x033100);
    t.SetSenseCode(0);
    t.SetSenseCode(0x052400);
    EXPECT_EQ(t.FirstSenseCode, 0x033100u);
    EXPECT_EQ(t.LastSenseCode, 0x052400u);
    t.ClearStatus();
    EXPECT_EQ(t.FirstSenseCode, 0u);
    EXPECT_EQ(t.LastSenseCode, 0u);
}

TEST(DiscThreadFrame, AMessageWrittenUnderTheDialogsLockIsDropped)
{
    ScriptThread t;
    ASSERT_TRUE(t.LockMessage(true));
    EXPECT_FALSE(t.LockMessage(true));
    t.Report("lost %d", 1);
    EXPECT_STREQ(t.Message, "");
    t.LockMessage(false);
    t.Report("kept %d", 2);
    EXPECT_STREQ(t.Message, "kept 2");
    // The flag is the class's: another object of the class sees it taken.
    ScriptThread other;
    ASSERT_TRUE(other.LockMessage(true));
    EXPECT_FALSE(t.LockMessage(true));
    other.LockMessage(false);
}

TEST(DiscThreadFrame, WithoutAnEventTheThreadEndsAtOnceWithStatus8000)
{
    auto saved = TDiscThread::MakeEvent;
    TDiscThread::MakeEvent = [] { return std::shared_ptr<platform::ManualResetEvent>(); };
    ScriptThread t;
    TDiscThread::MakeEvent = saved;
    EXPECT_FALSE(t.HasEvent());
    EXPECT_TRUE(t.WaitDone(0));
    t.Resume();
    while (!t.ran)
        std::this_thread::yield();
    EXPECT_TRUE(t.WaitDone(0));
    t.go = true;
}

TEST(DiscThreadFrame, TheWaitingLoopShowsProgressAndCancelsOnce)
{
    ScriptThread t;
    t.transfers = 1000000;
    CountingView view;
    view.cancelAfter = 1;
    t.Resume();
    EXPECT_EQ(WaitDiscThread(t, view), THREAD_CANCELLED);
    EXPECT_EQ(view.cancels, 1);
    EXPECT_GE(view.progress, 2);
}

TEST(DiscThreadFrame, AThreadThatFinishesShowsItsLastMessage)
{
    ScriptThread t;
    t.transfers = 3;
    t.go = true;
    CountingView view;
    t.Resume();
    EXPECT_EQ(WaitDiscThread(t, view), THREAD_DONE);
    EXPECT_EQ(t.BlocksDone, 3);
    EXPECT_STREQ(t.Message, "Sector 2");
    EXPECT_EQ(view.lastMessage, "Sector 2");
}

// A thread that ends before the first pass of the loop: the line is shown with the
// gauge's last blocks, not left at the line of the start.
TEST(DiscThreadFrame, TheLineFollowsTheLastProgressOfAThreadWithoutMessages)
{
    ScriptThread t;
    t.transfers = 3;
    t.quiet = true;
    t.go = true;
    CountingView view;
    t.Resume();
    ASSERT_TRUE(t.WaitDone(5000));
    EXPECT_EQ(WaitDiscThread(t, view), THREAD_DONE);
    EXPECT_EQ(view.lineAt, view.progress);
    EXPECT_EQ(view.lastMessage, "");
}

TEST(DiscThreadFrame, ADeletedThreadThatNeverStartedNeverRuns)
{
    bool ran;
    {
        ScriptThread t;
        t.go = true;
        ran = t.ran;
    }
    EXPECT_FALSE(ran);
}

TEST(DiscThreadFrame, AReadThreadWithoutADriveFailsWith8001)
{
    TThreadReadCd t;
    t.Blocks = 10;
    t.Resume();
    EXPECT_TRUE(t.WaitDone(10000));
    EXPECT_EQ(t.ThreadStatus, READ_NO_SOURCE);
}

// Which numbered text a failed status shows, and with what (the test language file:
// text n reads "#n" followed by its arguments).
TEST(DiscThreadFrame, FailedStatusesPickTheirTexts)
{
    disc_test::UseTestTexts();
    struct Case {
        char kind;
        std::uint32_t status, sense;
        const char* file;
        int text;
    } cases[] = {
        {'r', 0x8003, 0, "C:\\OUT.WAV", 1057}, {'r', 0x8004, 0x033100, "", 1054}, {'r', 0x8005, 0, "C:\\A", 1058},
        {'r', 0x8001, 0x033100, "", 1055},    {'r', 0x8001, 0x040901, "", 1056}, {'r', 0x8001, 0x052400, "", 1053},
        {'w', 0x8004, 0, "C:\\A", 1066},      {'w', 0x8005, 0, "", 1063},        {'w', 0x8006, 0, "C:\\A", 1067},
        {'w', 0x8007, 0, "", 1065},           {'w', 0x8009, 0, "", 1064},        {'w', 0x8008, 0x033100, "", 1059},
        {'w', 0x800B, 0x040901, "", 1060},    {'w', 0x800A, 0, "", 1061},        {'v', 0x8002, 0, "", 1075},
        {'v', 0x8003, 0, "C:\\A", 1072},      {'v', 0x8004, 0, "", 1069},        {'v', 0x8005, 0, "C:\\A", 1073},
        {'v', 0x8006, 0, "", 1074},           {'v', 0x8001, 0x033100, "", 1070}, {'v', 0x8001, 0x040901, "", 1071},
        {'v', 0x8001, 0, "", 1068},           {'w', 0x8008, 0x072707, "", 1900}, {'w', 0x8007, 0x072707, "", 1900},
        // An adapter that does not answer (the transport's 1053, as its call error).
        {'w', 0x8008, 0x13041D, "", 1980},    {'r', 0x8004, 0x13041D, "", 1981},
    };
    for (const Case& c : cases) {
        std::string text = StatusText(c.kind, c.status, c.sense, c.file);
        SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.status));
        EXPECT_EQ(text.substr(0, 5), "#" + std::to_string(c.text));
    }
    EXPECT_EQ(StatusText('r', 1, 0, ""), "");
    EXPECT_EQ(StatusText('w', 3, 0, ""), "");
    // A file of this computer is named by its host path, wherever its text names a file.
    for (const Case& c : cases) {
        if (!*c.file)
            continue;
        const std::string text = StatusText(c.kind, c.status, c.sense, "Z:\\home\\temp\\RVLAD46.TMP");
        EXPECT_NE(text.find(" /home/temp/RVLAD46.TMP"), std::string::npos) << text;
        EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    }
}

} // namespace
