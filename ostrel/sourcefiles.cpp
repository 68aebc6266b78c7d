/*
 * Thin helpers over the file, search and image classes, each opening what it needs and letting it
 * go on return. They share no state, and failure comes back as false, zero, an empty result or a
 * message.
 */
#include "ostrel/sourcefiles.h"

#include "disc/zvfile.h"
#include "platform/fs.h"
#include "rvl/rvfile.h"
#include "rvl/rvfind.h"

// On failure the entry is left as the caller passed it.
bool FindSource(const char* path, SourceEntry& entry)
{
    FindFileData found;
    if (!RVFindFirst(path, &found, 0x37))
        return false;
    entry.name = found.Name();
    entry.shortName = found.alternateFileName;
    entry.folder = found.IsDirectory();
    entry.size = found.Size64();
    const std::uint16_t fields[6] = {found.year, found.month, found.day, found.hour, found.minute, found.second};
    for (int i = 0; i < 6; ++i)
        entry.date[i] = std::int16_t(fields[i]);
    return true;
}

std::vector<std::string> ListSourceNames(const char* folder)
{
    std::vector<std::string> names;
    RVFindFile entries(folder, "*.*");
    for (int i = 0; i < entries.Count(); ++i)
        if (FindFileData* e = entries.At(i); e && !e->IsDotEntry())
            names.emplace_back(e->Name());
    return names;
}

bool DeleteSourceFile(const char* path)
{
    return platform::DeleteFile(path);
}

// A failed write can leave a new or shortened file behind, since opening with "wb" empties an
// existing one first.
bool WriteWholeFile(const char* path, const void* data, std::uint32_t bytes)
{
    RVFile out;
    return out.Open(path, "wb") && out.Write(data, bytes);
}

bool ReadImageBytes(const char* path, std::uint32_t offset, void* buffer, std::uint32_t bytes)
{
    ZvFile image;
    return image.Open(path) && image.Seek(offset) && image.Read(buffer, bytes) == bytes;
}

// Zero also stands for an image that cannot be opened.
std::uint64_t ImageFileSize(const char* path)
{
    ZvFile image;
    return image.Open(path) ? image.TotalSize : 0;
}

std::string ListFileProblem(const char* path)
{
    ZvFile list;
    if (!list.Open(path))
        return list.LastError;
    // The data is thrown away; only reading it matters. A block shorter than 49152 bytes ends the
    // loop, and without an error text that is simply the end of the list.
    std::vector<std::uint8_t> buffer(24 * 2048);
    while (list.Read(buffer.data(), std::uint32_t(buffer.size())) == buffer.size() && list.LastError.empty()) {}
    return list.LastError;
}

std::string SourceVolumeLabel(const char* root)
{
    std::string label;
    if (!platform::GetVolumeInformation(root, &label))
        label.clear();
    return label;
}
