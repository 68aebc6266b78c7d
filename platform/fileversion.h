#pragma once
// Version blocks of program files. A program carries its version block (the wide
// VS_VERSIONINFO layout with a "FileVersion" string) in its own bytes, right after a
// marker, so that the block can be read from any program file, this program's or
// another's, as it is read from a Windows program's resources.
#include "platform/byteorder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// The version block of a file named in Windows form, or of this program for an empty
// name. False (last error 1813, or the file's open error) when there is none.
bool GetFileVersionInfo(std::string_view file, std::vector<unsigned char>& block);

inline constexpr char kVersionMarker[16] = {'H', 'a', 'l', 'v', 'e', 'r', 'd', '-',
                                            'V', 'e', 'r', 's', 'i', 'o', 'n', '\0'};

// Bytes of the block for a version text of the given length.
constexpr std::size_t VersionBlockSize(std::size_t versionLength)
{
    return (184 + 2 * (versionLength + 1) + 3) & ~std::size_t(3);
}

// Writes the block ("a.b.c.d" also fills the fixed part) into out, which holds
// VersionBlockSize(version.size()) bytes.
constexpr void WriteVersionBlock(std::string_view version, unsigned char* out)
{
    const std::size_t size = VersionBlockSize(version.size());
    for (std::size_t i = 0; i < size; ++i)
        out[i] = 0;
    auto u16 = [out](std::size_t at, std::size_t v) { PutLe16(out + at, static_cast<std::uint16_t>(v)); };
    auto u32 = [out](std::size_t at, std::uint32_t v) { PutLe32(out + at, v); };
    auto wide = [out](std::size_t at, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            out[at + 2 * i] = static_cast<unsigned char>(text[i]);
    };
    std::uint32_t fields[4] = {};
    for (std::size_t i = 0, f = 0; i < version.size() && f < 4; ++i) {
        if (version[i] == '.')
            ++f;
        else if (version[i] >= '0' && version[i] <= '9')
            fields[f] = fields[f] * 10 + static_cast<std::uint32_t>(version[i] - '0');
    }
    const std::size_t end = 184 + 2 * (version.size() + 1);
    u16(0, size);
    u16(2, 52);
    wide(6, "VS_VERSION_INFO");
    u32(40, 0xFEEF04BDu);
    u32(44, 0x00010000u);
    u32(48, (fields[0] << 16) | (fields[1] & 0xFFFF));
    u32(52, (fields[2] << 16) | (fields[3] & 0xFFFF));
    u32(56, (fields[0] << 16) | (fields[1] & 0xFFFF));
    u32(60, (fields[2] << 16) | (fields[3] & 0xFFFF));
    u32(64, 0x3F);
    u32(72, 0x40004);
    u32(76, 1);
    u16(92, size - 92);
    u16(96, 1);
    wide(98, "StringFileInfo");
    u16(128, size - 128);
    u16(132, 1);
    wide(134, "040904B0");
    u16(152, end - 152);
    u16(154, version.size() + 1);
    u16(156, 1);
    wide(158, "FileVersion");
    wide(184, version);
}

// The marker followed by the block, as a program embeds it.
template <std::size_t N>
constexpr std::array<unsigned char, sizeof kVersionMarker + VersionBlockSize(N - 1)> EmbeddedVersion(
    const char (&version)[N])
{
    std::array<unsigned char, sizeof kVersionMarker + VersionBlockSize(N - 1)> bytes{};
    for (std::size_t i = 0; i < sizeof kVersionMarker; ++i)
        bytes[i] = static_cast<unsigned char>(kVersionMarker[i]);
    WriteVersionBlock(std::string_view(version, N - 1), bytes.data() + sizeof kVersionMarker);
    return bytes;
}

} // namespace platform
