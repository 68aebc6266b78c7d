/*
 * Carries out NT-style file, string, registry, memory and tick calls on top of the platform
 * layer's Windows-like functions. Calls that take a file name first strip its kernel prefix with
 * KernelNameToWin; calls that take a handle reject values of 0 or below, then shift it back with
 * ToFile. Failures of the lower file layer mostly travel through the last error, which
 * StatusFromWinError turns into an NTSTATUS. ZwCreateFile yields the handle that reads, writes,
 * size queries and ZwClose need, while attribute and delete calls work by name alone.
 */
#include "platform/ntkernel.h"

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/fs_positioned.h"
#include "platform/registry.h"

#include <cstdlib>
#include <strings.h>

namespace platform::nt {

namespace {

// Kernel handles are numbers, never 0.
HANDLE ToKernel(platform::HANDLE h) { return reinterpret_cast<HANDLE>(h) + 1; }
// Undoes ToKernel's shift: kernel handle 1 is file handle 0, so callers must turn away 0 and below
// first.
platform::HANDLE ToFile(HANDLE h) { return reinterpret_cast<platform::HANDLE>(h - 1); }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// "\??\X:\rest" -> "X:\rest", "\??\UNC\srv\sh\rest" -> "\\srv\sh\rest".
bool KernelNameToWin(const UnicodeString& name, std::string& win)
{
    std::string text = name.ToAnsi();
    if (!StartsWithIgnoringCase(text, "\\??\\"))
        return false;
    text.erase(0, 4);
    if (StartsWithIgnoringCase(text, "UNC\\"))
        win = "\\\\" + text.substr(4);
    else
        win = text;
    return !win.empty();
}

DWORD WinDisposition(DWORD disposition)
{
    switch (disposition) {
    case FILE_OPEN: return platform::OPEN_EXISTING;
    case FILE_CREATE: return platform::CREATE_NEW;
    case FILE_OPEN_IF: return platform::OPEN_ALWAYS;
    case FILE_OVERWRITE: return platform::TRUNCATE_EXISTING;
    case FILE_SUPERSEDE:
    case FILE_OVERWRITE_IF: return platform::CREATE_ALWAYS;
    // 0 marks an unknown disposition, which ZwCreateFile answers with STATUS_INVALID_PARAMETER.
    default: return 0;
    }
}

// Whether a transfer at a byte offset may start.
NTSTATUS CheckTransfer(HANDLE handle, std::int64_t offset)
{
    // Tested before the handle, so a negative offset decides the status when both are bad; the
    // callers cast the offset to unsigned afterwards.
    if (offset < 0)
        return STATUS_INVALID_PARAMETER;
    if (handle <= 0)
        return STATUS_INVALID_HANDLE;
    return STATUS_SUCCESS;
}

} // namespace

bool UnicodeString::Assign(std::string_view ansi)
{
    std::u16string wide = AnsiToUtf16(ansi);
    // Capacity counts UTF-16 units, not bytes of the narrow input, so the check has to follow the
    // conversion.
    if (wide.size() > capacity_)
        return false;
    text_ = std::move(wide);
    return true;
}

bool UnicodeString::Append(std::string_view ansi)
{
    std::u16string wide = AnsiToUtf16(ansi);
    // With the default capacity of 276, adding 7 units to 270 makes 277 and is refused, with the
    // old text kept.
    if (text_.size() + wide.size() > capacity_)
        return false;
    text_ += wide;
    return true;
}

std::string UnicodeString::ToAnsi() const { return Utf16ToAnsi(text_); }

NTSTATUS RtlAnsiStringToUnicodeString(UnicodeString& destination, std::string_view source)
{
    return destination.Assign(source) ? STATUS_SUCCESS : STATUS_NAME_TOO_LONG;
}

// Several errors share one status, so the mapping cannot be reversed. ERROR_SUCCESS gives
// STATUS_SUCCESS, so after a failure the last error must be read before another call can change
// it.
NTSTATUS StatusFromWinError(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS: return STATUS_SUCCESS;
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND: return STATUS_OBJECT_PATH_NOT_FOUND;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    case ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
    case ERROR_INVALID_PARAMETER: return STATUS_INVALID_PARAMETER;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return STATUS_OBJECT_NAME_INVALID;
    case ERROR_BAD_PATHNAME: return STATUS_OBJECT_PATH_SYNTAX_BAD;
    case ERROR_SHARING_VIOLATION: return STATUS_SHARING_VIOLATION;
    case ERROR_BAD_NETPATH: return STATUS_BAD_NETWORK_PATH;
    case ERROR_BAD_NET_NAME: return STATUS_BAD_NETWORK_NAME;
    case ERROR_DISK_FULL: return STATUS_DISK_FULL;
    case ERROR_FILE_TOO_LARGE: return STATUS_FILE_TOO_LARGE;
    case ERROR_NOT_READY: return STATUS_DEVICE_NOT_READY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return STATUS_OBJECT_NAME_COLLISION;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return STATUS_INSUFFICIENT_RESOURCES;
    case ERROR_DIRECTORY: return STATUS_FILE_IS_A_DIRECTORY;
    default: return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS ZwCreateFile(HANDLE* handle, ACCESS_MASK access, const UnicodeString& name,
                      DWORD fileAttributes, DWORD shareAccess, DWORD disposition, DWORD options)
{
    *handle = 0;
    std::string win;
    if (!KernelNameToWin(name, win))
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    DWORD winDisposition = WinDisposition(disposition);
    if (winDisposition == 0)
        return STATUS_INVALID_PARAMETER;
    DWORD existing = platform::GetFileAttributes(win);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out
    // first. An existing folder ends here whatever the valid disposition; FILE_NON_DIRECTORY_FILE
    // only picks the status.
    if (existing != platform::INVALID_FILE_ATTRIBUTES && (existing & platform::FILE_ATTRIBUTE_DIRECTORY))
        return (options & FILE_NON_DIRECTORY_FILE) ? STATUS_FILE_IS_A_DIRECTORY : STATUS_ACCESS_DENIED;
    // Other rights add nothing: FILE_READ_ATTRIBUTES alone opens with access 0, while
    // FILE_APPEND_DATA widens to full GENERIC_WRITE.
    DWORD winAccess = 0;
    if (access & (FILE_READ_DATA | NT_GENERIC_READ))
        winAccess |= platform::GENERIC_READ;
    if (access & (FILE_WRITE_DATA | FILE_APPEND_DATA | NT_GENERIC_WRITE))
        winAccess |= platform::GENERIC_WRITE;
    // Attribute bits other than these three are masked out before the file is created.
    platform::HANDLE file = platform::CreateFile(win, winAccess, shareAccess, winDisposition,
                                                 fileAttributes & (platform::FILE_ATTRIBUTE_HIDDEN |
                                                                   platform::FILE_ATTRIBUTE_SYSTEM |
                                                                   platform::FILE_ATTRIBUTE_READONLY));
    if (file == platform::INVALID_HANDLE_VALUE)
        return StatusFromWinError(GetLastError());
    *handle = ToKernel(file);
    return STATUS_SUCCESS;
}

NTSTATUS ZwReadFile(HANDLE handle, void* buffer, std::uint32_t length, std::int64_t offset,
                    std::uint32_t* transferred)
{
    if (transferred)
        *transferred = 0;
    if (NTSTATUS status = CheckTransfer(handle, offset); status != STATUS_SUCCESS)
        return status;
    DWORD got = 0;
    if (!platform::ReadFileAt(ToFile(handle), static_cast<std::uint64_t>(offset), buffer, length, &got))
        return StatusFromWinError(GetLastError());
    if (transferred)
        *transferred = got;
    // In a 100-byte file, 64 bytes asked at offset 80 give 20 and success; at offset 100 they give
    // none and STATUS_END_OF_FILE. A zero-length read is no end of file.
    return got == 0 && length != 0 ? STATUS_END_OF_FILE : STATUS_SUCCESS;
}

NTSTATUS ZwWriteFile(HANDLE handle, const void* buffer, std::uint32_t length, std::int64_t offset,
                     std::uint32_t* transferred)
{
    if (transferred)
        *transferred = 0;
    if (NTSTATUS status = CheckTransfer(handle, offset); status != STATUS_SUCCESS)
        return status;
    DWORD put = 0;
    bool ok = platform::WriteFileAt(ToFile(handle), static_cast<std::uint64_t>(offset), buffer, length, &put);
    // Stored even on failure, unlike in ZwReadFile, so the caller sees whatever count WriteFileAt
    // gave.
    if (transferred)
        *transferred = put;
    return ok ? STATUS_SUCCESS : StatusFromWinError(GetLastError());
}

NTSTATUS ZwClose(HANDLE handle)
{
    if (handle <= 0 || !platform::CloseHandle(ToFile(handle)))
        return STATUS_INVALID_HANDLE;
    return STATUS_SUCCESS;
}

NTSTATUS ZwQueryEndOfFile(HANDLE handle, std::uint64_t* endOfFile)
{
    *endOfFile = 0;
    if (handle <= 0)
        return STATUS_INVALID_HANDLE;
    return platform::GetFileSize(ToFile(handle), *endOfFile) ? STATUS_SUCCESS
                                                             : StatusFromWinError(GetLastError());
}

NTSTATUS ZwQueryAttributesFile(const UnicodeString& name, DWORD* attributes)
{
    *attributes = 0;
    std::string win;
    if (!KernelNameToWin(name, win))
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    DWORD a = platform::GetFileAttributes(win);
    if (a == platform::INVALID_FILE_ATTRIBUTES)
        return StatusFromWinError(GetLastError());
    *attributes = a;
    return STATUS_SUCCESS;
}

NTSTATUS ZwSetAttributesFile(const UnicodeString& name, DWORD attributes)
{
    std::string win;
    if (!KernelNameToWin(name, win))
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    // The attributes go through unmasked, unlike in ZwCreateFile.
    return platform::SetFileAttributes(win, attributes) ? STATUS_SUCCESS : StatusFromWinError(GetLastError());
}

NTSTATUS ZwDeleteFile(const UnicodeString& name)
{
    std::string win;
    if (!KernelNameToWin(name, win))
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    return platform::DeleteFile(win) ? STATUS_SUCCESS : StatusFromWinError(GetLastError());
}

// One tick is one millisecond of the suite's clock.
std::uint64_t KeQueryTickCount() { return platform::GetTickCount64(); }
// 10000 units of 100 ns make the 1 ms tick: 5 ticks times this is 50000 units, or 5 ms.
std::uint32_t KeQueryTimeIncrement() { return 10000; }

void* ExAllocatePoolWithTag(std::size_t size, std::uint32_t)
{
    // malloc(0) may return null, which a caller would take for a failed allocation; asking for one
    // byte avoids that.
    return std::malloc(size == 0 ? 1 : size);
}

void ExFreePool(void* p) { std::free(p); }

NTSTATUS RtlQueryRegistryDword(std::string_view absolutePath, const char* valueName,
                               std::int32_t* value)
{
    constexpr std::string_view machine = "\\Registry\\Machine\\";
    if (!StartsWithIgnoringCase(absolutePath, machine))
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    // Copied because RegOpenKeyEx gets a zero-terminated text, which a string_view does not
    // promise.
    std::string subKey(absolutePath.substr(machine.size()));
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey.c_str(), KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    DWORD type = 0;
    std::uint8_t data[4] = {};
    DWORD size = sizeof data;
    LONG rc = RegQueryValueEx(key, valueName, &type, data, &size);
    // Closed before the result is judged, so both outcomes release the key.
    RegCloseKey(key);
    // A value of another type or size counts as missing, and *value keeps what the caller had.
    // Otherwise the bytes are read little-endian: 01 02 00 00 gives 513.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    *value = GetLeI32(data);
    return STATUS_SUCCESS;
}

} // namespace platform::nt
