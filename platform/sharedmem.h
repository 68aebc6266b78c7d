#pragma once
// Named shared memory (platform/kernelobj.h) as a place: which named memory an
// address of this process lies in, and a hold on such memory of one's own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Where an address lies in named shared memory this process has a view of: the
// mapping's name and the byte offset within it. False outside every named view, or
// when `bytes` from there run past the view.
bool FindSharedAddress(const void* address, std::size_t bytes, std::string& name, std::uint64_t& offset);
// True when both addresses are the same byte of the same named memory, through
// whichever views.
bool SameSharedAddress(const void* a, const void* b);

// A view of its own on named shared memory: the bytes stay mapped, and the memory
// alive, until the hold goes, whatever the other users do meanwhile.
class SharedMemoryHold {
public:
    // `bytes` at `offset` of the existing named memory; null (GetLastError) when it
    // does not exist, is not this user's, or is shorter.
    static std::unique_ptr<SharedMemoryHold> Open(const std::string& name, std::uint64_t offset, std::size_t bytes);
    ~SharedMemoryHold();
    SharedMemoryHold(const SharedMemoryHold&) = delete;
    SharedMemoryHold& operator=(const SharedMemoryHold&) = delete;

    std::uint8_t* Data() const { return data_; }
    const std::string& Name() const { return name_; }
    std::uint64_t Offset() const { return offset_; }

private:
    SharedMemoryHold() = default;
    void* view_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::string name_;
    std::uint64_t offset_ = 0;
};

} // namespace platform
