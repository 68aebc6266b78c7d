#pragma once
// Directory entries and listings, and the functions that measure and walk trees.
// Listings report symbolic links as files and never follow them.
#include "rvl/rvlist.h"
#include "rvl/rvpath.h"

#include "platform/fs.h"

#include <cstdint>
#include <ctime>
#include <string>

// One directory entry (the platform's find record first) with its last-write time
// already converted to local time, calendar fields and DOS date and time.
struct FindFileData : public platform::FindData {
    platform::FileTime localWriteTime;
    std::time_t writeTime = 0;
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint16_t dosDate = 0;
    std::uint16_t dosTime = 0;

    FindFileData() = default;
    explicit FindFileData(const char* pattern) { Find(pattern); }

    // The first entry of any kind that matches; false, and all fields zero, when none.
    bool Find(const char* pattern);
    void FillDerived();
    std::uint64_t Size64() const { return (std::uint64_t(sizeHigh) << 32) | sizeLow; }
    bool IsDirectory() const { return (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // A folder entry named "." or "..".
    bool IsDotEntry() const;
    const char* Name() const { return fileName; }
};

// A sorted listing with a read cursor.
class RVFindFile : public RVList<FindFileData> {
public:
    RVFindFile() = default;
    RVFindFile(const char* folder, const char* pattern) { Find(folder, pattern); }
    // The current entry points into the list, so a copy would share it.
    RVFindFile(const RVFindFile&) = delete;
    RVFindFile& operator=(const RVFindFile&) = delete;

    // Lists "<folder>\<pattern>", or the first argument alone as the pattern when
    // pattern is null; sorted by name ignoring case. True when anything was found.
    bool Find(const char* folderOrPattern, const char* pattern = nullptr);
    void Reset();
    bool GetAt(int index, FindFileData* copy);
    FindFileData* At(int index);
    bool Next(FindFileData* copy) { return GetAt(cursor_, copy); }
    FindFileData* Next() { return At(cursor_); }
    // The next entry that is neither folder nor volume label.
    bool NextFile(FindFileData* copy);
    FindFileData* Current() const { return current_; }
    const std::string& Directory() const { return directory_; }

private:
    int cursor_ = 0;
    std::string directory_;
    FindFileData* current_ = nullptr;
};

// A listing sorted by name ignoring case, equal names by their exact bytes.
class RVFileNameEnum : public RVList<FindFileData> {
public:
    RVFileNameEnum() = default;
    RVFileNameEnum(const char* folder, const char* pattern) { Enumerate(folder, pattern); }

    // Lists "<folder>\<pattern>"; the count (0 when the joined name would pass 259
    // bytes, with ERROR_FILENAME_EXCED_RANGE).
    int Enumerate(const char* folder, const char* pattern);
    const char* Folder() const { return directory_.c_str(); }
    // The entry named name, or named name's last component, ignoring case.
    FindFileData* Find(const char* name) const;
    // Sum of the sizes, each rounded up to a multiple of cluster bytes.
    std::uint64_t AllocatedSize64(std::uint32_t cluster) const;
    // The same; 0xFFFFFFFF when it is 4 GiB or more.
    DWORD AllocatedSize(std::uint32_t cluster) const;

private:
    std::string directory_;
};

// The first matching entry that is a file or, with a mask, shares a bit with it.
bool RVFindFirst(const char* pattern, FindFileData* entry, DWORD mask);
bool RVFindFirstDirectory(const char* pattern, FindFileData* entry);
std::uint64_t RVGetFileSize64(const char* path);
// The low 32 bits (high part through high); without high, 4 GiB or more gives
// 0xFFFFFFFF. 0 when there is no such file.
DWORD RVGetFileSize(const char* path, DWORD* high = nullptr);
// The local last-write time of the first matching file, 0 when none.
std::time_t RVGetFileTime(const char* path);

// Adds the folder (when the list is empty) and, depth first in sorted order, every
// folder below it whose name does not begin with ".". True when the folder held
// anything besides "." and "..".
bool RVListSubdirectories(const char* folder, RVPaths& list);
// Folders, files and bytes below a folder (not counting it), or of a single file.
bool RVGetTreeInfo(const char* path, DWORD* folders, DWORD* files, std::uint64_t* bytes);
std::uint64_t RVGetTreeBytes(const char* path);

bool RVSetFileAttributes(const char* path, DWORD attributes);
DWORD RVGetFileAttributes(const char* path);
// Deletes a folder with everything below it, or a single file. Links are removed,
// never followed. Read-only entries stop the work unless clearReadOnly is set.
bool RVDeleteTree(const char* path, bool clearReadOnly);
