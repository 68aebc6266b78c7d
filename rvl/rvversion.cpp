/*
 * Finds the "FileVersion" text in a file's version block and takes the build number from it. A
 * wide block is first squeezed to single bytes, so that one search serves both kinds. A failure
 * gives an empty text, in which RVGetBuildNumber finds no dot and returns 0.
 */
#include "rvl/rvpath.h"

#include "platform/fileversion.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef HALVERD_FILE_VERSION
#define HALVERD_FILE_VERSION "0.0.0.0"
#endif

namespace {

// This program's version block, found in the program file by its marker.
__attribute__((used)) const auto ownVersion = platform::EmbeddedVersion(HALVERD_FILE_VERSION);

} // namespace

RVStr RVGetFileVersion(const char* file)
{
    std::vector<unsigned char> block;
    if (!platform::GetFileVersionInfo(file != nullptr ? file : "", block) || block.size() < 8)
        return RVStr();
    // A wide block reads as ANSI once every second byte is dropped.
    static const char wideKey[] = {'V', 0, 'S', 0, '_', 0, 'V', 0, 'E', 0, 'R', 0, 'S', 0, 'I', 0, 'O', 0, 'N', 0};
    if (block.size() >= 6 + sizeof wideKey && std::memcmp(block.data() + 6, wideKey, sizeof wideKey) == 0) {
        // Squeezing in place works because the read index 2i is never behind the write index i.
        for (std::size_t i = 0; 2 * i < block.size(); ++i)
            block[i] = block[2 * i];
        block.resize((block.size() + 1) / 2);
    }
    static const char key[] = "FileVersion";
    const char* begin = reinterpret_cast<const char*>(block.data());
    const char* end = begin + block.size();
    // The size includes the key's terminator, so a longer key that begins the same does not match.
    const char* found = RVMemFind(begin, static_cast<int>(block.size()), key, sizeof key);
    if (found == nullptr)
        return RVStr();
    const char* value = found + sizeof key;
    // Alignment may add one NUL: 6 header bytes and 24 for the wide key make 30, padded to 32.
    if (value < end && *value == '\0')
        ++value;
    const char* stop = value;
    while (stop < end && *stop != '\0')
        ++stop;
    return RVStr(std::string(value, stop));
}

unsigned RVGetBuildNumber(const char* file)
{
    const RVStr version = RVGetFileVersion(file);
    const char* p = version.CStr();
    for (int dots = 0; dots < 3; ++dots) {
        p = std::strchr(p, '.');
        if (p == nullptr)
            return 0;
        ++p;
    }
    return static_cast<unsigned>(std::strtoul(p, nullptr, 10));
}
