#pragma once
// Texts of the disc records live in fixed character arrays; these copy into them
// without passing the end or splitting a double-byte character.
#include "platform/codepage.h"

#include <cstddef>
#include <cstring>
#include <string_view>

inline void SetFixedText(char* dst, std::size_t size, std::string_view src)
{
    if (size == 0)
        return;
    const std::size_t n = platform::MbcsCutLength(src.substr(0, src.find('\0')), size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

template <std::size_t N>
inline void SetFixedText(char (&dst)[N], std::string_view src)
{
    SetFixedText(dst, N, src);
}

template <std::size_t N>
inline void SetFixedText(char (&dst)[N], const char* src)
{
    SetFixedText(dst, N, src == nullptr ? std::string_view() : std::string_view(src));
}

// ASCII letters compared without case; other bytes as they are.
bool TextEqualsNoCase(std::string_view a, std::string_view b);
bool TextEndsWithNoCase(std::string_view text, std::string_view tail);
