#pragma once
// Sense codes shared by the test device and its disc. Their big-endian fields go
// through the shared byte-order helpers, which their own test pins to fixed bytes,
// so a fault there cannot hide itself on both sides of a command.
#include <cstdint>

namespace halverd::test::bytes {

constexpr std::uint32_t kOutOfRange = 0x052100;
constexpr std::uint32_t kInvalidField = 0x052400;

} // namespace halverd::test::bytes
