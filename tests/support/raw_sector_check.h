#pragma once
// An independent check of a raw 2352-byte Mode 1 block's error detection and
// correction bytes, written from the code's definition rather than from the suite's
// routine: the EDC as a bit-by-bit division by its polynomial, and each P and Q code
// word checked against both rows of its parity-check matrix, symbol by symbol.
#include <cstdint>
#include <string>

namespace halverd::test {

namespace raw_sector_detail {

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1, multiplied the long way.
inline std::uint8_t GfMul(std::uint8_t a, std::uint8_t b)
{
    unsigned product = 0, x = a;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit))
            product ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= 0x11D;
    }
    return static_cast<std::uint8_t>(product);
}

inline std::uint8_t GfPow2(int n)
{
    std::uint8_t r = 1;
    for (int i = 0; i < n; ++i)
        r = GfMul(r, 2);
    return r;
}

// Both syndromes of a code word v[0..n-1]: the plain sum and the sum weighted by
// alpha^(n-1-i); a sound word has both zero.
inline bool WordSound(const std::uint8_t* v, int n)
{
    std::uint8_t s0 = 0, s1 = 0;
    for (int i = 0; i < n; ++i) {
        s0 ^= v[i];
        s1 ^= GfMul(GfPow2(n - 1 - i), v[i]);
    }
    return s0 == 0 && s1 == 0;
}

} // namespace raw_sector_detail

// What is wrong with the block's EDC, zero field, P or Q parity; empty when sound.
inline std::string Mode1BlockFault(const std::uint8_t* block)
{
    using namespace raw_sector_detail;
    // x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, each byte taken from its low bit.
    std::uint32_t reflected = 0;
    for (int power : {31, 16, 15, 4, 3, 1, 0})
        reflected |= 1u << (31 - power);
    std::uint32_t crc = 0;
    for (int i = 0; i < 2064; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            const bool in = ((block[i] >> bit) & 1) != (crc & 1);
            crc >>= 1;
            if (in)
                crc ^= reflected;
        }
    const std::uint32_t stored = block[2064] | block[2065] << 8 | block[2066] << 16 | std::uint32_t(block[2067]) << 24;
    if (stored != crc)
        return "EDC";
    for (int i = 2068; i < 2076; ++i)
        if (block[i] != 0)
            return "zero field";
    // The 1170 words from the header on, each byte plane on its own.
    auto symbol = [&](int word, int plane) { return block[12 + 2 * word + plane]; };
    for (int plane = 0; plane < 2; ++plane) {
        for (int column = 0; column < 43; ++column) {
            std::uint8_t v[26];
            for (int m = 0; m < 26; ++m)
                v[m] = symbol(43 * m + column, plane);
            if (!WordSound(v, 26))
                return "P parity, column " + std::to_string(column);
        }
        for (int diagonal = 0; diagonal < 26; ++diagonal) {
            std::uint8_t v[45];
            for (int m = 0; m < 43; ++m)
                v[m] = symbol((44 * m + 43 * diagonal) % 1118, plane);
            v[43] = symbol(1118 + diagonal, plane);
            v[44] = symbol(1144 + diagonal, plane);
            if (!WordSound(v, 45))
                return "Q parity, diagonal " + std::to_string(diagonal);
        }
    }
    return {};
}

} // namespace halverd::test
