// Kept apart: the file layer and the kernel objects name their handles alike.
#include <string>

#include "platform/fs.h"

// A disc loaded from a host path names a host folder; the drive takes the
// Windows form of it.
std::string DriveForm(const std::string& folder)
{
    std::string win;
    if (!folder.empty() && folder[0] == '/' && platform::HostToWinPath(folder, win))
        return win;
    return folder;
}
