/*
 * Packs one block into a record with a two-byte little-endian header, and unpacks it again.
 * CompressSector tries the pair and triple run codings through EncodeRuns and stores the block as
 * it is when neither makes it shorter. DecompressSector picks a path from the top four header
 * bits: stored data is copied directly, while the run codings go through DecodeWidth, which checks
 * the header, and DecodeRuns, which expands the elements. The count argument carries the capacity
 * in and the amount produced out.
 */
#include "virtual/format/rle_codec.h"

#include "platform/byteorder.h"

#include <cstring>
#include <vector>

namespace {

// Runs of `marker` equal bytes and a count byte (marker..255); literals otherwise.
// Fails as soon as the payload is no shorter than the block.
bool EncodeRuns(const std::uint8_t* block, std::size_t n, std::size_t marker, std::uint16_t coding,
                std::vector<std::uint8_t>& record)
{
    // The upper limit also keeps the payload length within the 12 header bits below the coding.
    if (n == 0 || n > RLE_MAX_BLOCK)
        return false;
    record.assign(n + marker + 3, 0);   // a run may overshoot by marker bytes before the check
    std::uint8_t* out = record.data() + 2;
    std::size_t o = 0;
    std::size_t i = 0;
    // With marker 2, the block 41 41 41 41 42 becomes 41 41 04 42: four payload bytes for five, so
    // the header is 0x4004.
    while (i < n) {
        std::uint8_t c = block[i];
        bool run = i + marker - 1 < n;
        for (std::size_t k = 1; run && k < marker; ++k)
            run = block[i + k] == c;
        if (run) {
            std::size_t j = marker;
            i += marker;
            // The count includes the marker bytes and stops at 255 to fit its byte. A longer run
            // starts afresh: 300 equal bytes with marker 2 give a count of 255, then a second run
            // with a count of 45.
            while (i < n && block[i] == c && j < 255) {
                ++j;
                ++i;
            }
            for (std::size_t k = 0; k < marker; ++k)
                out[o++] = c;
            out[o++] = static_cast<std::uint8_t>(j);
        } else {
            out[o++] = c;
            ++i;
        }
        // Testing after each step means a step starts with o below n and adds at most marker + 1
        // bytes, which is what the size of the buffer relies on.
        if (o >= n)
            return false;
    }
    platform::PutLe16(record.data(), static_cast<std::uint16_t>(o | coding));
    record.resize(o + 2);
    return true;
}

bool CopyOut(const std::vector<std::uint8_t>& record, std::uint8_t* out)
{
    std::memcpy(out, record.data(), record.size());
    return true;
}

bool Reject(std::size_t& count)
{
    count = 0;
    return false;
}

// The common walk of the run decoders over elements of width bytes: where marker
// equal elements are followed by a count, that many copies; otherwise the element.
void DecodeRuns(const std::uint8_t* payload, std::size_t elements, std::size_t width,
                std::size_t marker, std::uint8_t* out, std::size_t& count)
{
    // On entry count is the room in output, in elements rather than bytes.
    const std::size_t capacity = count;
    std::size_t pos = 0;
    std::size_t produced = 0;
    auto element = [&](std::size_t at) { return payload + at * width; };
    while (pos < elements && produced < capacity) {
        // A run needs its count element inside the payload. Equal elements that end the payload
        // without one are copied as literals.
        bool run = pos + marker < elements;
        for (std::size_t k = 1; run && k < marker; ++k)
            run = std::memcmp(element(pos), element(pos + k), width) == 0;
        if (run) {
            const std::uint8_t* n = element(pos + marker);
            std::int64_t copies = width == 1   ? n[0]
                                  : width == 2 ? platform::GetLe16(n)
                                               : static_cast<std::int64_t>(platform::GetLeI32(n));
            // The count is the full run length, so 41 41 05 yields five bytes, not seven. A zero
            // or negative count yields nothing, and a run is cut where the output is full.
            for (std::int64_t c = 0; c < copies && produced < capacity; ++c, ++produced)
                std::memcpy(out + produced * width, element(pos), width);
            pos += marker + 1;
        } else {
            std::memcpy(out + produced * width, element(pos), width);
            ++produced;
            ++pos;
        }
    }
    count = produced;
}

// Decodes a run-coded record whose elements are width bytes wide.
bool DecodeWidth(const std::uint8_t* record, std::size_t recordSize, std::size_t width,
                 std::uint8_t* output, std::size_t& count)
{
    if (recordSize < 2)
        return Reject(count);
    std::uint16_t header = platform::GetLe16(record);
    unsigned nibble = header >> 12;
    // The upper two bits of the nibble give the marker length less one: 0x4 means 2, 0x8 means 3
    // and 0xC means 4. A result of 1 is rejected below, as it leaves no run to recognise.
    std::size_t marker = (nibble >> 2) + 1;
    std::size_t widthBits = nibble & 3;
    std::size_t expected = width == 1 ? 0 : width == 2 ? 1 : 3;
    if (marker < 2 || widthBits != expected)
        return Reject(count);
    // The low 12 bits count elements for widths 1 and 2. For width 4 the lowest two bits are
    // dropped and the remaining ten are the element count.
    std::size_t elements = width == 4 ? (header >> 2) & 0x3FF : header & 0xFFF;
    if (elements * width > recordSize - 2)
        return Reject(count);
    DecodeRuns(record + 2, elements, width, marker, output, count);
    return true;
}

} // namespace

bool RleEncodePairs(const std::uint8_t* block, std::size_t length, std::uint8_t* record)
{
    std::vector<std::uint8_t> r;
    return EncodeRuns(block, length, 2, RLE_BYTE_PAIRS, r) && CopyOut(r, record);
}

bool RleEncodeTriples(const std::uint8_t* block, std::size_t length, std::uint8_t* record)
{
    std::vector<std::uint8_t> r;
    return EncodeRuns(block, length, 3, RLE_BYTE_TRIPLES, r) && CopyOut(r, record);
}

bool RleEncodeQuads(const std::uint8_t*, std::size_t, std::uint8_t*) { return false; }

bool RleEncode(const std::uint8_t* block, std::size_t length, std::uint8_t* record)
{
    std::vector<std::uint8_t> pairs, triples;
    bool p = EncodeRuns(block, length, 2, RLE_BYTE_PAIRS, pairs);
    bool t = EncodeRuns(block, length, 3, RLE_BYTE_TRIPLES, triples);
    // The sizes mean something only after success, because a failed EncodeRuns leaves its
    // oversized work buffer behind; hence p and t are tested first.
    if (p && (!t || pairs.size() <= triples.size()))
        return CopyOut(pairs, record);
    if (t)
        return CopyOut(triples, record);
    return false;
}

bool CompressSector(const std::uint8_t* block, std::size_t length, std::uint8_t* record)
{
    if (length > RLE_MAX_BLOCK) {
        platform::PutLe16(record, 0);
        return false;
    }
    if (RleEncode(block, length, record))
        return true;
    // A length of at most 2448 leaves the top four bits zero, which marks the record as stored. An
    // empty block also ends here, as a header alone.
    platform::PutLe16(record, static_cast<std::uint16_t>(length));
    if (length)
        std::memcpy(record + 2, block, length);
    return false;
}

std::size_t RecordSize(const std::uint8_t* record)
{
    std::uint16_t header = platform::GetLe16(record);
    unsigned nibble = header >> 12;
    // The width must be derived as the decoders do, or the size will not match what they consume:
    // header 0x5003 means three 16-bit elements, so 8 bytes in all.
    std::size_t width = nibble == 0 ? 1 : (nibble & 3) == 1 ? 2 : (nibble & 3) == 3 ? 4 : 1;
    std::size_t elements = width == 4 ? (header >> 2) & 0x3FF : header & 0xFFF;
    return 2 + elements * width;
}

bool RleDecodeBytes(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                    std::size_t& count)
{
    return DecodeWidth(record, recordSize, 1, output, count);
}

bool RleDecodeWords(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                    std::size_t& count)
{
    return DecodeWidth(record, recordSize, 2, output, count);
}

bool RleDecodeLongs(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                    std::size_t& count)
{
    return DecodeWidth(record, recordSize, 4, output, count);
}

bool DecompressSector(const std::uint8_t* record, std::size_t recordSize, std::uint8_t* output,
                      std::size_t& capacity)
{
    if (recordSize < 2)
        return Reject(capacity);
    std::uint16_t header = platform::GetLe16(record);
    unsigned nibble = header >> 12;
    if (nibble == 0) {
        std::size_t length = header & 0xFFF;
        if (length > recordSize - 2)
            return Reject(capacity);
        // A smaller output buffer truncates the stored data and the call still succeeds; capacity
        // then stays as passed in.
        if (length < capacity)
            capacity = length;
        std::memcpy(output, record + 2, capacity);
        return true;
    }
    switch (nibble & 3) {
    case 0:
        return RleDecodeBytes(record, recordSize, output, capacity);
    case 1:
        // The word and long decoders count in elements, so the byte capacity is converted first;
        // an odd remainder of the output stays unused.
        capacity /= 2;
        return RleDecodeWords(record, recordSize, output, capacity);
    case 3:
        capacity /= 4;
        return RleDecodeLongs(record, recordSize, output, capacity);
    default:
        return Reject(capacity);   // 0x6, 0xA, 0xE: produced by no writer
    }
}
