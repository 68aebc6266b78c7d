#pragma once
// Pieces shared by the file, drive and share modules; not for use above platform/.
#include "platform/handle.h"
#include "platform/winerror.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform::fsi {

// --- Open files (handle.cpp hands them the handles in the descriptor range) ------

bool ReadDescriptor(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead);
bool WriteDescriptor(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten);
bool CloseDescriptor(HANDLE file);

// --- Names -----------------------------------------------------------------------

// Code points of a UTF-8 name, each folded to upper case where the code pages have
// both cases (ASCII, Latin-1, a few of 1252's, full-width Latin). Invalid bytes stand
// for themselves.
std::u32string FoldName(std::string_view utf8);
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
// Windows wildcard match of UTF-8 texts, without case.
bool WildcardMatch(std::string_view pattern, std::string_view name);
bool HasWildcards(std::string_view name);
// Code page and UTF-8 forms of a name (current system code page; unconvertible
// characters become '?').
std::string AnsiToUtf8Name(std::string_view ansi);
std::string Utf8ToAnsiName(std::string_view utf8, bool* lossless = nullptr);
// The entry of a host folder whose name is name: as written when it exists, else the
// first (in byte order) that equals it ignoring case. false when there is none.
bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string& found);

// --- Windows-form paths ----------------------------------------------------------

// A name in host form as users type it: "/x" (not "//"), "~" or "~/x" (UTF-8).
bool IsHostPath(std::string_view name);
// "~" at the start replaced by the user's home folder.
std::string ExpandHome(std::string_view name);

struct WinPath {
    bool unc = false;
    char drive = 0;                       // 'A'..'Z' for drive paths
    std::string server, share;            // UTF-8, UNC only
    std::vector<std::string> parts;       // UTF-8 components below the root
    bool trailingSeparator = false;
};

enum : unsigned { kAllowWildcards = 1 };

// Parses and makes absolute a name in the system code page; false with the last
// error set (123, 206, 53, 1113).
bool ParseWinPath(std::string_view ansi, WinPath& path, unsigned flags = 0);
// "C:\a\b" / "\\SRV\share\a" in the system code page.
bool FormatWinPath(const WinPath& path, std::string& ansi);

// Where a Windows-form name lands on the host.
struct Resolved {
    WinPath win;
    std::string host;          // full host path
    std::string rootHost;      // host folder of the drive or share
    bool isRoot = false;       // the name is the drive or share root itself
    bool exists = false;       // lstat of host succeeded
    bool parentExists = false; // the folder that would hold it exists
    struct stat st {};         // lstat, valid when exists
};

// Maps a parsed path; false with the last error set (3, 21, 53, 67).
bool Resolve(const WinPath& path, Resolved& out);
// Parses and maps; false with the last error set.
bool ResolveName(std::string_view ansi, Resolved& out, unsigned flags = 0);
// The same for a name that must exist: false with 2 (or 3 when its folder is missing).
bool ResolveExisting(std::string_view ansi, Resolved& out);
// The host folder of a drive letter (created for the default C:); false with 3 or 21.
bool DriveRootHost(char letter, std::string& host);
// The host folder of \\server\share; false with 53 or 67.
bool ShareRootHost(const std::string& serverUtf8, const std::string& shareUtf8, std::string& host);

// The error for a name that was not found: 3 when its folder is missing, else 2.
DWORD NotFoundError(const Resolved& r);
// Sets the last error from errno, telling 2 from 3 for ENOENT.
void SetErrnoError(int err, const Resolved& r);
// errno to Windows error with the few mappings the file calls need beyond the common table.
DWORD FileErrno(int err);

std::string JoinHost(const std::string& folder, const std::string& name);
// Host path made absolute (working folder) and lexically normal.
std::string NormalHostPath(std::string_view host);

// --- Attribute store -------------------------------------------------------------

// Attributes of an entry at a host path (lstat given), as listings report them.
DWORD EntryAttributes(const std::string& host, const struct stat& st);
// Stores hidden/system/archive (and read-only for folders); read-only of files goes
// to the mode. false with the last error set.
bool StoreAttributes(const std::string& host, const struct stat& st, DWORD attributes);
// Keeps a side record in step with a delete or a move (the extended attribute moves
// with the file by itself).
void ForgetAttributes(const std::string& host);
void MoveAttributes(const std::string& fromHost, const std::string& toHost);
void CopyAttributes(const std::string& fromHost, const std::string& toHost);
inline constexpr const char* kSideRecordName = ".dosattrib";
// Tests: make the store use the side record even where extended attributes work.
void ForceSideRecord(bool on);

// --- Small text tables -------------------------------------------------------------

using TableRows = std::vector<std::vector<std::string>>;
// Lines of tab-separated fields; '#' lines and empty lines are skipped. false when
// the file does not exist.
bool ReadTable(const std::string& hostPath, TableRows& rows);
// The same, read again only when the file was replaced or changed since the last read
// (every path lookup consults the drive table).
bool ReadTableCached(const std::string& hostPath, TableRows& rows);
// Reads, lets update change the rows and writes them back atomically, under a lock
// shared by every process. update returns false to leave the file alone. When the
// file is missing, fallback gives the starting rows.
bool UpdateTable(const std::string& hostPath, const std::function<TableRows()>& fallback,
                 const std::function<bool(TableRows&)>& update);
bool WriteTableAtomically(const std::string& hostPath, const TableRows& rows);
// Removes the table and its lock, under that lock, when idle says its rows are not
// needed; true when they are gone.
bool RemoveTableIf(const std::string& hostPath, const std::function<bool(const TableRows&)>& idle);

} // namespace platform::fsi
