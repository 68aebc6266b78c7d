/*
 * Walks a tree depth first and stops at the first entry that cannot be taken, leaving its path in
 * the caller's string and the reason as the last error. RVCheckTree checks an entry's name before
 * it looks at the entry itself, then calls itself for a folder or asks RVFileProblem about a file.
 * The single-entry checks return an error code and leave the last error to the walk.
 */
#include "rvl/rvtreecheck.h"

#include "platform/fs.h"
#include "platform/hostfs.h"
#include "rvl/rvpath.h"

#include <cstring>

namespace {

std::string Joined(const std::string& folder, const char* name)
{
    // A drive root already ends in a backslash and gets no second one: "C:\" and "a" give "C:\a".
    return folder + (!folder.empty() && folder.back() == '\\' ? "" : "\\") + name;
}

} // namespace

std::uint32_t RVFileProblem(const std::string& path)
{
    // The file calls take a link as it stands; only the host's view follows it.
    std::string host;
    platform::hostfs::EntryInfo info;
    // A path without a host form is not judged and counts as no problem.
    if (!platform::WinToHostPath(path, host))
        return 0;
    // The folder test comes before the test for a regular file, so a link to a folder is reported
    // as unresolved and not as a bad file type.
    if (!platform::hostfs::GetInfo(host, info) || info.directory)
        return platform::ERROR_CANT_RESOLVE_FILENAME;
    if (!info.regular)
        return platform::ERROR_BAD_FILE_TYPE;
    if (!platform::hostfs::CheckAccess(host, platform::hostfs::kMayRead))
        return platform::ERROR_ACCESS_DENIED;
    return 0;
}

platform::OtherKind RVOtherKindOf(const std::string& path)
{
    std::string host;
    return platform::WinToHostPath(path, host) ? platform::OtherKindOf(host) : platform::OtherKind::None;
}

std::uint32_t RVEntryNameProblem(const std::string& folder, const char* name)
{
    for (const char* c = name; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("<>:\"|?*\\/", *c) != nullptr)
            return platform::ERROR_NO_UNICODE_TRANSLATION;
    return Joined(folder, name).size() > RVPath::MaxLength ? std::uint32_t(platform::ERROR_FILENAME_EXCED_RANGE) : 0;
}

bool RVCheckTree(const char* path, std::string& bad)
{
    // Set first, so that the early returns below already name the path.
    bad = path != nullptr ? path : "";
    const std::uint32_t attributes = path != nullptr ? platform::GetFileAttributes(path) : platform::INVALID_FILE_ATTRIBUTES;
    if (attributes == platform::INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & platform::FILE_ATTRIBUTE_DIRECTORY)) {
        if (const std::uint32_t problem = RVFileProblem(bad)) {
            platform::SetLastError(problem);
            return false;
        }
        bad.clear();
        return true;
    }
    // The shortest pattern lists the deepest folders the path limit allows.
    const std::string folder(path);
    platform::FindData entry;
    const platform::HANDLE find = platform::FindFirstFile(Joined(folder, "*"), entry);
    if (find == platform::INVALID_HANDLE_VALUE) {
        // Any other failure to list leaves the system's own error for the caller.
        if (platform::GetLastError() != platform::ERROR_FILE_NOT_FOUND)
            return false;
        bad.clear();   // an empty drive root
        return true;
    }
    bool whole = true;
    do {
        if (std::strcmp(entry.fileName, ".") == 0 || std::strcmp(entry.fileName, "..") == 0)
            continue;
        const std::string child = Joined(folder, entry.fileName);
        if (const std::uint32_t problem = RVEntryNameProblem(folder, entry.fileName)) {
            bad = child;
            platform::SetLastError(problem);
            whole = false;
        } else if (entry.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
            // The inner call has already set the path and the last error when it returns false, so
            // nothing is overwritten here.
            whole = RVCheckTree(child.c_str(), bad);
        } else if (const std::uint32_t fileProblem = RVFileProblem(child)) {
            bad = child;
            platform::SetLastError(fileProblem);
            whole = false;
        }
    } while (whole && platform::FindNextFile(find, entry));
    platform::FindClose(find);
    if (whole)
        bad.clear();
    return whole;
}
