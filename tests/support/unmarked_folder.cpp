#include "support/unmarked_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace halverd::test {

namespace {

// A program of the system by name, as a shell finds it; empty when there is none.
std::string OnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// What the holder writes until its first line ends (or it ends), for up to 20 s.
std::string FirstLine(int fd)
{
    std::string text;
    for (int waited = 0; waited < 20000 && text.find('\n') == std::string::npos;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready == 0) {
            waited += 100;
            continue;
        }
        char buffer[512];
        const ssize_t got = ready > 0 ? ::read(fd, buffer, sizeof buffer) : -1;
        if (got <= 0 && errno != EINTR)
            break;
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

} // namespace

UnmarkedFolder::UnmarkedFolder()
{
    const std::string unshare = OnPath("unshare");
    if (unshare.empty() || OnPath("nsenter").empty()) {
        missing_ = "unshare and nsenter (util-linux) are needed to mount a ramfs in a namespace of the test's own";
        return;
    }
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        missing_ = "no pipe";
        return;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        missing_ = "no pipe";
        return;
    }
    // The holder waits on its standard input, so that it ends with this object, or
    // with this process however that ends.
    const char* script = "mount -t ramfs ramfs \"$0\" && cd \"$0\" && echo mounted && exec cat";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execl(unshare.c_str(), unshare.c_str(), "-rm", "sh", "-c", script, mountPoint_.path().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toHolder_ = in[1];
    pid_ = pid;
    const std::string said = pid > 0 ? FirstLine(out[0]) : "";
    ::close(out[0]);
    if (said != "mounted\n") {
        missing_ = "no ramfs in a user and mount namespace here (unshare -rm): " + said;
        return;
    }
    path_ = "/proc/" + std::to_string(pid) + "/root" + mountPoint_.path();
    const std::string probe = path_ + "/probe";
    if (!WriteFile(probe, "") || ::setxattr(probe.c_str(), "user.halverd.probe", "1", 1, 0) == 0 || errno != ENOTSUP)
        missing_ = "the ramfs mounted here keeps user extended attributes, or cannot be written through " + path_;
    ::unlink(probe.c_str());
}

UnmarkedFolder::~UnmarkedFolder()
{
    if (toHolder_ >= 0)
        ::close(toHolder_);
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

UnmarkedFolder::Command UnmarkedFolder::Inside(const std::string& program, const std::vector<std::string>& args) const
{
    // In the holder's namespaces and its working folder, the ramfs; nsenter starts the
    // program itself, so that a signal to it reaches the program.
    Command command{OnPath("nsenter"),
                    {"--target", std::to_string(pid_), "--user", "--mount", "--preserve-credentials", "--wd",
                     program}};
    command.args.insert(command.args.end(), args.begin(), args.end());
    return command;
}

} // namespace halverd::test
