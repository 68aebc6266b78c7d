#include "disc/wave.h"

#include "platform/fs.h"

#include <cstring>

namespace {

std::uint32_t Le32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

unsigned Le16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

bool Tag(const std::uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

} // namespace

int WaveUpsamplingFactor(const std::uint8_t* header)
{
    if (!Tag(header, "RIFF") || !Tag(header + 8, "WAVE") || !Tag(header + 12, "fmt "))
        return 0;
    const std::uint32_t formatSize = Le32(header + 16);
    if (formatSize == 16 && !Tag(header + 36, "data") && !Tag(header + 36, "fact"))
        return 0;
    if (formatSize == 18 && Le16(header + 36) == 0 && !Tag(header + 38, "data") && !Tag(header + 38, "fact"))
        return 0;
    if (Le16(header + 20) != 1 || Le16(header + 22) != 2 || Le16(header + 32) != 4 || Le16(header + 34) != 16)
        return 0;
    const std::uint32_t rate = Le32(header + 24);
    const std::uint32_t byteRate = Le32(header + 28);
    int factor = 0;
    switch (rate) {
    case 44100: factor = 1; break;
    case 22050: factor = 2; break;
    case 14700: factor = 3; break;
    case 11025: factor = 4; break;
    default: return 0;
    }
    return byteRate * static_cast<std::uint32_t>(factor) == 176400 ? factor : 0;
}

bool IsWaveHeader(const std::uint8_t* header)
{
    return header != nullptr && WaveUpsamplingFactor(header) != 0;
}

int WaveDataOffset(const std::uint8_t* header)
{
    if (!IsWaveHeader(header))
        return -1;
    int offset = -1;
    if (Tag(header + 36, "data")) {
        offset = 44;
    } else if (Tag(header + 38, "data")) {
        offset = 46 + static_cast<std::int16_t>(Le16(header + 36));
    } else {
        for (int i = 0; i <= 63 && offset < 0; ++i)
            if (Tag(header + i, "data"))
                offset = i + 8;
        if (offset < 0)
            offset = 36 + static_cast<std::int16_t>(Le16(header + 36));
    }
    // An offset from a damaged size field must not point back into the header.
    return offset >= 44 ? offset : -1;
}

std::int64_t WaveHeaderDataSize(const std::uint8_t* header)
{
    const int offset = WaveDataOffset(header);
    if (offset < 0)
        return -1;
    const std::int64_t size = static_cast<std::int64_t>(Le32(header + 4)) + 8 - offset;
    return size < 0 ? -1 : size;
}

bool ReadFileHead(const char* path, std::uint8_t* buffer, int bytes, std::uint64_t* fileSize)
{
    std::memset(buffer, 0, static_cast<std::size_t>(bytes));
    if (path == nullptr)
        return false;
    const platform::HANDLE file =
        platform::CreateFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE)
        return false;
    platform::DWORD read = 0;
    bool ok = platform::ReadFile(file, buffer, static_cast<platform::DWORD>(bytes), &read);
    if (ok && fileSize != nullptr)
        ok = platform::GetFileSize(file, *fileSize);
    platform::CloseHandle(file);
    return ok;
}

bool IsWaveFile(const char* path)
{
    std::uint8_t header[WAVE_HEADER_BYTES];
    return ReadFileHead(path, header, sizeof header) && IsWaveHeader(header);
}

std::int64_t WaveFileBlocks(const char* path)
{
    std::uint8_t header[WAVE_HEADER_BYTES];
    std::uint64_t fileSize = 0;
    if (!ReadFileHead(path, header, sizeof header, &fileSize))
        return -1;
    const std::int64_t data = WaveHeaderDataSize(header);
    if (data < 0 || static_cast<std::uint64_t>(Le32(header + 4)) + 8 != fileSize)
        return -1;
    const std::int64_t perBlock = 2352 / WaveUpsamplingFactor(header);
    return (data + perBlock - 1) / perBlock;
}
