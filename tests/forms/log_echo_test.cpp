// The program log's echo to its window: lines while the echo runs, the pauses of
// worker threads, the queue through the main thread, and the window of a log that
// opens in development mode; and the log the keeper makes.
#include "forms/logwindow.h"
#include "common/keeper.h"
#include "common/modes.h"
#include "common/rvlog2.h"
#include "common/support/log_fixture.h"
#include "vcl/support/form_test.h"

#include <QCoreApplication>
#include <string>
#include <thread>
#include <vector>

using halverd::test::FormTest;
using halverd::test::LogBody;

namespace {

constexpr const char* kLog = "C:\\Logs\\ostrel.LOG";

using RVLog2_ = halverd::test::LogTest;

TEST_F(RVLog2_, LinesReachTheLogWindowWhileEchoRuns)
{
    FormTest t;
    RVLog2 log;
    log.ShowLogWindow(true);
    ASSERT_NE(FormLog, nullptr);
    EXPECT_TRUE(log.IsLogWindowVisible());
    // Text without a line end is held back until the rest arrives, so these two calls make the
    // single line "one line".
    log.Print("one ");
    log.Print("line\n");
    // Pausing and resuming without a text of their own leave the standard marker lines in the
    // window, while the line printed in between does not appear there.
    log.SetEcho(false);
    log.Print("paused\n");
    log.SetEcho(true);
    log.Print("two\n");
    EXPECT_EQ(std::vector<std::string>(FormLog->Lines().begin(), FormLog->Lines().end()),
              (std::vector<std::string>{"one line", "*** Stop show", "*** Restart show", "two"}));
    log.ShowLogWindow(false);
    EXPECT_FALSE(log.IsLogWindowVisible());
}

TEST_F(RVLog2_, WorkerThreadsPauseTheEchoForTheirRun)
{
    FormTest t;
    RVLog2 log;
    ASSERT_TRUE(log.Open(kLog));
    log.ShowLogWindow(true);
    // Pauses are counted. Worker A brings the count to 1, the thread below to 2 and back to 1, so
    // the echo stays off until A resumes it.
    log.SetEcho(false, "*** worker A starts\n");   // a first worker is running
    std::thread worker([&] {
        log.SetEcho(false);
        for (int i = 0; i < 100; ++i) log.Print("worker line %d\n", i);
        log.SetEcho(true);
    });
    worker.join();
    EXPECT_EQ(log.EchoPauseCount(), 1);
    log.SetEcho(true, "*** worker A ends\n");
    EXPECT_EQ(log.EchoPauseCount(), 0);
    // One resume too many leaves the count at 0; a negative count would swallow the next pause.
    log.SetEcho(true);
    EXPECT_EQ(log.EchoPauseCount(), 0);
    // Queued lines reach the window only when the main thread handles events, so this must come
    // before the lines are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<std::string>(FormLog->Lines().begin(), FormLog->Lines().end()),
              (std::vector<std::string>{"*** worker A starts", "*** worker A ends"}));
    log.Close();
    // The pause affects the window alone: all 100 lines are in the log file, and the marker lines
    // are not among them.
    EXPECT_EQ(LogBody(kLog).size(), 100u);
}

TEST_F(RVLog2_, LinesOfAnUnpausedWorkerReachTheWindowThroughTheMainThread)
{
    FormTest t;
    RVLog2 log;
    log.ShowLogWindow(true);
    std::thread worker([&] { log.Print("from a worker\n"); });
    worker.join();
    // The worker has ended, yet the window is still empty: its line waits in the queue until the
    // main thread handles events.
    EXPECT_TRUE(FormLog->Lines().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<std::string>(FormLog->Lines().begin(), FormLog->Lines().end()),
              std::vector<std::string>{"from a worker"});
}

TEST_F(RVLog2_, OpenInDevelopmentModeMakesTheWindow)
{
    FormTest t;
    // The mode has to be set before the log is opened, since opening is what makes the window.
    DevelopmentMode = true;
    RVLog2 log;
    ASSERT_TRUE(log.Open(kLog));
    ASSERT_NE(FormLog, nullptr);
    EXPECT_EQ(FormLog->Caption(), "C:\\Logs\\ostrel.LOG");
    EXPECT_EQ(FormLog->Lines()[1], "===== KAVRIN Ostrel loging start.        =====");
}

TEST_F(RVLog2_, KeeperMakesTheProgramLog)
{
    FormTest t;
    ASSERT_TRUE(InitCommonUnit());
    ASSERT_NE(TheLog, nullptr);
    EXPECT_STREQ(TheLog->FileName().CStr(), "C:\\Suite\\bin\\ostrel.LOG");
    // The keeper takes the log with it and clears the global pointer, so nothing may use TheLog
    // after this.
    delete TheKeeper;
    EXPECT_EQ(TheLog, nullptr);
    ExitCommonUnit();
}

} // namespace
