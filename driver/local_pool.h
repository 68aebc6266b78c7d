#pragma once
// The driver's memory for its frequent small buffers (answers, scratch blocks, names):
// one block of 32 pieces of 4 KiB, taken from the system on first use and kept for
// the life of the process. A larger request, or a small one while every piece is
// taken, comes from the system and goes back there.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace driver {

class LocalPool {
public:
    static constexpr std::size_t Slots = 32;
    static constexpr std::size_t SlotBytes = 4096;

    LocalPool() = default;
    LocalPool(const LocalPool&) = delete;
    LocalPool& operator=(const LocalPool&) = delete;

    // The first free piece for size up to SlotBytes; else the system's memory, with a
    // trace, and an error trace when it is the pool that is full. Null only when the
    // system has none.
    void* New(std::size_t size);
    // Gives a piece back, or frees the system's memory; null is ignored.
    void Delete(void* p);
    // The pointer is one of the pool's pieces.
    bool Owns(const void* p) const;
    std::size_t InUse() const;

private:
    mutable std::mutex lock_;
    std::unique_ptr<std::uint8_t[]> block_;
    std::array<bool, Slots> used_{};
};

// The pool of this process.
LocalPool& DriverPool();

// The driver's allocation: the 9x adapter's pages, else the pool. Delete finds where
// a pointer came from.
void* DriverNew(std::size_t size);
void DriverDelete(void* p);

// A zero-filled buffer from DriverNew for the length of a scope.
class PoolBuffer {
public:
    explicit PoolBuffer(std::size_t size);
    ~PoolBuffer();
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;

    // Null when no memory was had; size() is 0 then.
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::uint8_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }

private:
    std::uint8_t* data_;
    std::size_t size_;
};

} // namespace driver
