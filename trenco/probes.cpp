/*
 * Inspects image files before a conversion without changing them. Some functions judge a name by
 * its extension and the files beside it, others read a signature or one raw sector. They share no
 * state, and a file that cannot be opened counts as no match or gives an empty name.
 */
#include "trenco/probes.h"

#include "rvl/rvfile.h"
#include "rvl/rvpath.h"
#include "rvl/rvstr.h"
#include "virtual/clonecd_disc.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr std::uint32_t Sector16 = 16 * 2352;
constexpr std::size_t VolumeIdAt = 40;
constexpr std::size_t VolumeIdBytes = 32;
const char VolumeDescriptor[] = "\x01" "CD001" "\x01";   // with its NUL: 8 bytes

// The volume identifier as a folder name: nothing a path could use to climb out of
// the folder it goes in, and only plain characters, since the field is raw bytes.
std::string AsFolderName(const char* field)
{
    std::string name;
    for (std::size_t i = 0; i < VolumeIdBytes; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c < 0x80 && IsDiscNameChar(c))
            name += static_cast<char>(c);
    }
    RVStr trimmed(name.c_str());
    trimmed.Trim();
    name = trimmed.CStr();
    // One loop strips both because they can alternate: "DISC. ." loses all three trailing
    // characters.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

} // namespace

std::string CloneCdImageOf(const std::string& path)
{
    // The backslash is searched too, so a dot in a folder name is no extension: "a.ccd\image" is
    // returned unchanged.
    const std::size_t dot = path.find_last_of(".\\");
    if (dot == std::string::npos || path[dot] != '.' || ::strcasecmp(path.c_str() + dot + 1, "ccd") != 0)
        return path;
    RVPath image(path);
    image.SetExtension("img");
    return RVPathExists(image.CStr(), 0) ? std::string(image.CStr()) : path;
}

bool IsCloneCdImage(const std::string& path)
{
    RVPath control(path);
    if (RVIsDirectory(control.CStr()))
        control.Append("image.img");
    control.SetExtension("ccd");
    RVFile file;
    char line[100] = {};
    return file.Open(control.CStr(), "rt") && file.ReadLine(line, sizeof line) && std::strcmp(line, "[CloneCD]\n") == 0;
}

bool IsFcdImage(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || strcasecmp(path.c_str() + dot + 1, "FCD") != 0)
        return false;
    RVFile file;
    unsigned char head[256] = {};
    if (!file.Open(path.c_str(), "rb") || file.Read(head, sizeof head) == 0)
        return false;
    // The nine bytes take in the zero after the text. The buffer starts zeroed, so a short file is
    // compared with zeros, not stray memory.
    return std::memcmp(head + 140, "FCD V1.0", 9) == 0;
}

std::string ProposedDiscName(const std::string& image)
{
    RVFile file;
    char sector[2352] = {};
    if (!file.Open(image.c_str(), "rb") || file.ReadAt(Sector16, sector, sizeof sector) != sizeof sector)
        return {};
    // Mode 1 user data follows 12 sync and 4 header bytes, at 16; mode 2 adds an 8-byte subheader,
    // at 24. The name then starts at 16 + 40 = 56 or 24 + 40 = 64.
    for (std::size_t at : {16, 24})
        if (std::memcmp(sector + at, VolumeDescriptor, 8) == 0)
            return AsFolderName(sector + at + VolumeIdAt);
    return {};
}

bool LacksControlFile(const std::string& path)
{
    RVPath other(path);
    if (RVIsDirectory(other.CStr()) || !RVPathExists(other.CStr(), 0))
        return false;
    const std::size_t dot = path.find_last_of(".\\");
    const bool image = dot != std::string::npos && path[dot] == '.' && ::strcasecmp(path.c_str() + dot + 1, "img") == 0;
    other.SetExtension("ccd");
    if (RVPathExists(other.CStr(), 0))
        return false;
    other.SetExtension("sub");
    return image || RVPathExists(other.CStr(), 0);
}
