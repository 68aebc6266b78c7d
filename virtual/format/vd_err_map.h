#pragma once
// The read-error bitmap: one bit per block for blocks 0 to 449999 (56250 bytes, lowest
// bit first), absent until needed so that a clean disc costs no memory. A disc keeps it
// byte for byte as its error map block.
#include "virtual/format/mirel_format.h"

#include <cstdint>
#include <memory>

class VDErrMap {
public:
    static constexpr std::uint32_t Blocks = ERRMAP_BLOCKS;
    static constexpr std::uint32_t Bytes = ERRMAP_BYTES;

    VDErrMap() = default;
    VDErrMap(const VDErrMap& other) { *this = other; }
    // Copies the other map's bytes (allocating them when needed); a source without
    // bytes clears this map's bytes when it has some.
    VDErrMap& operator=(const VDErrMap& other);

    // Marks a block (allocating the bitmap); blocks at or past 450000 are ignored.
    void set(std::uint32_t block);
    // True when a bitmap exists, the block is below 450000 and its bit is set.
    bool test(std::uint32_t block) const;
    // True when any of count blocks from block is marked; false for count 0.
    bool test(std::uint32_t block, std::uint32_t count) const;
    // Length of the run of marked blocks containing the block; 0 when it is not
    // marked or when the run reaches the end of the map.
    std::uint32_t run_length(std::uint32_t block) const;
    // Zeroes the bitmap when there is one; an absent bitmap stays absent.
    void clear();
    // Creates the bitmap when absent and copies Bytes bytes from the source.
    void assign(const std::uint8_t* source);
    // The Bytes bytes, allocated and zeroed on first use.
    std::uint8_t* GetData();
    bool HasData() const { return bits_ != nullptr; }
    const std::uint8_t* Data() const { return bits_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> bits_;
};
