/*
 * Starts a child with fork and execv, then follows it through waitpid and /proc. Alive() reaps the
 * child and stores its result in status_, which stays -1 until then; Wait(), Signal() and the
 * destructor rely on that.
 */
#include "support/running_program.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace halverd::test {

Running::Running(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

Running::~Running()
{
    if (Alive()) {
        Signal(SIGKILL);
        Wait(5000);
    }
}

bool Running::Alive()
{
    if (pid_ <= 0 || status_ >= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // A child ended by SIGKILL (9) gives 137; a result is never negative, so status_ >= 0
        // means reaped.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int Running::Wait(int timeoutMs)
{
    for (int waited = 0; Alive(); waited += 20) {
        if (waited >= timeoutMs) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void Running::Signal(int signal)
{
    // Once the child is reaped, the kernel may give its pid to another process, so nothing is sent
    // after that.
    if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

bool Running::HoldsSocket() const
{
    std::error_code ec;
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
        const auto target = std::filesystem::read_symlink(fd.path(), ec);
        if (!ec && target.string().rfind("socket:", 0) == 0) return true;
    }
    return false;
}

bool Running::SignalTaken(int signal) const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    // Signal n is bit n - 1 of the hexadecimal mask: SIGTERM, 15, tests 0x4000. With no status
    // file left to read, the loop finds nothing and the answer is true.
    const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
    // The main thread's own pending signals, and the process's shared ones.
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            (std::stoull(line.substr(7), nullptr, 16) & bit))
            return false;
    return true;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look, since the condition may have come true during the final sleep.
    return condition();
}

} // namespace halverd::test
