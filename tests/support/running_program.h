#pragma once
// A built program running in the background while the test goes on: started as a
// user starts it, asked to end or signalled, and waited for with a bound.
#include <functional>
#include <string>
#include <vector>

namespace halverd::test {

// A program running in the background; killed at the end unless it ended.
class Running {
public:
    Running(const std::string& program, const std::vector<std::string>& args);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    // The exit code (128 + signal), or -1 when it still runs after timeoutMs.
    int Wait(int timeoutMs);
    void Signal(int signal);
    bool Alive();
    // Has it opened a socket: past its start, with its signal handling in place, and
    // talking to a peer.
    bool HoldsSocket() const;
    // Has it taken that signal: none of it pending any more. A program that blocks its
    // stop signals takes one when it next looks for it; one that ended took them all.
    bool SignalTaken(int signal) const;

private:
    int pid_ = -1;
    int status_ = -1;
};

// Polls until the condition holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

} // namespace halverd::test
