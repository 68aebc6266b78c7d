/*
 * Answers what a wave header means for CD audio and how many CD blocks a wave file fills. The
 * header questions go to zvwave after a null check, so the rules stay in one place and a null
 * header gets the same answer as a rejected one. The file questions first load the head of the
 * file through ReadFileHead.
 */
#include "disc/wave.h"

#include "disc/zvfile.h"
#include "platform/byteorder.h"
#include "platform/fs.h"

#include <cstring>

// The header rules are the source image reader's; these are their names here.
int WaveUpsamplingFactor(const std::uint8_t* header)
{
    return header != nullptr ? zvwave::UpsamplingFactor(header) : 0;
}

bool IsWaveHeader(const std::uint8_t* header)
{
    return header != nullptr && zvwave::IsHeader(header);
}

int WaveDataOffset(const std::uint8_t* header)
{
    return header != nullptr ? zvwave::DataOffset(header) : -1;
}

std::int64_t WaveHeaderDataSize(const std::uint8_t* header)
{
    return header != nullptr ? zvwave::HeaderDataSize(header) : -1;
}

bool ReadFileHead(const char* path, std::uint8_t* buffer, int bytes, std::uint64_t* fileSize)
{
    // Cleared before anything can fail, so the header checks never see stale memory behind a short
    // file's data.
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
    std::int64_t data = WaveHeaderDataSize(header);
    // The RIFF size leaves out the first 8 bytes, so a file of 1044 bytes must state 1036.
    if (data < 0 || static_cast<std::uint64_t>(platform::GetLe32(header + 4)) + 8 != fileSize)
        return -1;
    // A data chunk that claims more than the file holds is refused, never read past.
    const std::int64_t chunk = zvwave::ChunkDataSize(header);
    if (chunk > data)
        return -1;
    // Without a named data chunk, data still runs to the end of the file.
    if (chunk >= 0)
        data = chunk;
    // The factor cannot be 0 here, since such a header has already given a negative data size. At
    // 22050 Hz a block takes 1176 source bytes, so 3000 bytes round up to 3 blocks.
    const std::int64_t perBlock = 2352 / WaveUpsamplingFactor(header);
    return (data + perBlock - 1) / perBlock;
}
