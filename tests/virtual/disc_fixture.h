#pragma once
// Helpers shared by the virtual disc tests: header images with bytes set at offsets,
// and disc folders written as real files.
#include "support/test_roots.h"
#include "virtual/format/header_file.h"
#include "virtual/format/image_disc.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace disctest {

using Bytes = std::vector<std::uint8_t>;

inline void Poke(Bytes& b, std::size_t at, std::initializer_list<std::uint8_t> bytes)
{
    for (std::uint8_t v : bytes)
        b.at(at++) = v;
}
inline void PokeU16(Bytes& b, std::size_t at, std::uint16_t v) { Poke(b, at, {std::uint8_t(v), std::uint8_t(v >> 8)}); }
inline void PokeU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Poke(b, at, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
inline std::uint32_t PeekU32(const Bytes& b, std::size_t at)
{
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (std::uint32_t(b.at(at + 3)) << 24);
}

inline std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A closed one-session disc's header with one Mode 1 track of count blocks stored in
// the header file right after the header.
inline MirelHeader DataDisc(const std::string& name, std::int32_t count = 20) { return ImageDiscHeader(name, count); }

// Writes folder/fileName holding the header image followed by tail; returns the folder.
inline std::string WriteDisc(const std::string& folder, const Bytes& image, const Bytes& tail = {},
                             const std::string& fileName = DISCINFO_QMR)
{
    Bytes all = image;
    all.insert(all.end(), tail.begin(), tail.end());
    halverd::test::WriteFile(folder + "/" + fileName, AsString(all));
    return folder;
}

} // namespace disctest
