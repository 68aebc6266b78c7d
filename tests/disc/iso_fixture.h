#pragma once
// Directory records and small hand-made images for the ISO reader tests.
#include "platform/byteorder.h"
#include "tests/disc/test_drives.h"

#include <cstdint>
#include <string>

namespace disctest {

using platform::PutBoth32;
using platform::PutLe32;

// A directory record with the given name bytes (padded to an even length).
inline Bytes Record(std::uint32_t extent, std::uint32_t size, bool folder, const std::string& name)
{
    const std::size_t length = (33 + name.size() + 1) & ~std::size_t(1);
    Bytes r(length, 0);
    r[0] = std::uint8_t(length);
    PutBoth32(&r[2], extent);
    PutBoth32(&r[10], size);
    r[18] = 126;
    r[19] = 12;
    r[20] = 13;
    r[25] = folder ? 2 : 0;
    r[28] = 1;
    r[32] = std::uint8_t(name.size());
    std::memcpy(&r[33], name.data(), name.size());
    return r;
}

inline void Put(Bytes& image, std::size_t at, const Bytes& bytes)
{
    if (image.size() < at + bytes.size())
        image.resize(at + bytes.size(), 0);
    std::memcpy(&image[at], bytes.data(), bytes.size());
}

// An image of blocks 0..blocks-1 whose primary descriptor at 16 names a root at
// rootBlock of one block.
inline Bytes ImageWithRoot(std::uint32_t blocks, std::uint32_t rootBlock)
{
    Bytes image(std::size_t(blocks) * 2048, 0);
    std::uint8_t* pvd = &image[16 * 2048];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    const Bytes root = Record(rootBlock, 2048, true, std::string(1, '\0'));
    std::memcpy(pvd + 156, root.data(), root.size());
    image[17 * 2048] = 255;
    std::memcpy(&image[17 * 2048 + 1], "CD001", 5);
    return image;
}

// A directory block holding ".", ".." and the given records.
inline void PutDirectory(Bytes& image, std::uint32_t block, std::uint32_t parent, const std::vector<Bytes>& records)
{
    std::size_t at = std::size_t(block) * 2048;
    for (const Bytes& r : {Record(block, 2048, true, std::string(1, '\0')), Record(parent, 2048, true, std::string(1, '\1'))}) {
        Put(image, at, r);
        at += r.size();
    }
    for (const Bytes& r : records) {
        Put(image, at, r);
        at += r.size();
    }
}

} // namespace disctest
