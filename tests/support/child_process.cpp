/*
 * Gives a test a real second process by forking and running the same binary again with a flag that
 * names a registered function. In the new process RunChildIfRequested finds that function in the
 * registry and runs it in place of the tests, while the parent holds a Child with the process id
 * and the read end of a pipe on the child's standard output. Wait, WaitFor and Running each may
 * collect the exit status; they share reaped_ and status_, so that a process is collected once and
 * its id is not used after that.
 */
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace halverd::test {

namespace {

const char* const kChildFlag = "--halverd-child=";

// A static inside the function is built on first use. HALVERD_CHILD registers during static
// initialisation, whose order between source files is not fixed, so a plain global map might not
// exist yet.
std::map<std::string, ChildMain>& Registry()
{
    static std::map<std::string, ChildMain> children;
    return children;
}

// A child that never ends would hold the whole suite until its time-out with no
// trace of where it stopped; after this long its stacks are shown and it is killed.
constexpr int kChildLimitMs = 120000;

void ShowStacks(long pid, const char* what)
{
    std::fprintf(stderr, "---- %s %ld: its threads ----\n", what, pid);
    std::fflush(stderr);
    // The redirections work from left to right: the stacks go to standard error, then gdb's own
    // complaints are dropped. If gdb is absent, fails or takes over 30 seconds, the kernel
    // function the process sleeps in is printed instead.
    std::string command = "timeout 30 gdb -p " + std::to_string(pid) +
                          " -batch -nx -ex 'thread apply all bt' 1>&2 2>/dev/null || cat /proc/" +
                          std::to_string(pid) + "/wchan 1>&2";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "(no stacks)\n");
}

// The daemons the test started write their pids into its runtime folder; a hung
// child usually waits for one of them.
void ShowDaemonStacks()
{
    const char* runtime = std::getenv("HALVERD_RUNTIME");
    DIR* dir = runtime ? opendir(runtime) : nullptr;
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The length test keeps size() - 4 from wrapping round for short names and leaves out a
        // file called just ".pid".
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pid") != 0)
            continue;
        long pid = 0;
        if (FILE* f = std::fopen((std::string(runtime) + "/" + name).c_str(), "r")) {
            if (std::fscanf(f, "%ld", &pid) != 1)
                pid = 0;
            std::fclose(f);
        }
        // Signal 0 sends nothing and only asks whether the process exists, so a pid file left by
        // an ended daemon is passed over.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0)
            ShowStacks(pid, name.c_str());
    }
    closedir(dir);
}

} // namespace

bool RegisterChild(const std::string& name, ChildMain main)
{
    // A second registration under the same name replaces the first. The constant true lets the
    // macro run this call as the initialiser of a static bool.
    Registry()[name] = std::move(main);
    return true;
}

bool RunChildIfRequested(int argc, char** argv, int& exitCode)
{
    // False means an ordinary test run. An unknown child name still returns true, with exit code
    // 127, so that the caller ends instead of running the whole suite inside the child.
    if (argc < 2 || std::strncmp(argv[1], kChildFlag, std::strlen(kChildFlag)) != 0)
        return false;
    std::string name = argv[1] + std::strlen(kChildFlag);
    auto it = Registry().find(name);
    if (it == Registry().end()) {
        std::fprintf(stderr, "unknown child %s\n", name.c_str());
        exitCode = 127;
        return true;
    }
    // Standard output is a pipe here and would be fully buffered by default; line buffering lets
    // the parent's ReadLine see each line as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    exitCode = it->second(std::vector<std::string>(argv + 2, argv + argc));
    std::fflush(stdout);
    return true;
}

Child Child::Start(const std::string& name, const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<std::string> all{"/proc/self/exe", kChildFlag + name};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers refer into the strings of all, which must stay unchanged until execv. The
        // list has to end with a null pointer.
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be written twice.
        _exit(126);
    }
    // While the parent held the write end open, reading would never meet the end of the child's
    // output.
    close(fds[1]);
    return Child(pid, fds[0]);
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_), outFd_(other.outFd_), buffered_(std::move(other.buffered_)),
      reaped_(other.reaped_), status_(other.status_)
{
    // The emptied source must neither kill the process nor close the pipe in its destructor.
    other.pid_ = -1;
    other.outFd_ = -1;
}

Child::~Child()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (outFd_ >= 0)
        close(outFd_);
}

static int DecodeStatus(int status)
{
    // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 128 + 9 = 137.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int Child::Wait()
{
    int code = 0;
    if (reaped_ || pid_ <= 0 || WaitFor(kChildLimitMs, code))
        return DecodeStatus(status_);
    std::fprintf(stderr, "child %d still runs after %d s\n", pid_, kChildLimitMs / 1000);
    // The stacks are taken before the kill, since a dead process has none to show.
    ShowStacks(pid_, "child");
    ShowDaemonStacks();
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
    reaped_ = true;
    return DecodeStatus(status_);
}

// Looks every 5 ms, and at least once even with a time-out of 0. On false, exitCode is left as it
// was and the child goes on running.
bool Child::WaitFor(int timeoutMs, int& exitCode)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reaped_) {
        pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exitCode = DecodeStatus(status_);
    return true;
}

// Only sends the signal; the status is still to be collected by Wait, WaitFor, Running or the
// destructor.
void Child::Kill(int signal)
{
    if (pid_ > 0 && !reaped_)
        kill(pid_, signal);
}

bool Child::Running()
{
    if (reaped_ || pid_ <= 0)
        return false;
    // Asking may collect the ended child; its status is kept, so a later Wait still returns the
    // right code.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

bool Child::ReadLine(std::string& line, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read can bring more than a line: from "serving\nsto" the call returns "serving" and
        // keeps "sto" for the next. A line already buffered is returned even when no time is left.
        // A last piece without a newline is never returned.
        if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
            line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return true;
        }
        // The time left is worked out anew on each pass, so output arriving in small pieces cannot
        // stretch the wait beyond timeoutMs.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || outFd_ < 0)
            return false;
        pollfd p{outFd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buf[512];
        ssize_t n = read(outFd_, buf, sizeof buf);
        if (n <= 0)
            return false;
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

} // namespace halverd::test
