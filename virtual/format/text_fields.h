#pragma once
// Text fields of the disc files: fixed-width byte fields that hold a NUL-terminated
// text of the system code page.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vdformat {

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
