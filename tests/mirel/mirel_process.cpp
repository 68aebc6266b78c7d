/*
 * Runs the real mirel for a test and talks to it from outside, through the registry, the
 * HALVERD.INI status file and messages posted to its window. The constructor records the install
 * folder, which has to be there before Start launches the program. Start then polls all three
 * channels until they agree that mirel is up. What a test posts is only queued, so its effect has
 * to be awaited through RunStatus or Status. The destructor ends the service and the daemon, which
 * can outlive the mirel process.
 */
#include "mirel_process.h"

#include "platform/atoms.h"
#include "platform/daemon.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/winmsg.h"
#include "support/image_disc.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace mireltest {

namespace {

// Used under two roots: the install folder is written below HKEY_LOCAL_MACHINE, the run state is
// kept below HKEY_CURRENT_USER.
constexpr const char* kMirelKey = "Software\\KAVRIN\\Halverd";
constexpr const char* kMirelTitle = "KAVRIN Virtual Disc";

// Looked up afresh on each call, so the result is null before the window exists and follows mirel
// when it is started again.
platform::HWND MirelWindow() { return platform::FindWindow("TFormDummy", kMirelTitle); }

// A function of its own because ASSERT_EQ needs a void function and cannot stand in a constructor.
// A failure returns from here only; the constructor goes on.
void SetMachineString(const char* key, const char* name, const std::string& value)
{
    platform::HKEY h = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, platform::KEY_WRITE, &h), 0);
    platform::RegSetValueEx(h, name, platform::REG_SZ, reinterpret_cast<const platform::BYTE*>(value.c_str()),
                            static_cast<platform::DWORD>(value.size() + 1));
    platform::RegCloseKey(h);
}

} // namespace

MirelProcess::MirelProcess()
{
    install = "C:\\Halverd";
    // The same folder as install, seen from the host: C:\Halverd lies at c/Halverd below the
    // machine root.
    std::filesystem::create_directories(roots.machine() + "/c/Halverd");
    SetMachineString(kMirelKey, "InstallDirectory", install);
}

MirelProcess::~MirelProcess()
{
    // The service mirel installs outlives it, as a service does; the test ends it.
    StopService();
    // The members, roots among them, are destroyed after this body, so the service and the daemon
    // still have their folders while they stop.
    if (platform::DWORD pid = platform::FindDaemon("morvid")) platform::StopDaemon(pid, 30000);
}

std::unique_ptr<Running> MirelProcess::Start(std::vector<std::string> args)
{
    auto mirel = std::make_unique<Running>(MIREL_PATH, args);
    // Up once its drives and discs are in the status file. Its start waits seconds on
    // the service and the network by itself, and a loaded machine adds to that.
    EXPECT_TRUE(WaitUntil(
        [&] { return MirelWindow() != nullptr && RunStatus() == 18 && Status("Common", "DiscCount") != "<missing>"; },
        kMirelWaitMs))
        << "mirel did not come up: window " << (MirelWindow() != nullptr) << ", run state " << RunStatus() << "\n"
        << StatusFile();
    return mirel;
}

int MirelProcess::RunToEnd(const std::vector<std::string>& args, int timeoutMs)
{
    Running second(MIREL_PATH, args);
    return second.Wait(timeoutMs);
}

std::uint32_t MirelProcess::RunStatus()
{
    platform::HKEY h = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, kMirelKey, platform::KEY_READ, &h) != 0) return 0;
    platform::DWORD value = 0, type = 0, size = sizeof value;
    bool ok = platform::RegQueryValueEx(h, "RunStatus", &type, reinterpret_cast<platform::BYTE*>(&value), &size) == 0;
    platform::RegCloseKey(h);
    // A missing key, a missing value and a value of another type all read as 0, the same as a
    // stored 0.
    return ok && type == platform::REG_DWORD ? value : 0;
}

void MirelProcess::WriteRunStatus(std::uint32_t value)
{
    // The key is created when absent, so a test can set a run state before mirel has ever run.
    platform::HKEY h = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, kMirelKey, platform::KEY_WRITE, &h), 0);
    platform::DWORD v = value;
    platform::RegSetValueEx(h, "RunStatus", platform::REG_DWORD, reinterpret_cast<const platform::BYTE*>(&v), sizeof v);
    platform::RegCloseKey(h);
}

std::string MirelProcess::Status(const std::string& section, const std::string& key)
{
    // An absent key gives "<missing>", which keeps it apart from a key with an empty value. The
    // buffer holds 299 characters and the closing zero.
    char value[300] = {};
    platform::GetPrivateProfileString(section.c_str(), key.c_str(), "<missing>", value, sizeof value,
                                      (install + "\\HALVERD.INI").c_str());
    return value;
}

std::string MirelProcess::StatusFile()
{
    return halverd::test::FileTail(roots.machine() + "/c/Halverd/HALVERD.INI") +
           halverd::test::FileTail(roots.runtime() + "/morvid.log") +
           halverd::test::FileTail(roots.machine() + "/services/SORVANE.log");
}

std::string MirelProcess::MakeDisc(const std::string& name)
{
    return halverd::test::MakeImageDisc(roots.scratch(), name, VDISC_PATH);
}

bool MirelProcess::PostAtom(std::uint32_t msg, const std::string& text)
{
    platform::ATOM atom = platform::GlobalAddAtom(text.c_str());
    if (!atom) return false;
    // Once posted, the atom must stay, because the message is only queued and its receiver has yet
    // to read the text. When the post fails nobody will, so the atom is deleted here.
    if (Post(msg, 0, atom)) return true;
    platform::GlobalDeleteAtom(atom);
    return false;
}

bool MirelProcess::Post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    platform::HWND window = MirelWindow();
    return window && platform::PostMessage(window, msg, wParam, lParam);
}

} // namespace mireltest

namespace mireltest {

// True also when there is nothing to stop: no manager, no such service, or one already stopped.
// False means that the service was still not seen stopped when the wait ran out.
bool MirelProcess::StopService()
{
    using namespace platform;
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    SC_HANDLE service = manager ? OpenService(manager, "sorvane", SERVICE_ALL_ACCESS) : nullptr;
    SERVICE_STATUS status{};
    bool stopped = true;
    if (service && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        // The wait decides the result, not the return of ControlService. It queries through the
        // service handle, so the handles are closed only afterwards.
        stopped = WaitUntil([&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; });
    }
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return stopped;
}

} // namespace mireltest
