#pragma once
// Peers that stop answering: a process stopped with SIGSTOP, a gate left shut, and the
// connections the program holds open to them while it waits. What a test holds is let
// go at the latest after a long while, so that a program that waits in place instead
// of serving its windows fails its test instead of holding it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace pellixtest {

// Runs an action once, when released or when the object goes, and after the bound
// at the latest.
class LetGoAtLatest {
public:
    explicit LetGoAtLatest(std::function<void()> action, std::chrono::seconds bound = std::chrono::seconds(30))
        : action_(std::move(action))
    {
        watch_ = std::thread([this, bound] {
            std::unique_lock g(lock_);
            if (!wake_.wait_for(g, bound, [this] { return released_; }))
                ADD_FAILURE() << "let go after the bound: the program held on to its wait";
            released_ = true;
            g.unlock();
            action_();
        });
    }
    ~LetGoAtLatest() { Release(); }
    LetGoAtLatest(const LetGoAtLatest&) = delete;
    LetGoAtLatest& operator=(const LetGoAtLatest&) = delete;

    // Runs the action now, unless it ran; it has run when this returns.
    void Release()
    {
        {
            std::lock_guard g(lock_);
            released_ = true;
        }
        wake_.notify_all();
        if (watch_.joinable())
            watch_.join();
    }

private:
    std::function<void()> action_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool released_ = false;
    std::thread watch_;
};

// A process stopped with SIGSTOP until it is continued.
class StoppedProcess {
public:
    explicit StoppedProcess(int pid) : goingOn_([pid] { ::kill(pid, SIGCONT); }) { EXPECT_EQ(::kill(pid, SIGSTOP), 0); }
    void Continue() { goingOn_.Release(); }

private:
    LetGoAtLatest goingOn_;
};

// The connections of this machine open to a local port (from the side that made
// them), as the kernel lists them: a stopped server accepts none, but they stand.
inline int ConnectionsTo(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);   // the heading
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = remote.find(':');
        constexpr const char* kEstablished = "01";
        if (colon != std::string::npos && state == kEstablished &&
            std::stoul(remote.substr(colon + 1), nullptr, 16) == port)
            ++count;
    }
    return count;
}

} // namespace pellixtest
