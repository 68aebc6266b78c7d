/*
 * Builds 16-bit PCM wave files in a string, with silent samples, by writing little-endian fields
 * into a zero-filled buffer at fixed offsets. The data tag and its length are placed back from the
 * header's end, because a longer format chunk moves them.
 */
#pragma once
// Wave files for the audio item tests.
#include <cstdint>
#include <cstring>
#include <string>

namespace disc_test {

// Overwrites in place, so the string must already reach at + bytes.
inline void PutLe(std::string& s, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A PCM wave file of the given shape with dataBytes of samples.
inline std::string Wave(int rate, int channels, std::uint32_t dataBytes, int formatSize = 16)
{
    // 12 + 8 + 16 + 8 bytes; an 18-byte format chunk adds 2.
    const std::size_t header = formatSize == 18 ? 46 : 44;
    std::string s(header + dataBytes, '\0');
    std::memcpy(&s[0], "RIFF", 4);
    PutLe(s, 4, static_cast<std::uint32_t>(s.size() - 8), 4);
    std::memcpy(&s[8], "WAVEfmt ", 8);
    PutLe(s, 16, static_cast<std::uint32_t>(formatSize), 4);
    PutLe(s, 20, 1, 2);
    PutLe(s, 22, static_cast<std::uint32_t>(channels), 2);
    PutLe(s, 24, static_cast<std::uint32_t>(rate), 4);
    PutLe(s, 28, static_cast<std::uint32_t>(rate * channels * 2), 4);
    PutLe(s, 32, static_cast<std::uint32_t>(channels * 2), 2);
    PutLe(s, 34, 16, 2);
    std::memcpy(&s[header - 8], "data", 4);
    PutLe(s, header - 4, dataBytes, 4);
    return s;
}

} // namespace disc_test
