#include "virtual/format/sector_ecc.h"

#include "platform/byteorder.h"

#include <array>
#include <cstring>

namespace vdformat {

namespace {

// The EDC's polynomial (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), bit-reversed: the
// code shifts each byte in from its low bit.
constexpr std::uint32_t kEdcPolynomial = 0xD8018001;

// The parity symbols live in GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1.
constexpr unsigned kFieldPolynomial = 0x11D;

struct Tables {
    std::array<std::uint32_t, 256> edc{};
    std::array<std::uint8_t, 256> times2{};     // a * x
    std::array<std::uint8_t, 256> divide3{};    // a / (x + 1)
};

const Tables& TheTables()
{
    static const Tables tables = [] {
        Tables t;
        for (unsigned i = 0; i < 256; ++i) {
            std::uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ ((crc & 1) ? kEdcPolynomial : 0);
            t.edc[i] = crc;
            const unsigned doubled = (i << 1) ^ ((i & 0x80) ? kFieldPolynomial : 0);
            t.times2[i] = static_cast<std::uint8_t>(doubled);
            t.divide3[i ^ doubled] = static_cast<std::uint8_t>(i);
        }
        return t;
    }();
    return tables;
}

// One family of code words over the 2340 bytes from the header on, each byte plane
// (even and odd offsets) on its own. Word w of the family starts at symbol
// (w / 2) * start, plane w % 2, and steps by step bytes, wrapping around the area
// of length * words bytes; its two parity symbols go to parity[w] and
// parity[w + words].
void PutParity(std::uint8_t* area, int words, int length, int start, int step, std::uint8_t* parity)
{
    const Tables& t = TheTables();
    const int size = words * length;
    for (int w = 0; w < words; ++w) {
        int at = (w / 2) * start + (w % 2);
        // Horner's rule over x for the weighted sum, plain XOR for the other.
        std::uint8_t weighted = 0, plain = 0;
        for (int k = 0; k < length; ++k) {
            const std::uint8_t symbol = area[at];
            at += step;
            if (at >= size)
                at -= size;
            plain ^= symbol;
            weighted = t.times2[weighted ^ symbol];
        }
        // Both checks vanish when p0 + p1 = plain and x*p0 + p1 = x*weighted.
        const std::uint8_t first = t.divide3[t.times2[weighted] ^ plain];
        parity[w] = first;
        parity[w + words] = static_cast<std::uint8_t>(first ^ plain);
    }
}

} // namespace

std::uint32_t SectorEdc(const std::uint8_t* data, int count)
{
    const Tables& t = TheTables();
    std::uint32_t crc = 0;
    for (int i = 0; i < count; ++i)
        crc = (crc >> 8) ^ t.edc[(crc ^ data[i]) & 0xFF];
    return crc;
}

void PutMode1EdcEcc(std::uint8_t* block)
{
    platform::PutLe32(block + kMode1EdcAt, SectorEdc(block, kMode1EdcAt));
    std::memset(block + kMode1EdcAt + 4, 0, kMode1PParityAt - kMode1EdcAt - 4);
    // P: 43 columns of 24 symbols a plane; Q: 26 diagonals of 43 symbols over the
    // same bytes and the P parity.
    PutParity(block + 12, 86, 24, 2, 86, block + kMode1PParityAt);
    PutParity(block + 12, 52, 43, 86, 88, block + kMode1QParityAt);
}

} // namespace vdformat
