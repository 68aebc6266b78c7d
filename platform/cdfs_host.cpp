// What the CD file system needs of the host around its mounts: whether FUSE can run,
// mounts a killed run left behind, and a connection that must end now.
#include "platform/cdfs.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::cdfs {

namespace {

// The mount points of /proc/self/mountinfo, their octal escapes ("\040") undone.
std::vector<std::string> MountPoints()
{
    std::vector<std::string> points;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point))
            continue;
        std::string plain;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                plain += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                plain += point[i];
            }
        }
        points.push_back(plain);
    }
    return points;
}

// Runs the mount helper; true when it succeeded.
bool RunHelper(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool HasMountHelper()
{
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (::access((std::string(dir) + "fusermount3").c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string Unavailable()
{
    if (::access("/dev/fuse", F_OK) != 0)
        return "/dev/fuse is missing";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse cannot be opened by this user";
    if (getuid() != 0 && !HasMountHelper())
        return "fusermount3 is not installed";
    return {};
}

void ClearStaleMounts(const std::string& folder)
{
    // Deepest first, so that a mount below another goes before it.
    std::vector<std::string> points = MountPoints();
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        const std::string& p = *it;
        if (p != folder && p.compare(0, folder.size() + 1, folder + "/") != 0)
            continue;
        if (getuid() == 0 && ::umount2(p.c_str(), MNT_DETACH) == 0)
            continue;
        RunHelper({"fusermount3", "-u", "-z", "-q", p});
    }
}

void AbortConnection(unsigned long long device)
{
    const std::string abort = "/sys/fs/fuse/connections/" + std::to_string(minor(device)) + "/abort";
    if (std::FILE* f = std::fopen(abort.c_str(), "w")) {
        std::fputs("1", f);
        std::fclose(f);
    }
}

} // namespace platform::cdfs
