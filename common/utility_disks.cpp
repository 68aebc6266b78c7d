// Disk space, drive flushing and project kind names.
#include "common/utility.h"

#include "common/rvlog2.h"
#include "platform/fs.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpathtext.h"

#include <cctype>
#include <cstdio>

namespace {

struct KindName {
    std::int32_t code;
    const char* name;
    const char* alias;
};

// The disc-kind codes of the projects.
const KindName kKinds[] = {
    {1, "Audio", "CD-DA"},
    {2, "Data", "CD-ROM"},
    {0x13, "Mix", "CD-MIX"},
    {0x23, "Extra", "CD-EXTRA"},
    {0x10000000, "Copy", nullptr},
};

// Without a root of its own a path is on the current drive.
constexpr const char* kCurrentDrive = "C:\\";

} // namespace

bool GetDiskSpaceEx(const char* path, std::uint64_t* total, std::uint64_t* free)
{
    char root[kPathBufferSize] = {};
    const bool rooted = path && GetPathRoot(path, root);
    if (!rooted) {
        // Only a path without a root of its own is on the current drive; a missing
        // drive or share is not.
        if (path && (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')) return false;
        if (path && path[0] == '\\' && path[1] == '\\') return false;
    }
    std::uint64_t freeBytes = 0, totalBytes = 0;
    // The file system holding the folder, which need not be its root's.
    if (!RVGetFolderSpace(rooted ? path : kCurrentDrive, &totalBytes, &freeBytes)) return false;
    if (total) *total = totalBytes;
    if (free) *free = freeBytes;
    return true;
}

bool GetDriveSpaceEx(int letter, std::uint64_t* total, std::uint64_t* free)
{
    if (letter == 0) return GetDiskSpaceEx(kCurrentDrive, total, free);
    char root[4] = {static_cast<char>(letter), ':', '\\', '\0'};
    return GetDiskSpaceEx(root, total, free);
}

std::uint32_t GetFreeMBytes(const char* path)
{
    std::uint64_t free = 0;
    if (!GetDiskSpaceEx(path, nullptr, &free)) return 0;
    std::uint64_t mib = free / 0x100000;
    return mib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mib);
}

bool FlushDrive(int letter)
{
    if (!std::isalpha(letter)) letter = 'A' + letter;
    if (TheLog) TheLog->Print("Flush drive %c\n", letter);
    char root[4] = {static_cast<char>(letter), ':', '\\', '\0'};
    return platform::GetVolumeInformation(root);
}

const char* ProjectKindName(std::int32_t code)
{
    for (const KindName& k : kKinds)
        if (k.code == code) return k.name;
    return "Unknown";
}

std::int32_t ParseProjectKind(const char* name)
{
    if (!name) return 0;
    for (const KindName& k : kKinds) {
        if (rvpathtext::EqualNoCase(name, k.name)) return k.code;
        if (k.alias && rvpathtext::EqualNoCase(name, k.alias)) return k.code;
    }
    return 0;
}
