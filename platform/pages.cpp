/*
 * Maps runs of whole pages as private anonymous memory, which arrives zeroed, and unmaps them by
 * the same page count.
 */
#include "platform/pages.h"

#include <sys/mman.h>

namespace platform {

void* PageAllocate(std::size_t pages)
{
    if (pages == 0)
        return nullptr;
    void* run = mmap(nullptr, pages * PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return run == MAP_FAILED ? nullptr : run;
}

void PageFree(void* run, std::size_t pages)
{
    if (run && pages)
        munmap(run, pages * PAGE_BYTES);
}

} // namespace platform
