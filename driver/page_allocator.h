#pragma once
// The 9x adapter's memory: every allocation is a run of whole pages, and a table of
// at most 256 runs keeps them; a freed run waits for the next request of its size.
#include <array>
#include <cstddef>
#include <functional>
#include <mutex>

namespace driver {

class PageAllocator {
public:
    static constexpr std::size_t MaxEntries = 256;
    using Allocate = std::function<void*(std::size_t pages)>;
    using Free = std::function<void(void* run, std::size_t pages)>;

    // The system's pages (platform/pages.h), or another source.
    PageAllocator();
    PageAllocator(Allocate allocate, Free free);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // size rounded up to whole pages: a free run of that size, else a new run while
    // the table has room, else a free run given back and taken anew at this size;
    // null (with a trace) when all fail.
    void* New(std::size_t size);
    // Marks the run free; its pages stay for reuse. Null and unknown pointers are
    // left alone (false for those).
    bool Delete(void* p);
    bool Owns(const void* p) const;
    // Runs in the table and runs of them in use.
    std::size_t Entries() const;
    std::size_t InUse() const;

private:
    struct Entry {
        bool used = false;
        std::size_t pages = 0;
        void* address = nullptr;
    };
    Allocate allocate_;
    Free free_;
    mutable std::mutex lock_;   // the driver turned interrupts off
    std::array<Entry, MaxEntries> table_{};
    std::size_t count_ = 0;
};

// The allocator the drive objects of the 9x adapter come from.
PageAllocator& DriverPages();

} // namespace driver
