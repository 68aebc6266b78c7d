// The compressed disc's record decoder on any record, and the encoder's round trip:
// the input as a record decoded into outputs of every width, then as a block that
// must come back unchanged from its own record.
#include "virtual/format/rle_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Decodes into a buffer of exactly capacity bytes, so that a write past it is a fault.
template <class Decode>
void DecodeInto(Decode decode, const std::uint8_t* record, std::size_t size, std::size_t capacity,
                std::size_t elementBytes)
{
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[capacity * elementBytes + 1]);
    std::size_t count = capacity;
    if (decode(record, size, out.get(), count) && count > capacity)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the output room, the rest is the record.
    std::size_t capacity = static_cast<std::size_t>(data[0]) * 10;
    const std::uint8_t* record = data + 1;
    std::size_t recordSize = size - 1;
    DecodeInto(DecompressSector, record, recordSize, capacity, 1);
    DecodeInto(RleDecodeBytes, record, recordSize, capacity, 1);
    DecodeInto(RleDecodeWords, record, recordSize, capacity / 2, 2);
    DecodeInto(RleDecodeLongs, record, recordSize, capacity / 4, 4);
    if (recordSize >= 2)
        (void)RecordSize(record);

    std::size_t length = std::min(recordSize, RLE_MAX_BLOCK);
    if (length == 0)
        return 0;
    std::unique_ptr<std::uint8_t[]> coded(new std::uint8_t[length + 2]);
    CompressSector(record, length, coded.get());
    std::size_t codedSize = RecordSize(coded.get());
    if (codedSize > length + 2)
        std::abort();
    std::unique_ptr<std::uint8_t[]> back(new std::uint8_t[RLE_MAX_BLOCK]);
    std::size_t got = RLE_MAX_BLOCK;
    if (!DecompressSector(coded.get(), codedSize, back.get(), got) || got != length ||
        !std::equal(record, record + length, back.get()))
        std::abort();
    return 0;
}
