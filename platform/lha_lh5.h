#pragma once
// The -lh5- method of LHA archives: LZSS over an 8 KiB window with matches of 3 to 256
// bytes, coded in blocks of Huffman codes. The encoder takes its input in pieces and
// hands the coded bytes on as they are made, so a file of any size passes through a
// small amount of memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::lha {

class Lh5Encoder {
public:
    // sink receives the coded bytes in order; returning false stops the encoder.
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;
    explicit Lh5Encoder(Sink sink);
    ~Lh5Encoder();
    Lh5Encoder(const Lh5Encoder&) = delete;
    Lh5Encoder& operator=(const Lh5Encoder&) = delete;

    // False once the sink has refused bytes.
    bool Put(const std::uint8_t* data, std::size_t size);
    // Codes what is left and hands every byte on.
    bool Finish();
    // Coded bytes handed on so far.
    std::uint64_t Written() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// CRC-16 as LHA archives use it (polynomial 0xA001, reflected, starting at 0).
std::uint16_t Crc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size);

} // namespace platform::lha
