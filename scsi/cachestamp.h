#pragma once
// Time stamps of the drive objects' answer caches, on the replaceable tick clock.
#include <cstdint>

#include "platform/clock.h"

// A stamp of "now" that never takes the values that mean "invalid" (0) or "in
// progress" (1).
inline std::uint32_t CacheStamp()
{
    std::uint32_t now = platform::GetTickCount();
    return now < 2 ? 2 : now;
}

// Milliseconds from a stamp or a start tick until now.
inline std::uint32_t TicksSince(std::uint32_t stamp) { return platform::GetTickCount() - stamp; }
