/*
 * Checks the run-length coding of disc sectors, both against records written out byte by byte and
 * by round trips. A record is a 16-bit header, low byte first, and a payload; the header's top
 * four bits choose the coding and lower bits give the payload's length. Compress and Decompress
 * wrap the codec for byte data, while Record builds a record from any header and payload, so the
 * decoder can be fed what the encoder does not write. Spare bytes behind some output buffers show
 * whether the decoder keeps within the capacity it was given.
 */
#include <gtest/gtest.h>

#include "virtual/format/rle_codec.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t Header(const Bytes& record) { return static_cast<std::uint16_t>(record[0] | (record[1] << 8)); }

// The header is not checked against the payload, so a test can claim more data than it supplies.
Bytes Record(std::uint16_t header, const Bytes& payload)
{
    Bytes r(payload.size() + 2);
    r[0] = static_cast<std::uint8_t>(header);
    r[1] = static_cast<std::uint8_t>(header >> 8);
    std::copy(payload.begin(), payload.end(), r.begin() + 2);
    return r;
}

// Compresses a block and returns exactly the record's bytes.
Bytes Compress(const Bytes& block, bool* coded = nullptr)
{
    // A block that does not get shorter is stored as it is behind the two header bytes, so block
    // size plus 2 is the largest record.
    Bytes record(block.size() + 2, 0xEE);
    bool c = CompressSector(block.data(), block.size(), record.data());
    if (coded)
        *coded = c;
    record.resize(RecordSize(record.data()));
    return record;
}

Bytes Decompress(const Bytes& record, std::size_t capacity = 2448, bool* ok = nullptr)
{
    Bytes out(capacity, 0xCC);
    // The count goes in as the room available and comes back as the amount produced. For 16-bit
    // and 32-bit codings it comes back in elements, not bytes, so tests of those results call
    // DecompressSector directly.
    std::size_t n = capacity;
    bool good = DecompressSector(record.data(), record.size(), out.data(), n);
    if (ok)
        *ok = good;
    out.resize(n);
    return out;
}

Bytes Payload(const Bytes& record) { return Bytes(record.begin() + 2, record.end()); }

} // namespace

TEST(RleCodec, ZeroBlockBecomesTenPairRuns)
{
    Bytes zeros(2352, 0);
    Bytes pairs(2354), triples(2354);
    ASSERT_TRUE(RleEncodePairs(zeros.data(), zeros.size(), pairs.data()));
    ASSERT_TRUE(RleEncodeTriples(zeros.data(), zeros.size(), triples.data()));
    // A count holds at most 255, and 2352 is 9 * 255 + 57, so ten runs are needed. Each takes 3
    // bytes as a pair and 4 as a triple, giving 30 and 40.
    EXPECT_EQ(Header(pairs), 0x4000 | 30);
    EXPECT_EQ(Header(triples), 0x8000 | 40);
    bool coded = false;
    Bytes record = Compress(zeros, &coded);
    EXPECT_TRUE(coded);
    EXPECT_EQ(Header(record), 0x401E);
    Bytes expected;
    for (int i = 0; i < 9; ++i)
        expected.insert(expected.end(), {0, 0, 255});
    expected.insert(expected.end(), {0, 0, 57});
    EXPECT_EQ(Payload(record), expected);
    EXPECT_EQ(Decompress(record), zeros);
}

TEST(RleCodec, BlockWithoutEqualNeighboursIsStored)
{
    Bytes block(2352);
    // Odd places hold 0xAA and even ones a counter. The counter reaches 0xAA itself at 340, 852,
    // 1364 and 1876, which makes four runs of three. As a pair, such a run still takes three
    // bytes, so nothing is saved and the encoders give up.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i % 2 ? 0xAA : i / 2);
    Bytes scratch(2354);
    EXPECT_FALSE(RleEncodePairs(block.data(), block.size(), scratch.data()));
    EXPECT_FALSE(RleEncodeTriples(block.data(), block.size(), scratch.data()));
    EXPECT_FALSE(RleEncodeQuads(block.data(), block.size(), scratch.data()));
    bool coded = true;
    Bytes record = Compress(block, &coded);
    EXPECT_FALSE(coded);
    // 0x0930 is 2352 with the top four bits 0, the mark of a stored block.
    EXPECT_EQ(Header(record), 0x0930);
    EXPECT_EQ(Payload(record), block);
    EXPECT_EQ(Decompress(record), block);
}

TEST(RleCodec, PairEncoderEdgeCases)
{
    struct Case { const char* what; Bytes block; Bytes payload; };
    // One more than a count can hold. The run ends at 255 and the last 7 is left single, so it
    // goes out as a plain byte without a count.
    Bytes run256(256, 7);
    run256.push_back(9);
    const std::vector<Case> cases = {
        {"256 equal bytes then another: run, literal, the other", run256, {7, 7, 255, 7, 9}},
        {"two equal bytes at the very end make a run of 2", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 9, 9},
         {0, 0, 10, 1, 2, 9, 9, 2}},
        {"run in the middle", {1, 5, 5, 5, 5, 5, 5, 2}, {1, 5, 5, 6, 2}},
    };
    // Two equal bytes are followed by a count even when the run ends there. The closing 9, 9 thus
    // becomes 9, 9, 2, one byte more than before; without the count the decoder would take the
    // next byte for it.
    for (const Case& c : cases) {
        Bytes record(c.block.size() + 2);
        ASSERT_TRUE(RleEncodePairs(c.block.data(), c.block.size(), record.data())) << c.what;
        record.resize(RecordSize(record.data()));
        EXPECT_EQ(Header(record), 0x4000 | c.payload.size()) << c.what;
        EXPECT_EQ(Payload(record), c.payload) << c.what;
        EXPECT_EQ(Decompress(record), c.block) << c.what;
    }
}

TEST(RleCodec, TripleEncoderNeedsThreeEqualBytes)
{
    // Ten ones shrink to 1, 1, 1, 10. The pairs of 4 and 8 are too short for a triple and stay
    // plain, so 14 bytes become 8.
    Bytes block = {4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 8};
    Bytes record(block.size() + 2);
    ASSERT_TRUE(RleEncodeTriples(block.data(), block.size(), record.data()));
    record.resize(RecordSize(record.data()));
    EXPECT_EQ(Payload(record), (Bytes{4, 4, 1, 1, 1, 10, 8, 8}));
    EXPECT_EQ(Header(record), 0x8000 | 8);
    EXPECT_EQ(Decompress(record), block);
}

TEST(RleCodec, ChoosesTheShorterCodingAndPairsOnATie)
{
    // Many runs of two: pairs would grow each of them, triples leave them as they are.
    Bytes twos;
    for (int i = 0; i < 100; ++i)
        twos.insert(twos.end(), {std::uint8_t(i), std::uint8_t(i)});
    twos.insert(twos.end(), 100, 0xFF);
    // The block has 300 bytes. Pairs would need 100 * 3 + 3 = 303, more than the block itself;
    // triples need 200 + 4 = 204.
    Bytes record = Compress(twos);
    EXPECT_EQ(Header(record), 0x8000 | 204);
    EXPECT_EQ(Decompress(record), twos);
    // One run of two and one long run: both codings take 8 bytes, pairs are chosen.
    Bytes tie = {1, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Pairs give 1 1 2, 2, 3, 0 0 10 and triples give 1 1 2 3, 0 0 0 10.
    record = Compress(tie);
    EXPECT_EQ(Header(record), 0x4000 | 8);
    EXPECT_EQ(Decompress(record), tie);
}

TEST(RleCodec, RoundTripsOfMixedBlocks)
{
    std::mt19937 rng(1234);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        std::size_t length = std::uniform_int_distribution<std::size_t>(1, 2448)(rng);
        int alphabet = std::uniform_int_distribution<int>(1, 256)(rng);
        Bytes block;
        while (block.size() < length) {
            std::uint8_t v = static_cast<std::uint8_t>(rng() % alphabet);
            // A third of the draws make runs of up to 600 bytes, well past the 255 of one count.
            // An alphabet of 1 makes the whole block a single run. The last run is cut to the
            // chosen length.
            std::size_t run = rng() % 3 == 0 ? rng() % 600 + 1 : 1;
            block.insert(block.end(), std::min(run, length - block.size()), v);
        }
        Bytes record = Compress(block);
        ASSERT_LE(record.size(), block.size() + 2);
        bool ok = false;
        ASSERT_EQ(Decompress(record, 2448, &ok), block) << "iteration " << iteration;
        ASSERT_TRUE(ok);
    }
}

TEST(RleCodec, BlocksTooLongForARecordAreRefused)
{
    // One byte more than the longest block, 2448. A refused block still leaves a readable record,
    // a header without payload.
    Bytes block(2449, 0);
    Bytes record(block.size() + 2, 0xEE);
    EXPECT_FALSE(CompressSector(block.data(), block.size(), record.data()));
    EXPECT_EQ(RecordSize(record.data()), 2u);
}

TEST(RleCodec, DecoderRejectsCodingsNobodyWrites)
{
    // These six values and the ten used for stored, byte, 16-bit and 32-bit codings elsewhere in
    // these tests make up all sixteen.
    for (std::uint16_t nibble : {0x1, 0x2, 0x3, 0x6, 0xA, 0xE}) {
        bool ok = true;
        Bytes out = Decompress(Record(static_cast<std::uint16_t>(nibble << 12 | 4), {1, 1, 1, 1}), 2448, &ok);
        EXPECT_FALSE(ok) << nibble;
        EXPECT_TRUE(out.empty()) << nibble;
    }
}

TEST(RleCodec, DecodesQuadruplesAndWiderElements)
{
    // Byte quadruples: e e e e n.
    EXPECT_EQ(Decompress(Record(0xC000 | 7, {9, 9, 9, 9, 6, 1, 2})), (Bytes{9, 9, 9, 9, 9, 9, 1, 2}));
    // 16-bit pairs: elements 0x0201 0x0201 count 3, then 0x0403; four elements produced.
    std::uint8_t words[12];
    std::size_t n = sizeof words;
    // The length in the header counts elements: 4 of them are 8 bytes. The count of 3 includes the
    // two elements already given, so three and the single 0x0403 make four.
    Bytes record = Record(0x5000 | 4, {1, 2, 1, 2, 3, 0, 3, 4});
    ASSERT_TRUE(DecompressSector(record.data(), record.size(), words, n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(Bytes(words, words + 8), (Bytes{1, 2, 1, 2, 1, 2, 3, 4}));
    // 32-bit triples with a count below 1 fill nothing; length in bits 2-11.
    std::uint8_t longs[16];
    n = sizeof longs;
    // Five elements: three sevens, a count and 0x08070605. The count has all its bits set, which
    // is -1 as a signed number, so the run yields nothing and only the last element is left.
    Bytes triple = Record(0xB000 | (5 << 2),
                          {7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 7, 8});
    ASSERT_TRUE(DecompressSector(triple.data(), triple.size(), longs, n));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(Bytes(longs, longs + 4), (Bytes{5, 6, 7, 8}));
}

TEST(RleCodec, DecoderNeverWritesPastItsCapacity)
{
    // A run of 255 into a 100-byte output is cut at 100.
    Bytes out = Decompress(Record(0x4000 | 3, {5, 5, 255}), 100);
    EXPECT_EQ(out, Bytes(100, 5));
    // A stored record larger than the output is cut too.
    EXPECT_EQ(Decompress(Record(0x0000 | 6, {1, 2, 3, 4, 5, 6}), 4), (Bytes{1, 2, 3, 4}));
    // Guard bytes after the capacity stay untouched for every coding.
    for (std::uint16_t coding : {0x4000, 0x8000, 0xC000, 0x5000, 0x9000, 0xD000, 0x7000, 0xB000, 0xF000}) {
        // The payload is long enough for each coding, even at four bytes for each of 0x40
        // elements, so the decoder gets as far as writing. Counts of 0x7F and more then ask for
        // more than the 64 bytes there are.
        Bytes record = Record(static_cast<std::uint16_t>(coding | 0x40), Bytes(0x40 * 4, 0x7F));
        Bytes guarded(64 + 16, 0xCC);
        std::size_t n = 64;
        DecompressSector(record.data(), record.size(), guarded.data(), n);
        for (std::size_t i = 64; i < guarded.size(); ++i)
            ASSERT_EQ(guarded[i], 0xCC) << std::hex << coding;
    }
}

TEST(RleCodec, DecoderRefusesAPayloadThatIsNotAllThere)
{
    struct Case { std::uint16_t header; std::size_t have; };
    // Each record but the first is a single byte short: 10 elements need 20 bytes at 16 bits and
    // 40 at 32 bits. The decoder must refuse the record as a whole instead of giving back the part
    // it has.
    const Case cases[] = {
        {0x0000 | 2048, 2000},          // stored, short
        {0x4000 | 30, 29},              // byte pairs, one byte short
        {0x5000 | 10, 19},              // 16-bit elements count double
        {0x7000 | (10 << 2), 39},       // 32-bit elements count four times
    };
    for (const Case& c : cases) {
        bool ok = true;
        Bytes out = Decompress(Record(c.header, Bytes(c.have, 0)), 2448, &ok);
        EXPECT_FALSE(ok) << std::hex << c.header;
        EXPECT_TRUE(out.empty());
    }
    // Too short even for the header. The count must be set to 0 and not left at the 8 it came in
    // with.
    for (std::size_t size : {0u, 1u}) {
        Bytes tiny(size, 0x40);
        std::uint8_t out[8];
        std::size_t n = sizeof out;
        EXPECT_FALSE(DecompressSector(tiny.data(), tiny.size(), out, n));
        EXPECT_EQ(n, 0u);
    }
}

// Random and truncated records: the decoder must neither crash nor read or write
// outside its buffers (the record is exactly sized so a sanitizer run catches reads).
TEST(RleCodec, SurvivesRandomAndTruncatedRecords)
{
    std::mt19937 rng(20261213);
    Bytes zeros(2352, 0);
    Bytes good = Compress(zeros);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        Bytes record;
        if (iteration % 4 == 0) {
            // The good record has 32 bytes, so the cut falls anywhere from 0 to 32 and now and
            // then leaves it whole.
            record.assign(good.begin(), good.begin() + rng() % (good.size() + 1));
        } else {
            // Odd rounds draw bytes from 0 to 3, which keeps the top four bits of the header at 0,
            // the stored coding. The other rounds draw from all byte values and can reach each
            // coding.
            record.resize(rng() % 3000);
            for (auto& b : record)
                b = static_cast<std::uint8_t>(rng() % (iteration % 2 ? 4 : 256));
        }
        std::size_t capacity = rng() % 2449;
        Bytes out(capacity + 8, 0xCC);
        std::size_t n = capacity;
        bool ok = DecompressSector(record.data(), record.size(), out.data(), n);
        ASSERT_LE(n, capacity);
        if (!ok) {
            ASSERT_EQ(n, 0u);
        }
        for (std::size_t i = capacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCC);
    }
}
