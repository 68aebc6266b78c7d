// The service stand-in with a real service process: this test binary started again by
// StartService as a small service that records the controls it receives.
#include "platform/services.h"

#include "platform/roots.h"

#include "support/child_process.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform;
using halverd::test::TestRoots;

namespace {

// Assigned by Main or LateMain in the service's own process, and needed before their first Report.
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS current;

// Sends the whole status with a new state. No controls are accepted while the service is starting;
// in each other state it names stop, pause and continue.
void Report(DWORD state)
{
    current.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    current.dwCurrentState = state;
    current.dwControlsAccepted =
        state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    SetServiceStatus(statusHandle, &current);
}

// Each control as a line "code main-thread" in the file the service was given.
void Handler(DWORD control)
{
    // The stream is a temporary, closed at the end of this statement, so the line is in the file
    // before Report makes the new state visible. The test relies on that when it reads the record
    // right after its last control. On Linux the thread id equals the process id only in the main
    // thread, which gives the 1 in a line such as "2 1".
    std::ofstream(std::getenv("TEST_SERVICE_RECORD"), std::ios::app)
        << control << ' ' << (::syscall(SYS_gettid) == ::getpid()) << '\n';
    // Another code, such as the 128 the test sends, is recorded but changes no state.
    if (control == SERVICE_CONTROL_STOP)
        Report(SERVICE_STOPPED);
    else if (control == SERVICE_CONTROL_PAUSE)
        Report(SERVICE_PAUSED);
    else if (control == SERVICE_CONTROL_CONTINUE)
        Report(SERVICE_RUNNING);
}

// Returns as soon as the service runs. The process stays in the dispatcher, which goes on passing
// controls to Handler.
void Main(DWORD, char** argv)
{
    statusHandle = RegisterServiceCtrlHandler(argv[0], Handler);
    Report(SERVICE_RUNNING);
}

// A service that still writes its log after it reported stopped, once the file named
// in TEST_SERVICE_GO exists.
std::atomic<bool> stopAsked{false};

// Only raises the flag; LateMain reports the stop from its own loop. The sender may therefore get
// its answer before the state is stopped, and has to poll for it.
void LateHandler(DWORD control)
{
    if (control == SERVICE_CONTROL_STOP)
        stopAsked = true;
}

// Opens a gap between the reported stop and the end of the process: the manager already sees a
// stopped service while this function still waits for the go file and then writes one more log
// line.
void LateMain(DWORD, char** argv)
{
    statusHandle = RegisterServiceCtrlHandler(argv[0], LateHandler);
    Report(SERVICE_RUNNING);
    while (!stopAsked)
        usleep(1000);
    Report(SERVICE_STOPPED);
    const char* go = std::getenv("TEST_SERVICE_GO");
    // At least 1 ms for each of 30000 rounds, so about 30 seconds at the least before it gives up,
    // and the process ends even if the file never comes. Without the variable there is no wait at
    // all.
    for (int i = 0; go && i < 30000 && access(go, F_OK) != 0; ++i)
        usleep(1000);
    ServiceLog("late line");
}

// The path of the running test binary, which the tests register as the service's program. An empty
// string means the link could not be read.
std::string Self()
{
    char path[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminator, so the length it returns bounds the string.
    return n > 0 ? std::string(path, n) : std::string();
}

// Opens the manager on construction, so a test declares it after its TestRoots: the manager then
// opens under the test's roots and the handles are closed before the roots go. The service handle
// is optional and is closed before the manager.
struct Handles {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    SC_HANDLE service = nullptr;
    ~Handles()
    {
        if (service) CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
};

// A file that cannot be opened reads as empty, so a missing record fails the comparison instead of
// ending the test.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// What the binary runs when it is started with --halverd-child=TestService. The exit code is 0
// once the dispatcher has finished, or the error that kept it from connecting.
HALVERD_CHILD(TestService)
{
    // The null entry ends the table.
    SERVICE_TABLE_ENTRY table[] = {{"TESTSVC", Main}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcher(table) ? 0 : static_cast<int>(GetLastError());
}

HALVERD_CHILD(LateService)
{
    SERVICE_TABLE_ENTRY table[] = {{"LATESVC", LateMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcher(table) ? 0 : static_cast<int>(GetLastError());
}

// Walks one service through running, stopped but still alive, deleted, and ended, with the go file
// deciding when its process may finish. The same name is then created and deleted without a start.
TEST(Services, TheFilesOfADeletedServiceGoOnceItsProcessHasEndedNotWhileItWrites)
{
    TestRoots roots;
    const std::string go = roots.scratch() + "/go";
    // Set before StartService, because the service process gets its environment when it is
    // started.
    setenv("TEST_SERVICE_GO", go.c_str(), 1);
    Handles h;
    h.service = CreateService(h.manager, "LateSvc", "Late service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, Self().c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(h.service, nullptr);
    const char* args[] = {"--halverd-child=LateService"};
    ASSERT_TRUE(StartService(h.service, 1, args)) << GetLastError();
    // The files carry the service name in upper case, though it is created as LateSvc.
    const std::string status = MachineRoot() + "/services/LATESVC.status";
    const std::string log = MachineRoot() + "/services/LATESVC.log";
    SERVICE_STATUS now{};
    // The zeroed status makes the first round query. 500 rounds of 10 ms give the service about
    // five seconds to come up.
    for (int i = 0; i < 500 && now.dwCurrentState != SERVICE_RUNNING; ++i) {
        ASSERT_TRUE(QueryServiceStatus(h.service, &now));
        usleep(10000);
    }
    ASSERT_EQ(now.dwCurrentState, DWORD(SERVICE_RUNNING));
    ASSERT_TRUE(ControlService(h.service, SERVICE_CONTROL_STOP, &now));
    for (int i = 0; i < 500 && now.dwCurrentState != SERVICE_STOPPED; ++i) {
        ASSERT_TRUE(QueryServiceStatus(h.service, &now));
        usleep(1000);
    }
    ASSERT_EQ(now.dwCurrentState, DWORD(SERVICE_STOPPED));

    // Deleted while its process still writes: the record goes, its files stay.
    EXPECT_TRUE(DeleteService(h.service));
    EXPECT_EQ(access(status.c_str(), F_OK), 0);
    // A timeout of 0 only asks: false here because LateMain is still waiting for the go file.
    EXPECT_FALSE(WaitForServiceEnd(h.service, 0));
    // Creating the file is the signal; its content is not read.
    std::ofstream(go).put('\n');
    // The log may be read only after this, since the late line is written just before the process
    // ends.
    ASSERT_TRUE(WaitForServiceEnd(h.service, 30000));
    EXPECT_NE(ReadAll(log).find("late line"), std::string::npos);
    EXPECT_TRUE(WaitForServiceEnd(h.service, 0));

    // Deleted after its end: nothing of it is left.
    CloseServiceHandle(h.service);
    // The name is free again although files of the first run were kept for its process. This
    // service is never started, so the delete has no process to spare, and neither status nor log
    // may be left afterwards.
    h.service = CreateService(h.manager, "LateSvc", "Late service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, Self().c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(h.service, nullptr);
    EXPECT_TRUE(DeleteService(h.service));
    EXPECT_NE(access(status.c_str(), F_OK), 0);
    EXPECT_NE(access(log.c_str(), F_OK), 0);
    unsetenv("TEST_SERVICE_GO");
}

// The test process calls the dispatcher itself. Nothing started it as a service, so connecting
// fails at once instead of blocking, and a handler cannot be registered either.
TEST(Services, TheDispatcherRefusesAProcessTheManagerDidNotStart)
{
    TestRoots roots;
    SERVICE_TABLE_ENTRY table[] = {{"TESTSVC", Main}, {nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcher(table));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
    EXPECT_EQ(RegisterServiceCtrlHandler("TESTSVC", Handler), nullptr);
}

TEST(Services, AServiceIsCreatedStartedControlledStoppedAndDeleted)
{
    TestRoots roots;
    const std::string record = roots.scratch() + "/controls";
    // Has to be in the environment before the start, since Handler looks it up in the service
    // process.
    setenv("TEST_SERVICE_RECORD", record.c_str(), 1);
    Handles h;
    ASSERT_NE(h.manager, nullptr);
    EXPECT_EQ(OpenService(h.manager, "TestSvc", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
    h.service = CreateService(h.manager, "TestSvc", "Test service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, Self().c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(h.service, nullptr);
    // The same name in other case counts as a duplicate.
    EXPECT_EQ(CreateService(h.manager, "TESTSVC", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                            SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, "x", nullptr, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_EXISTS));

    SERVICE_STATUS status;
    // The service exists but has no process yet, so even a valid control is refused.
    EXPECT_FALSE(ControlService(h.service, 128, &status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));

    const char* args[] = {"--halverd-child=TestService"};
    ASSERT_TRUE(StartService(h.service, 1, args)) << GetLastError();
    // A second start is refused at once, even if the first has not reported running yet.
    EXPECT_FALSE(StartService(h.service, 1, args));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
    for (int i = 0; i < 200 && status.dwCurrentState != SERVICE_RUNNING; ++i) {
        ASSERT_TRUE(QueryServiceStatus(h.service, &status));
        usleep(10000);
    }
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_RUNNING));

    EXPECT_TRUE(ControlService(h.service, 128, &status));
    EXPECT_TRUE(ControlService(h.service, SERVICE_CONTROL_PAUSE, &status));
    // The status handed back already holds the state reported by Handler, so no polling is needed
    // here, unlike with LateHandler.
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_PAUSED));
    EXPECT_TRUE(ControlService(h.service, SERVICE_CONTROL_CONTINUE, &status));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_RUNNING));
    // Shutdown is not a control a caller may send, and it never reaches the handler: the record
    // below has no line for it.
    EXPECT_FALSE(ControlService(h.service, SERVICE_CONTROL_SHUTDOWN, &status));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_TRUE(ControlService(h.service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOPPED));
    // The four accepted controls in the order sent: 128, pause as 2, continue as 3 and stop as 1,
    // each handled on the main thread.
    EXPECT_EQ(ReadAll(record), "128 1\n2 1\n3 1\n1 1\n");

    EXPECT_TRUE(DeleteService(h.service));
    // The name is gone at once, even while h.service is still open.
    EXPECT_EQ(OpenService(h.manager, "TestSvc", SERVICE_ALL_ACCESS), nullptr);
    unsetenv("TEST_SERVICE_RECORD");
}

TEST(Services, AnotherComputersManagerCannotBeOpened)
{
    TestRoots roots("PC1");
    EXPECT_EQ(OpenSCManager("\\\\PC9", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
    // The computer's own name opens the local manager, with or without a network root behind it.
    SC_HANDLE mine = OpenSCManager("PC1", nullptr, SC_MANAGER_CONNECT);
    EXPECT_NE(mine, nullptr);
    CloseServiceHandle(mine);
}

// A service left running by a start with other roots (here: without the network root)
// is of another simulated computer: a start with this computer's roots replaces it.
TEST(Services, AServiceStartedWithOtherRootsIsStartedAnew)
{
    TestRoots roots;
    const std::string record = roots.scratch() + "/controls";
    setenv("TEST_SERVICE_RECORD", record.c_str(), 1);
    // Removed before the start, so the first service process runs without a network root.
    unsetenv("HALVERD_NET");
    Handles h;
    h.service = CreateService(h.manager, "TestSvc", "Test service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, Self().c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(h.service, nullptr);
    const char* args[] = {"--halverd-child=TestService"};
    // Controls reach it once it runs, not while it starts.
    auto running = [&] {
        SERVICE_STATUS status{};
        // Up to 3000 rounds of 10 ms, about 30 seconds, and the loop ends at the first running
        // status.
        for (int i = 0; i < 3000 && status.dwCurrentState != SERVICE_RUNNING; ++i) {
            QueryServiceStatus(h.service, &status);
            usleep(10000);
        }
        return status.dwCurrentState == SERVICE_RUNNING;
    };
    ASSERT_TRUE(StartService(h.service, 1, args)) << GetLastError();
    ASSERT_TRUE(running());
    EXPECT_FALSE(ServiceRunsWithOtherRoots(h.service));

    // Changes only this process's environment. The running service keeps the one it was started
    // with, and that difference is what the next check finds.
    setenv("HALVERD_NET", (roots.scratch() + "/net").c_str(), 1);
    EXPECT_TRUE(ServiceRunsWithOtherRoots(h.service));
    // The same call that is refused for a service with matching roots here stops the old process
    // and starts a new one.
    ASSERT_TRUE(StartService(h.service, 1, args)) << GetLastError();
    // Exactly one line: the stop had been handled when StartService returned, and the new process
    // has received no control.
    EXPECT_EQ(ReadAll(record), "1 1\n");   // the old one was asked to stop
    EXPECT_FALSE(ServiceRunsWithOtherRoots(h.service));
    EXPECT_FALSE(StartService(h.service, 1, args));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_ALREADY_RUNNING));

    ASSERT_TRUE(running());
    SERVICE_STATUS status;
    EXPECT_TRUE(ControlService(h.service, SERVICE_CONTROL_STOP, &status));
    EXPECT_TRUE(WaitForServiceEnd(h.service, 30000));
    EXPECT_TRUE(DeleteService(h.service));
    unsetenv("HALVERD_NET");
    unsetenv("TEST_SERVICE_RECORD");
}
