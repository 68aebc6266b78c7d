/*
 * Converts paths between host and Windows form and answers small questions about files by asking
 * the platform layer on each call. A leading slash alone decides the form. Queries turn failure
 * into a plain value such as false, 0 or an empty string, so callers need no error handling but
 * cannot tell a missing file from an empty one by size.
 */
#include "virtual/vd_paths.h"

#include "platform/fs.h"
#include "platform/hostfs.h"
#include "virtual/format/disc_folder.h"

namespace vdpaths {

bool IsHostForm(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool HostForm(const std::string& path, std::string& host)
{
    host.clear();
    if (IsHostForm(path)) {
        host = path;
        return true;
    }
    return !path.empty() && platform::WinToHostPath(path, host);
}

std::string WinForm(const std::string& path)
{
    if (!IsHostForm(path))
        return path;
    std::string win;
    return platform::HostToWinPath(path, win) ? win : std::string();
}

bool IsRegularFile(const std::string& path)
{
    platform::hostfs::EntryInfo info;
    return platform::hostfs::GetInfo(path, info) && info.regular;
}

bool IsRealDirectory(const std::string& path)
{
    platform::hostfs::EntryInfo info;
    return platform::hostfs::GetLinkInfo(path, info) && info.directory;
}

std::int64_t LastWriteSeconds(const std::string& path)
{
    platform::hostfs::EntryInfo info;
    return platform::hostfs::GetInfo(path, info) ? info.writeSeconds : 0;
}

std::int64_t FileSize(const std::string& path)
{
    platform::hostfs::EntryInfo info;
    return platform::hostfs::GetInfo(path, info) ? static_cast<std::int64_t>(info.size) : 0;
}

std::string ParentOf(const std::string& folder)
{
    // "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
    std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string LastComponent(const std::string& path)
{
    // Both separators count, so "C:\x/y" gives "y"; a path ending in a separator gives an empty
    // string.
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Extension(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return SameDiscName(a, b);
}

std::vector<std::string> ListNames(const std::string& folder)
{
    std::vector<std::string> names;
    platform::hostfs::ListFolder(folder, names);
    return names;
}

bool MarkHidden(const std::string& path)
{
    const std::string win = WinForm(path);
    // An empty Windows form takes the same exit as a failed attribute query.
    const platform::DWORD attributes = win.empty() ? platform::INVALID_FILE_ATTRIBUTES : platform::GetFileAttributes(win);
    if (attributes == platform::INVALID_FILE_ATTRIBUTES)
        return false;
    // The normal attribute is valid only on its own, so it is cleared before hidden is added; the
    // other attributes stay.
    return platform::SetFileAttributes(win, (attributes & ~platform::FILE_ATTRIBUTE_NORMAL) | platform::FILE_ATTRIBUTE_HIDDEN);
}

bool IsPlainName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the searched set; without it the literal would end at
    // the backslash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

ScratchFolder::~ScratchFolder()
{
    // Keep empties the path, which is what turns this removal off.
    if (!path.empty())
        platform::hostfs::RemoveTree(path);
}

} // namespace vdpaths
