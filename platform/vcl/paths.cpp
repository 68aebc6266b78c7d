/*
 * Recognises Windows-form names by their first two characters and converts names through the
 * platform's mapping, giving back the input when that fails.
 */
#include "platform/vcl/paths.h"

#include <cctype>

#include "platform/fs.h"

namespace vcl {

bool IsWindowsFormName(const std::string& name)
{
    // "C:" alone is enough, while a single leading backslash is not. The cast keeps isalpha
    // defined for negative char values.
    bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    bool unc = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
    return drive || unc;
}

std::string HostPath(const std::string& name)
{
    if (!IsWindowsFormName(name)) return name;
    std::string host;
    return platform::WinToHostPath(name, host) ? host : name;
}

std::string WindowsPath(const std::string& hostPath)
{
    if (hostPath.empty() || IsWindowsFormName(hostPath)) return hostPath;
    std::string win;
    return platform::HostToWinPath(hostPath, win) ? win : hostPath;
}

} // namespace vcl
