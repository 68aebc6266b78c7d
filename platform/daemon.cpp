/*
 * Turns SIGTERM, SIGINT and SIGHUP into requests that a long-running program collects when it is
 * ready, and keeps its process id in a file by which another program can find and end it.
 * HoldStopRequests comes first: waiting, polling and peeking work on signals that stay pending
 * because it blocked them. TakeStopRequest remembers which signal it took, and EndForStopRequest
 * lets that one end the process. On the other side, FindDaemon turns a name into a live process
 * id, which StopDaemon and DaemonImagePath accept.
 */
#include "platform/daemon.h"

#include "platform/process.h"
#include "platform/roots.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// Written by TakeStopRequest alone; the initial SIGTERM gives EndForStopRequest a signal to use
// when nothing was taken that way.
std::atomic<int> lastStop{SIGTERM};

std::string PidFilePath(const std::string& name) { return RuntimeRoot() + "/" + name + ".pid"; }

// Signal 0 delivers nothing; kill only checks whether the process could be signalled.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

} // namespace

void HoldStopRequests()
{
    sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With these two ignored, write fails with EPIPE or EFBIG instead of the signal ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void WaitForStopRequest()
{
    sigset_t signals = StopSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
}

void RaiseStopRequest() { ::kill(::getpid(), SIGTERM); }

bool RaiseOpenFileLimit(std::uint64_t needed, std::uint64_t& allowed)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return allowed = 0, false;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        // A process may raise its soft limit only up to the hard one: with 10000 needed and a hard
        // limit of 4096 it asks for 4096, and the function returns false.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min<rlim_t>(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    allowed = limit.rlim_cur;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed;
}

bool TakeStopRequest()
{
    sigset_t signals = StopSignals();
    // A zero timeout makes sigtimedwait return at once when nothing is pending.
    const timespec now {};
    const int signal = sigtimedwait(&signals, nullptr, &now);
    if (signal <= 0)
        return false;
    lastStop = signal;
    return true;
}

bool StopRequestPending()
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    const sigset_t stops = StopSignals();
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&stops, signal) && sigismember(&pending, signal))
            return true;
    return false;
}

void EndForStopRequest()
{
    const int signal = lastStop;
    // Death by a signal does not flush stdio buffers, so it is done here.
    std::fflush(nullptr);
    // The order counts: the default action is restored first, the signal sent next stays pending
    // while blocked, and unblocking it ends the process, so the parent sees a death by that
    // signal.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::kill(::getpid(), signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Reached only if the signal did not end the process; 128 + signal is the shell's convention,
    // 143 for SIGTERM.
    std::_Exit(128 + signal);
}

bool WritePidFile(const std::string& name)
{
    std::FILE* f = std::fopen(PidFilePath(name).c_str(), "w");
    if (!f) {
        SetLastError(ErrnoToWinError(errno));
        return false;
    }
    bool ok = std::fprintf(f, "%ld\n", static_cast<long>(::getpid())) > 0;
    // fclose comes first in the test so that it runs even after a failed write; it also reports
    // errors from flushing.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) SetLastError(ERROR_CANTWRITE);
    return ok;
}

void RemovePidFile(const std::string& name) { std::remove(PidFilePath(name).c_str()); }

DWORD FindDaemon(const std::string& name)
{
    std::FILE* f = std::fopen(PidFilePath(name).c_str(), "r");
    if (!f) return 0;
    long pid = 0;
    if (std::fscanf(f, "%ld", &pid) != 1) pid = 0;
    std::fclose(f);
    // A file left behind by a process that has ended gives 0.
    return pid > 0 && Alive(static_cast<pid_t>(pid)) ? static_cast<DWORD>(pid) : 0;
}

std::string DaemonImagePath(DWORD processId)
{
    if (processId == 0 || processId > 0x7FFFFFFF) return {};
    char target[4096];
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    // readlink adds no terminating NUL, so the length comes from n.
    std::string path(target, static_cast<std::size_t>(n));
    // Linux appends this to the link's text once the program file has been removed.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

bool StopDaemon(DWORD processId, DWORD timeoutMs)
{
    // 0 and values beyond a pid would name whole process groups.
    if (processId == 0 || processId > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    ::kill(static_cast<pid_t>(processId), SIGTERM);
    if (WaitForProcessEnd(static_cast<int>(processId), timeoutMs))
        return true;
    SetLastError(ERROR_TIMEOUT);
    return false;
}

} // namespace platform
