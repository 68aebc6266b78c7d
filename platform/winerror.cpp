/*
 * Translates between three forms of an error: the errno of a failed system call, the Windows
 * number callers compare with, and a short English phrase. The usual path is
 * ErrnoToWinError(errno) into SetLastError, with GetLastError and ErrorText used later by whoever
 * reports the failure.
 */
#include "platform/winerror.h"

#include "platform/filekind.h"

#include <cerrno>

namespace platform {

namespace {
// One value per thread, so a failure on a worker thread does not overwrite the error another
// thread is about to read.
thread_local DWORD lastError = ERROR_SUCCESS;
}

// Several errno values fold into one number, so the mapping cannot be reversed: EACCES, EPERM,
// EROFS and EISDIR all give ERROR_ACCESS_DENIED.
DWORD ErrnoToWinError(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    // A used-up disk quota is reported like a full disk.
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case EPIPE: return ERROR_BROKEN_PIPE;
    // A missing device reads as a missing file, the same answer as for ENOENT.
    case ENODEV:
    case ENXIO: return ERROR_FILE_NOT_FOUND;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EIO: return ERROR_CANTREAD;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    // An errno not listed above becomes number 1, for which ErrorText has no phrase and gives
    // "error 1".
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Numbers with the same meaning for a user share a phrase, so callers that must tell them apart
// should compare the numbers, not the texts.
std::string ErrorText(DWORD err)
{
    switch (err) {
    case ERROR_SUCCESS: return "no error";
    case ERROR_FILE_NOT_FOUND: return "no such file or folder";
    case ERROR_PATH_NOT_FOUND: return "a folder on the way does not exist or is a file";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_ACCESS_DENIED:
    case ERROR_NOACCESS: return "permission denied";
    case ERROR_INVALID_HANDLE: return "the file is not open";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "out of memory";
    case ERROR_INVALID_DATA: return "the data are not valid";
    case ERROR_NOT_READY: return "the device is not ready";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    case ERROR_LOCK_VIOLATION: return "locked by another program";
    case ERROR_HANDLE_EOF: return "the end of the file was reached";
    case ERROR_NOT_SUPPORTED: return "not supported";
    case ERROR_BAD_NETPATH: return "the network path was not found";
    case ERROR_NETNAME_DELETED: return "the network name is no longer available";
    case ERROR_BAD_NET_NAME: return "the network name was not found";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "already exists";
    case ERROR_INVALID_PARAMETER: return "not a valid value";
    case ERROR_BROKEN_PIPE: return "the other end was closed";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT: return "no answer in time";
    case ERROR_INSUFFICIENT_BUFFER: return "the data do not fit";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return "not a valid name";
    case ERROR_DIR_NOT_EMPTY: return "the folder is not empty";
    case ERROR_BUSY: return "busy";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_BAD_FILE_TYPE: return "not a regular file or folder (a pipe, a socket or a device)";
    case ERROR_FILE_TOO_LARGE: return "the file would grow past the size allowed";
    case ERROR_DIRECTORY: return "not a folder";
    case ERROR_CANTOPEN: return "cannot be opened";
    case ERROR_CANTREAD: return "cannot be read (input/output error)";
    case ERROR_CANTWRITE: return "cannot be written";
    case ERROR_NOT_SAME_DEVICE: return "on another device";
    case ERROR_NO_UNICODE_TRANSLATION: return "the name has characters the system code page lacks";
    case ERROR_CANT_RESOLVE_FILENAME: return "a symbolic link that leads to itself, to a folder or to nothing";
    // A number without a phrase still shows its value: ERROR_NOT_OWNER gives "error 288".
    default: return "error " + std::to_string(err);
    }
}

DWORD GetLastError() { return lastError; }
// Successful calls do not reset the value by themselves; it stays until the thread's next
// SetLastError.
void SetLastError(DWORD err) { lastError = err; }

} // namespace platform
