// sorvane: the media information service. Run by the service manager it serves
// media information requests while the manager program does not; run with one word
// it installs, removes, starts or stops itself.
#include "sorvane/service.h"

#include "platform/module.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "rvl/rvsys.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Used as it stands when the program path can't be read; otherwise main puts the file's base name
// here. It keys both the service manager's calls and the registry record, so it has to be settled
// before RecordValue is first called.
std::string serviceName = "SORVANE";
std::string programPath;
std::string displayName;   // the ServiceName value: dispatcher entry and box caption
SERVICE_STATUS_HANDLE statusHandle = nullptr;
DWORD currentState = SERVICE_STOPPED;
std::mutex threadLock;
// Borrowed pointer: ServiceMain owns the object. It is non-null only between the two locked blocks
// there, so take threadLock and test for null before using it.
TThreadService* serviceThread = nullptr;

void ShowServiceError(const std::string& text)
{
    // A service has no desktop: its boxes go to its log.
    if (!ServiceLog(displayName + ": " + text))
        std::fprintf(stderr, "%s: %s\n", displayName.empty() ? "sorvane" : displayName.c_str(), text.c_str());
}

// The number selects the text and also becomes the process exit code. main passes 120 itself for
// an unsuitable system, while the connect error is what the dispatcher leaves when the program is
// run by hand.
[[noreturn]] void ServiceFail(const char* text, DWORD number)
{
    if (number == 120)
        ShowServiceError("This program must be run under Windows NT");
    else if (number == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
        ShowServiceError("This program must be run under service control manager");
    else
        ShowServiceError(std::string(text) + "\nError number: " + std::to_string(number));
    std::exit(static_cast<int>(number));
}

void TellThreadToTerminate()
{
    std::lock_guard<std::mutex> hold(threadLock);
    if (serviceThread)
        serviceThread->Terminate();
}

bool ReportServiceStatus(DWORD state, DWORD exitCode, DWORD specificCode, DWORD checkPoint, DWORD waitHint)
{
    SERVICE_STATUS status;
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // No controls are accepted while starting, so the manager sends no stop or pause before the
    // worker thread exists.
    status.dwControlsAccepted = state == SERVICE_START_PENDING
                                    ? 0
                                    : SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
    // The manager looks at the specific code only when the exit code is
    // ERROR_SERVICE_SPECIFIC_ERROR, so a nonzero specific code replaces exitCode. With
    // specificCode 0, exitCode goes out unchanged.
    status.dwWin32ExitCode = specificCode != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : exitCode;
    status.dwServiceSpecificExitCode = specificCode;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = waitHint;
    currentState = state;
    const bool reported = SetServiceStatus(statusHandle, &status);
    if (!reported)
        TellThreadToTerminate();
    return reported;
}

// statusHandle is null when the handler could not be registered; there is then nothing to report
// through and just the thread is told.
void ServiceEnd(DWORD code)
{
    if (statusHandle)
        ReportServiceStatus(SERVICE_STOPPED, code, 0, 0, 0);
    TellThreadToTerminate();
}

void ServiceHandler(DWORD control)
{
    std::lock_guard<std::mutex> hold(threadLock);
    TThreadService* server = serviceThread;
    const bool paused = server && server->Paused();
    switch (control) {
    case SERVICE_CONTROL_STOP:
        // Checkpoint 1 with a 5000 ms hint asks the manager for patience. SERVICE_STOPPED comes
        // later, from ServiceEnd, once the loop in ServiceMain has seen the thread finish.
        ReportServiceStatus(SERVICE_STOP_PENDING, 0, 0, 1, 5000);
        if (server) {
            // Terminate comes before Continue so that a paused thread, once woken, finds the
            // request already made instead of taking up more work.
            server->Terminate();
            if (paused)
                server->Continue();
        }
        return;
    case SERVICE_CONTROL_PAUSE:
        if (!paused) {
            ReportServiceStatus(SERVICE_PAUSE_PENDING, 0, 0, 1, 5000);
            if (server)
                server->Pause();
        }
        ReportServiceStatus(SERVICE_PAUSED, 0, 0, 0, 0);
        return;
    case SERVICE_CONTROL_CONTINUE:
        if (paused) {
            ReportServiceStatus(SERVICE_CONTINUE_PENDING, 0, 0, 1, 1000);
            // No null test is needed here: paused can be true only when server is set.
            server->Continue();
        }
        ReportServiceStatus(SERVICE_RUNNING, 0, 0, 0, 0);
        return;
    case SERVICE_CONTROL_SHUTDOWN:
        return;
    // The two MIS controls stop and restart the work without any status report, so the manager
    // goes on showing the service in its former state.
    case MIS_CONTROL_RELEASE:
        if (server)
            server->Stop();
        return;
    case MIS_CONTROL_RESUME:
        if (server) {
            // Same order as in ServiceMain: the discs are loaded before the thread starts working.
            server->Discs.Load();
            server->Start();
        }
        return;
    default:
        // An unhandled control, such as an interrogation, is answered with the state taken from
        // the thread itself, paused or running.
        ReportServiceStatus(paused ? SERVICE_PAUSED : SERVICE_RUNNING, 0, 0, 0, 0);
        return;
    }
}

void ServiceMain(DWORD, char**)
{
    // The handler must be registered first, because the handle it yields is what every status
    // report is sent through.
    statusHandle = RegisterServiceCtrlHandler(displayName.c_str(), ServiceHandler);
    if (!statusHandle || !ReportServiceStatus(SERVICE_START_PENDING, 0, 0, 1, 5000)) {
        ServiceEnd(GetLastError());
        return;
    }
    TThreadShowMessage::SetExtraFlags(0x00200000 | 0x00020000);   // service notification, default desktop
    TThreadShowMessage::SetSink([](const std::string& caption, const std::string& text, unsigned) {
        ServiceLog(caption + ": " + text);
    });
    auto server = std::make_unique<TThreadService>();
    {
        // Publishing, loading and starting happen under one hold of the lock, so a control
        // arriving meanwhile waits and then meets a started thread.
        std::lock_guard<std::mutex> hold(threadLock);
        serviceThread = server.get();
        server->Discs.Load();
        server->Start();
    }
    if (!ReportServiceStatus(SERVICE_RUNNING, 0, 0, 0, 0))
        server->Terminate();
    // Finished is polled, so the end of the thread may be noticed up to half a second late.
    while (!server->Finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        // Cleared under the lock before the object is destroyed: a control in progress completes
        // with a live object, and a later one sees null.
        std::lock_guard<std::mutex> hold(threadLock);
        serviceThread = nullptr;
    }
    server.reset();   // says goodbye and lets the slot go
    // Reported last, so the manager hears of the stop after the object's destructor has run.
    ServiceEnd(0);
}

// --- The words of the command line ---------------------------------------------------

// This computer's manager and, when it has one of the name, the service.
struct Manager {
    // Opened by the member initialiser, hence ready when the constructor body looks up the
    // service. Both handles may be null, and callers test them.
    SC_HANDLE handle = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    SC_HANDLE service = nullptr;
    explicit Manager(const std::string& name = {})
    {
        if (handle && !name.empty())
            service = OpenService(handle, name.c_str(), SERVICE_ALL_ACCESS);
    }
    ~Manager()
    {
        if (service)
            CloseServiceHandle(service);
        if (handle)
            CloseServiceHandle(handle);
    }
    // Any state but stopped counts as running, pending ones included. A missing service or a
    // failed query gives false.
    bool Running()
    {
        SERVICE_STATUS status;
        return service && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
    }
};

void ServiceInstall(const std::string& name, const std::string& display, const std::string& path)
{
    Manager manager;
    if (!manager.handle)
        return;
    SC_HANDLE service = CreateService(manager.handle, name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                      path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // CreateService gives null when, for instance, the name is already taken; nothing is started
    // then. SERVICE_AUTO_START covers later boots, and this call starts the service now.
    if (service) {
        StartService(service, 0, nullptr);
        CloseServiceHandle(service);
    }
}

void ServiceUninstall(const std::string& name)
{
    Manager manager(name);
    SERVICE_STATUS status;
    if (manager.Running()) {
        // DeleteService merely marks a service that is still running, and the entry stays until it
        // stops. Asking for the stop first and pausing half a second gives it time to go.
        ControlService(manager.service, SERVICE_CONTROL_STOP, &status);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (manager.service)
        DeleteService(manager.service);
}

void ServiceStart(const std::string& name)
{
    Manager manager(name);
    if (manager.service)
        StartService(manager.service, 0, nullptr);
}

void ServiceStop(const std::string& name)
{
    Manager manager(name);
    SERVICE_STATUS status;
    if (manager.Running())
        ControlService(manager.service, SERVICE_CONTROL_STOP, &status);
}

// A string value of the service's record; empty when missing.
std::string RecordValue(const char* value)
{
    HKEY key = nullptr;
    const std::string path = "System\\CurrentControlSet\\Services\\" + serviceName;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    if (RegQueryValueEx(key, value, &type, nullptr, &size) == ERROR_SUCCESS) {
        // The first query gives the size, the second the bytes. The extra zero byte ends the text
        // even if it was stored without a terminator: 7 stored bytes get a buffer of 8.
        data.assign(size + 1, 0);
        RegQueryValueEx(key, value, &type, data.data(), &size);
    }
    RegCloseKey(key);
    return data.empty() ? std::string() : std::string(reinterpret_cast<const char*>(data.data()));
}

} // namespace

int main(int argc, char** argv)
{
    // The program as the service manager starts it: its Windows-form path, named
    // after its file.
    if (GetProgramFileName(programPath)) {
        const std::size_t slash = programPath.find_last_of('\\');
        if (slash != std::string::npos) {
            // Cuts from the last backslash to the first dot: C:\Tools\sorvane.exe gives sorvane,
            // and a.b.exe gives a. A name without a dot is kept whole.
            serviceName = programPath.substr(slash + 1);
            serviceName = serviceName.substr(0, serviceName.find('.'));
        }
    }
    SetRegistryBase(RecordValue("RegistryBase"));
    displayName = RecordValue("ServiceName");
    const std::string word = argc > 1 ? argv[1] : "";

    // On Windows 9x this word ends the program quietly with 0, ahead of the check below that would
    // report an error. Its case is ignored, unlike that of the other words.
    if (RVIsWin9x() && strcasecmp(word.c_str(), "RunService") == 0)
        return 0;
    if (!RVIsNt4OrLater())
        ServiceFail("", 120);
    if (word == "install" || word == "uninstall" || word == "start" || word == "stop") {
        // Before a first installation there is no record to read a ServiceName from, hence the
        // fallback name.
        if (word == "install")
            ServiceInstall(serviceName, displayName.empty() ? "Media information service" : displayName, programPath);
        else if (word == "uninstall")
            ServiceUninstall(serviceName);
        else if (word == "start")
            ServiceStart(serviceName);
        else
            ServiceStop(serviceName);
        return 0;
    }
    static std::string entryName;
    entryName = displayName;
    // The null pair marks the end of the table. The dispatcher call holds this thread until the
    // service has stopped, and fails when no service manager started the program.
    SERVICE_TABLE_ENTRY table[] = {{entryName.c_str(), ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcher(table))
        ServiceFail("In StartServiceCtrlDispatcher", GetLastError());
    return 0;
}
