// sorvane as the service manager runs it and as a user starts it by hand: it answers
// for this computer while the manager does not, and steps aside while it does.
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shares.h"
#include "support/child_process.h"
#include "support/run_capture.h"
#include "support/sim_network.h"
#include "support/test_roots.h"
#include "../mediainfo/hand_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>

using namespace platform;
using halverd::test::Child;
using halverd::test::Quote;
using halverd::test::RunCapture;
using halverd::test::SimNetwork;
using halverd::test::TestRoots;

namespace {

// The path has no leading backslash, as the registry calls below take it; the RegistryBase value
// written for the service gets one put in front.
constexpr const char* Base = "Software\\KAVRIN\\Halverd";

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper, so the
// calling test records the failure and goes on.
void SetString(const std::string& key, const char* name, const std::string& value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &handle), ERROR_SUCCESS);
    // The size of a REG_SZ value counts the terminating null, hence the + 1.
    RegSetValueEx(handle, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

// What PC1 says about its user, asked from PC2.
std::string UserOf(const SimNetwork& net, const char* computer)
{
    // The question is asked as PC2, so the answer comes from whichever program serves PC1 at that
    // moment. The two bracketed texts tell a slot that could not be opened from a computer that
    // stayed silent, and neither can match an expected "U=" answer.
    auto pc2 = net.Become("PC2");
    HandServer asker;
    if (!asker.Open())
        return "(no slot)";
    std::vector<MISMessage> replies;
    return asker.Ask(computer, MIS_GET_COMPUTER_INFO, {}, replies, 3000) ? replies[0].GetString(1) : "(no reply)";
}

std::string OwnerOf(const SimNetwork& net, const std::string& path)
{
    // One text stands for both failures, a slot that would not open and a path for which no owner
    // was found.
    auto pc2 = net.Become("PC2");
    HandServer asker;
    std::string owner;
    return asker.Open() && asker.QueryDiscOwner(path, owner) ? owner : "(no owner)";
}

// What PC1 answers when PC2 presents a password for the disc at a path.
int AnswerToPassword(const SimNetwork& net, const std::string& path, const std::string& password)
{
    // Gives back the status of the first reply, or -1 when the slot cannot be opened or no reply
    // comes within the wait. The path goes first in the request and the password second.
    auto pc2 = net.Become("PC2");
    HandServer asker;
    std::vector<MISMessage> replies;
    return asker.Open() && asker.Ask("PC1", MIS_QUERY_MEDIA_ITEM, {path, password}, replies, 3000)
               ? replies[0].Status
               : -1;
}

// Looks up to 300 times with 50 ms between, about 15 seconds in all. It returns the last state
// seen even when the wanted one never came, so the caller has to compare the result, and a failure
// then shows the state the service was stuck in.
DWORD WaitForState(SC_HANDLE service, DWORD state)
{
    SERVICE_STATUS status;
    for (int i = 0; i < 300; ++i) {
        QueryServiceStatus(service, &status);
        if (status.dwCurrentState == state)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status.dwCurrentState;
}

} // namespace

TEST(Sorvane, StartedByHandItSaysItNeedsTheServiceManager)
{
    TestRoots roots;
    struct Case {
        const char* platform;
        const char* word;
        int status;
        const char* says;
    };
    // A process's exit status keeps only its low eight bits, so error 1063 arrives as 1063 - 4 *
    // 256 = 39. In the last row the empty text is found in whatever was printed, so only the exit
    // code counts there.
    const Case cases[] = {
        {"", "", 1063 % 256, "must be run under service control manager"},
        {"", "Install", 1063 % 256, "must be run under service control manager"},
        {"9x", "stop", 120, "must be run under Windows NT"},
        {"9x", "runservice", 0, ""},
    };
    for (const Case& c : cases) {
        int code = -1;
        // The platform is set by an assignment in front of the shell command, so it holds for that
        // one run only. 2>&1 brings messages on standard error into the captured text as well.
        const std::string out = RunCapture(std::string("HALVERD_PLATFORM=") + c.platform + " " +
                                               Quote(SORVANE_PROGRAM) + " " + c.word + " 2>&1",
                                           &code);
        EXPECT_EQ(code, c.status) << c.word;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

// The manager on PC1: serves until its time is up, then hands the slot back.
HALVERD_CHILD(Manager)
{
    // The child takes on PC1's name and machine folder before the server object is built. The
    // folder is the one extra argument the test hands to Child::Start; at() throws if it is
    // missing.
    setenv("HALVERD_COMPUTERNAME", "PC1", 1);
    setenv("HALVERD_MACHINE", args.at(0).c_str(), 1);
    TThreadMediainfoServer server;
    server.SlotWaitMs = 10000;
    server.Resume();
    // The test blocks on this line before it asks anything, so it must be printed only after Start
    // has returned.
    std::printf("%s\n", server.Start() ? "serving" : "failed");
    std::fflush(stdout);
    // The test's question to the manager has to fall inside these three seconds; after them the
    // slot is given up.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("%s\n", server.Stop() ? "stopped" : "failed");
    std::fflush(stdout);
    return 0;
}

TEST(Sorvane, TheServiceAnswersWhileTheManagerIsAbsentAndStepsAsideWhileItServes)
{
    TestRoots roots("PC1");
    SimNetwork net(roots, {"PC1", "PC2"});
    // The manager's machine-wide copy of a user's disc list, a disc in a shared folder.
    std::filesystem::create_directories(roots.machine() + "/c/discs/A");
    // The share makes C:\discs\A reachable as \\PC1\DISCS\A, the form in which PC2 asks about the
    // disc further down.
    ASSERT_EQ(NetShareAdd({"DISCS", "C:\\discs", "", 0}), 0u);
    SetString(Base, "LastUser", "alice");
    SetString(std::string(Base) + "\\Users\\alice", "DiscCount", "1");
    SetString(std::string(Base) + "\\Users\\alice\\Disc000", "Path", "C:\\discs\\A");
    SetString(std::string(Base) + "\\Users\\alice\\Disc000", "Name", "A");

    // Installed as the manager installs it.
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    SC_HANDLE service = CreateService(manager, "SORVANE", "Media information service", SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                      SORVANE_PROGRAM, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    // These values go into the service's own key after CreateService and before StartService, so
    // they are in place when the program first runs.
    SetString("System\\CurrentControlSet\\Services\\SORVANE", "RegistryBase", std::string("\\") + Base);
    SetString("System\\CurrentControlSet\\Services\\SORVANE", "ServiceName", "Media information service");
    ASSERT_TRUE(StartService(service, 0, nullptr));
    // StartService does not wait until the service is up, so the questions start only once it
    // reports that it runs.
    ASSERT_EQ(WaitForState(service, SERVICE_RUNNING), DWORD(SERVICE_RUNNING));

    EXPECT_EQ(UserOf(net, "PC1"), "U=Media information server");
    EXPECT_EQ(OwnerOf(net, "\\\\PC1\\DISCS\\A"), "PC1");

    // Published with a password in the folder the manager uses: while the manager is
    // away the service is the owner that checks a presented password.
    std::filesystem::create_directories(roots.machine() + "/c/MI");
    ASSERT_TRUE(halverd::test::WriteFile(roots.machine() + "/c/MI/" + MEDIAINFO_CATALOGUE,
                                         "[CONFIG]\r\nOwner=PC1\r\nName=MI\r\n"));
    {
        // The inner block ends the catalogue object before the service is asked about the entry.
        // The entry's Folder is the same network path that the password questions use.
        RVMediaInfo catalogue;
        ASSERT_TRUE(catalogue.SetPath("C:\\MI"));
        auto entry = std::make_unique<RVMediaItem>();
        entry->Name = "A";
        entry->Owner = "PC1";
        entry->Folder = "\\\\PC1\\DISCS\\A";
        entry->Type = "DataCd";
        entry->Stamp = std::time(nullptr);
        entry->SetPassword("Secret7");
        ASSERT_NE(catalogue.AddItem(std::move(entry)), nullptr) << std::hex << catalogue.LastError();
    }
    EXPECT_EQ(AnswerToPassword(net, "\\\\PC1\\DISCS\\A", "Secret7"), MIS_FAILED);   // no folder in use yet
    // Written while the service runs: the right password refused just above has to be accepted
    // without a restart. The wrong one is tried in between, so that its refusal comes with a
    // folder already set.
    SetString(std::string(Base) + "\\Users\\alice", "MediaInfoPath", "C:\\MI");
    EXPECT_EQ(AnswerToPassword(net, "\\\\PC1\\DISCS\\A", "Wrong12"), MIS_FAILED);
    EXPECT_EQ(AnswerToPassword(net, "\\\\PC1\\DISCS\\A", "Secret7"), MIS_SUCCESS);

    Child mirel = Child::Start("Manager", {roots.machine()});
    std::string line;
    ASSERT_TRUE(mirel.ReadLine(line, 30000));
    ASSERT_EQ(line, "serving");
    // One answer is kept for both checks. The manager's user name is not fixed, so the test asks
    // for the "U=" prefix and for a text other than the service's. The prefix check is needed
    // because "(no reply)" would pass the second one alone.
    const std::string whileServing = UserOf(net, "PC1");
    EXPECT_EQ(whileServing.rfind("U=", 0), 0u);
    EXPECT_NE(whileServing, "U=Media information server");
    // Waiting for this line puts the next question after the manager's Stop, when the service has
    // to answer again.
    ASSERT_TRUE(mirel.ReadLine(line, 30000));
    ASSERT_EQ(line, "stopped");
    EXPECT_EQ(mirel.Wait(), 0);
    EXPECT_EQ(UserOf(net, "PC1"), "U=Media information server");

    SERVICE_STATUS status;
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_PAUSED));
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // The stop is waited for because a service may still be ending when ControlService returns;
    // the pause above is read straight from the status it fills in.
    EXPECT_EQ(WaitForState(service, SERVICE_STOPPED), DWORD(SERVICE_STOPPED));
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}
