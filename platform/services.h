#pragma once
// A small Service Control Manager: the calls with which programs create, start,
// control, query and delete a service, and the calls with which a service program
// joins it. Services run as the invoking user; nothing starts them with the system.
//
// State of a service NAME on this computer:
//   - its record: HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\NAME with
//     ImagePath (a host path, or a Windows-form path), DisplayName, Type, Start,
//     ErrorControl and ObjectName, as CreateService writes them;
//   - its status: $HALVERD_MACHINE/services/NAME.status, one line of
//     "state accepted exitCode specificCode checkPoint waitHint pid", written by the
//     service's SetServiceStatus; a status whose process has gone reads as stopped;
//   - the roots it was started with: $HALVERD_MACHINE/services/NAME.roots, the
//     environment's roots (home, runtime, computer name, network, mailslot port) of
//     the StartService that started it;
//   - its standard error: $HALVERD_MACHINE/services/NAME.log, where also the texts of
//     its message boxes go (ServiceLog), as a service has no desktop;
//   - its control socket: a stream socket in $HALVERD_RUNTIME named after the
//     computer's machine root and NAME. StartService passes its path to the image in
//     HALVERD_SERVICE_CONTROL; StartServiceCtrlDispatcher listens on it and calls the
//     handler on its own (the process's main) thread for each control, the service's
//     main function running on a thread of its own.
#include "platform/kernelobj.h"
#include "platform/winerror.h"

#include <string>

namespace platform {

using SC_HANDLE = HANDLE;   // closed with CloseServiceHandle
using SERVICE_STATUS_HANDLE = struct ServiceStatusHandle__*;

enum : DWORD {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4,
    SERVICE_CONTINUE_PENDING = 5,
    SERVICE_PAUSE_PENDING = 6,
    SERVICE_PAUSED = 7,

    SERVICE_CONTROL_STOP = 1,
    SERVICE_CONTROL_PAUSE = 2,
    SERVICE_CONTROL_CONTINUE = 3,
    SERVICE_CONTROL_INTERROGATE = 4,
    SERVICE_CONTROL_SHUTDOWN = 5,

    SERVICE_ACCEPT_STOP = 1,
    SERVICE_ACCEPT_PAUSE_CONTINUE = 2,
    SERVICE_ACCEPT_SHUTDOWN = 4,

    SERVICE_WIN32_OWN_PROCESS = 0x10,
    SERVICE_AUTO_START = 2,
    SERVICE_DEMAND_START = 3,
    SERVICE_ERROR_NORMAL = 1,

    SC_MANAGER_CONNECT = 0x1,
    SC_MANAGER_CREATE_SERVICE = 0x2,
    SC_MANAGER_ALL_ACCESS = 0xF003F,
    SERVICE_ALL_ACCESS = 0xF01FF,

    ERROR_INVALID_SERVICE_CONTROL = 1052,
    ERROR_SERVICE_REQUEST_TIMEOUT = 1053,
    ERROR_SERVICE_ALREADY_RUNNING = 1056,
    ERROR_SERVICE_DOES_NOT_EXIST = 1060,
    ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061,
    ERROR_SERVICE_NOT_ACTIVE = 1062,
    ERROR_SERVICE_SPECIFIC_ERROR = 1066,
    ERROR_SERVICE_EXISTS = 1073,
};

struct SERVICE_STATUS {
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = 0;
    DWORD dwControlsAccepted = 0;
    DWORD dwWin32ExitCode = 0;
    DWORD dwServiceSpecificExitCode = 0;
    DWORD dwCheckPoint = 0;
    DWORD dwWaitHint = 0;
};

// --- The manager's side ----------------------------------------------------------

// Only this computer's manager exists (machine null or empty, or this computer's name);
// another gives ERROR_BAD_NETPATH.
SC_HANDLE OpenSCManager(const char* machine, const char* database, DWORD access);
// ERROR_SERVICE_EXISTS when a record of that name exists; ERROR_INVALID_NAME for an
// empty name or one with a slash or backslash.
SC_HANDLE CreateService(SC_HANDLE manager, const char* name, const char* displayName, DWORD access,
                        DWORD serviceType, DWORD startType, DWORD errorControl, const char* imagePath,
                        const char* group, DWORD* tagId, const char* dependencies, const char* account,
                        const char* password);
// ERROR_SERVICE_DOES_NOT_EXIST for a name without record.
SC_HANDLE OpenService(SC_HANDLE manager, const char* name, DWORD access);
// Starts the image and returns once its dispatcher listens; ERROR_SERVICE_ALREADY_RUNNING,
// the start's own error (ERROR_FILE_NOT_FOUND), or ERROR_SERVICE_REQUEST_TIMEOUT when
// the program did not join within 30 s. A service that runs with other roots than the
// caller's is of another simulated computer: it is stopped and started anew.
bool StartService(SC_HANDLE service, DWORD argc, const char** argv);
// True when the service runs with other roots than the caller's (or roots not known).
bool ServiceRunsWithOtherRoots(SC_HANDLE service);
// Hands the control to the service's handler and waits until it returned; the status
// afterwards. ERROR_SERVICE_NOT_ACTIVE when it does not run; ERROR_SERVICE_CANNOT_ACCEPT_CTRL
// while it starts; ERROR_INVALID_SERVICE_CONTROL for stop, pause or continue it does not
// accept. User codes 128 to 255 and interrogate are always handed on.
bool ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// Removes the record; a running service runs on. Once the service's process has
// ended, its status and log files go with the record.
bool DeleteService(SC_HANDLE service);
// Waits until the service's process has ended: a service may still write after it
// reported stopped. The wait is on the process's end itself, not on the suite's clock.
// True when no process of the service runs; false (ERROR_TIMEOUT) after timeoutMs.
bool WaitForServiceEnd(SC_HANDLE service, DWORD timeoutMs);
bool CloseServiceHandle(SC_HANDLE handle);

// --- The service's side -------------------------------------------------------------

using LPSERVICE_MAIN_FUNCTION = void (*)(DWORD argc, char** argv);
using LPHANDLER_FUNCTION = void (*)(DWORD control);
struct SERVICE_TABLE_ENTRY {
    const char* lpServiceName;
    LPSERVICE_MAIN_FUNCTION lpServiceProc;
};

// Runs the first entry's main function and serves controls until the service reports
// stopped. ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (1063) in a process that
// StartService did not start.
bool StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table);
// Null (1063) outside a dispatcher.
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(const char* name, LPHANDLER_FUNCTION handler);
bool SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status);
// Appends a line to the running service's log (its message boxes); false outside a service.
bool ServiceLog(const std::string& text);

} // namespace platform
