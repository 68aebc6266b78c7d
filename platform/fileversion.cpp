#include "platform/fileversion.h"

#include "platform/fs.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

constexpr DWORD kNoVersionResource = 1813;   // ERROR_RESOURCE_TYPE_NOT_FOUND
constexpr std::size_t kMaxScan = 512u << 20;

// A block behind a marker: a sane length and the wide key at byte 6. The marker also
// stands in this code's own constants, so every occurrence is checked.
bool BlockAt(const std::vector<unsigned char>& bytes, std::size_t at, std::vector<unsigned char>& block)
{
    static const char key[] = "VS_VERSION_INFO";
    if (at + 40 > bytes.size())
        return false;
    const std::size_t length = GetLe16(bytes.data() + at);
    if (length < 40 || at + length > bytes.size())
        return false;
    for (std::size_t i = 0; i < sizeof key; ++i)
        if (bytes[at + 6 + 2 * i] != static_cast<unsigned char>(key[i]) || bytes[at + 7 + 2 * i] != 0)
            return false;
    block.assign(bytes.begin() + at, bytes.begin() + at + length);
    return true;
}

} // namespace

bool GetFileVersionInfo(std::string_view file, std::vector<unsigned char>& block)
{
    block.clear();
    std::string host = "/proc/self/exe";
    if (!file.empty() && !WinToHostPath(file, host))
        return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(1 << 20);
    char chunk[65536];
    while (bytes.size() < kMaxScan && in.read(chunk, sizeof chunk).gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    const unsigned char* marker = reinterpret_cast<const unsigned char*>(kVersionMarker);
    for (auto it = bytes.begin();;) {
        it = std::search(it, bytes.end(), marker, marker + sizeof kVersionMarker);
        if (it == bytes.end())
            break;
        const std::size_t at = static_cast<std::size_t>(it - bytes.begin()) + sizeof kVersionMarker;
        if (BlockAt(bytes, at, block))
            return true;
        ++it;
    }
    SetLastError(kNoVersionResource);
    return false;
}

} // namespace platform
