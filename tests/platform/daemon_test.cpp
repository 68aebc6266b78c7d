// Programs that run until told to stop: each stop request ends the wait of a real
// second process, whichever thread it reached, and the pid file leads another program
// to the daemon and lets it end it.
#include <gtest/gtest.h>

#include "platform/daemon.h"
#include "platform/roots.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

using halverd::test::Child;

namespace {

// Waits for a stop request with a worker thread running, then says so.
HALVERD_CHILD(WaitForStop)
{
    platform::HoldStopRequests();
    std::thread worker([] { ::pause(); });
    worker.detach();
    std::printf("waiting\n");
    std::fflush(stdout);
    platform::WaitForStopRequest();
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}

// A worker thread that ends on its own stops the wait.
HALVERD_CHILD(StopFromThread)
{
    platform::HoldStopRequests();
    std::thread worker([] { platform::RaiseStopRequest(); });
    platform::WaitForStopRequest();
    worker.join();
    return 7;
}

// Names itself in the pid file and runs until stopped, then removes the file.
HALVERD_CHILD(PidFileDaemon)
{
    platform::HoldStopRequests();
    if (!platform::WritePidFile(args[0]))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    platform::WaitForStopRequest();
    platform::RemovePidFile(args[0]);
    return 0;
}

// Works in pieces and looks for a stop request between them; ends as the request
// would have ended it, once it said so.
HALVERD_CHILD(PollForStop)
{
    platform::HoldStopRequests();
    if (platform::TakeStopRequest())
        return 3;
    std::printf("working\n");
    std::fflush(stdout);
    for (int piece = 0; piece < 20000; ++piece) {
        if (platform::TakeStopRequest()) {
            std::printf("cleaned up\n");
            std::fflush(stdout);
            platform::EndForStopRequest();
        }
        ::usleep(1000);
    }
    return 4;
}

class StopRequest : public ::testing::TestWithParam<int> {};

TEST_P(StopRequest, EndsTheWaitOnly)
{
    Child child = Child::Start("WaitForStop");
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, 20000));
    ASSERT_EQ(line, "waiting");
    // A broken pipe does not end the program.
    ::kill(child.pid(), SIGPIPE);
    ::kill(child.pid(), GetParam());
    ASSERT_TRUE(child.ReadLine(line, 20000));
    EXPECT_EQ(line, "stopped");
    int code = -1;
    ASSERT_TRUE(child.WaitFor(20000, code));
    EXPECT_EQ(code, 0);
}

TEST_P(StopRequest, APollingProgramCleansUpAndEndsAsTheSignalWould)
{
    Child child = Child::Start("PollForStop");
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, 20000));
    ASSERT_EQ(line, "working");
    ::kill(child.pid(), GetParam());
    ASSERT_TRUE(child.ReadLine(line, 20000));
    EXPECT_EQ(line, "cleaned up");
    int code = -1;
    ASSERT_TRUE(child.WaitFor(20000, code));
    EXPECT_EQ(code, 128 + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(StopRequest, RaisedByAThreadOfTheProgram)
{
    Child child = Child::Start("StopFromThread");
    int code = -1;
    ASSERT_TRUE(child.WaitFor(20000, code));
    EXPECT_EQ(code, 7);
}

TEST(PidFile, FindsTheDaemonAndStopsIt)
{
    halverd::test::TestRoots roots;
    EXPECT_EQ(platform::FindDaemon("testd"), 0u);
    Child child = Child::Start("PidFileDaemon", {"testd"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, 20000));
    ASSERT_EQ(line, "ready");
    EXPECT_EQ(platform::FindDaemon("testd"), static_cast<platform::DWORD>(child.pid()));
    EXPECT_EQ(platform::FindDaemon("other"), 0u);

    // StopDaemon sees the child end at its exit, whether or not the test has collected it yet.
    std::thread stopper([&] { EXPECT_TRUE(platform::StopDaemon(static_cast<platform::DWORD>(child.pid()), 20000)); });
    int code = -1;
    EXPECT_TRUE(child.WaitFor(20000, code));
    stopper.join();
    EXPECT_EQ(code, 0);
    EXPECT_NE(::access((roots.runtime() + "/testd.pid").c_str(), F_OK), 0);
    EXPECT_EQ(platform::FindDaemon("testd"), 0u);
}

TEST(PidFile, AFileOfAnEndedProcessNamesNoDaemon)
{
    halverd::test::TestRoots roots;
    Child child = Child::Start("StopFromThread");
    int code = -1;
    ASSERT_TRUE(child.WaitFor(20000, code));
    ASSERT_TRUE(platform::EnsureDirectory(roots.runtime()));
    std::FILE* f = std::fopen((roots.runtime() + "/ended.pid").c_str(), "w");
    ASSERT_TRUE(f);
    std::fprintf(f, "%d\n", child.pid());
    std::fclose(f);
    EXPECT_EQ(platform::FindDaemon("ended"), 0u);
}

TEST(PidFile, StopRefusesIdsThatNameGroups)
{
    EXPECT_FALSE(platform::StopDaemon(0, 10));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::StopDaemon(0x80000000u, 10));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
}

} // namespace
