#pragma once
// Fields of binary records read and written byte by byte, so that no record depends
// on the host's byte order or alignment: little-endian (the suite's own files and
// messages), big-endian (SCSI commands and answers, ISO 9660), both at once (ISO 9660
// volume fields), and CD addresses as minute:second:frame.
// One parameter type per width, so a call never picks a narrower form by accident.
#include <cstdint>

namespace platform {

constexpr std::uint16_t GetLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t GetLe24(const std::uint8_t* p)
{
    return std::uint32_t {p[0]} | std::uint32_t {p[1]} << 8 | std::uint32_t {p[2]} << 16;
}
constexpr std::uint32_t GetLe32(const std::uint8_t* p) { return GetLe24(p) | std::uint32_t {p[3]} << 24; }
constexpr std::uint64_t GetLe64(const std::uint8_t* p) { return GetLe32(p) | std::uint64_t {GetLe32(p + 4)} << 32; }
// Two's complement fields.
constexpr std::int16_t GetLeI16(const std::uint8_t* p) { return static_cast<std::int16_t>(GetLe16(p)); }
constexpr std::int32_t GetLeI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetLe32(p)); }

constexpr std::uint16_t GetBe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
constexpr std::uint32_t GetBe24(const std::uint8_t* p)
{
    return std::uint32_t {p[0]} << 16 | std::uint32_t {p[1]} << 8 | std::uint32_t {p[2]};
}
constexpr std::uint32_t GetBe32(const std::uint8_t* p) { return std::uint32_t {p[0]} << 24 | GetBe24(p + 1); }
constexpr std::int32_t GetBeI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetBe32(p)); }

constexpr void PutLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void PutLe24(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
constexpr void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
constexpr void PutLe64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr void PutBe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
constexpr void PutBe24(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * (2 - i)));
}
constexpr void PutBe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

// The little-endian form followed by the big-endian one (4 and 8 bytes).
constexpr void PutBoth16(std::uint8_t* p, std::uint16_t v)
{
    PutLe16(p, v);
    PutBe16(p + 2, v);
}
constexpr void PutBoth32(std::uint8_t* p, std::uint32_t v)
{
    PutLe32(p, v);
    PutBe32(p + 4, v);
}

// CD addresses: 75 blocks a second, 60 seconds a minute. Logical block 0 lies at
// 00:02:00, after the 150 blocks of the first track's pause.
inline constexpr std::int32_t MsfLbaOffset = 150;

// M:S:F in three binary bytes as a block count from 00:00:00, and back. The caller
// keeps the count within 0..255:59:74.
constexpr std::int32_t GetMsf(const std::uint8_t* p) { return (p[0] * 60 + p[1]) * 75 + p[2]; }
constexpr void PutMsf(std::uint8_t* p, std::int32_t blocks)
{
    p[0] = static_cast<std::uint8_t>(blocks / 4500);
    p[1] = static_cast<std::uint8_t>(blocks / 75 % 60);
    p[2] = static_cast<std::uint8_t>(blocks % 75);
}
// The same with the logical block address: 00:02:00 is block 0.
constexpr std::int32_t GetMsfLba(const std::uint8_t* p) { return GetMsf(p) - MsfLbaOffset; }
constexpr void PutMsfLba(std::uint8_t* p, std::int32_t lba) { PutMsf(p, lba + MsfLbaOffset); }

// Binary-coded decimal bytes: 0..99, and 0x99 for a value out of that range.
constexpr std::uint8_t BinToBcd(int value)
{
    if (value < 0 || value > 99)
        return 0x99;
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}
constexpr int BcdToBin(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }
// The same for a byte a drive may have filled carelessly: a nibble above 9 counts as 9.
constexpr int BcdToBinClamped(std::uint8_t bcd)
{
    const int high = bcd >> 4, low = bcd & 0x0F;
    return (high > 9 ? 9 : high) * 10 + (low > 9 ? 9 : low);
}

} // namespace platform
