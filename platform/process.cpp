/*
 * Starts host programs, waits for them and ends them. Process follows one pid by polling waitpid,
 * while StartProgram and StartDetachedForVerdict share StartChild, which forks, execs and learns
 * of a failed exec through a pipe. A detached program is forked twice, so it is no child of the
 * caller and its pid comes back through that pipe. WaitForProcessEnd does not need the process to
 * be a child, so it can watch such a program. Failed starts leave a Windows error code as the last
 * error.
 */
#include "platform/process.h"

#include "platform/fs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

Process::~Process()
{
    // The program runs on; only its exit status is collected when it is already there.
    if (Running()) ::waitpid(pid_, nullptr, WNOHANG);
}

bool Process::Start(const std::string& winPath)
{
    std::string host;
    if (WinToHostPath(winPath, host)) host = ProgramFile(host);
    if (host.empty() || ::access(host.c_str(), F_OK) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    char* argv[] = {host.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv, environ) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    pid_ = pid;
    ended_ = false;
    return true;
}

void Process::Adopt(int processId)
{
    pid_ = processId;
    // An id of 0 or less counts as already ended, so a later wait returns at once and nothing is
    // signalled.
    ended_ = processId <= 0;
    exitCode_ = 0;
}

bool Process::Terminate(DWORD timeoutMs)
{
    if (!Running()) return true;
    ::kill(pid_, SIGKILL);
    // The wait also collects the killed child, so it does not linger as a zombie.
    if (Wait(timeoutMs) == 0) return true;
    SetLastError(ERROR_TIMEOUT);
    return false;
}

DWORD Process::Wait(DWORD timeoutMs)
{
    // Once the exit status is collected the system may reuse the pid, so it must not be waited for
    // again.
    if (pid_ <= 0 || ended_) return 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // An error, such as a pid that is not our child, also counts as the end. The exit code is
        // then -1, as it is for a program ended by a signal.
        if (done == pid_ || done < 0) {
            ended_ = true;
            exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return 0;
        }
        // Checked after the poll, so a timeout of 0 still looks once. 258 tells the caller that
        // the time ran out.
        if (std::chrono::steady_clock::now() >= until) return 258;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ProgramFile(const std::string& hostPath)
{
    constexpr std::size_t kExtension = 4;
    const std::size_t slash = hostPath.rfind('/');
    // The name needs at least one character before its four-character extension: "/a.exe" has size
    // 6 and passes, "/.exe" has 5 and comes back unchanged. A file that exists under the given
    // name wins over one without the extension.
    if (slash == std::string::npos || hostPath.size() < slash + 2 + kExtension || ::access(hostPath.c_str(), F_OK) == 0)
        return hostPath;
    std::string extension = hostPath.substr(hostPath.size() - kExtension);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".exe")
        return hostPath;
    const std::string stem = hostPath.substr(0, hostPath.size() - kExtension);
    // With neither file present the original path is returned, so the caller's own check fails on
    // it.
    return ::access(stem.c_str(), F_OK) == 0 ? stem : hostPath;
}

namespace {

// The few reasons a start fails for, as CreateProcess names them.
DWORD StartError(int err)
{
    switch (err) {
    // StartChild also reports a failed change of directory as ENOTDIR.
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_FILE_NOT_FOUND;
    }
}

// The child's exit code, 128 + the signal that ended it.
int Collect(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 0;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Between fork and exec: waits up to ms for the child's end with async-signal-safe
// calls only; its exit code, or 0 while it runs on.
int AwaitVerdict(pid_t pid, DWORD ms)
{
    // This 10 ms step must match the amount added to waited below, which counts sleeps rather than
    // reading a clock.
    const timespec step{0, 10 * 1000 * 1000};
    for (DWORD waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // The limit is tested after each poll: with ms at 25 the child is polled at 0, 10, 20 and
        // 30, then reported as running on.
        if ((done < 0 && errno != EINTR) || waited >= ms) return 0;
        ::nanosleep(&step, nullptr);
    }
}

// Declared ahead for the two public functions; the definition follows them.
bool StartChild(const std::string& program, const std::vector<std::string>& args, const ProgramStart& how,
           int* processId, DWORD verdictMs, int* verdict);

} // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const ProgramStart& how, int* processId)
{
    return StartChild(program, args, how, processId, 0, nullptr);
}

bool StartDetachedForVerdict(const std::string& program, const std::vector<std::string>& args,
                             const ProgramStart& how, DWORD verdictMs, int& exitCode)
{
    ProgramStart detached = how;
    // The verdict is the exit code of the in-between process, which exists only on the detached
    // path. A program that ends with 0 in time looks the same as one still running.
    detached.detached = true;
    exitCode = 0;
    return StartChild(program, args, detached, nullptr, verdictMs, &exitCode);
}

namespace {

bool StartChild(const std::string& program, const std::vector<std::string>& args, const ProgramStart& how,
           int* processId, DWORD verdictMs, int* verdict)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Built here for the same reason as the streams below.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The key keeps its equals sign, so an extra "PATH=/x" replaces PATH but not PATHEXT.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : how.environment)
            replaced = replaced || extra.compare(0, key.size(), key) == 0;
        if (!replaced)
            variables.push_back(entry);
    }
    variables.insert(variables.end(), how.environment.begin(), how.environment.end());
    std::vector<char*> envp;
    // The pointers are taken only once the list is complete, since a growing vector would move its
    // strings.
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    // Opened here: between fork and exec only async-signal-safe calls are allowed.
    int null = -1, err = -1;
    // Without an error log the program inherits all three standard streams.
    if (!how.errorLog.empty()) {
        null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        err = ::open(how.errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    auto closeStreams = [&] {
        if (null >= 0) ::close(null);
        if (err >= 0) ::close(err);
    };
    // The child reports a failed exec through this pipe; it closes unread on success.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        // Saved first, because closing the streams may change errno.
        const int err = errno;
        closeStreams();
        SetLastError(err == EMFILE || err == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        closeStreams();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (pid == 0) {
        if (how.detached) {
            // A session of its own, and no parent to outlive.
            ::setsid();
            pid_t grandchild = ::fork();
            if (grandchild < 0) ::_exit(127);
            // The in-between process gives up its write end before waiting; otherwise the caller
            // could not see the pipe close at exec until the verdict was in.
            if (grandchild > 0) {
                ::close(report[1]);
                ::_exit(verdictMs > 0 ? AwaitVerdict(grandchild, verdictMs) : 0);
            }
            // The caller learns who runs, so that it can see an early end.
            const int self = static_cast<int>(::getpid());
            // The pid goes first, before any failure code; the caller reads them in that order.
            ssize_t ignored = ::write(report[1], &self, sizeof self);
            (void)ignored;
        }
        // The copies made by dup2 do not carry the close-on-exec flag, so they survive exec while
        // the originals close.
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
        if (err >= 0) ::dup2(err, 2);
        int failure = 0;
        if (!how.directory.empty() && ::chdir(how.directory.c_str()) != 0) {
            // Whatever the cause, a failed chdir is sent as ENOTDIR, to keep it apart from a
            // missing program.
            failure = ENOTDIR;
        } else {
            ::execvpe(program.c_str(), argv.data(), envp.data());
            // Reached only when exec failed, as a successful one does not return.
            failure = errno;
        }
        ssize_t ignored = ::write(report[1], &failure, sizeof failure);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    closeStreams();
    auto readInt = [&](int& value) {
        ssize_t n;
        do {
            n = ::read(report[0], &value, sizeof value);
        } while (n < 0 && errno == EINTR);
        // End of file leaves the value 0, which for the failure code means that exec succeeded.
        if (n != static_cast<ssize_t>(sizeof value)) value = 0;
    };
    int detachedPid = 0, failure = 0;
    if (how.detached) readInt(detachedPid);
    readInt(failure);
    ::close(report[0]);
    // A detached start collects the in-between process, which takes up to verdictMs; a failed exec
    // leaves a child to collect too. An ordinary running child is left for the caller to collect.
    if (how.detached || failure != 0) {
        const int code = Collect(pid);
        if (verdict) *verdict = code;
        if (processId && failure == 0) *processId = detachedPid;
    } else if (processId) {
        *processId = pid;
    }
    if (failure != 0) {
        SetLastError(StartError(failure));
        return false;
    }
    return true;
}

} // namespace

bool WaitForProcessEnd(int processId, DWORD timeoutMs)
{
    // 0 and negative values would name whole process groups.
    if (processId <= 0)
        return true;
    const auto pid = static_cast<pid_t>(processId);
    // A process descriptor turns readable when the process ends, before anyone
    // collects it; without one, the end is seen only once it has been collected.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd ended{pidFd, POLLIN, 0};
        int ready;
        // The timeout is capped because poll takes an int and treats a negative one as endless:
        // 0xFFFFFFFF becomes 0x7FFFFFFF.
        while ((ready = ::poll(&ended, 1, static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF)))) < 0 &&
               errno == EINTR) {
        }
        ::close(pidFd);
        return ready > 0;
    }
    // errno still comes from the failed descriptor call: ESRCH means no such process, while other
    // errors fall back to polling.
    if (errno == ESRCH)
        return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Signal 0 only tests whether the process exists. Only ESRCH counts as gone, since EPERM
        // means it runs but may not be signalled.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace platform
