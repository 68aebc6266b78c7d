/*
 * Works out folder paths and the computer's name from the environment at each call and caches
 * nothing, so a changed variable takes effect on the next call. The machine root falls back to a
 * folder inside the home root, so moving the home root moves both unless the machine root has its
 * own variable. The path functions only build strings; EnsureDirectory is what touches the disk.
 */
#include "platform/roots.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A variable set to an empty string counts as unset and gives the fallback.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return (value && *value) ? std::string(value) : fallback;
}

std::string UserHome()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

} // namespace

std::string UserHomeFolder() { return UserHome(); }

std::string HomeRoot()
{
    return EnvOr("HALVERD_HOME", UserHome() + "/.local/share/halverd");
}

std::string MachineRoot()
{
    return EnvOr("HALVERD_MACHINE", HomeRoot() + "/machine");
}

std::string RuntimeRoot()
{
    if (const char* rt = std::getenv("HALVERD_RUNTIME"); rt && *rt)
        return rt;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        return std::string(xdg) + "/halverd";
    return "/tmp/halverd-" + std::to_string(getuid());
}

std::string ComputerName()
{
    std::string name = EnvOr("HALVERD_COMPUTERNAME", "");
    if (name.empty()) {
        char host[256] = {};
        // One byte less than the zeroed buffer, so the name stays terminated even if it is cut.
        if (gethostname(host, sizeof host - 1) == 0)
            name = host;
        // Keeps only the first label: "build7.example.org" ends up as "BUILD7". A name from the
        // variable skips this and keeps its dots.
        if (auto dot = name.find('.'); dot != std::string::npos)
            name.resize(dot);
        if (name.empty())
            name = "LOCALHOST";
    }
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.size() > 15)
        name.resize(15);
    return name;
}

bool EnsureDirectory(const std::string& hostPath, unsigned mode)
{
    if (hostPath.empty())
        return false;
    struct stat st {};
    if (stat(hostPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    auto slash = hostPath.find_last_of('/');
    // The parent's result can be ignored, since mkdir below fails without it. Position 0 ends the
    // recursion at the root folder.
    if (slash != std::string::npos && slash > 0)
        EnsureDirectory(hostPath.substr(0, slash), mode);
    // EEXIST covers another process creating the path after the first stat; the second stat
    // rejects a plain file there.
    if (mkdir(hostPath.c_str(), mode) == 0 || errno == EEXIST)
        return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

} // namespace platform
