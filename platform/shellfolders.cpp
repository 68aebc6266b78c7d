#include "platform/shellfolders.h"

#include "platform/fs.h"
#include "platform/roots.h"

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// XDG_DESKTOP_DIR="$HOME/Desktop" from user-dirs.dirs; only "$HOME/" is expanded,
// as the format allows nothing else.
std::string FromUserDirs(const std::string& home)
{
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty())
        config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 6, "$HOME/") == 0)
            value = home + value.substr(5);
        return value.empty() || value[0] != '/' ? std::string() : value;
    }
    return {};
}

} // namespace

bool GetDesktopFolder(std::string& hostPath)
{
    hostPath = Env("HALVERD_DESKTOP");
    if (hostPath.empty())
        hostPath = Env("XDG_DESKTOP_DIR");
    const std::string home = Env("HOME");
    if (hostPath.empty() && !home.empty())
        hostPath = FromUserDirs(home);
    if (hostPath.empty() && !home.empty())
        hostPath = home + "/Desktop";
    return !hostPath.empty();
}

} // namespace platform

namespace platform {

std::string DesktopDataHome()
{
    std::string data = Env("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/')
        data = Env("HOME") + "/.local/share";
    return data;
}

namespace {

// A folder named in Windows form, made on the host when it is missing.
bool EnsureWinFolder(const std::string& win, std::string& winPath)
{
    std::string host;
    if (!WinToHostPath(win, host) || !EnsureDirectory(host, 0755))
        return false;
    winPath = win;
    return true;
}

} // namespace

bool GetWindowsDirectory(std::string& winPath)
{
    return EnsureWinFolder("C:\\WINDOWS", winPath);
}

// Only named: the folder is made by what is installed there, so that asking for the
// place of a new program leaves nothing behind.
bool GetProgramFilesFolder(std::string& winPath)
{
    const std::string win = "C:\\Program Files";
    std::string host;
    if (!WinToHostPath(win, host))
        return false;
    winPath = win;
    return true;
}

bool GetProgramsFolder(std::string& winPath)
{
    const std::string host = DesktopDataHome() + "/applications";
    return EnsureDirectory(host, 0755) && HostToWinPath(host, winPath);
}

} // namespace platform
