/*
 * Finds where the samples start by testing two fixed places for the data tag, then scanning the
 * header, then falling back on a computed size.
 */
#include "virtual/format/wave_header.h"

#include "platform/byteorder.h"

#include <cstring>

std::uint32_t WaveFileHeaderSize(const std::uint8_t* header)
{
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return 0;
    if (std::memcmp(header + 36, "data", 4) == 0)
        return 44;
    const std::uint16_t extension = platform::GetLe16(header + 36);
    if (std::memcmp(header + 38, "data", 4) == 0)
        return 46 + extension;
    // The last start tried is 42, where four bytes still fit in 46.
    for (std::uint32_t at = 0; at + 4 <= WAVE_HEADER_BYTES; ++at)
        if (std::memcmp(header + at, "data", 4) == 0)
            return at + 8;
    return 36u + extension;
}
