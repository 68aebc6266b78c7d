// CreateFile and the calls on open files, over file descriptors; a file's handle is
// its descriptor (platform/handle.h).
#include "platform/fs.h"
#include "platform/fs_internal.h"
#include "platform/fs_positioned.h"
#include "platform/writeback.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Opens files and reads, writes, seeks, copies and flushes them directly on Linux descriptors,
// leaving failures in the last error. CreateFile resolves the name, makes the checks that open
// would not make, and turns access and disposition into open flags. The later calls first pass
// their handle through Fd, which rejects values out of range and asks the kernel whether the
// descriptor is open. ReadAt and WriteAt serve both sequential and positioned transfers, a
// negative offset standing for the file pointer. When a direct transfer is refused, they switch
// the descriptor to buffered I/O for the rest of its life.
int Fd(HANDLE file)
{
    const auto value = reinterpret_cast<std::intptr_t>(file);
    if (value <= 0 || value > 0x7FFFFFFF || fcntl(static_cast<int>(value), F_GETFD) < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return static_cast<int>(value);
}

// Null is no handle, so a file never gets descriptor 0 (free only when the program's
// input was closed).
int AwayFromZero(int fd)
{
    if (fd != 0)
        return fd;
    // The duplicate shares file position and status flags with the original, but close-on-exec
    // belongs to the descriptor and has to be requested again.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    return moved;
}

// Direct I/O wants aligned buffers, offsets and sizes; where a transfer is not
// aligned (or the file system refuses it) the descriptor goes on buffered.
bool DropDirectIo(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    // True is returned only when the flag was set and is now off, so callers that retry on true
    // cannot loop: a second EINVAL finds no O_DIRECT and is reported.
    if (flags < 0 || !(flags & O_DIRECT))
        return false;
    return fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

bool IsReadOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

} // namespace

HANDLE CreateFile(std::string_view name, DWORD access, DWORD shareMode, DWORD disposition, DWORD flagsAndAttributes)
{
    (void)shareMode;   // sharing is not enforced on the host
    fsi::Resolved r;
    if (!fsi::ResolveName(name, r))
        return INVALID_HANDLE_VALUE;
    // The range test relies on the dispositions being consecutive values from CREATE_NEW to
    // TRUNCATE_EXISTING.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Checked here because Linux would let a folder be opened for reading.
    if (r.isRoot || (r.exists && S_ISDIR(r.st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!r.exists && !r.parentExists) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool writes = (access & GENERIC_WRITE) || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // CREATE_NEW is left out so that an existing file is reported by open as existing, not as
    // access denied.
    if (r.exists && disposition != CREATE_NEW && writes) {
        struct stat target {};
        // stat follows a link, so the permission tested is that of the file to be changed. The
        // explicit test also holds for root, whom open would let through.
        if (stat(r.host.c_str(), &target) == 0 && IsReadOnlyFile(target)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    int flags = O_CLOEXEC;
    bool reads = access & GENERIC_READ;
    // Access with neither read nor write still opens read-only, so it needs read permission on the
    // host.
    flags |= (access & GENERIC_WRITE) ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    // O_EXCL makes the existence check and the creation one step, which covers a file that appears
    // after the name was resolved.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
    }
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    int fd = -1;
    if (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) {
        fd = open(r.host.c_str(), flags | O_DIRECT, 0666);
        // EINVAL is how a file system refuses O_DIRECT; fd stays negative and the buffered open
        // below takes over.
        if (fd < 0 && errno != EINVAL) {
            fsi::SetErrnoError(errno, r);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (fd < 0)
        fd = open(r.host.c_str(), flags, 0666);
    if (fd >= 0)
        fd = AwayFromZero(fd);
    if (fd < 0) {
        fsi::SetErrnoError(errno, r);
        return INVALID_HANDLE_VALUE;
    }
    bool existed = r.exists;
    DWORD attributes = flagsAndAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Only a new file takes the requested attributes; CREATE_ALWAYS on an existing one leaves its
    // attributes alone. Read-only can be set at this point because a descriptor already open for
    // writing keeps that right after the mode changes.
    if (!existed && attributes) {
        struct stat st {};
        if (fstat(fd, &st) == 0)
            fsi::StoreAttributes(r.host, st, attributes | FILE_ATTRIBUTE_ARCHIVE);
    }
    // The last error is set on success too, letting callers tell an opened file from a created
    // one.
    bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(std::intptr_t(fd));
}

namespace {

// Reads at the file pointer, or at offset (>= 0) without moving it.
bool ReadAt(HANDLE file, std::int64_t offset, void* buffer, DWORD count, DWORD* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    int fd = Fd(file);
    if (fd < 0)
        return false;
    auto* p = static_cast<char*>(buffer);
    DWORD done = 0;
    // The kernel may deliver less than asked: if 60 of 100 bytes arrive, the next round asks for
    // 40 at p + 60, and at offset + 60 for a positioned read.
    while (done < count) {
        ssize_t n = offset < 0 ? read(fd, p + done, count - done) : pread(fd, p + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR || (errno == EINVAL && DropDirectIo(fd)))
                continue;
            // Fd has already found the descriptor open, so EBADF here means it was not opened for
            // reading.
            SetLastError(errno == EISDIR || errno == EBADF ? ERROR_ACCESS_DENIED : fsi::FileErrno(errno));
            if (bytesRead)
                *bytesRead = done;
            return false;
        }
        // End of file is a success; the caller recognises it by bytesRead being less than count.
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (bytesRead)
        *bytesRead = done;
    return true;
}

// Writes at the file pointer, or at offset (>= 0) without moving it.
bool WriteAt(HANDLE file, std::int64_t offset, const void* buffer, DWORD count, DWORD* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    int fd = Fd(file);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = offset < 0 ? write(fd, p + done, count - done) : pwrite(fd, p + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR || (errno == EINVAL && DropDirectIo(fd)))
                continue;
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : fsi::FileErrno(errno));
            break;
        }
        // Without progress the loop would never end, so a write of zero bytes is treated as a full
        // disk.
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            break;
        }
        done += static_cast<DWORD>(n);
    }
    // The count is reported on failure as well, since part of the data may already be in the file.
    if (bytesWritten)
        *bytesWritten = done;
    return done == count;
}

} // namespace

bool fsi::ReadDescriptor(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead)
{
    return ReadAt(file, -1, buffer, count, bytesRead);
}

bool fsi::WriteDescriptor(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten)
{
    return WriteAt(file, -1, buffer, count, bytesWritten);
}

bool ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, DWORD count, DWORD* bytesRead)
{
    // A larger offset would turn negative in the cast, and ReadAt would then read at the file
    // pointer.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return ReadAt(file, static_cast<std::int64_t>(offset), buffer, count, bytesRead);
}

bool WriteFileAt(HANDLE file, std::uint64_t offset, const void* buffer, DWORD count, DWORD* bytesWritten)
{
    // The same guard as in ReadFileAt: a negative offset would make WriteAt write at the file
    // pointer.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return WriteAt(file, static_cast<std::int64_t>(offset), buffer, count, bytesWritten);
}

bool SetFilePointer(HANDLE file, std::int64_t distance, DWORD method, std::int64_t* newPosition)
{
    int fd = Fd(file);
    if (fd < 0)
        return false;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    off_t pos = lseek(fd, static_cast<off_t>(distance), whence);
    if (pos < 0) {
        // whence is known to be valid, so EINVAL points to a position before the start, such as
        // -10 from position 4. Seeking beyond the end is allowed.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : fsi::FileErrno(errno));
        return false;
    }
    if (newPosition)
        *newPosition = pos;
    return true;
}

bool SetEndOfFile(HANDLE file)
{
    int fd = Fd(file);
    if (fd < 0)
        return false;
    // The file pointer gives the new size: at 10, a 100-byte file is cut to 10 bytes, and a 4-byte
    // file grows to 10 with zeros.
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(fd, pos) != 0) {
        SetLastError(fsi::FileErrno(errno));
        return false;
    }
    return true;
}

bool GetFileSize(HANDLE file, std::uint64_t& size)
{
    int fd = Fd(file);
    struct stat st {};
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0) {
        SetLastError(fsi::FileErrno(errno));
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool CopyFileData(HANDLE from, HANDLE to, std::uint64_t bytes, std::uint64_t& copied)
{
    copied = 0;
    int in = Fd(from);
    int out = in < 0 ? -1 : Fd(to);
    if (out < 0)
        return false;
    while (copied < bytes) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - copied, 1u << 30));
        // Null offsets make the kernel use and advance both file pointers, so the buffered loop
        // below can carry on exactly where this one stops. Each call asks for at most 1 GiB.
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, want, 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
        // The source ended early; this still returns true, so callers must compare copied with
        // bytes.
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        // Files the kernel cannot copy between (other file systems, special files, direct I/O).
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            break;
        SetLastError(fsi::FileErrno(errno));
        return false;
    }
    std::vector<char> buffer(65536);
    while (copied < bytes) {
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(bytes - copied, buffer.size()));
        DWORD got = 0;
        if (!fsi::ReadDescriptor(from, buffer.data(), want, &got))
            return false;
        if (got == 0)
            return true;
        if (!fsi::WriteDescriptor(to, buffer.data(), got, nullptr))
            return false;
        // Added only after the whole chunk was written, so after a failed write the target may
        // hold more than copied says.
        copied += got;
    }
    return true;
}

bool FlushFileBuffers(HANDLE file)
{
    int fd = Fd(file);
    if (fd < 0)
        return false;
    // EINVAL comes from descriptors that do not support syncing and EROFS from read-only file
    // systems; both count as flushed.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        SetLastError(fsi::FileErrno(errno));
        return false;
    }
    return true;
}

bool StartWriteBack(HANDLE file, std::uint64_t from)
{
    int fd = Fd(file);
    if (fd < 0)
        return false;
    // A length of 0 means up to the end of the file. This only starts the writing and neither
    // waits for it nor covers metadata, so it cannot replace FlushFileBuffers. Descriptors or
    // kernels without the call count as success.
    if (sync_file_range(fd, static_cast<off64_t>(from), 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL && errno != ESPIPE &&
        errno != ENOSYS) {
        SetLastError(fsi::FileErrno(errno));
        return false;
    }
    return true;
}

bool fsi::CloseDescriptor(HANDLE file)
{
    int fd = Fd(file);
    if (fd < 0)
        return false;
    // Linux releases the descriptor even when close reports EINTR. Trying again could close a file
    // that another thread has just opened under the same number.
    if (close(fd) != 0 && errno != EINTR) {
        SetLastError(fsi::FileErrno(errno));
        return false;
    }
    return true;
}

} // namespace platform
