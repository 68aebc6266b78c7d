#pragma once
// Whole pages of memory from the system, as the 9x memory manager hands them to a
// driver: runs of 4 KiB pages, zero-filled, given back as the run they came as.
#include <cstddef>

namespace platform {

inline constexpr std::size_t PAGE_BYTES = 4096;

// A run of `pages` pages; null when the system has none.
void* PageAllocate(std::size_t pages);
void PageFree(void* run, std::size_t pages);

} // namespace platform
