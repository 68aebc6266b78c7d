#pragma once
// Real second processes for tests: a test binary runs itself again with the name of
// a registered child function, which is how two-process tests get a peer.
//
//   HALVERD_CHILD(HoldMutex) { ...; return 0; }   // argv holds the extra arguments
//   auto child = halverd::test::Child::Start("HoldMutex", {"name"});
//   EXPECT_EQ(child.Wait(), 0);
#include <functional>
#include <string>
#include <vector>

namespace halverd::test {

using ChildMain = std::function<int(const std::vector<std::string>& args)>;

// Registers a child entry point; used through HALVERD_CHILD.
bool RegisterChild(const std::string& name, ChildMain main);
// Runs a registered child when the process was started as one (called from main).
bool RunChildIfRequested(int argc, char** argv, int& exitCode);

class Child {
public:
    static Child Start(const std::string& name, const std::vector<std::string>& args = {});
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    ~Child();                       // kills a child still running
    int pid() const { return pid_; }
    int Wait();                     // exit code, or 128 + signal; a child still running
                                    // after two minutes has its stacks shown and is killed
    bool WaitFor(int timeoutMs, int& exitCode);
    void Kill(int signal = 9);
    bool Running();
    // Reads one line the child wrote to its standard output (without the newline);
    // false at end of file or after timeoutMs.
    bool ReadLine(std::string& line, int timeoutMs = 10000);

private:
    Child(int pid, int outFd) : pid_(pid), outFd_(outFd) {}
    int pid_ = -1;
    int outFd_ = -1;
    std::string buffered_;
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace halverd::test

#define HALVERD_CHILD(name)                                                              \
    static int halverdChild_##name(const std::vector<std::string>& args);                \
    static const bool halverdChildReg_##name =                                           \
        ::halverd::test::RegisterChild(#name, halverdChild_##name);                      \
    static int halverdChild_##name([[maybe_unused]] const std::vector<std::string>& args)
