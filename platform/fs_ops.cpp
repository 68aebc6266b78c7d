// Deleting, moving and copying files and folders with the Win32 rules: read-only
// files are not deleted or overwritten, a name that differs only in case is the same
// entry, a move that crosses file systems copies.
#include "platform/fs.h"

#include "platform/delayedops.h"
#include "platform/fs_internal.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Carries out file and folder operations under Win32 rules with POSIX calls. A name is first
// resolved to a host path with its lstat data, then the cases Win32 refuses are turned away, and
// only then is the disk changed. Failures return false with the last error set. Attributes are
// tracked by host path, so a successful delete or rename is followed by a call that forgets or
// moves them. A move tries a rename first and falls back on the same copying routine that file
// copies use.
bool IsReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

bool Fail(DWORD err)
{
    SetLastError(err);
    return false;
}

// Expects a path with a slash in it: "/a/b" gives "/a", and "/a" gives "/" rather than an empty
// string.
std::string ParentHost(const std::string& host)
{
    auto slash = host.find_last_of('/');
    return slash == 0 ? "/" : host.substr(0, slash);
}

// Copies bytes, permissions, times and attributes of a regular file to a path.
// exclusive: the target must not exist. On failure nothing is left at the target.
bool CopyContents(const std::string& fromHost, const std::string& toHost, bool exclusive)
{
    int in = open(fromHost.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(fsi::FileErrno(errno));
    struct stat st {};
    fstat(in, &st);
    // The target starts with mode 0600, so others cannot read a half-made copy; the source's mode
    // is set at the end. O_EXCL makes the open itself fail if the target has appeared since the
    // names were resolved.
    int out = open(toHost.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0600);
    if (out < 0) {
        // errno is read before close, which may change it.
        DWORD err = fsi::FileErrno(errno);
        close(in);
        return Fail(err);
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    DWORD err = ERROR_SUCCESS;
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0) {
                ok = false;
                err = fsi::FileErrno(errno);
            }
            break;
        }
        // write may take less than it was given. If 600000 of 1048576 bytes go out, the next turn
        // sends the remaining 448576 from that offset.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                err = w < 0 ? fsi::FileErrno(errno) : ERROR_DISK_FULL;
            } else {
                done += w;
            }
        }
        if (!ok)
            break;
    }
    if (ok) {
        // Times are set after the last write, since each write would move the modification time
        // again.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        fchmod(out, st.st_mode & 07777);
    }
    // Some file systems report a failed write only at close, so its result counts too; an earlier
    // error is kept in preference.
    if (close(out) != 0 && ok) {
        ok = false;
        err = fsi::FileErrno(errno);
    }
    close(in);
    if (!ok) {
        unlink(toHost.c_str());
        return Fail(err);
    }
    fsi::CopyAttributes(fromHost, toHost);
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    // The kernel checks and renames in one step here. Callers read errno after a false return, so
    // every failing path must leave it set.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes can mean that the kernel or file system lacks the flag, so a check and a
    // plain rename follow. EINVAL also stands for a folder moved into itself; the plain rename
    // then fails with it again.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

// Removes the side record files a folder may hold, when they are all it holds.
void RemoveSideRecords(const std::string& host)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(host.c_str()), closedir);
    if (!dir)
        return;
    // Names are gathered first and unlinked only after the whole folder was read, so one foreign
    // entry leaves all the records in place.
    std::vector<std::string> records;
    while (dirent* e = readdir(dir.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (name.rfind(fsi::kSideRecordName, 0) != 0)
            return;
        records.push_back(name);
    }
    for (const auto& r : records)
        unlink(fsi::JoinHost(host, r).c_str());
}

} // namespace

bool DeleteFile(std::string_view name)
{
    fsi::Resolved r;
    if (!fsi::ResolveExisting(name, r))
        return false;
    // unlink looks at the rights on the folder, not on the file, so the read-only rule has to be
    // enforced here.
    if (r.isRoot || S_ISDIR(r.st.st_mode) || IsReadOnlyFile(r.st))
        return Fail(ERROR_ACCESS_DENIED);
    if (unlink(r.host.c_str()) != 0) {
        fsi::SetErrnoError(errno, r);
        return false;
    }
    fsi::ForgetAttributes(r.host);
    return true;
}

bool CreateDirectory(std::string_view name)
{
    fsi::Resolved r;
    if (!fsi::ResolveName(name, r))
        return false;
    if (r.exists || r.isRoot)
        return Fail(ERROR_ALREADY_EXISTS);
    if (!r.parentExists)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (mkdir(r.host.c_str(), 0777) != 0) {
        // The folder may have changed since it was resolved. EEXIST is mapped here because
        // FileErrno would give ERROR_FILE_EXISTS, the code for files.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : fsi::FileErrno(errno));
        return false;
    }
    return true;
}

bool SetCurrentDirectory(std::string_view name)
{
    fsi::Resolved r;
    if (!fsi::ResolveExisting(name, r))
        return false;
    if (!S_ISDIR(r.st.st_mode))
        return Fail(ERROR_DIRECTORY);
    // The working folder belongs to the whole process, and ParseWinPath reads it back for relative
    // names.
    if (chdir(r.host.c_str()) != 0) {
        fsi::SetErrnoError(errno, r);
        return false;
    }
    return true;
}

bool RemoveDirectory(std::string_view name)
{
    fsi::Resolved r;
    if (!fsi::ResolveExisting(name, r))
        return false;
    if (!S_ISDIR(r.st.st_mode))
        return Fail(ERROR_DIRECTORY);
    if (r.isRoot || (fsi::EntryAttributes(r.host, r.st) & FILE_ATTRIBUTE_READONLY))
        return Fail(ERROR_ACCESS_DENIED);
    if (rmdir(r.host.c_str()) != 0) {
        // POSIX lets rmdir report a folder with entries by either code. Only then are side records
        // cleared; the second rmdir decides whether anything else was inside.
        if (errno != ENOTEMPTY && errno != EEXIST) {
            fsi::SetErrnoError(errno, r);
            return false;
        }
        RemoveSideRecords(r.host);
        if (rmdir(r.host.c_str()) != 0)
            return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : fsi::FileErrno(errno));
    }
    fsi::ForgetAttributes(r.host);
    return true;
}

bool MoveFile(std::string_view from, std::string_view to)
{
    return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED);
}

bool MoveFileEx(std::string_view from, std::string_view to, DWORD flags)
{
    // A delayed move is recorded before either name is resolved, so none of the checks below apply
    // to it.
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return RecordMoveAtRestart(from, to, flags & MOVEFILE_REPLACE_EXISTING);
    fsi::Resolved src, dst;
    if (!fsi::ResolveExisting(from, src) || !fsi::ResolveName(to, dst))
        return false;
    if (src.isRoot || dst.isRoot)
        return Fail(ERROR_ACCESS_DENIED);
    if (!dst.parentExists)
        return Fail(ERROR_PATH_NOT_FOUND);
    std::string target = dst.host;
    // Device and inode identify the entry. With "a.txt" on disk and "A.TXT" asked for, dst.host is
    // the path of "a.txt", so the new spelling must come from the last part of dst.win.
    bool sameEntry = dst.exists && dst.st.st_dev == src.st.st_dev && dst.st.st_ino == src.st.st_ino;
    if (sameEntry) {
        // Only the spelling changes: take the name as asked.
        target = fsi::JoinHost(ParentHost(dst.host), dst.win.parts.back());
        if (target == src.host)
            return true;
        if (rename(src.host.c_str(), target.c_str()) != 0) {
            fsi::SetErrnoError(errno, src);
            return false;
        }
        fsi::MoveAttributes(src.host, target);
        return true;
    }
    if (dst.exists) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(dst.st.st_mode) || S_ISDIR(src.st.st_mode) || IsReadOnlyFile(dst.st))
            return Fail(ERROR_ACCESS_DENIED);
    }
    // Replacing was allowed by the checks above, so plain rename may overwrite; a target that was
    // absent uses the form that refuses one created in the meantime.
    bool moved = dst.exists ? rename(src.host.c_str(), target.c_str()) == 0 : RenameNoReplace(src.host, target);
    if (!moved) {
        int err = errno;
        if (err == EEXIST)
            return Fail(ERROR_ALREADY_EXISTS);
        if (err != EXDEV) {
            // EINVAL here is a folder moved into its own subtree, reported as access denied.
            SetLastError(err == EINVAL ? ERROR_ACCESS_DENIED : fsi::FileErrno(err));
            return false;
        }
        // Only regular files are copied across file systems; folders and links fail with
        // ERROR_NOT_SAME_DEVICE.
        if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(src.st.st_mode))
            return Fail(ERROR_NOT_SAME_DEVICE);
        if (!CopyContents(src.host, target, !dst.exists))
            return false;
        // The source goes only after a complete copy. If it cannot be removed, the copy is taken
        // away again, so a failed move does not leave two files.
        if (unlink(src.host.c_str()) != 0) {
            DWORD e = fsi::FileErrno(errno);
            unlink(target.c_str());
            return Fail(e);
        }
        fsi::ForgetAttributes(src.host);
        return true;
    }
    fsi::MoveAttributes(src.host, target);
    return true;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists)
{
    fsi::Resolved src, dst;
    if (!fsi::ResolveExisting(from, src) || !fsi::ResolveName(to, dst))
        return false;
    // stat follows links, unlike the lstat data in src: a link to a folder is refused, and a link
    // to a file is copied as that file's contents.
    struct stat srcTarget {};
    if (src.isRoot || stat(src.host.c_str(), &srcTarget) != 0 || S_ISDIR(srcTarget.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    if (!dst.parentExists)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (dst.exists) {
        if (failIfExists)
            return Fail(ERROR_FILE_EXISTS);
        struct stat dstTarget {};
        // Comparing device and inode also catches the same file reached through a link. If stat
        // fails, dstTarget stays zero and does not count as a read-only file.
        if (stat(dst.host.c_str(), &dstTarget) == 0 && dstTarget.st_dev == srcTarget.st_dev &&
            dstTarget.st_ino == srcTarget.st_ino)
            return Fail(ERROR_SHARING_VIOLATION);   // copying a file onto itself would empty it
        if (dst.isRoot || S_ISDIR(dst.st.st_mode) || IsReadOnlyFile(dstTarget))
            return Fail(ERROR_ACCESS_DENIED);
    }
    return CopyContents(src.host, dst.host, failIfExists || !dst.exists);
}

} // namespace platform
