/*
 * Checks the byte-order, disc-address and BCD helpers against values worked out by hand. Plain
 * fields are driven by a table: each row points to a Width, whose functions read the bytes and
 * write them back, with Written watching for a write past the end. Signed fields, fields stored in
 * both orders, minute-second-frame addresses and BCD have tests of their own, and the last test
 * makes the compiler evaluate some of the helpers.
 */
#include <gtest/gtest.h>

#include "platform/byteorder.h"

#include <array>
#include <cstdint>
#include <vector>

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One field width: how to read and write it in each byte order.
struct Width {
    int size;
    // Every width goes through std::uint64_t, so one loop can drive them all with the same pointer
    // types.
    std::uint64_t (*getLe)(const std::uint8_t*);
    void (*putLe)(std::uint8_t*, std::uint64_t);
    std::uint64_t (*getBe)(const std::uint8_t*);   // null where no big-endian form is kept
    void (*putBe)(std::uint8_t*, std::uint64_t);
};

// Lambdas without captures convert to plain function pointers; they widen what is read and narrow
// what is written.
const Width W16 {2, [](const std::uint8_t* p) -> std::uint64_t { return GetLe16(p); },
                 [](std::uint8_t* p, std::uint64_t v) { PutLe16(p, static_cast<std::uint16_t>(v)); },
                 [](const std::uint8_t* p) -> std::uint64_t { return GetBe16(p); },
                 [](std::uint8_t* p, std::uint64_t v) { PutBe16(p, static_cast<std::uint16_t>(v)); }};
// The value is narrowed to 32 bits, not 24, so the top byte still reaches the helper, which has to
// drop it itself.
const Width W24 {3, [](const std::uint8_t* p) -> std::uint64_t { return GetLe24(p); },
                 [](std::uint8_t* p, std::uint64_t v) { PutLe24(p, static_cast<std::uint32_t>(v)); },
                 [](const std::uint8_t* p) -> std::uint64_t { return GetBe24(p); },
                 [](std::uint8_t* p, std::uint64_t v) { PutBe24(p, static_cast<std::uint32_t>(v)); }};
const Width W32 {4, [](const std::uint8_t* p) -> std::uint64_t { return GetLe32(p); },
                 [](std::uint8_t* p, std::uint64_t v) { PutLe32(p, static_cast<std::uint32_t>(v)); },
                 [](const std::uint8_t* p) -> std::uint64_t { return GetBe32(p); },
                 [](std::uint8_t* p, std::uint64_t v) { PutBe32(p, static_cast<std::uint32_t>(v)); }};
// With no big-endian functions, the field test skips that half for this width.
const Width W64 {8, [](const std::uint8_t* p) -> std::uint64_t { return GetLe64(p); },
                 [](std::uint8_t* p, std::uint64_t v) { PutLe64(p, v); }, nullptr, nullptr};

struct FieldCase {
    const Width* width;
    Bytes bytes;
    std::uint64_t le;   // the bytes read little-endian
    // Left at 0 and not compared in the 64-bit rows, which have no big-endian functions.
    std::uint64_t be;   // and big-endian
};

// Rows with distinct bytes show a wrong order. Rows with the top bit set show a wrong sign
// extension: 0x80000000 would widen to 0xFFFFFFFF80000000.
const FieldCase kFields[] = {
    {&W16, {0x34, 0x12}, 0x1234, 0x3412},
    {&W16, {0xFF, 0x00}, 0x00FF, 0xFF00},
    {&W16, {0xFF, 0xFF}, 0xFFFF, 0xFFFF},
    {&W24, {0x56, 0x34, 0x12}, 0x123456, 0x563412},
    {&W24, {0x00, 0x00, 0x80}, 0x800000, 0x000080},
    {&W32, {0x78, 0x56, 0x34, 0x12}, 0x12345678, 0x78563412},
    {&W32, {0x00, 0x00, 0x00, 0x80}, 0x80000000, 0x00000080},
    {&W32, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 0xFFFFFFFF},
    {&W64, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, 0x0123456789ABCDEF, 0},
    {&W64, {0, 0, 0, 0, 0, 0, 0, 0x80}, 0x8000000000000000, 0},
};

// Writes a field into a buffer filled with a marker, so a write past the field shows.
Bytes Written(void (*put)(std::uint8_t*, std::uint64_t), int size, std::uint64_t value)
{
    // One byte longer than the field; the extra byte must still hold the marker after the write
    // and is then removed, so the result compares directly with the expected bytes.
    Bytes out(static_cast<std::size_t>(size) + 1, 0xEE);
    put(out.data(), value);
    EXPECT_EQ(out.back(), 0xEE) << "wrote past a field of " << size << " bytes";
    out.pop_back();
    return out;
}

} // namespace

TEST(ByteOrder, FieldsReadAndWriteInBothOrders)
{
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(::testing::Message() << c.width->size << " bytes, little-endian " << std::hex << c.le);
        // Stops the test before a getter could read past the end of a row with too few bytes.
        ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(c.width->size));
        EXPECT_EQ(c.width->getLe(c.bytes.data()), c.le);
        EXPECT_EQ(Written(c.width->putLe, c.width->size, c.le), c.bytes);
        if (c.width->getBe) {
            EXPECT_EQ(c.width->getBe(c.bytes.data()), c.be);
            EXPECT_EQ(Written(c.width->putBe, c.width->size, c.be), c.bytes);
        }
    }
}

TEST(ByteOrder, WritingKeepsOnlyTheLowBytesOfTheValue)
{
    // The top byte 0xAB does not fit in three bytes and must vanish in either order, not push out
    // 0x56 or shift the rest.
    EXPECT_EQ(Written(W24.putLe, 3, 0xAB123456), (Bytes {0x56, 0x34, 0x12}));
    EXPECT_EQ(Written(W24.putBe, 3, 0xAB123456), (Bytes {0x12, 0x34, 0x56}));
}

TEST(ByteOrder, SignedFieldsReadTwosComplement)
{
    // Little-endian 0xFFFE is 65534, and 65534 - 65536 = -2.
    const std::uint8_t minus2[] = {0xFE, 0xFF};
    // The low byte 0x6A is 106 and the rest are 0xFF, so the value is 106 - 256 = -150.
    const std::uint8_t minus150[] = {0x6A, 0xFF, 0xFF, 0xFF};
    const std::uint8_t minus150Be[] = {0xFF, 0xFF, 0xFF, 0x6A};
    // The largest positive value: its top bit is clear, so it must not turn negative.
    const std::uint8_t top[] = {0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(GetLeI16(minus2), -2);
    EXPECT_EQ(GetLeI32(minus150), -150);
    EXPECT_EQ(GetBeI32(minus150Be), -150);
    EXPECT_EQ(GetLeI32(top), 0x7FFFFFFF);
}

TEST(ByteOrder, BothOrdersFieldsHoldLittleThenBigEndian)
{
    std::array<std::uint8_t, 4> both16 {};
    // The value is stored twice, so a 16-bit field fills four bytes and a 32-bit one eight.
    PutBoth16(both16.data(), 0x1234);
    EXPECT_EQ(both16, (std::array<std::uint8_t, 4> {0x34, 0x12, 0x12, 0x34}));
    std::array<std::uint8_t, 8> both32 {};
    PutBoth32(both32.data(), 0x12345678);
    EXPECT_EQ(both32, (std::array<std::uint8_t, 8> {0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x56, 0x78}));
}

TEST(ByteOrder, MsfAddressesCountSeventyFiveBlocksASecond)
{
    struct Case {
        std::array<std::uint8_t, 3> msf;
        std::int32_t blocks;
    };
    // Blocks are (minutes * 60 + seconds) * 75 + frames: 18:30:37 gives 1110 * 75 + 37 = 83287.
    // The bytes are plain binary, not BCD, so minutes can run up to 255.
    const Case cases[] = {
        {{0, 0, 0}, 0},          {{0, 0, 74}, 74},         {{0, 1, 0}, 75},
        {{0, 2, 0}, 150},        {{1, 0, 0}, 4500},        {{18, 30, 37}, 83287},
        {{79, 59, 74}, 359999},  {{98, 0, 0}, 441000},     {{255, 59, 74}, 1151999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.msf[0]) << ':' << int(c.msf[1]) << ':' << int(c.msf[2]));
        EXPECT_EQ(GetMsf(c.msf.data()), c.blocks);
        // The LBA form starts two seconds in, 150 blocks lower: 0:2:0 is 0 and 0:0:0 is -150, so
        // PutMsfLba must take negative input too.
        EXPECT_EQ(GetMsfLba(c.msf.data()), c.blocks - 150);
        std::array<std::uint8_t, 3> out {};
        PutMsf(out.data(), c.blocks);
        EXPECT_EQ(out, c.msf);
        // Cleared so that the second write cannot pass on what the first one left.
        out = {};
        PutMsfLba(out.data(), c.blocks - 150);
        EXPECT_EQ(out, c.msf);
    }
}

TEST(ByteOrder, BcdBytesHoldTwoDecimalDigits)
{
    struct Case {
        int value;
        std::uint8_t bcd;
    };
    // Each decimal digit takes one nibble: 59 becomes 5 * 16 + 9, which is 0x59.
    const Case cases[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {59, 0x59}, {74, 0x74}, {99, 0x99}};
    for (const Case& c : cases) {
        EXPECT_EQ(BinToBcd(c.value), c.bcd) << c.value;
        EXPECT_EQ(BcdToBin(c.bcd), c.value) << c.value;
    }
    // A value two digits cannot hold reads back as the largest they can.
    EXPECT_EQ(BinToBcd(100), 0x99);
    EXPECT_EQ(BinToBcd(-1), 0x99);
}

TEST(ByteOrder, CarelessBcdBytesReadEachNibbleAsAtMostNine)
{
    struct Case {
        std::uint8_t bcd;
        int exact;     // nibbles taken as they are
        int clamped;   // nibbles above 9 taken as 9
    };
    // For 0x5F the exact reading is 5 * 10 + 15 = 65 and the clamped one 5 * 10 + 9 = 59. Exact
    // readings can pass 99, up to 165 for 0xFF; clamped ones cannot.
    const Case cases[] = {{0x00, 0, 0}, {0x42, 42, 42}, {0x99, 99, 99}, {0x0A, 10, 9},
                          {0xA0, 100, 90}, {0x5F, 65, 59}, {0xFF, 165, 99}};
    for (const Case& c : cases) {
        EXPECT_EQ(BcdToBin(c.bcd), c.exact) << std::hex << int(c.bcd);
        EXPECT_EQ(BcdToBinClamped(c.bcd), c.clamped) << std::hex << int(c.bcd);
    }
}

TEST(ByteOrder, HelpersWorkInConstantExpressions)
{
    // A helper that stops being constexpr, or gives another value here, breaks the build instead
    // of failing at run time. GetMsf reads only the first three bytes, as 1:02:03, which is 4653
    // blocks.
    constexpr std::uint8_t field[] = {0x01, 0x02, 0x03, 0x04};
    static_assert(GetBe32(field) == 0x01020304);
    static_assert(GetLe16(field) == 0x0201);
    static_assert(GetMsf(field) == (1 * 60 + 2) * 75 + 3);
    static_assert(BinToBcd(42) == 0x42);
    SUCCEED();
}
