#include "platform/fileversion.h"

#include "platform/fs.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr DWORD kNoVersionResource = 1813;   // ERROR_RESOURCE_TYPE_NOT_FOUND
constexpr std::size_t kMaxScan = 512u << 20;

// A block behind a marker: a sane length and the wide key at byte 6. The marker also
// stands in this code's own constants, so every occurrence is checked.
bool BlockAt(const unsigned char* bytes, std::size_t size, std::size_t at, std::vector<unsigned char>& block)
{
    static const char key[] = "VS_VERSION_INFO";
    if (at + 40 > size)
        return false;
    const std::size_t length = GetLe16(bytes + at);
    if (length < 40 || at + length > size)
        return false;
    for (std::size_t i = 0; i < sizeof key; ++i)
        if (bytes[at + 6 + 2 * i] != static_cast<unsigned char>(key[i]) || bytes[at + 7 + 2 * i] != 0)
            return false;
    block.assign(bytes + at, bytes + at + length);
    return true;
}

} // namespace

// A program file is tens of megabytes: it is mapped and searched in place, not read.
bool GetFileVersionInfo(std::string_view file, std::vector<unsigned char>& block)
{
    block.clear();
    std::string host = "/proc/self/exe";
    if (!file.empty() && !WinToHostPath(file, host))
        return false;
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kMaxScan);
    void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    bool found = false;
    if (mapped != MAP_FAILED) {
        const auto* bytes = static_cast<const unsigned char*>(mapped);
        for (std::size_t from = 0; !found && from < size;) {
            const void* hit = ::memmem(bytes + from, size - from, kVersionMarker, sizeof kVersionMarker);
            if (!hit)
                break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
            found = BlockAt(bytes, size, at + sizeof kVersionMarker, block);
            from = at + 1;
        }
        ::munmap(mapped, size);
    }
    if (!found)
        SetLastError(kNoVersionResource);
    return found;
}

} // namespace platform
