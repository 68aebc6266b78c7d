/*
 * Keeps the bitmap behind a pointer that stays null until bytes are needed, and the queries take
 * null as no errors. GetData is the one place that allocates; marking a block and assigning bytes
 * both go through it.
 */
#include "virtual/format/vd_err_map.h"

#include <cstring>

VDErrMap& VDErrMap::operator=(const VDErrMap& other)
{
    if (this == &other)
        return *this;
    if (other.bits_)
        assign(other.bits_.get());
    else
        clear();
    return *this;
}

std::uint8_t* VDErrMap::GetData()
{
    if (!bits_)
        bits_ = std::make_unique<std::uint8_t[]>(Bytes);   // value-initialised: zero
    return bits_.get();
}

void VDErrMap::set(std::uint32_t block)
{
    if (block >= Blocks)
        return;
    // Block 13 is byte 1, mask 1 << 5 = 0x20.
    GetData()[block / 8] |= static_cast<std::uint8_t>(1u << (block & 7));
}

bool VDErrMap::test(std::uint32_t block) const
{
    return bits_ && block < Blocks && (bits_[block / 8] & (1u << (block & 7))) != 0;
}

bool VDErrMap::test(std::uint32_t block, std::uint32_t count) const
{
    if (!bits_)
        return false;
    // The end is computed in 64 bits, since a high block plus count could wrap in 32 bits and end
    // the loop at once.
    for (std::uint64_t b = block; b < static_cast<std::uint64_t>(block) + count && b < Blocks; ++b)
        if (test(static_cast<std::uint32_t>(b)))
            return true;
    return false;
}

std::uint32_t VDErrMap::run_length(std::uint32_t block) const
{
    if (!test(block))
        return 0;
    std::uint32_t start = block;
    while (start > 0 && test(start - 1))
        --start;
    std::uint32_t end = block;
    while (end < Blocks && test(end))
        ++end;
    return end < Blocks ? end - start : 0;
}

void VDErrMap::clear()
{
    if (bits_)
        std::memset(bits_.get(), 0, Bytes);
}

void VDErrMap::assign(const std::uint8_t* source)
{
    std::memcpy(GetData(), source, Bytes);
}
