#pragma once
// File access of the exchange server's lists and data files, on host paths. A path
// of the Windows form joined by PATH ("folder\name", "Z:\home\...") is mapped to the
// host here, and nowhere else.
#include "pellix/server/pstring.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

std::string HostPath(const std::string& path);

// Last-write time of a file in nanoseconds since 1970; 0 when there is no such file.
std::int64_t FileTime(const std::string& path);
// An existing file that is no folder.
bool FileExists(const std::string& path);
// Creates a new empty file; false when anything exists under the name.
bool CreateNewFile(const std::string& path);
// Creates a folder and any missing folders above it; true when it exists afterwards.
bool CreateFolder(const std::string& path);
// Deletes a file; true when it is gone afterwards.
bool RemoveFile(const std::string& path);
// The names of the entries of a folder; false when it cannot be listed.
bool ListFolder(const std::string& path, std::vector<std::string>& names);

// Reads a text file as lines (CR LF or LF). A line longer than maxLength bytes, or
// holding a NUL byte, is refused as a whole: its entry is empty (nullopt).
bool ReadLines(const std::string& path, std::size_t maxLength,
               std::vector<std::optional<std::string>>& lines);
// Replaces a file through a temporary file in the same folder and a rename, so the
// old contents stay whole until the new ones are safely on disk.
bool ReplaceFile(const std::string& path, const std::string& contents);

// The delayed save shared by the user list and the data list: a change is written by
// the first save request 30 seconds or more after it, or at once when asked.
class DelayedSave {
public:
    static constexpr std::int64_t kSaved = 0x7FFFFFFF;
    static constexpr std::int64_t kDelay = 30;

    // Steps of a save request before writing: true when the caller is to write now.
    // Otherwise *result holds what the save request returns.
    bool WriteDue(bool now, bool* result);
    void MarkSaved() { unsavedSince_ = kSaved; }
    // A change not yet written, made now unless an earlier one waits already.
    void MarkChanged();
    bool IsSaved() const { return unsavedSince_ == kSaved; }
    std::int64_t UnsavedSince() const { return unsavedSince_; }

private:
    std::int64_t unsavedSince_ = kSaved;
};

// A reservation from a head line's count, never beyond what the lists may hold.
std::size_t ReservationFor(const char* countText);

} // namespace pellix

namespace pellix {
// Free bytes for the caller on the disk of a folder, asked of the nearest existing
// folder at or above it; 0 when unknown.
std::uint64_t FreeBytes(const std::string& path);
} // namespace pellix
