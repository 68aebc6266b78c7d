#pragma once
// The error detection and correction bytes of a raw Mode 1 block: the block's
// 32-bit EDC over sync, header and user data, eight zero bytes, then the P and Q
// parity of the Reed-Solomon product code over header, data and EDC. Whatever makes
// a 2352-byte data block from 2048 bytes of user data finishes it here, so that a
// reader that checks the parity finds a sound block.
#include <cstdint>

namespace vdformat {

constexpr int kRawBlockBytes = 2352;
constexpr int kMode1EdcAt = 2064;
constexpr int kMode1PParityAt = 2076;
constexpr int kMode1QParityAt = 2248;

// Fills bytes 2064..2351 of a 2352-byte Mode 1 block whose sync, header (bytes
// 0..15) and user data (16..2063) are in place.
void PutMode1EdcEcc(std::uint8_t* block);

// The EDC of the first count bytes of a block (the code's CRC, low byte first).
std::uint32_t SectorEdc(const std::uint8_t* data, int count);

} // namespace vdformat
