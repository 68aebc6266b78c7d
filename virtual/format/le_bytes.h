#pragma once
// Little-endian fields of the disc files, read and written byte by byte so that no
// record depends on the host's layout or alignment.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vdformat {

inline std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t GetI16(const std::uint8_t* p) { return static_cast<std::int16_t>(GetU16(p)); }
inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }

inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutI16(std::uint8_t* p, std::int16_t v) { PutU16(p, static_cast<std::uint16_t>(v)); }
inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

// A NUL-terminated text inside a fixed field: the bytes up to the first NUL, never
// more than limit bytes, so an unterminated field cannot run on.
inline std::string GetText(const std::uint8_t* p, std::size_t limit)
{
    std::size_t n = 0;
    while (n < limit && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Writes text into a fixed field of width bytes, zero-filling the rest.
inline void PutText(std::uint8_t* p, std::size_t width, const std::string& text)
{
    std::size_t n = text.size() < width ? text.size() : width;
    for (std::size_t i = 0; i < width; ++i)
        p[i] = i < n ? static_cast<std::uint8_t>(text[i]) : 0;
}

} // namespace vdformat
