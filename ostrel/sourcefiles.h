#pragma once
// What the data project asks of the files it is made of: an entry found by its path,
// the names in a folder, a file removed.
#include <cstdint>
#include <string>
#include <vector>

struct SourceEntry {
    std::string name;
    std::string shortName;   // the system's 8.3 alias; empty when it keeps none
    bool folder = false;
    std::uint64_t size = 0;
    std::int16_t date[6] = {};
};

// The entry at the path (files and folders, hidden and system ones too).
bool FindSource(const char* path, SourceEntry& entry);
// The names of a folder's entries in sorted order, "." and ".." left out.
std::vector<std::string> ListSourceNames(const char* folder);
bool DeleteSourceFile(const char* path);
// The volume label of a drive's root ("X:\"); empty when it has none or cannot be read.
std::string SourceVolumeLabel(const char* root);
// A file made anew (or replaced) holding these bytes.
bool WriteWholeFile(const char* path, const void* data, std::uint32_t bytes);
// Bytes of an image file as the disc reader sees it; false when it has fewer.
bool ReadImageBytes(const char* path, std::uint32_t offset, void* buffer, std::uint32_t bytes);
std::uint64_t ImageFileSize(const char* path);
// What stops an on-the-fly list from being read whole (a file changed or gone since
// the list was made), in words; empty when it reads whole.
std::string ListFileProblem(const char* path);
