#include "platform/hostfs.h"

#include "platform/fs_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <string>
#include <utility>

namespace platform::hostfs {

namespace {

bool FailWith(int err)
{
    SetLastError(ErrnoToWinError(err));
    return false;
}

void Fill(const struct stat& st, EntryInfo& info)
{
    info.regular = S_ISREG(st.st_mode);
    info.directory = S_ISDIR(st.st_mode);
    info.link = S_ISLNK(st.st_mode);
    info.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    info.ownerExecutable = (st.st_mode & S_IXUSR) != 0;
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.writeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    info.writeNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
}

bool Info(const std::string& path, EntryInfo& info, bool follow)
{
    info = EntryInfo {};
    struct stat st {};
    if (path.empty())
        return FailWith(ENOENT);
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return FailWith(errno);
    Fill(st, info);
    return true;
}

// Writes all of size bytes at offset, or from the current position when offset is
// negative.
bool WriteAll(int fd, const void* buffer, std::size_t size, std::int64_t offset)
{
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = offset < 0 ? ::write(fd, p + done, size - done)
                               : ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return FailWith(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a rename into path's folder durable.
void SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

bool GetInfo(const std::string& path, EntryInfo& info) { return Info(path, info, true); }

bool GetLinkInfo(const std::string& path, EntryInfo& info) { return Info(path, info, false); }

bool CreateFolder(const std::string& path, bool ownerOnly)
{
    return ::mkdir(path.c_str(), ownerOnly ? 0700 : 0777) == 0 || FailWith(errno);
}

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 || FailWith(errno); }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || FailWith(errno); }

bool AllowOwnerWrite(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FailWith(errno);
    return ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0 || FailWith(errno);
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 || FailWith(errno);
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return FailWith(errno);
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    return true;
}

bool FlushFolder(const std::string& folder)
{
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return FailWith(errno);
    bool ok = ::fsync(dir) == 0 || FailWith(errno);
    ::close(dir);
    return ok;
}

bool RemoveTree(const std::string& path)
{
    EntryInfo info;
    if (!GetLinkInfo(path, info))
        return false;
    if (!info.directory)
        return RemoveFile(path);
    std::vector<std::string> names;
    if (!ListFolder(path, names))
        return false;
    for (const std::string& name : names)
        if (!RemoveTree(path + "/" + name))
            return false;
    return RemoveFolder(path);
}

bool CreateTempFolder(const std::string& prefix, std::string& folder)
{
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        folder.clear();
        return FailWith(errno);
    }
    folder = pattern;
    return true;
}

namespace {

// The folder of path ("" for the working folder) and its last name.
void SplitBeside(const std::string& path, std::string& parent, std::string& name)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of('/');
    parent = slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The suite's mark on what it made beside an output. It proves that very entry: its
// device and inode number, its birth time, which a copy, even one that lands on a
// freed inode number, never shares, and its name, which a rename changes. Where the
// file system tells no birth time there is no proof, and nothing is marked.
const char kMadeMarkName[] = "user.halverd.made";

std::string MadeMark(int fd, const std::string& path)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return {};
    std::string parent, name;
    SplitBeside(path, parent, name);
    return "made " + std::to_string(sx.stx_dev_major) + ":" + std::to_string(sx.stx_dev_minor) + ":" +
           std::to_string(sx.stx_ino) + " " + std::to_string(sx.stx_btime.tv_sec) + "." +
           std::to_string(sx.stx_btime.tv_nsec) + " " + name;
}

// A mark for what a run makes and removes by name, held by no handle: the run that
// made it follows the proof, named by its process number and start time, which no
// later process shares.
const char kByRun[] = " by ";

// This process as a mark names it; empty when the system tells no start time.
std::string RunId(long pid)
{
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!stat)
        return {};
    char line[1024] = {};
    const std::size_t got = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    // The start time is the 20th field after the command's closing parenthesis.
    const char* at = std::strrchr(line, ')');
    for (int field = 0; at && got > 0 && field < 20; ++field)
        at = std::strchr(at + 1, ' ');
    return at ? std::to_string(pid) + ":" + std::string(at + 1, std::strcspn(at + 1, " ")) : std::string();
}

bool RunLives(const std::string& id)
{
    const long pid = std::strtol(id.c_str(), nullptr, 10);
    return pid > 0 && RunId(pid) == id;
}

} // namespace

bool MayRemoveTree(const std::string& path, std::string& blocked)
{
    std::string parent, name;
    SplitBeside(path, parent, name);
    blocked = parent.empty() ? "." : parent.size() > 1 ? parent.substr(0, parent.size() - 1) : parent;
    if (::access(blocked.c_str(), W_OK | X_OK) != 0)
        return FailWith(errno);
    struct stat st {};
    blocked = path;
    if (::lstat(path.c_str(), &st) != 0)
        return FailWith(errno);
    if (!S_ISDIR(st.st_mode))
        return true;
    std::vector<std::string> names;
    if (::access(path.c_str(), R_OK | W_OK | X_OK) != 0)
        return FailWith(errno);
    if (!ListFolder(path, names))
        return false;
    for (const std::string& n : names)
        if (!MayRemoveTree(path + "/" + n, blocked))
            return false;
    return true;
}

void FolderHold::Release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool HoldAsMade(const std::string& path, FolderHold& hold)
{
    hold.Release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return FailWith(errno);
    // Locked before it is marked: a mark is only ever seen on what its maker holds,
    // until the maker ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return FailWith(err);
    }
    hold.fd_ = fd;
    const std::string mark = MadeMark(fd, path);
    // Where the file system keeps no mark, what is made goes unmarked: no later run
    // clears it, and RemoveAbandoned names it for the user.
    if (!mark.empty())
        ::fsetxattr(fd, kMadeMarkName, mark.data(), mark.size(), 0);
    return true;
}

bool MarkAsMadeByThisRun(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FailWith(errno);
    const std::string proof = MadeMark(fd, path);
    const std::string run = RunId(::getpid());
    const std::string mark = proof + kByRun + run;
    const bool ok = !proof.empty() && !run.empty() && ::fsetxattr(fd, kMadeMarkName, mark.data(), mark.size(), 0) == 0;
    const int err = proof.empty() || run.empty() ? ENOTSUP : errno;
    ::close(fd);
    return ok || FailWith(err);
}

void DropMadeMark(const std::string& path) { ::lremovexattr(path.c_str(), kMadeMarkName); }

namespace {

std::function<void(const std::string&)>& UnprovenNotice()
{
    static std::function<void(const std::string&)> notice;
    return notice;
}

} // namespace

void SetUnprovenNotice(std::function<void(const std::string& path)> notice) { UnprovenNotice() = std::move(notice); }

bool CreateFolderBeside(const std::string& path, std::string& folder, FolderHold& hold,
                        std::vector<std::string>* unproven)
{
    hold.Release();
    std::vector<std::string> kept = RemoveAbandonedBeside(path);
    if (!unproven && UnprovenNotice())
        for (const std::string& left : kept)
            UnprovenNotice()(left);
    if (unproven)
        *unproven = std::move(kept);
    std::string parent, name;
    SplitBeside(path, parent, name);
    std::string pattern = parent + "." + name + ".XXXXXX";
    if (name.empty() || !::mkdtemp(pattern.data())) {
        folder.clear();
        return FailWith(name.empty() ? EINVAL : errno);
    }
    HoldAsMade(pattern, hold);
    folder = pattern;
    return true;
}

std::vector<std::string> RemoveAbandoned(const std::string& folder,
                                         const std::function<bool(const std::string& name)>& named)
{
    std::vector<std::string> unproven;
    std::vector<std::string> names;
    if (!ListFolder(folder.empty() ? "." : folder, names))
        return unproven;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& n : names) {
        // Only a file or a folder is opened: opening a device may do something.
        struct stat st {};
        if (!named(n) || ::lstat((prefix + n).c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd = ::open((prefix + n).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The lock is held until the entry is gone, so that no run starts on it meanwhile.
        char mark[512] = {};
        const ssize_t size = ::fgetxattr(fd, kMadeMarkName, mark, sizeof mark - 1);
        const bool marksKept = size >= 0 || errno != ENOTSUP;
        const std::string proof = MadeMark(fd, n);
        const std::string found(mark, size > 0 ? static_cast<std::size_t>(size) : 0);
        const bool left = !proof.empty() && (found == proof || (found.rfind(proof + kByRun, 0) == 0 &&
                                                                !RunLives(found.substr(proof.size() + sizeof kByRun - 1))));
        // What a run still makes is held; what nothing holds and no mark can prove is
        // told, so that it is not kept unseen.
        if ((left || proof.empty() || !marksKept) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (left)
                RemoveTree(prefix + n);
            else
                unproven.push_back(prefix + n);
        }
        ::close(fd);
    }
    return unproven;
}

bool HoldFolder(const std::string& folder, FolderHold& hold)
{
    hold.Release();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FailWith(errno);
    // Where the file system locks no folders, the folder goes unheld.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    hold.fd_ = fd;
    return true;
}

std::vector<std::string> RemoveAbandonedBeside(const std::string& path)
{
    std::string parent, name;
    SplitBeside(path, parent, name);
    if (name.empty())
        return {};
    const std::string start = "." + name + ".";
    return RemoveAbandoned(parent, [&start](const std::string& n) {
        return n.size() == start.size() + 6 && n.compare(0, start.size(), start) == 0;
    });
}

bool ReplaceFile(const std::string& path, const std::string& contents)
{
    if (path.empty())
        return FailWith(ENOENT);
    // A link stays a link: the file it names is the one replaced, and it keeps its mode.
    std::string place;
    if (!ReplacementPlace(path, place))
        return false;
    RemoveAbandonedBeside(place);
    std::string parent, name;
    SplitBeside(place, parent, name);
    std::string temp = parent + "." + name + ".XXXXXX";
    int fd = name.empty() ? -1 : ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return FailWith(name.empty() ? EINVAL : errno);
    // Marked and held while it is written: what a killed run leaves, the next one clears.
    FolderHold hold;
    HoldAsMade(temp, hold);
    bool ok = WriteAll(fd, contents.data(), contents.size(), -1);
    DWORD error = GetLastError();
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = ErrnoToWinError(errno);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = ErrnoToWinError(errno);
    }
    if (ok && !KeepModeOf(place, temp)) {
        ok = false;
        error = GetLastError();
    }
    if (ok)
        DropMadeMark(temp);
    if (ok && std::rename(temp.c_str(), place.c_str()) != 0) {
        ok = false;
        error = ErrnoToWinError(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        SetLastError(error);
        return false;
    }
    SyncFolderOf(place);
    return true;
}


bool GiveUsualFolderMode(const std::string& folder)
{
    // The mask is read, not set and reset, so that no other thread makes a file
    // under a changed one.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return ::chmod(folder.c_str(), 0777 & ~mask) == 0 || FailWith(errno);
}

namespace {

// A file's contents made durable before its name moves: a crash leaves the old file or
// the whole new one, never a new name over missing bytes.
bool FlushBeforeMove(const std::string& from, struct stat& st)
{
    if (::lstat(from.c_str(), &st) != 0)
        return FailWith(errno);
    if (!S_ISREG(st.st_mode))
        return true;
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FailWith(errno);
    const bool synced = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    return synced || FailWith(err);
}

} // namespace

bool MoveIntoNewPlace(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (!FlushBeforeMove(from, st))
        return false;
    // An empty folder holds nothing to lose; whoever takes it away first, only one
    // rename finds the name free.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno != EEXIST || (::rmdir(to.c_str()) != 0 && errno != ENOENT) ||
         ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0))
        return FailWith(errno == ENOTEMPTY || errno == ENOTDIR ? EEXIST : errno);
    SyncFolderOf(to);
    return true;
}

bool MoveIntoPlace(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (!FlushBeforeMove(from, st))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        if ((errno != ENOTEMPTY && errno != EEXIST) || !S_ISDIR(st.st_mode))
            return FailWith(errno);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0)
            return FailWith(errno);
    }
    SyncFolderOf(to);
    return true;
}

bool GetFreeBytes(const std::string& path, std::uint64_t& freeBytes)
{
    freeBytes = 0;
    struct statvfs vs {};
    if (::statvfs(path.c_str(), &vs) != 0)
        return FailWith(errno);
    freeBytes = static_cast<std::uint64_t>(vs.f_bavail) * vs.f_frsize;
    return true;
}

bool CheckAccess(const std::string& path, unsigned rights)
{
    int mode = ((rights & kMayRead) ? R_OK : 0) | ((rights & kMayWrite) ? W_OK : 0) | ((rights & kMayRun) ? X_OK : 0);
    if (path.empty())
        return FailWith(ENOENT);
    return ::access(path.c_str(), mode ? mode : F_OK) == 0 || FailWith(errno);
}

bool GetWorkingFolder(std::string& folder)
{
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
        folder.clear();
        return FailWith(errno);
    }
    folder = cwd;
    return true;
}

bool SetWorkingFolder(const std::string& folder) { return ::chdir(folder.c_str()) == 0 || FailWith(errno); }

bool CanonicalPath(const std::string& path, std::string& canonical)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        canonical.clear();
        return FailWith(errno);
    }
    canonical = resolved;
    std::free(resolved);
    return true;
}

bool ReplacementPlace(const std::string& path, std::string& place)
{
    place = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(place.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(place.c_str(), target.data(), target.size());
        if (n < 0)
            return FailWith(errno);
        target.resize(static_cast<std::size_t>(n));
        // A relative link is read from the link's own folder.
        const std::size_t slash = place.find_last_of('/');
        const bool absolute = !target.empty() && target.front() == '/';
        place = absolute || slash == std::string::npos ? target : place.substr(0, slash + 1) + target;
    }
    return FailWith(ELOOP);
}

bool KeepModeOf(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0)
        return errno == ENOENT || FailWith(errno);
    return ::chmod(to.c_str(), st.st_mode & 07777) == 0 || FailWith(errno);
}

// ---- File -----------------------------------------------------------------------

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool File::Open(const std::string& path, unsigned flags)
{
    Close();
    int mode = (flags & kRead) && (flags & kWrite) ? O_RDWR : (flags & kWrite) ? O_WRONLY : O_RDONLY;
    mode |= O_CLOEXEC;
    if (flags & kCreateNew)
        mode |= O_CREAT | O_EXCL;
    else if (flags & kCreateAlways)
        mode |= O_CREAT | O_TRUNC;
    else if (flags & kAppend)
        mode |= O_CREAT | O_APPEND;
    if (flags & kNoFollow)
        mode |= O_NOFOLLOW;
    if (path.empty())
        return FailWith(ENOENT);
    int fd = ::open(path.c_str(), mode, (flags & kOwnerOnly) ? 0600 : 0666);
    if (fd < 0) {
        SetLastError(fsi::FileErrno(errno));
        return false;
    }
    fd_ = fd;
    return true;
}

void File::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool File::GetInfo(EntryInfo& info) const
{
    info = EntryInfo {};
    struct stat st {};
    if (fd_ < 0)
        return FailWith(EBADF);
    if (::fstat(fd_, &st) != 0)
        return FailWith(errno);
    Fill(st, info);
    return true;
}

bool File::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) const
{
    got = 0;
    if (fd_ < 0)
        return FailWith(EBADF);
    auto* p = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = ::pread(fd_, p + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FailWith(errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool File::ReadExact(std::uint64_t offset, void* buffer, std::size_t size) const
{
    std::size_t got = 0;
    if (!ReadAt(offset, buffer, size, got))
        return false;
    if (got != size) {
        SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    return true;
}

bool File::WriteAt(std::uint64_t offset, const void* buffer, std::size_t size)
{
    if (fd_ < 0)
        return FailWith(EBADF);
    return WriteAll(fd_, buffer, size, static_cast<std::int64_t>(offset));
}

bool File::Append(const void* buffer, std::size_t size)
{
    if (fd_ < 0)
        return FailWith(EBADF);
    return WriteAll(fd_, buffer, size, -1);
}

bool File::Flush()
{
    if (fd_ < 0)
        return FailWith(EBADF);
    return ::fsync(fd_) == 0 || FailWith(errno);
}

bool File::FlushData()
{
    if (fd_ < 0)
        return FailWith(EBADF);
    return ::fdatasync(fd_) == 0 || FailWith(errno);
}

bool File::Truncate(std::uint64_t size)
{
    if (fd_ < 0)
        return FailWith(EBADF);
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || FailWith(errno);
}

// Open-file-description locks: they belong to this handle, not to the process, so a
// second handle in the same process sees the first one's hold too.
bool File::TakeSharedLock()
{
    if (fd_ < 0)
        return FailWith(EBADF);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0 || FailWith(errno);
}

bool File::OthersHoldLock() const
{
    if (fd_ < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd_, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

} // namespace platform::hostfs
