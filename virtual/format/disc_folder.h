#pragma once
// The files of a disc folder: their names, how the header file is found, which files
// are the disc's own, and the quick "is this a disc" tests.
#include "virtual/format/mirel_format.h"

#include <cstdint>
#include <string>
#include <string_view>

// A disc error code with the file or folder it concerns.
struct DiscError {
    std::uint32_t Code = 0;
    std::string File;
    bool Set(std::uint32_t code, const std::string& file)
    {
        Code = code;
        File = file;
        return false;
    }
};

// Longest path the suite's records hold (260 bytes with the NUL).
inline constexpr std::size_t DISC_MAX_PATH = 259;

// Joins a folder and a name; false, leaving path unchanged, when the result would be
// longer than DISC_MAX_PATH bytes.
bool JoinDiscPath(const std::string& folder, const std::string& name, std::string& path);
// A path that names an existing file is cut to that file's folder; trailing
// separators are dropped.
std::string DiscFolderOf(const std::string& path);
// The last component of a folder path.
std::string DiscFolderName(const std::string& folder);
// The path of a file in a folder, found ignoring case; empty when there is none (or
// the path would be too long).
std::string FindDiscFile(const std::string& folder, const std::string& name);

// Header file used to read a header by folder: DISCINFO.QMR when it exists, else
// DISCINFO.QMS when it exists, else DISCINFO.QMR. Empty when the path would be too long.
std::string GetDiscInfoPath(const std::string& folder);
// Header file used by the folder tests and the disc record: DISCINFO.QMS when it
// exists, else DISCINFO.QMR (whether it exists or not).
std::string GetHeaderPath(const std::string& folder);

// The folder (or the folder of the file) holds a header file, DISCINFO.QMS tried
// first, whose first 4096 bytes are a valid header.
bool IsHalverd(const std::string& path);
bool CheckHalverd(const std::string& path);
// IsHalverd, and the folder's own name equals the disc name (case-sensitive).
bool IsHalverdFolder(const std::string& path);

// Disc file names compare ignoring the case of ASCII letters (archives and other
// systems may hand them over in another case).
bool SameDiscName(std::string_view a, std::string_view b);
bool DiscNameStartsWith(std::string_view name, std::string_view prefix);
bool DiscNameEndsWith(std::string_view name, std::string_view suffix);

// Whether a file name is one of a disc's own files for a disc of trackCount tracks.
bool IsDiscFileName(const std::string& name, int trackCount);

// "DISCDATA.%03d" for parts 0 to 999, "TRACK%02d.WAV" and "track%02d.wma" for tracks
// 1 to 99; empty outside those ranges.
std::string DiscDataPartName(int part);
std::string TrackWaveName(int number);
std::string TrackWmaName(int number);
