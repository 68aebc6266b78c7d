#pragma once
// Compressed records of a compressed disc: a 16-bit record header (payload length in
// bits 0-11, coding in bits 12-15) followed by the payload. The encoder writes stored,
// byte-pair and byte-triple records; the decoder also reads quadruples and the 16-bit
// and 32-bit element codings.
//
// Every decoder is given the bytes actually at hand (recordSize) and never reads past
// them or writes past its output capacity.
#include <cstddef>
#include <cstdint>

// Coding nibbles (record header bits 12-15).
enum : std::uint16_t {
    RLE_STORED = 0x0000,
    RLE_BYTE_PAIRS = 0x4000,
    RLE_BYTE_TRIPLES = 0x8000,
    RLE_BYTE_QUADS = 0xC000,
};
inline constexpr std::size_t RLE_MAX_PAYLOAD = 0x0FFF;
// A block of the suite is at most 2448 bytes, so a record is at most 2450.
inline constexpr std::size_t RLE_MAX_BLOCK = 2448;
inline constexpr std::size_t RLE_MAX_RECORD = RLE_MAX_BLOCK + 2;

// Writes the record for a block of at most RLE_MAX_BLOCK bytes into record (length + 2
// bytes); true when it is run-coded, false when stored. A longer block is refused:
// nothing is written and the result is false with RecordSize() of 0.
bool CompressSector(const std::uint8_t* block, std::size_t length, std::uint8_t* record);
// Writes the shorter of the pair and triple records (pairs on a tie); false, writing
// nothing, when neither is shorter than the block.
bool RleEncode(const std::uint8_t* block, std::size_t length, std::uint8_t* record);
bool RleEncodePairs(const std::uint8_t* block, std::size_t length, std::uint8_t* record);
bool RleEncodeTriples(const std::uint8_t* block, std::size_t length, std::uint8_t* record);
// The quadruple coding is decoded but never produced.
bool RleEncodeQuads(const std::uint8_t* block, std::size_t length, std::uint8_t* record);

// Bytes a record occupies (header and payload) as its header states them.
std::size_t RecordSize(const std::uint8_t* record);

// Decodes one record of recordSize bytes at hand into output, at most capacity bytes;
// capacity becomes the number of bytes (stored and byte codings) or elements (16-bit
// and 32-bit codings) produced. False, with capacity 0, for a rejected coding or a
// record whose stated payload is not all at hand.
bool DecompressSector(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                      std::size_t& capacity);
// Decoders by element width; count is the output capacity in elements on entry and
// the elements produced on return.
bool RleDecodeBytes(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                    std::size_t& count);
bool RleDecodeWords(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                    std::size_t& count);
bool RleDecodeLongs(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                    std::size_t& count);
