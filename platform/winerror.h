#pragma once
// Windows error numbers as the suite's callers expect them from the platform.
#include <cstdint>
#include <string>

namespace platform {

using DWORD = std::uint32_t;

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DATA = 13,
    ERROR_OUTOFMEMORY = 14,
    ERROR_NOT_READY = 21,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_HANDLE_EOF = 38,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_BAD_NETPATH = 53,
    ERROR_NETNAME_DELETED = 64,
    ERROR_BAD_NET_NAME = 67,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_DISK_FULL = 112,
    ERROR_SEM_TIMEOUT = 121,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_BAD_PATHNAME = 161,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_BUSY = 170,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_ENVVAR_NOT_FOUND = 203,
    ERROR_FILE_TOO_LARGE = 223,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_DIRECTORY = 267,
    ERROR_NOT_OWNER = 288,
    ERROR_INVALID_ADDRESS = 487,
    ERROR_NOACCESS = 998,
    ERROR_CANTOPEN = 1011,
    ERROR_CANTREAD = 1012,
    ERROR_CANTWRITE = 1013,
    ERROR_REGISTRY_CORRUPT = 1015,
    ERROR_REGISTRY_IO_FAILED = 1016,
    ERROR_KEY_DELETED = 1018,
    ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063,
    ERROR_MAPPED_ALIGNMENT = 1132,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_TIMEOUT = 1460,
    ERROR_NOT_ENOUGH_QUOTA = 1816,
};

// File, path and share calls.
enum : DWORD {
    ERROR_NOT_SAME_DEVICE = 17,
    ERROR_NO_MORE_FILES = 18,
    ERROR_NEGATIVE_SEEK = 131,
    ERROR_NO_UNICODE_TRANSLATION = 1113,
    ERROR_CANT_RESOLVE_FILENAME = 1921,
    NERR_UnknownDevDir = 2116,
    NERR_DuplicateShare = 2118,
    NERR_NetNameNotFound = 2310,
};

// Maps an errno value to the Windows error number callers look for.
DWORD ErrnoToWinError(int err);

// What an error number means, in a few plain words that read after a file's name
// ("no such file or folder"), as FormatMessage gives a system error's text; for a
// number without a text, "error N".
std::string ErrorText(DWORD err);

// The calling thread's last error, as SetLastError/GetLastError keep it.
DWORD GetLastError();
void SetLastError(DWORD err);

} // namespace platform
