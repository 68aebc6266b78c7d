/*
 * Keeps Windows-style services on a Unix host: the configuration of each lies in the registry, its
 * live state in small files under the machine root, and controls travel over a Unix socket in the
 * runtime folder. Handles carry just a name, so calls look up record, status and socket afresh
 * each time. Starting a service launches its program and polls the status file until the process
 * reports a state other than stopped. Controls are checked against that status before they are
 * sent. Files are keyed by the upper-cased name, and a side file remembers the starter's roots so
 * that a service begun for another set can be recognised and replaced.
 */
#include "platform/services.h"

#include "platform/clock.h"
#include "platform/fs_internal.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/roots.h"
#include "platform/services_internal.h"
#include "platform/shares.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr const char* ServicesKey = "System\\CurrentControlSet\\Services\\";
// Bounds three separate waits: for a handler's reply, for a process to end and for a started
// service's first status.
constexpr std::uint32_t JoinTimeoutMs = 30000;

// One type serves both kinds of handle; the flag tells them apart, and the name stays empty for a
// manager.
struct ServiceHandle final : KernelObject {
    bool manager = false;
    std::string name;   // as the record spells it
};

// Requires the right kind as well as the right type, so a service handle given where a manager is
// expected fails with ERROR_INVALID_HANDLE. The shared pointer returned keeps the object alive for
// the rest of the caller's work.
std::shared_ptr<ServiceHandle> FindHandle(SC_HANDLE handle, bool manager)
{
    auto object = std::dynamic_pointer_cast<ServiceHandle>(LookupHandle(handle));
    if (!object || object->manager != manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

std::string RecordKey(const std::string& name) { return ServicesKey + name; }

// Asks twice, first for the size and then for the bytes. On failure out keeps its old content and
// the caller chooses the error to report.
bool ReadRecordString(const std::string& name, const char* value, std::string& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, RecordKey(name).c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok = RegQueryValueEx(key, value, &type, nullptr, &size) == ERROR_SUCCESS;
    // The extra zeroed byte ends the text even when the value was stored without a terminator.
    std::vector<BYTE> data(size + 1, 0);
    ok = ok && RegQueryValueEx(key, value, &type, data.data(), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (ok)
        out.assign(reinterpret_cast<const char*>(data.data()));
    return ok;
}

bool RecordExists(const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, RecordKey(name).c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A null text is stored as an empty string; the size passed includes the terminator.
void SetString(HKEY key, const char* value, const char* text)
{
    const std::string s = text ? text : "";
    RegSetValueEx(key, value, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()), static_cast<DWORD>(s.size() + 1));
}

// Lays the number out low byte first whatever the host's byte order: 0x110 becomes 10 01 00 00.
void SetNumber(HKEY key, const char* value, DWORD number)
{
    BYTE bytes[4] = {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)};
    RegSetValueEx(key, value, REG_DWORD, bytes, 4);
}

// The image as a host path: given so, or a Windows-form path mapped.
bool ImageHostPath(const std::string& image, std::string& host)
{
    if (!image.empty() && image[0] == '/') {
        host = image;
        return true;
    }
    fsi::Resolved resolved;
    if (!fsi::ResolveName(image, resolved))
        return false;
    host = resolved.host;
    return true;
}

// Pending and paused states count as running too; callers rely on this to treat a service still
// starting as present.
bool IsRunning(const SERVICE_STATUS& status) { return status.dwCurrentState != SERVICE_STOPPED; }

std::string RootsPath(const std::string& name) { return MachineRoot() + "/services/" + svc::UpperName(name) + ".roots"; }

// What a service inherits from its starter and what decides which computer it serves.
std::string CallerRoots()
{
    // The whole text is compared with the stored one, so a difference in one field, or a change of
    // this format, makes a running service count as started with other roots. An unset port and an
    // empty one compare equal.
    const char* port = std::getenv("HALVERD_MAILSLOT_PORT");
    return "home=" + HomeRoot() + "\nruntime=" + RuntimeRoot() + "\ncomputer=" + ComputerName() +
           "\nnet=" + NetworkRoot() + "\nmailslot-port=" + (port ? port : "") + "\n";
}

std::string StartedRoots(const std::string& name)
{
    // A missing file gives an empty string, which cannot equal CallerRoots() and so counts as
    // other roots.
    std::ifstream in(RootsPath(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sends one control over the service's socket and waits for the handler's return.
bool Deliver(const std::string& name, DWORD control)
{
    const std::string path = svc::SocketPath(name);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array leaves the zeroed last byte as terminator.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    BYTE bytes[4] = {BYTE(control), BYTE(control >> 8), BYTE(control >> 16), BYTE(control >> 24)};
    // MSG_NOSIGNAL turns a peer that has already closed into a failed send instead of a SIGPIPE
    // that could end the caller.
    ok = ok && ::send(fd, bytes, 4, MSG_NOSIGNAL) == 4;
    timeval wait{JoinTimeoutMs / 1000, 0};
    if (ok)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char done = 0;
    ssize_t n = 0;
    if (ok) {
        do {
            n = ::recv(fd, &done, 1, 0);
        } while (n < 0 && errno == EINTR);
    }
    if (fd >= 0)
        ::close(fd);
    // One byte of any value means the handler has returned. A failed connect or send reports the
    // service as not active; a connection closed without a reply, or silence for 30 seconds,
    // reports a time-out.
    if (!ok || n != 1) {
        SetLastError(ok ? ERROR_SERVICE_REQUEST_TIMEOUT : ERROR_SERVICE_NOT_ACTIVE);
        return false;
    }
    return true;
}

// A service of the same record started with other roots: asked to stop, and ended
// when it does not within the join time.
void StopForOtherRoots(const std::string& name)
{
    int owner = 0;
    const SERVICE_STATUS now = svc::ReadStatus(name, &owner);
    // Its control socket lies in its own runtime folder, which may not be the caller's.
    const bool asked = (now.dwControlsAccepted & SERVICE_ACCEPT_STOP) && Deliver(name, SERVICE_CONTROL_STOP);
    // A service that does not accept stop, or whose socket cannot be reached, is killed at once;
    // one that took the control gets the join time first. The test for a positive owner matters
    // because kill with pid 0 would signal the caller's own process group.
    if (owner > 0 && (!asked || !WaitForProcessEnd(owner, JoinTimeoutMs))) {
        ::kill(owner, SIGKILL);
        WaitForProcessEnd(owner, JoinTimeoutMs);
    }
}

} // namespace

// --- Shared state ------------------------------------------------------------------

namespace svc {

// Changes ASCII letters alone, independent of locale, so "Spooler" and "SPOOLER" share the same
// files and socket.
std::string UpperName(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string StatusPath(const std::string& name) { return MachineRoot() + "/services/" + UpperName(name) + ".status"; }
std::string LogPath(const std::string& name) { return MachineRoot() + "/services/" + UpperName(name) + ".log"; }

// The tag is a 32-bit FNV-1a hash of the machine root, which separates equally named services of
// different machines sharing one runtime folder. It takes eight digits however long the root is,
// as socket paths are limited in length. StartService hands the path to the program, but Deliver
// computes it again, so both must agree.
std::string SocketPath(const std::string& name)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : MachineRoot()) {
        h ^= c;
        h *= 16777619u;
    }
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", h);
    return RuntimeRoot() + "/svc-" + tag + "-" + UpperName(name);
}

// Falls back to stopped when the file is missing or incomplete, or when it claims another state
// but its process is gone: "running" with pid 812 reads as stopped once 812 has ended. A record
// that itself says stopped is kept whatever its process does, which preserves the exit codes. The
// pid given back is 0 for any stopped result.
SERVICE_STATUS ReadStatus(const std::string& name, int* pid)
{
    SERVICE_STATUS status;
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    int owner = 0;
    std::ifstream in(StatusPath(name));
    SERVICE_STATUS read = status;
    if (in >> read.dwCurrentState >> read.dwControlsAccepted >> read.dwWin32ExitCode >>
        read.dwServiceSpecificExitCode >> read.dwCheckPoint >> read.dwWaitHint >> owner) {
        // EPERM also proves the process exists; it merely belongs to another user.
        const bool alive = owner > 0 && (::kill(owner, 0) == 0 || errno == EPERM);
        if (alive || read.dwCurrentState == SERVICE_STOPPED)
            status = read;
    }
    if (pid)
        *pid = status.dwCurrentState == SERVICE_STOPPED ? 0 : owner;
    return status;
}

// Unlike ReadStatus, this still gives the pid when the recorded state is stopped but the process
// has not yet ended. Deletion and WaitForServiceEnd depend on that difference.
int StatusOwner(const std::string& name)
{
    std::ifstream in(StatusPath(name));
    DWORD field = 0;
    // Steps over the six status fields that WriteStatus puts before the pid; the order must match
    // there and in ReadStatus.
    for (int i = 0; i < 6; ++i)
        if (!(in >> field))
            return 0;
    int owner = 0;
    if (!(in >> owner) || owner <= 0)
        return 0;
    // An ended process waiting to be collected writes nothing more.
    return WaitForProcessEnd(owner, 0) ? 0 : owner;
}

bool WriteStatus(const std::string& name, const SERVICE_STATUS& status, int pid)
{
    const std::string path = StatusPath(name);
    if (!EnsureDirectory(MachineRoot() + "/services"))
        return false;
    const std::string temporary = path + ".new";
    {
        // The inner block closes the stream before the rename, and a failed flush leaves the
        // previous status in place.
        std::ofstream out(temporary, std::ios::trunc);
        out << status.dwCurrentState << ' ' << status.dwControlsAccepted << ' ' << status.dwWin32ExitCode << ' '
            << status.dwServiceSpecificExitCode << ' ' << status.dwCheckPoint << ' ' << status.dwWaitHint << ' '
            << pid << '\n';
        if (!out.flush())
            return false;
    }
    // The rename replaces the file in one step, so a reader sees the old line or the new one, not
    // a half-written one.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace svc

// --- The manager's side --------------------------------------------------------

SC_HANDLE OpenSCManager(const char* machine, const char* database, DWORD access)
{
    if (machine && *machine && !IsThisComputer(machine)) {
        SetLastError(ERROR_BAD_NETPATH);
        return nullptr;
    }
    auto handle = std::make_unique<ServiceHandle>();
    handle->manager = true;
    return RegisterHandle(std::move(handle));
}

SC_HANDLE CreateService(SC_HANDLE manager, const char* name, const char* displayName, DWORD access,
                        DWORD serviceType, DWORD startType, DWORD errorControl, const char* imagePath,
                        const char* group, DWORD* tagId, const char* dependencies, const char* account,
                        const char* password)
{
    if (!FindHandle(manager, true))
        return nullptr;
    const std::string service = name ? name : "";
    // The name becomes part of a registry key and of file names: a separator would reach into
    // another key or folder, and an empty name would address the parent of all records.
    if (service.empty() || service.find_first_of("/\\") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // Checked beforehand because RegCreateKeyEx also opens an existing key, whose values would
    // then be overwritten.
    if (RecordExists(service)) {
        SetLastError(ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    HKEY key = nullptr;
    LONG result = RegCreateKeyEx(HKEY_LOCAL_MACHINE, RecordKey(service).c_str(), KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(result));
        return nullptr;
    }
    SetString(key, "ImagePath", imagePath);
    SetString(key, "DisplayName", displayName ? displayName : name);
    SetString(key, "ObjectName", account ? account : "LocalSystem");
    SetNumber(key, "Type", serviceType);
    SetNumber(key, "Start", startType);
    SetNumber(key, "ErrorControl", errorControl);
    RegCloseKey(key);
    if (tagId)
        *tagId = 0;
    return OpenService(manager, name, access);
}

// Needs just the record; whether the service runs plays no part.
SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD access)
{
    if (!FindHandle(manager, true))
        return nullptr;
    if (!name || !*name || !RecordExists(name)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    auto handle = std::make_unique<ServiceHandle>();
    handle->name = name;
    return RegisterHandle(std::move(handle));
}

bool StartService(SC_HANDLE service, DWORD argc, const char** argv)
{
    auto handle = FindHandle(service, false);
    if (!handle)
        return false;
    std::string image, host;
    if (!ReadRecordString(handle->name, "ImagePath", image)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return false;
    }
    // With the same roots a running service is left alone and the call fails; with others it is
    // ended first and the start goes on.
    if (IsRunning(svc::ReadStatus(handle->name))) {
        if (StartedRoots(handle->name) == CallerRoots()) {
            SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
            return false;
        }
        StopForOtherRoots(handle->name);
    }
    if (!ImageHostPath(image, host)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Leftovers of an earlier run go before the launch. An old status whose pid has since passed
    // to another process would read as running and end the wait below too early.
    const std::string socketPath = svc::SocketPath(handle->name);
    ::unlink(socketPath.c_str());
    EnsureDirectory(RuntimeRoot());
    EnsureDirectory(MachineRoot() + "/services");
    ::unlink(svc::StatusPath(handle->name).c_str());

    // The program's own path comes first, as argv[0], then the caller's arguments, with null ones
    // passed as empty strings.
    std::vector<std::string> args{host};
    for (DWORD i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    ProgramStart how;
    how.detached = true;
    how.errorLog = svc::LogPath(handle->name);
    how.environment = {std::string(svc::ControlVariable) + "=" + socketPath,
                       std::string(svc::NameVariable) + "=" + handle->name};
    {
        // Written and closed before the launch, so that once a status shows the service running,
        // the stored roots already describe this start.
        std::ofstream roots(RootsPath(handle->name), std::ios::trunc);
        roots << CallerRoots();
    }
    if (!StartProgram(host, args, how))
        return false;
    // The dispatcher writes the first status once it listens.
    const std::uint64_t start = GetTickCount64();
    // Start pending is enough to end the wait. A program that exits without reporting is noticed
    // when the time runs out, and one that is merely slow is not stopped by the time-out.
    while (!IsRunning(svc::ReadStatus(handle->name))) {
        if (GetTickCount64() - start >= JoinTimeoutMs) {
            SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
            return false;
        }
        ::usleep(10000);
    }
    return true;
}

// False for a stopped service and for a bad handle alike; the latter also sets the last error.
bool ServiceRunsWithOtherRoots(SC_HANDLE service)
{
    auto handle = FindHandle(service, false);
    return handle && IsRunning(svc::ReadStatus(handle->name)) && StartedRoots(handle->name) != CallerRoots();
}

bool ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status)
{
    auto handle = FindHandle(service, false);
    if (!handle)
        return false;
    SERVICE_STATUS now = svc::ReadStatus(handle->name);
    // Filled before the checks, so the caller learns the current state even when the control is
    // refused.
    if (status)
        *status = now;
    if (!IsRunning(now)) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return false;
    }
    // User-defined controls and interrogate skip the state and acceptance checks: 200 is delivered
    // even while the service is starting, whereas a stop is refused then.
    const bool user = control >= 128 && control <= 255;
    if (!user && control != SERVICE_CONTROL_INTERROGATE) {
        if (now.dwCurrentState == SERVICE_START_PENDING || now.dwCurrentState == SERVICE_STOP_PENDING) {
            SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
            return false;
        }
        DWORD needed = 0;
        if (control == SERVICE_CONTROL_STOP)
            needed = SERVICE_ACCEPT_STOP;
        else if (control == SERVICE_CONTROL_SHUTDOWN)
            needed = SERVICE_ACCEPT_SHUTDOWN;
        else if (control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE)
            needed = SERVICE_ACCEPT_PAUSE_CONTINUE;
        // Codes without a matching accept flag leave needed at 0 and are refused here.
        if (needed == 0 || !(now.dwControlsAccepted & needed)) {
            SetLastError(ERROR_INVALID_SERVICE_CONTROL);
            return false;
        }
    }
    if (!Deliver(handle->name, control))
        return false;
    // Read again because the handler may have changed the state before it replied.
    if (status)
        *status = svc::ReadStatus(handle->name);
    return true;
}

bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status)
{
    auto handle = FindHandle(service, false);
    if (!handle || !status)
        return false;
    *status = svc::ReadStatus(handle->name);
    return true;
}

bool DeleteService(SC_HANDLE service)
{
    auto handle = FindHandle(service, false);
    if (!handle)
        return false;
    // Removes the record without stopping a running process.
    LONG result = RegDeleteTree(HKEY_LOCAL_MACHINE, RecordKey(handle->name).c_str());
    if (result != ERROR_SUCCESS) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return false;
    }
    // A process still running may write them again; its next start makes them anew.
    if (svc::StatusOwner(handle->name) == 0) {
        ::unlink(svc::StatusPath(handle->name).c_str());
        ::unlink(svc::LogPath(handle->name).c_str());
        ::unlink(RootsPath(handle->name).c_str());
    }
    return true;
}

// Waits for the process itself, not for the stopped state, which may be reported earlier. A
// service without a live process counts as ended.
bool WaitForServiceEnd(SC_HANDLE service, DWORD timeoutMs)
{
    auto handle = FindHandle(service, false);
    if (!handle)
        return false;
    const int owner = svc::StatusOwner(handle->name);
    if (owner == 0)
        return true;
    if (WaitForProcessEnd(owner, timeoutMs))
        return true;
    SetLastError(ERROR_TIMEOUT);
    return false;
}

bool CloseServiceHandle(SC_HANDLE handle)
{
    // Takes manager and service handles alike, but refuses other kernel objects, which CloseHandle
    // would otherwise be asked to close.
    if (!std::dynamic_pointer_cast<ServiceHandle>(LookupHandle(handle))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return CloseHandle(handle);
}

} // namespace platform
