#include "platform/adapterstart.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/roots.h"
#include "platform/scsi_client.h"
#include "platform/shellfolders.h"
#include "platform/sysinfo.h"

#include <fstream>
#include <iterator>

namespace platform {

std::string AdapterFlavour() { return IsWin9xPlatform() ? "gavlin" : "morvid"; }

namespace {

std::string StringValue(const char* keyPath, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    char buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer - 1, type = 0;
    const bool ok = RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
                    type == REG_SZ;
    RegCloseKey(key);
    return ok ? std::string(buffer) : std::string();
}

// The daemon the installer registered as the adapter's driver: the NT service's image,
// or the 9x adapter's port driver in the I/O subsystem's folder, both below the
// Windows folder; empty when none is registered or its file cannot run.
std::string RegisteredDaemon(const std::string& flavour)
{
    std::string relative = flavour == "gavlin"
                               ? StringValue("System\\CurrentControlSet\\Services\\Class\\SCSIAdapter\\KavrinVda",
                                             "PortDriver")
                               : StringValue("System\\CurrentControlSet\\Services\\MORVID", "ImagePath");
    if (relative.empty())
        return {};
    if (flavour == "gavlin")
        relative = "SYSTEM\\IOSUBSYS\\" + relative;
    std::string windows, host;
    if (!GetWindowsDirectory(windows) || !WinToHostPath(windows + "\\" + relative, host))
        return {};
    return hostfs::CheckAccess(host, hostfs::kMayRun) ? host : std::string();
}

// The last line written to a log from offset on, without its newline.
std::string LastLineSince(const std::string& path, std::uint64_t offset)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset)))
        return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

} // namespace

std::string AdapterDaemonPath()
{
    std::string name = AdapterFlavour();
    std::string path;
    if (GetEnvironmentVariable(name == "gavlin" ? "HALVERD_GAVLIN" : "HALVERD_MORVID", path) && !path.empty())
        return path;
    path = RegisteredDaemon(name);
    if (!path.empty())
        return path;
    std::string self;
    if (GetProgramFileName(self) && WinToHostPath(self, path)) {
        std::string beside = path.substr(0, path.rfind('/')) + "/" + name;
        if (hostfs::CheckAccess(beside, hostfs::kMayRun))
            return beside;
    }
    return name;
}

std::string AdapterLogPath() { return RuntimeRoot() + "/" + AdapterFlavour() + ".log"; }

bool AdapterServing() { return scsi::AdapterClient().Serving(); }

bool AdapterSilent() { return scsi::AdapterClient().Ask() == scsi::AdapterAnswer::Silent; }

AdapterStart StartVirtualAdapter(DWORD waitMs, std::string* why)
{
    if (AdapterServing())
        return AdapterStart::AlreadyServing;
    // Another daemon would take the socket from under the programs the silent one
    // serves, and their drives with it.
    if (AdapterSilent())
        return AdapterStart::NoAnswer;
    // The sockets and locks go there; a file in its place would look like a daemon
    // that never answers.
    if (!EnsureDirectory(RuntimeRoot())) {
        if (why)
            *why = "the runtime folder " + RuntimeRoot() + " (HALVERD_RUNTIME) is not a folder and cannot be made";
        SetLastError(ERROR_DIRECTORY);
        return AdapterStart::NotStarted;
    }
    // The drive table is kept there; without it the drives would serve nothing.
    if (!EnsureDirectory(MachineRoot())) {
        if (why)
            *why = "the computer's folder " + MachineRoot() + " (HALVERD_MACHINE) is not a folder and cannot be made";
        SetLastError(ERROR_DIRECTORY);
        return AdapterStart::NotStarted;
    }
    std::string daemon = AdapterDaemonPath();
    ProgramStart how;
    how.detached = true;
    how.errorLog = AdapterLogPath();
    hostfs::EntryInfo log;
    const std::uint64_t logStart = hostfs::GetInfo(how.errorLog, log) ? log.size : 0;
    int pid = 0;
    if (!StartProgram(daemon, {daemon}, how, &pid))
        return AdapterStart::NotStarted;
    const DWORD step = 50;
    for (DWORD waited = 0; waited < waitMs; waited += step) {
        if (AdapterServing())
            return AdapterStart::Started;
        if (pid > 0 && WaitForProcessEnd(pid, step)) {
            if (AdapterServing())
                return AdapterStart::Started;
            if (why)
                *why = LastLineSince(how.errorLog, logStart);
            return AdapterStart::Ended;
        }
        if (pid <= 0)
            Sleep(step);
    }
    return AdapterServing() ? AdapterStart::Started : AdapterStart::NoAnswer;
}

} // namespace platform
