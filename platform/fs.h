#pragma once
// The file boundary. The suite names files in Windows form ("C:\dir\file",
// "\\COMPUTER\SHARE\dir"), in the system code page, at most 259 bytes, without case;
// these calls map such names to host files and behave as the Win32 file calls do:
// the same results, flags and error numbers (kept in GetLastError).
//
// Mapping rules:
// - "X:\rest" goes through the drive table (platform/drives.h); "/" is accepted as a
//   separator; "." and ".." are folded away; "\rest" means the root of the current
//   drive (the drive of the process's working folder) and a relative name starts at
//   the working folder. "X:rest" counts from the root of X:.
// - "\\COMPUTER\SHARE\rest": this computer resolves through its share table
//   (platform/shares.h); another computer resolves to $HALVERD_NET/COMPUTER/SHARE/rest.
//   A computer that is neither fails with ERROR_BAD_NETPATH (53), an unknown share
//   with ERROR_BAD_NET_NAME (67).
// - Every component that does not exist as written is looked up ignoring case
//   (ASCII and the Latin and full-width letters of the code pages); names that do
//   not exist keep the spelling asked for, so new files get it.
// - A name of 260 bytes or more, before or after it is made absolute, fails with
//   ERROR_FILENAME_EXCED_RANGE (206).
// - Host to Windows form: the drive whose folder holds the host path most closely
//   (longest folder) gives the letter; "/" is Z:, so "/home/x" is "Z:\home\x" unless
//   a drive maps a folder above it.
//
// Attributes: read-only is the file's write permission for files (a record bit for
// folders); hidden, system and archive are kept in the extended attribute
// "user.DOSATTRIB" and, where the file system refuses extended attributes (older
// tmpfs, some overlay set-ups), in a side record ".dosattrib" in the same folder,
// which listings never show. A file without a record reports ARCHIVE, as a freshly
// written file does on Windows.
//
// Listings report symbolic links as files (the link's own size and times) and never
// follow them, so a link to a folder cannot lead a tree walk out of its tree.
#include "platform/handle.h"
#include "platform/winerror.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::size_t MAX_PATH = 260;   // with the terminator

enum : DWORD {
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,

    FILE_SHARE_READ = 0x1,
    FILE_SHARE_WRITE = 0x2,
    FILE_SHARE_DELETE = 0x4,

    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    TRUNCATE_EXISTING = 5,

    FILE_FLAG_WRITE_THROUGH = 0x80000000u,
    FILE_FLAG_NO_BUFFERING = 0x20000000u,

    FILE_BEGIN = 0,
    FILE_CURRENT = 1,
    FILE_END = 2,

    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_SYSTEM = 0x04,
    FILE_ATTRIBUTE_VOLUME = 0x08,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,

    MOVEFILE_REPLACE_EXISTING = 0x1,
    MOVEFILE_COPY_ALLOWED = 0x2,
    MOVEFILE_DELAY_UNTIL_REBOOT = 0x4,
};

// 100-nanosecond intervals since 1601-01-01 UTC, split in two 32-bit halves.
struct FileTime {
    DWORD low = 0;
    DWORD high = 0;
    std::uint64_t Value() const { return (std::uint64_t(high) << 32) | low; }
};
FileTime UnixTimeToFileTime(std::int64_t seconds, std::uint32_t nanoseconds = 0);
// Seconds since 1970 (rounded down) of a file time.
std::int64_t FileTimeToUnixTime(FileTime time);

// One directory entry as a listing reports it. Names are in the system code page.
struct FindData {
    DWORD attributes = 0;
    FileTime creationTime;
    FileTime lastAccessTime;
    FileTime lastWriteTime;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    DWORD reserved0 = 0;
    DWORD reserved1 = 0;
    char fileName[MAX_PATH] = {};
    // There are no 8.3 aliases on the host: always empty (Windows leaves it empty for
    // names that already are 8.3; longer names get no made-up alias).
    char alternateFileName[14] = {};
};

// --- Path mapping ----------------------------------------------------------------

// Windows-form name to host path. Fails (last error 3, 21, 53, 67, 123, 206) when it
// cannot be mapped; a missing file at a valid place maps.
bool WinToHostPath(std::string_view winPath, std::string& hostPath);
// Host path (absolute, or relative to the working folder) to Windows form.
bool HostToWinPath(std::string_view hostPath, std::string& winPath);
// The absolute Windows form of a name ("C:\dir\file", "\\SRV\share\dir").
bool GetFullPathName(std::string_view winPath, std::string& fullPath);

// --- Files -----------------------------------------------------------------------

// Opens or creates a file. Share flags are accepted and not enforced. With
// FILE_FLAG_NO_BUFFERING the file is opened for direct I/O where the file system
// allows it and falls back to buffered I/O where it does not (or where a transfer is
// not aligned). CREATE_ALWAYS and OPEN_ALWAYS set the last error to
// ERROR_ALREADY_EXISTS when the file was there, else to 0.
HANDLE CreateFile(std::string_view name, DWORD access, DWORD shareMode, DWORD disposition,
                  DWORD flagsAndAttributes = 0);
// ReadFile, WriteFile and CloseHandle serve every kind of handle: platform/handle.h.
// Moves the file pointer (64-bit); ERROR_NEGATIVE_SEEK before the start.
bool SetFilePointer(HANDLE file, std::int64_t distance, DWORD method, std::int64_t* newPosition = nullptr);
bool GetFileSize(HANDLE file, std::uint64_t& size);
// Moves up to bytes from the current position of from to the current position of to:
// inside the kernel where the two files allow it, else through a buffer. copied says
// how many went; fewer than asked when from ends first. false with the last error set
// when reading or writing fails.
bool CopyFileData(HANDLE from, HANDLE to, std::uint64_t bytes, std::uint64_t& copied);
// Cuts or extends the file at its file pointer.
bool SetEndOfFile(HANDLE file);
bool FlushFileBuffers(HANDLE file);

// --- Attributes and listings -----------------------------------------------------

DWORD GetFileAttributes(std::string_view name);   // INVALID_FILE_ATTRIBUTES on failure
bool SetFileAttributes(std::string_view name, DWORD attributes);

// Windows wildcards in the last component: "*", "?", "*.*" matches every name (with or
// without a dot), "name.*" also matches "name"; no case. "." and ".." are listed for
// folders other than drive roots. A bare share root ("\\SRV\share") fails with
// ERROR_BAD_NETPATH while "\\SRV\share\*.*" lists.
HANDLE FindFirstFile(std::string_view pattern, FindData& data);
bool FindNextFile(HANDLE find, FindData& data);   // ERROR_NO_MORE_FILES at the end
bool FindClose(HANDLE find);
// The wildcard rule on its own (pattern and name in the system code page).
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// --- Files and folders -----------------------------------------------------------

bool DeleteFile(std::string_view name);
bool MoveFile(std::string_view from, std::string_view to);   // files may cross devices
// With MOVEFILE_DELAY_UNTIL_REBOOT the move (an empty to: the deletion) is only
// recorded for the next start of the system (platform/delayedops.h).
bool MoveFileEx(std::string_view from, std::string_view to, DWORD flags);
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool CreateDirectory(std::string_view name);
bool RemoveDirectory(std::string_view name);
// The folder that names without a root are taken from; ERROR_DIRECTORY for a file.
bool SetCurrentDirectory(std::string_view name);

// --- Volumes and temporary files -------------------------------------------------

// Free bytes for the caller, total bytes and free bytes of the volume holding name.
bool GetDiskFreeSpaceEx(std::string_view name, std::uint64_t* freeToCaller, std::uint64_t* total,
                        std::uint64_t* totalFree);
// Succeeds for an existing root; the volume name is the drive table's label of a
// drive letter's root, else empty.
bool GetVolumeInformation(std::string_view root, std::string* volumeName = nullptr);
// The per-user temporary folder ($HALVERD_HOME/temp), in Windows form with a final
// backslash; created when missing.
bool GetTempPath(std::string& path);
// "<folder>\<prefix (3 bytes)><hex of unique>.TMP". With unique 0 a free number is
// chosen and the file created (exclusively); the number used is returned, 0 on
// failure. With a non-zero unique only the name is formed.
unsigned GetTempFileName(std::string_view folder, std::string_view prefix, unsigned unique, std::string& name);

} // namespace platform
