/*
 * Finds a disc's files inside its folder and decides whether a path belongs to a disc. Most
 * lookups go through FindDiscFile, which accepts names in another letter case and returns the path
 * as it is on disk. A folder counts as a disc when one of its two header files reads whole and is
 * valid. The remaining functions build the fixed file names and recognise them. Failure is
 * reported as false or an empty string, so callers must check before using a path.
 */
#include "virtual/format/disc_folder.h"

#include "platform/hostfs.h"
#include "virtual/format/header_file.h"
#include "virtual/format/mirel_header.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace hostfs = platform::hostfs;

namespace {

// Folders count as well as files, so FindDiscFile can also find a folder such as DISCDATA.
bool Exists(const std::string& path)
{
    hostfs::EntryInfo info;
    return hostfs::GetInfo(path, info);
}

// Reads the header of one header file; false when it cannot be read whole or is invalid.
bool ReadValidHeader(const std::string& headerPath, MirelHeader& header)
{
    HeaderFile file;
    DiscError error;
    std::vector<std::uint8_t> image(MIREL_HEADER_SIZE);
    // A file shorter than a full header fails here, before header is changed.
    if (!file.Open(headerPath, error) || !file.ReadExact(0, image.data(), image.size()))
        return false;
    header.Assign(image.data());
    return header.IsValid();
}

bool FindValidHeader(const std::string& path, MirelHeader& header)
{
    std::string folder = DiscFolderOf(path);
    // QMS is tried first, but a damaged one does not end the search: a valid QMR beside it still
    // makes the folder a disc.
    for (const char* name : {DISCINFO_QMS, DISCINFO_QMR}) {
        std::string headerPath = FindDiscFile(folder, name);
        if (!headerPath.empty() && ReadValidHeader(headerPath, header))
            return true;
    }
    return false;
}

std::string Format(const char* format, int n)
{
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

} // namespace

// Leaves path unchanged when the result would be longer than DISC_MAX_PATH. An empty folder gives
// the bare name, and a folder ending in a slash gets no second one.
bool JoinDiscPath(const std::string& folder, const std::string& name, std::string& path)
{
    std::string joined = folder;
    if (!joined.empty() && joined.back() != '/' && !name.empty())
        joined += '/';
    joined += name;
    if (joined.size() > DISC_MAX_PATH)
        return false;
    path = joined;
    return true;
}

std::string DiscFolderOf(const std::string& path)
{
    std::string folder = path;
    hostfs::EntryInfo info;
    if (hostfs::GetInfo(folder, info) && info.regular) {
        const std::size_t slash = folder.rfind('/');
        // A file directly under the root gives "/", and a bare file name gives an empty folder,
        // which FindDiscFile takes as the current one.
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// "/discs/Jazz/" gives "Jazz"; the root gives an empty name.
std::string DiscFolderName(const std::string& folder)
{
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    std::size_t slash = f.rfind('/');
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

std::string FindDiscFile(const std::string& folder, const std::string& name)
{
    std::string path;
    if (!JoinDiscPath(folder, name, path))
        return {};
    // The exact spelling wins. Otherwise the first listed entry that differs only in case is
    // taken.
    if (Exists(path))
        return path;
    // Archives and other systems may hand us the names in another case.
    std::vector<std::string> entries;
    hostfs::ListFolder(folder.empty() ? "." : folder, entries);
    for (const std::string& entry : entries)
        if (SameDiscName(entry, name) && JoinDiscPath(folder, entry, path))
            return path;
    return {};
}

// Prefers QMR, while GetHeaderPath prefers QMS. When neither exists, both return the path a QMR
// file would have, so a non-empty result does not prove that the file is there.
std::string GetDiscInfoPath(const std::string& folder)
{
    for (const char* name : {DISCINFO_QMR, DISCINFO_QMS}) {
        std::string path = FindDiscFile(folder, name);
        if (!path.empty())
            return path;
    }
    std::string path;
    return JoinDiscPath(folder, DISCINFO_QMR, path) ? path : std::string();
}

std::string GetHeaderPath(const std::string& folder)
{
    std::string path = FindDiscFile(folder, DISCINFO_QMS);
    if (!path.empty())
        return path;
    path = FindDiscFile(folder, DISCINFO_QMR);
    if (!path.empty())
        return path;
    return JoinDiscPath(folder, DISCINFO_QMR, path) ? path : std::string();
}

bool IsHalverd(const std::string& path)
{
    MirelHeader header;
    return FindValidHeader(path, header);
}

bool CheckHalverd(const std::string& path) { return IsHalverd(path); }

// Stricter than IsHalverd: the folder's name must equal the name in the header, letter case
// included. A disc whose folder was renamed fails here but still passes IsHalverd.
bool IsHalverdFolder(const std::string& path)
{
    MirelHeader header;
    return FindValidHeader(path, header) &&
           DiscFolderName(DiscFolderOf(path)) == header.DiscName();
}

bool SameDiscName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Folds only A to Z, whatever the locale; other bytes must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

bool DiscNameStartsWith(std::string_view name, std::string_view prefix)
{
    return name.size() >= prefix.size() && SameDiscName(name.substr(0, prefix.size()), prefix);
}

bool DiscNameEndsWith(std::string_view name, std::string_view suffix)
{
    // The length check must come first, since the subtraction would wrap for a name shorter than
    // the suffix.
    return name.size() >= suffix.size() && SameDiscName(name.substr(name.size() - suffix.size()), suffix);
}

bool IsDiscFileName(const std::string& name, int trackCount)
{
    if (name == "." || name == ".." || DiscNameStartsWith(name, DISCDATA))
        return true;
    for (const char* own : {DISCINFO_QMR, DISCINFO_QMS, DISCINFO_ICO})
        if (SameDiscName(name, own))
            return true;
    // "TRACKnn.WAV" with nn not above the track count.
    if (name.size() == 11 && DiscNameStartsWith(name, "TRACK") && DiscNameEndsWith(name, ".WAV") &&
        std::isdigit(static_cast<unsigned char>(name[5])) &&
        std::isdigit(static_cast<unsigned char>(name[6])))
        return (name[5] - '0') * 10 + (name[6] - '0') <= trackCount;
    return false;
}

// Parts run from 0 to 999; any other number gives an empty string.
std::string DiscDataPartName(int part)
{
    return part >= 0 && part <= 999 ? Format(DISCDATA_PART_FORMAT, part) : std::string();
}

// Track numbers start at 1, and one out of range gives an empty string, not a name.
std::string TrackWaveName(int number)
{
    return number >= 1 && number <= MIREL_MAX_TRACKS ? Format(TRACK_WAV_FORMAT, number) : std::string();
}

std::string TrackWmaName(int number)
{
    return number >= 1 && number <= MIREL_MAX_TRACKS ? Format(TRACK_WMA_FORMAT, number) : std::string();
}
