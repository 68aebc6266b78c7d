#pragma once
// Files named by host paths, for the code that works on them as they stand: disc
// folders given on a command line, the exchange server's lists, the disc format
// library that the command-line tools share. Nothing here maps names, folds case or
// keeps attributes (that is the Windows-form boundary of platform/fs.h); the calls
// only keep the host's own guarantees: never following a link where asked, creating
// only new files, replacing a file whole. Failures leave a Windows error number in
// GetLastError.
#include "platform/winerror.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::hostfs {

// What an entry is; for a link asked of without following, the link itself.
struct EntryInfo {
    bool regular = false;
    bool directory = false;
    bool link = false;
    bool ownerWritable = false;
    bool ownerExecutable = false;
    std::uint64_t size = 0;
    std::int64_t writeSeconds = 0;        // last write, seconds since 1970
    std::uint32_t writeNanoseconds = 0;   // and the part of the second
    // Which file it is, whatever name reaches it (a hard link, a bind mount).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The entry a path names, following links; false (last error set) when there is none
// or it cannot be reached.
bool GetInfo(const std::string& path, EntryInfo& info);
// The entry itself: a link is reported as the link.
bool GetLinkInfo(const std::string& path, EntryInfo& info);

// Creates one folder (its parent must exist); ownerOnly keeps others out.
// ERROR_ALREADY_EXISTS when anything is there.
bool CreateFolder(const std::string& path, bool ownerOnly = false);
// Removes an empty folder.
bool RemoveFolder(const std::string& path);
// Removes a file, or a link as a link.
bool RemoveFile(const std::string& path);
// Gives the owner write permission on a file that lacks it.
bool AllowOwnerWrite(const std::string& path);
// Renames a file or folder; never replaces what is already under the new name
// (ERROR_ALREADY_EXISTS).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Names in a folder in the order the folder lists them, without "." and "..";
// false when the folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);
// Makes the names in a folder durable, so that a file just made or removed there stays
// so after a crash.
bool FlushFolder(const std::string& folder);
// Writes contents to a temporary file beside path, makes it durable and renames it
// over path, so that path holds either the old contents or the new ones, whole. A
// link at path stays: the file it names is replaced, and keeps its mode. What a
// killed run left beside it goes first, as CreateFolderBeside's does.
bool ReplaceFile(const std::string& path, const std::string& contents);
// Removes a folder with everything below it, or a single file; links are removed,
// never followed.
bool RemoveTree(const std::string& path);
// Whether RemoveTree could take path away: its folder and every folder below it can
// be changed (not read-only, not the file system's either). False with the reason in
// the last error, and the first entry that stands in the way in blocked.
bool MayRemoveTree(const std::string& path, std::string& blocked);
// Makes a new folder for the owner alone in the host's temporary folder ($TMPDIR,
// else /tmp), named prefix and six characters that make it unique.
bool CreateTempFolder(const std::string& prefix, std::string& folder);
// Holds a folder or file the suite made beside an output for as long as it is being
// made: an advisory lock that the system lets go however the process ends, so that a
// later run can tell what a killed run left from what is still being made.
class FolderHold {
public:
    FolderHold() = default;
    ~FolderHold() { Release(); }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    void Release();

private:
    friend bool HoldAsMade(const std::string& path, FolderHold& hold);
    friend bool HoldFolder(const std::string& folder, FolderHold& hold);
    int fd_ = -1;
};
// Holds a folder or file just made new, and marks it as the suite's own (an extended
// attribute naming that very entry), so that once it is left unheld a later run may
// take it away; false (last error set) when it cannot be held. Where the file system
// keeps no such attribute it stays unmarked: nothing ever takes it away, and
// RemoveAbandoned names it for the user instead.
bool HoldAsMade(const std::string& path, FolderHold& hold);
// Marks a file the suite made and removes by name while this process runs (a
// program's temporary file): once the process has ended, however it ended, a later
// RemoveAbandoned may take it away. False where the file system keeps no mark.
bool MarkAsMadeByThisRun(const std::string& path);
// Takes the mark away, from what is to stay where it is as the user's.
void DropMadeMark(const std::string& path);
// Holds an existing folder for one user of it at a time, until hold is released or
// the process ends however it ends; ERROR_SHARING_VIOLATION while another hold (of
// this or another process) has it. Where the file system locks no folders, it goes
// unheld.
bool HoldFolder(const std::string& folder, FolderHold& hold);
// Makes a new, empty folder for the owner alone beside path (in path's folder, so that
// a rename moves what is made in it to path), named ".NAME." and six characters that
// make it unique, held and marked by HoldAsMade: where an output is made whole before
// it takes its place. Those that killed runs left beside path go first; what of them
// no mark can prove goes in unproven, where given (see RemoveAbandoned).
// Where unproven is not given, each such path goes to the notice SetUnprovenNotice
// installed, so that a caller that asks for no list still has them told.
bool CreateFolderBeside(const std::string& path, std::string& folder, FolderHold& hold,
                        std::vector<std::string>* unproven = nullptr);
// What tells the user of a path CreateFolderBeside keeps unproven for a caller that
// took no list (a tool prints it); none: nothing is told.
void SetUnprovenNotice(std::function<void(const std::string& path)> notice);
// Takes away what killed runs left in folder ("" for the working folder) under the
// names named accepts: only what carries the suite's mark, belongs to the caller and
// nothing holds. Never by name alone: a user's own entry of such a name stays.
// Returns the paths of what stays only because the file system keeps no mark (no user
// extended attributes or no birth times): the caller's, held by nothing, so what a
// killed run left or the user's own, which no one can tell apart; the user may remove
// them.
std::vector<std::string> RemoveAbandoned(const std::string& folder,
                                         const std::function<bool(const std::string& name)>& named);
// RemoveAbandoned for the folders CreateFolderBeside makes beside path.
std::vector<std::string> RemoveAbandonedBeside(const std::string& path);
// Gives a folder made for the owner alone the mode a new folder gets (the umask
// applied), once it is to be seen like any other.
bool GiveUsualFolderMode(const std::string& folder);
// Puts the file or folder from in to's place in one step, a file's contents made
// durable first: a file or an empty folder under to is replaced; a folder with
// contents is exchanged with from, which then names the old folder.
bool MoveIntoPlace(const std::string& from, const std::string& to);
// Puts the file or folder from in to's place in one step only where to is missing or
// an empty folder: ERROR_ALREADY_EXISTS when anything else is there, such as what
// another run put there meanwhile, which stays as it is.
bool MoveIntoNewPlace(const std::string& from, const std::string& to);
// Free bytes for the caller on the file system holding path.
bool GetFreeBytes(const std::string& path, std::uint64_t& freeBytes);

// What the caller may do with an entry; combine with |. For a folder, kMayRun is
// entering it.
enum AccessRights : unsigned { kMayRun = 0x01, kMayWrite = 0x02, kMayRead = 0x04 };
// True when the caller has every right asked for on the entry (links followed);
// false with the reason in the last error.
bool CheckAccess(const std::string& path, unsigned rights);

// The process's working folder, and changing it.
bool GetWorkingFolder(std::string& folder);
bool SetWorkingFolder(const std::string& folder);
// The absolute path of an existing entry with every link and "." or ".." resolved,
// so that two paths of one folder compare equal.
bool CanonicalPath(const std::string& path, std::string& canonical);
// Where a file that replaces path's belongs: path itself, or for a link (a chain of
// them) the entry it finally names, so that the link stays and the file it names is
// replaced. False (last error set) for a chain that does not end.
bool ReplacementPlace(const std::string& path, std::string& place);
// Gives the file at to the permission bits of the one at from, as a file that takes
// from's place keeps them; true when from does not exist.
bool KeepModeOf(const std::string& from, const std::string& to);

// Ways to open a file; combine with |.
enum OpenFlags : unsigned {
    kRead = 0x01,
    kWrite = 0x02,
    kCreateNew = 0x04,   // the file must not exist yet (ERROR_FILE_EXISTS)
    kNoFollow = 0x08,    // a link in the last component fails instead of being followed
    kOwnerOnly = 0x10,   // a created file is for the owner alone
    kCreateAlways = 0x20,   // created when missing, emptied when it exists
    kAppend = 0x40,         // created when missing, kept when it exists; Append writes at its end
};

// An open host file with positioned reads and writes. Closed by its destructor.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False with the last error set; an open file is closed first.
    bool Open(const std::string& path, unsigned flags);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    bool GetInfo(EntryInfo& info) const;
    // Reads up to size bytes at offset (fewer only at the end of the file); got is
    // what was read. False on a read error.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) const;
    // True only when all size bytes were read.
    bool ReadExact(std::uint64_t offset, void* buffer, std::size_t size) const;
    // Writes all size bytes at offset or fails.
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t size);
    // Writes all size bytes at the end of a file opened with kAppend, in one call as far
    // as the system allows, so that writers never interleave within it.
    bool Append(const void* buffer, std::size_t size);
    // Makes what was written durable: on the disk, not only in the system's cache.
    bool Flush();
    // Makes the written bytes and the size durable, leaving times that do not matter for
    // reading them back (fdatasync): cheaper than Flush for a file just written.
    bool FlushData();
    // Cuts the file to size bytes (or lengthens it with zeros).
    bool Truncate(std::uint64_t size);

    // Reader locks: a shared hold on the whole file for as long as this handle keeps
    // it open; false when a writer's hold is in the way. OthersHoldLock tells whether
    // any other open handle (of this or another process) holds such a lock.
    bool TakeSharedLock();
    bool OthersHoldLock() const;

private:
    int fd_ = -1;
};

} // namespace platform::hostfs
