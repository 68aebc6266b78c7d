// FindFirstFile/FindNextFile: the folder is read once at FindFirstFile, in the order
// the host lists it, and handed out entry by entry.
#include "platform/fs.h"
#include "platform/fs_internal.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

struct FindState {
    std::vector<FindData> entries;
    std::size_t next = 0;
};

// Find handles live in their own number range (platform/handle.h), apart from file
// descriptors and kernel objects.
constexpr std::uintptr_t kFirstFindHandle = std::uintptr_t(1) << 40;

std::mutex findLock;
std::map<HANDLE, FindState> findStates;
std::uintptr_t nextFindHandle = kFirstFindHandle;

FileTime ToFileTime(const struct statx_timestamp& t)
{
    return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

// Fills a record of the entry name at host (a symbolic link is not followed), looked
// at as name within the open folder dirFd when one is given, which spares the walk
// along the path. false when the entry vanished or its name does not fit.
bool FillEntry(const std::string& host, const std::string& name, FindData& data, int dirFd = -1)
{
    data = FindData();
    struct statx sx {};
    const bool inFolder = dirFd >= 0;
    if (statx(inFolder ? dirFd : AT_FDCWD, inFolder ? name.c_str() : host.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    std::string ansi = fsi::Utf8ToAnsiName(name);
    if (ansi.size() >= MAX_PATH)
        return false;
    struct stat st {};
    st.st_mode = sx.stx_mode;
    data.attributes = fsi::EntryAttributes(host, st);
    // A link is listed as a file, never followed into a folder; one that leads to a
    // file reads as that file, so its size and dates are the file's.
    struct statx target {};
    if (S_ISLNK(sx.stx_mode) &&
        statx(inFolder ? dirFd : AT_FDCWD, inFolder ? name.c_str() : host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME,
              &target) == 0 &&
        S_ISREG(target.stx_mode))
        sx = target;
    data.lastWriteTime = ToFileTime(sx.stx_mtime);
    data.lastAccessTime = ToFileTime(sx.stx_atime);
    data.creationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime) : data.lastWriteTime;
    std::uint64_t size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    data.sizeHigh = static_cast<DWORD>(size >> 32);
    data.sizeLow = static_cast<DWORD>(size);
    std::memcpy(data.fileName, ansi.data(), ansi.size());
    return true;
}

// Records of every entry of an open folder that matches mask.
void ListFolder(DIR* dir, const std::string& folderHost, const std::string& mask, bool driveRoot,
                std::vector<FindData>& entries)
{
    entries.reserve(64);
    FindData entry;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        bool dots = name == "." || name == "..";
        if ((dots && driveRoot) || name.rfind(fsi::kSideRecordName, 0) == 0)
            continue;
        if (!fsi::WildcardMatch(mask, name))
            continue;
        std::string host = name == "." ? folderHost : name == ".." ? folderHost + "/.." : fsi::JoinHost(folderHost, name);
        if (FillEntry(host, name, entry, dirfd(dir)))
            entries.push_back(entry);
    }
}

} // namespace

FileTime UnixTimeToFileTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    if (seconds < -kSecondsFrom1601To1970)
        return {};
    std::uint64_t v = static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond + nanoseconds / 100;
    return FileTime{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

std::int64_t FileTimeToUnixTime(FileTime time)
{
    return static_cast<std::int64_t>(time.Value() / kTicksPerSecond) - kSecondsFrom1601To1970;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name)
{
    return fsi::WildcardMatch(fsi::AnsiToUtf8Name(pattern), fsi::AnsiToUtf8Name(name));
}

HANDLE FindFirstFile(std::string_view pattern, FindData& data)
{
    data = FindData();
    fsi::WinPath path;
    if (!fsi::ParseWinPath(pattern, path, fsi::kAllowWildcards))
        return INVALID_HANDLE_VALUE;
    if (path.parts.empty() || path.trailingSeparator) {
        // A share root is no entry of its own (callers retry with "\*.*").
        SetLastError(path.unc && path.parts.empty() ? ERROR_BAD_NETPATH : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string mask = path.parts.back();
    path.parts.pop_back();
    fsi::Resolved folder;
    if (!fsi::Resolve(path, folder))
        return INVALID_HANDLE_VALUE;
    // The lookup's lstat settles a plain folder; a link is followed to see what it names.
    struct stat st = folder.st;
    if (!folder.exists || (S_ISLNK(st.st_mode) && stat(folder.host.c_str(), &st) != 0) || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    FindState state;
    if (!fsi::HasWildcards(mask)) {
        // One name: looked up, not searched for (existence checks are frequent).
        std::string found;
        FindData entry;
        if (fsi::FindEntryIgnoringCase(folder.host, mask, found) && FillEntry(fsi::JoinHost(folder.host, found), found, entry))
            state.entries.push_back(entry);
    } else {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.host.c_str()), closedir);
        if (!dir) {
            SetLastError(fsi::FileErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        ListFolder(dir.get(), folder.host, mask, !path.unc && path.parts.empty(), state.entries);
    }
    if (state.entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    data = state.entries[0];
    state.next = 1;
    std::lock_guard<std::mutex> guard(findLock);
    HANDLE handle = reinterpret_cast<HANDLE>(nextFindHandle++);
    findStates.emplace(handle, std::move(state));
    return handle;
}

bool FindNextFile(HANDLE find, FindData& data)
{
    std::lock_guard<std::mutex> guard(findLock);
    auto it = findStates.find(find);
    if (it == findStates.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    FindState& state = it->second;
    if (state.next >= state.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    data = state.entries[state.next++];
    return true;
}

bool FindClose(HANDLE find)
{
    std::lock_guard<std::mutex> guard(findLock);
    if (findStates.erase(find) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

DWORD GetFileAttributes(std::string_view name)
{
    fsi::Resolved r;
    if (!fsi::ResolveExisting(name, r))
        return INVALID_FILE_ATTRIBUTES;
    return fsi::EntryAttributes(r.host, r.st);
}

bool SetFileAttributes(std::string_view name, DWORD attributes)
{
    fsi::Resolved r;
    if (!fsi::ResolveExisting(name, r))
        return false;
    return fsi::StoreAttributes(r.host, r.st, attributes);
}

} // namespace platform
