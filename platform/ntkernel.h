#pragma once
// The few NT kernel services the virtual drive adapter's core calls: Zw file calls
// on kernel object names ("\??\C:\dir\file", "\??\UNC\server\share\file"), counted
// wide strings, the tick counter, pool memory and driver parameters below
// "\Registry\Machine". Results are NTSTATUS values as the kernel gives them; below,
// the files are the suite's Windows-form files (platform/fs.h), so the driver sees
// the same folders, names and attributes as the programs.
#include "platform/winerror.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::nt {

using NTSTATUS = std::uint32_t;
using ACCESS_MASK = std::uint32_t;

enum : NTSTATUS {
    STATUS_SUCCESS = 0x00000000,
    STATUS_UNSUCCESSFUL = 0xC0000001,
    STATUS_INVALID_HANDLE = 0xC0000008,
    STATUS_INVALID_PARAMETER = 0xC000000D,
    STATUS_NO_SUCH_FILE = 0xC000000F,
    STATUS_END_OF_FILE = 0xC0000011,
    STATUS_ACCESS_DENIED = 0xC0000022,
    STATUS_OBJECT_TYPE_MISMATCH = 0xC0000024,
    STATUS_OBJECT_NAME_INVALID = 0xC0000033,
    STATUS_OBJECT_NAME_NOT_FOUND = 0xC0000034,
    STATUS_OBJECT_NAME_COLLISION = 0xC0000035,
    STATUS_OBJECT_PATH_NOT_FOUND = 0xC000003A,
    STATUS_OBJECT_PATH_SYNTAX_BAD = 0xC000003B,
    STATUS_SHARING_VIOLATION = 0xC0000043,
    STATUS_REVISION_MISMATCH = 0xC0000059,
    STATUS_DISK_FULL = 0xC000007F,
    STATUS_INSUFFICIENT_RESOURCES = 0xC000009A,
    STATUS_DEVICE_NOT_READY = 0xC00000A3,
    STATUS_FILE_IS_A_DIRECTORY = 0xC00000BA,
    STATUS_BAD_NETWORK_PATH = 0xC00000BE,
    STATUS_BAD_NETWORK_NAME = 0xC00000CC,
    STATUS_NAME_TOO_LONG = 0xC0000106,
    STATUS_FILE_TOO_LARGE = 0xC0000904,
};

inline bool NT_SUCCESS(NTSTATUS status) { return status < 0x80000000u; }

// Access rights of ZwCreateFile.
enum : ACCESS_MASK {
    FILE_READ_DATA = 0x0001,
    FILE_WRITE_DATA = 0x0002,
    FILE_APPEND_DATA = 0x0004,
    FILE_READ_ATTRIBUTES = 0x0080,
    FILE_WRITE_ATTRIBUTES = 0x0100,
    NT_DELETE = 0x00010000,
    SYNCHRONIZE = 0x00100000,
    NT_GENERIC_READ = 0x80000000u,
    NT_GENERIC_WRITE = 0x40000000u,
};

// Create dispositions of ZwCreateFile.
enum : DWORD {
    FILE_SUPERSEDE = 0,
    FILE_OPEN = 1,
    FILE_CREATE = 2,
    FILE_OPEN_IF = 3,
    FILE_OVERWRITE = 4,
    FILE_OVERWRITE_IF = 5,
};

// Create options; the file is always opened for synchronous, random access, and a
// folder is never opened as a file.
enum : DWORD {
    FILE_SYNCHRONOUS_IO_NONALERT = 0x00000020,
    FILE_NON_DIRECTORY_FILE = 0x00000040,
    FILE_RANDOM_ACCESS = 0x00000800,
};

// A kernel handle; 0 is no handle.
using HANDLE = std::intptr_t;

// UNICODE_STRING: a counted wide text with a fixed capacity. The length is in bytes
// as the kernel counts it; text that does not fit is refused, never cut.
class UnicodeString {
public:
    explicit UnicodeString(std::size_t capacityChars = 276) : capacity_(capacityChars) {}
    // Narrow text in the system code page; false (text unchanged) when it would not fit.
    bool Assign(std::string_view ansi);
    bool Append(std::string_view ansi);
    std::uint16_t Length() const { return static_cast<std::uint16_t>(text_.size() * 2); }
    std::uint16_t MaximumLength() const { return static_cast<std::uint16_t>(capacity_ * 2); }
    const std::u16string& Buffer() const { return text_; }
    // Back to the system code page.
    std::string ToAnsi() const;

private:
    std::size_t capacity_;
    std::u16string text_;
};

// RtlAnsiStringToUnicodeString into a string of its own capacity.
NTSTATUS RtlAnsiStringToUnicodeString(UnicodeString& destination, std::string_view source);

// ZwCreateFile on a kernel object name. Files it creates get the given attributes
// (FILE_ATTRIBUTE_HIDDEN etc.). Names that are not below "\??\" are refused with
// STATUS_OBJECT_PATH_SYNTAX_BAD.
NTSTATUS ZwCreateFile(HANDLE* handle, ACCESS_MASK access, const UnicodeString& name,
                      DWORD fileAttributes, DWORD shareAccess, DWORD disposition, DWORD options);
// Reads at a byte offset. Fewer bytes than asked only at the end of the file (still
// success); nothing at all there gives STATUS_END_OF_FILE.
NTSTATUS ZwReadFile(HANDLE handle, void* buffer, std::uint32_t length, std::int64_t offset,
                    std::uint32_t* transferred);
NTSTATUS ZwWriteFile(HANDLE handle, const void* buffer, std::uint32_t length, std::int64_t offset,
                     std::uint32_t* transferred);
NTSTATUS ZwClose(HANDLE handle);
// FileStandardInformation: the end of file.
NTSTATUS ZwQueryEndOfFile(HANDLE handle, std::uint64_t* endOfFile);
// FileBasicInformation by name: the file attributes.
NTSTATUS ZwQueryAttributesFile(const UnicodeString& name, DWORD* attributes);
// Sets the file attributes by name (hidden, read-only, ...).
NTSTATUS ZwSetAttributesFile(const UnicodeString& name, DWORD attributes);
// Opens with DELETE access and sets the delete disposition: the file goes at once.
NTSTATUS ZwDeleteFile(const UnicodeString& name);

// The tick counter and its length in 100-nanosecond units. The counter runs on the
// suite's one clock (platform/clock.h), so ticks the driver stamps compare with the
// programs' GetTickCount.
std::uint64_t KeQueryTickCount();
std::uint32_t KeQueryTimeIncrement();

// Non-paged pool. A failed allocation gives null.
void* ExAllocatePoolWithTag(std::size_t size, std::uint32_t tag);
void ExFreePool(void* p);

// Reads one REG_DWORD below an absolute registry path ("\Registry\Machine\System\...").
// STATUS_OBJECT_NAME_NOT_FOUND when the key or value is missing or not a DWORD.
NTSTATUS RtlQueryRegistryDword(std::string_view absolutePath, const char* valueName,
                               std::int32_t* value);

// The status a failed Win32-like file call of the stand-in stands for.
NTSTATUS StatusFromWinError(DWORD error);

} // namespace platform::nt
