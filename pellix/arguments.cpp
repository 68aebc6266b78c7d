/*
 * Turns typed arguments into suite paths and answers simple questions about the files they name.
 */
#include "pellix/arguments.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "rvl/rvfind.h"
#include "rvl/rvpath.h"

namespace pellix {

std::string SuitePath(const std::string& arg)
{
    std::string path;
    // A host path that cannot be converted is passed on unchanged.
    if (!arg.empty() && arg[0] == '/' && platform::HostToWinPath(arg, path))
        return path;
    return arg;
}

bool IsExistingFile(const std::string& arg) { return !arg.empty() && RVPathExists(SuitePath(arg).c_str(), 0); }

std::string OwnFileName(const std::string& path)
{
    // A trail byte of a double-byte character may look like a backslash.
    std::size_t start = 0;
    // Steps by whole characters; a path ending in a separator gives an empty name.
    for (std::size_t i = 0; i < path.size(); i += platform::CharBytes(path, i))
        if (path[i] == '\\' || path[i] == '/')
            start = i + 1;
    return path.substr(start);
}

std::uint64_t FileSize(const std::string& path) { return RVGetFileSize64(path.c_str()); }

} // namespace pellix
