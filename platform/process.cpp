#include "platform/process.h"

#include "platform/fs.h"

#include <chrono>
#include <spawn.h>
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
    if (!WinToHostPath(winPath, host) || ::access(host.c_str(), F_OK) != 0) {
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

DWORD Process::Wait(DWORD timeoutMs)
{
    if (pid_ <= 0 || ended_) return 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || done < 0) {
            ended_ = true;
            exitCode_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return 0;
        }
        if (std::chrono::steady_clock::now() >= until) return 258;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace platform
