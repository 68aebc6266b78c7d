/*
 * Resolves the link /proc/self/exe to the running program's host path and passes it to
 * HostToWinPath; a failed read sets ERROR_FILE_NOT_FOUND.
 */
#include "platform/module.h"

#include <filesystem>

#include "platform/fs.h"
#include "platform/winerror.h"

namespace platform {

bool GetProgramFileName(std::string& winPath)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return HostToWinPath(self.string(), winPath);
}

} // namespace platform
