#pragma once
// Big-endian fields and sense codes shared by the test device and its disc. The
// test side keeps its own byte helpers, so that a fault in the drive layer's cannot
// hide itself on both sides of a command.
#include <cstdint>

namespace halverd::test::bytes {

constexpr std::uint32_t kOutOfRange = 0x052100;
constexpr std::uint32_t kInvalidField = 0x052400;

inline std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t Be24(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2]; }
inline std::uint32_t Be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

inline void PutBe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

} // namespace halverd::test::bytes
