/*
 * Reads a floppy device or image through plain file descriptors and turns errno values into
 * Windows error numbers. A caller opens with OpenFloppy, passes the descriptor to
 * GetFloppyGeometry and ReadFloppy, and ends with CloseFloppy. The queue of faults is shared by
 * all descriptors and guarded by faultLock; ReadFloppy takes from it before it touches the device.
 */
#include "platform/floppy.h"

#include "platform/winerror.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex faultLock;
std::deque<DWORD> readFaults;

bool TakeReadFault(DWORD& error)
{
    std::lock_guard<std::mutex> hold(faultLock);
    if (readFaults.empty())
        return false;
    error = readFaults.front();
    readFaults.pop_front();
    return true;
}

// The Linux floppy driver's read errors as the controller reports them.
DWORD ReadError(int error)
{
    switch (error) {
    case EIO: return ERROR_CRC;
    case ENOMEDIUM:
    case ENXIO: return ERROR_NOT_READY;
    default: return ErrnoToWinError(error);
    }
}

} // namespace

std::string FloppyDevice(int drive)
{
    if (drive == 1) {
        if (const char* device = std::getenv("HALVERD_FLOPPY"); device && *device)
            return device;
        return "/dev/fd0";
    }
    // Drives count from 1 and the devices from 0, so drive 2 is /dev/fd1.
    return "/dev/fd" + std::to_string(drive - 1);
}

int OpenFloppy(int drive)
{
    const int fd = ::open(FloppyDevice(drive).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        SetLastError(ErrnoToWinError(errno));
    return fd;
}

bool GetFloppyGeometry(int floppy, FloppyGeometry& geometry)
{
    floppy_struct parameters {};
    if (floppy < 0 || ::ioctl(floppy, FDGETPRM, &parameters) != 0) {
        // With a negative handle the ioctl is not called and errno would be stale, so EBADF stands
        // in for it.
        SetLastError(ErrnoToWinError(floppy < 0 ? EBADF : errno));
        return false;
    }
    geometry.sectorsPerTrack = static_cast<int>(parameters.sect);
    geometry.heads = static_cast<int>(parameters.head);
    geometry.bytesPerSector = 512;
    return true;
}

bool ReadFloppy(int floppy, std::uint64_t offset, void* buffer, std::size_t bytes)
{
    if (DWORD fault = 0; TakeReadFault(fault)) {
        SetLastError(fault);
        return false;
    }
    std::size_t done = 0;
    // A read may return less than asked: if 512 of 1024 bytes come, the next turn reads the other
    // 512 at offset + 512. On failure the buffer may already be partly filled.
    while (done < bytes) {
        const ssize_t n = ::pread(floppy, static_cast<char*>(buffer) + done, bytes - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is the end of the volume, which sets no errno.
        if (n <= 0) {
            SetLastError(n < 0 ? ReadError(errno) : DWORD(ERROR_CANTREAD));
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SetFloppyReadFaults(std::vector<DWORD> errors)
{
    std::lock_guard<std::mutex> hold(faultLock);
    readFaults.assign(errors.begin(), errors.end());
}

bool CloseFloppy(int floppy)
{
    if (floppy < 0 || ::close(floppy) != 0) {
        SetLastError(ErrnoToWinError(floppy < 0 ? EBADF : errno));
        return false;
    }
    return true;
}

} // namespace platform
