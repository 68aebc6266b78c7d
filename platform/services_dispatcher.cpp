// The service's side of the service stand-in: the dispatcher that a service program
// joins, its control handler and its status reports.
#include "platform/services.h"

#include "platform/clock.h"
#include "platform/services_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// One per process. The lock guards handler alone; name is set before the service's thread starts
// and only read by that thread. active and stopped are atomic because the dispatching thread and
// the service's thread both use them.
struct Dispatcher {
    std::mutex lock;
    std::string name;
    LPHANDLER_FUNCTION handler = nullptr;
    std::atomic<bool> active{false};
    std::atomic<bool> stopped{false};
};

Dispatcher& TheDispatcher()
{
    static Dispatcher dispatcher;
    return dispatcher;
}

// The handle is the dispatcher's own address, so one value is valid in a process and
// SetServiceStatus can check it by comparing.
SERVICE_STATUS_HANDLE StatusHandle() { return reinterpret_cast<SERVICE_STATUS_HANDLE>(&TheDispatcher()); }

// Returns a listening descriptor, or -1. A socket file left at the path is unlinked first, since
// bind fails on a name that exists.
int Listen(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte fewer than the array holds is copied, so the zeroed address keeps its terminating
    // zero.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// One control: read its code, run the handler, answer once it returned.
void Serve(int listener)
{
    int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    unsigned char bytes[4] = {};
    ssize_t got = 0;
    // A stream may hand over the four bytes in pieces. A peer that closes early leaves got below
    // 4, and then no handler runs and no answer goes out.
    while (got < 4) {
        ssize_t n = ::recv(peer, bytes + got, 4 - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    if (got == 4) {
        // Lowest byte first: 1 0 0 0 gives 1, SERVICE_CONTROL_STOP. The top byte is widened to
        // DWORD so that its shift does not reach an int's sign bit.
        const DWORD control = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | DWORD(bytes[3]) << 24;
        LPHANDLER_FUNCTION handler = nullptr;
        {
            // Held only to copy the pointer: a handler that itself calls
            // RegisterServiceCtrlHandler would otherwise deadlock.
            std::lock_guard<std::mutex> hold(TheDispatcher().lock);
            handler = TheDispatcher().handler;
        }
        if (handler)
            handler(control);
        // Answered even without a handler, so the peer is not left waiting. MSG_NOSIGNAL keeps a
        // peer that has gone from killing the service with SIGPIPE.
        const char done = 1;
        ::send(peer, &done, 1, MSG_NOSIGNAL);
    }
    ::close(peer);
}

} // namespace

bool StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table)
{
    const char* control = std::getenv(svc::ControlVariable);
    const char* name = std::getenv(svc::NameVariable);
    // The control variable is unset once the socket listens, so a further call in the same process
    // ends here too.
    if (!control || !*control || !name || !*name || !table || !table[0].lpServiceProc) {
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return false;
    }
    Dispatcher& dispatcher = TheDispatcher();
    // Test and set in one step, so only one of two simultaneous calls goes on.
    if (dispatcher.active.exchange(true)) {
        SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
        return false;
    }
    dispatcher.name = name;
    const std::string path = control;
    int listener = Listen(path);
    if (listener < 0) {
        dispatcher.active = false;
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return false;
    }
    // Programs started after the service must not take its socket for theirs.
    ::unsetenv(svc::ControlVariable);
    // Written after the socket listens and before the service's thread exists, so it cannot
    // overwrite a state that the main function reports.
    SERVICE_STATUS pending;
    pending.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    pending.dwCurrentState = SERVICE_START_PENDING;
    svc::WriteStatus(dispatcher.name, pending, ::getpid());

    LPSERVICE_MAIN_FUNCTION serviceMain = table[0].lpServiceProc;
    std::string serviceName = table[0].lpServiceName ? table[0].lpServiceName : "";
    // The lambda owns a copy of the name, and is mutable because argv needs writable characters.
    // The main function gets argc 1, its name alone.
    std::thread main([serviceMain, serviceName]() mutable {
        char* argv[] = {serviceName.data(), nullptr};
        serviceMain(1, argv);
    });
    // Only a SERVICE_STOPPED report ends the loop, not the main function's return. The report does
    // not wake poll, so the 100 ms limit bounds how late it is noticed.
    while (!dispatcher.stopped) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0)
            Serve(listener);
    }
    // A main function still working after it reported stopped holds the dispatcher here; controls
    // are no longer served meanwhile.
    main.join();
    ::close(listener);
    ::unlink(path.c_str());
    {
        std::lock_guard<std::mutex> hold(dispatcher.lock);
        dispatcher.handler = nullptr;
    }
    dispatcher.stopped = false;
    dispatcher.active = false;
    return true;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(const char* name, LPHANDLER_FUNCTION handler)
{
    Dispatcher& dispatcher = TheDispatcher();
    if (!dispatcher.active) {
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(dispatcher.lock);
    // A later registration replaces the earlier handler; name is not looked at.
    dispatcher.handler = handler;
    return StatusHandle();
}

bool SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status)
{
    Dispatcher& dispatcher = TheDispatcher();
    if (!dispatcher.active || handle != StatusHandle() || !status) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!svc::WriteStatus(dispatcher.name, *status, ::getpid())) {
        SetLastError(ERROR_CANTWRITE);
        return false;
    }
    // Set after the status is written, so the dispatcher cannot return before the final state is
    // on record. If the write fails, the loop goes on.
    if (status->dwCurrentState == SERVICE_STOPPED)
        dispatcher.stopped = true;
    return true;
}

bool ServiceLog(const std::string& text)
{
    Dispatcher& dispatcher = TheDispatcher();
    if (!dispatcher.active)
        return false;
    std::ofstream out(svc::LogPath(dispatcher.name), std::ios::app);
    const std::time_t now = static_cast<std::time_t>(WallClockSeconds());
    char stamp[32] = {};
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    out << stamp << ' ' << text << '\n';
    // Flushed before the test, so that a failed write shows in the result and not only when the
    // stream closes.
    return static_cast<bool>(out.flush());
}

} // namespace platform
