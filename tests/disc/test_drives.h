/*
 * Simulates optical drives in memory, so that code written against DiscDrive runs without
 * hardware. The base class answers as a drive with no tracks whose reads fail, and a derived drive
 * overrides the calls it can serve. The image drive does so for track 1, copying 2048-byte blocks
 * out of a byte vector. The block size last set is kept in the base and checked on each image
 * read, so it must be 2048 by then. Two helpers load and store whole files as such vectors.
 */
#pragma once
// Drives for the disc model's tests: one that serves an ISO image file as a data
// disc, and one whose tracks and sub-channel answers a test sets up.
#include "disc/discdrive.h"
#include "disc/disckind.h"
#include "support/run_capture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace disctest {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline Bytes ReadAll(const std::string& hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& hostPath, const Bytes& bytes)
{
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using halverd::test::RunCapture;

// Common answers of a drive; tests override what they need.
class TestDrive : public DiscDrive {
public:
    char Letter() const override { return 'Q'; }
    const char* DisplayName() const override { return "TEST DRIVE"; }
    int TrackCount() override { return 0; }
    int TrackStart(int) override { return -1; }
    int TrackLength(int) override { return -1; }
    int TrackSession(int) override { return 1; }
    int TrackBlockMode(int) override { return 0; }
    // Takes any mode and size without checking them; a size that does not suit shows only when a
    // derived drive reads.
    bool SetBlockMode(int mode, int size) override
    {
        mode_ = mode;
        size_ = size;
        return true;
    }
    int BlockMode() const override { return mode_; }
    int BlockSize() const override { return size_; }
    bool Read(int, int, void*) override { return false; }
    bool ReadToc(int, int, void*, int) override { return false; }
    bool ReadSubChannel(int, int, void*, int) override { return false; }
    int GetTrackAt(int) override { return -1; }
    int GetTrackStartFromSubcode(int) override { return -1; }
    int GetTrackLengthFromSubcode(int) override { return -1; }
    bool IsReadableAfterTrack(int) override { return false; }
    bool HasAudioAfterTrack(int) override { return false; }
    bool IsMixedSessionToc() override { return false; }

protected:
    int mode_ = 0;
    int size_ = 2048;
};

// A one-session data disc whose Mode 1 blocks are the bytes of an image.
class ImageDrive : public TestDrive {
public:
    explicit ImageDrive(Bytes image) : image_(std::move(image)) {}
    int TrackCount() override { return 1; }
    int TrackStart(int t) override { return t == 1 ? 0 : -1; }
    // A partial block at the end is not counted: 5000 bytes make 2 blocks.
    int TrackLength(int t) override { return t == 1 ? static_cast<int>(image_.size() / 2048) : -1; }
    int TrackBlockMode(int t) override { return t == 1 ? BLOCK_MODE1 : 0; }
    bool Read(int address, int count, void* buffer) override
    {
        // Counted before the checks, so refused reads are included.
        ++reads;
        if (size_ != 2048 || address < 0 || count <= 0)
            return false;
        // Widened before multiplying, since block 1048576 already starts at byte 2^31, beyond a
        // 32-bit int. The sign check has to come first, as a negative address would turn into a
        // huge offset.
        const std::size_t from = std::size_t(address) * 2048, bytes = std::size_t(count) * 2048;
        if (from + bytes > image_.size())
            return false;
        std::memcpy(buffer, image_.data() + from, bytes);
        return true;
    }
    bool ReadToc(int format, int, void* buffer, int size) override
    {
        if (format != 1 || size < 12)
            return false;
        // The leading length, 10, leaves out its own two bytes of the 12.
        std::uint8_t reply[12] = {0, 10, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0};
        std::memcpy(buffer, reply, sizeof reply);
        return true;
    }
    Bytes& Image() { return image_; }
    int reads = 0;

private:
    Bytes image_;
};

} // namespace disctest
