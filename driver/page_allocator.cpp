/*
 * Hands out runs of pages and remembers them in a table under one lock. New tries an idle run of
 * the exact page count, then a new entry or, once the table is full, the exchange of an idle run.
 * Delete only clears the used mark, so pages go back to their source during such an exchange or in
 * the destructor.
 */
#include "driver/page_allocator.h"

#include "driver/trace.h"
#include "platform/pages.h"

namespace driver {

PageAllocator::PageAllocator() : PageAllocator(platform::PageAllocate, platform::PageFree) {}

PageAllocator::PageAllocator(Allocate allocate, Free free) : allocate_(std::move(allocate)), free_(std::move(free)) {}

PageAllocator::~PageAllocator()
{
    // Runs still marked used are released too, so no pointer from New may outlive the allocator.
    for (std::size_t i = 0; i < count_; ++i)
        if (table_[i].address)
            free_(table_[i].address, table_[i].pages);
}

void* PageAllocator::New(std::size_t size)
{
    // Even an empty object takes a page: every pointer handed out is its own.
    std::size_t pages = size == 0 ? 1 : (size + platform::PAGE_BYTES - 1) / platform::PAGE_BYTES;
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < count_; ++i) {
        Entry& e = table_[i];
        if (!e.used && e.address && e.pages == pages) {
            e.used = true;
            return e.address;
        }
    }
    // With room in the table, a failed allocation ends the search; idle runs are not given up for
    // it.
    if (count_ < MaxEntries) {
        if (void* run = allocate_(pages)) {
            table_[count_++] = Entry{true, pages, run};
            return run;
        }
    } else {
        for (std::size_t i = 0; i < count_; ++i) {
            Entry& e = table_[i];
            if (e.used)
                continue;
            if (e.address)
                free_(e.address, e.pages);
            // On failure the entry stays with a null address and 0 pages, and the loop goes on to
            // exchange the next idle run.
            e.address = allocate_(pages);
            e.pages = e.address ? pages : 0;
            if (e.address) {
                e.used = true;
                return e.address;
            }
        }
    }
    TracePrintf("Error: operator new(%d);\n", static_cast<int>(size));
    return nullptr;
}

bool PageAllocator::Delete(void* p)
{
    if (!p)
        return false;
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < count_; ++i) {
        if (table_[i].address == p && table_[i].used) {
            table_[i].used = false;
            return true;
        }
    }
    return false;
}

// An idle run still counts as owned, and only the first address of a run matches.
bool PageAllocator::Owns(const void* p) const
{
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < count_; ++i)
        if (p && table_[i].address == p)
            return true;
    return false;
}

std::size_t PageAllocator::Entries() const
{
    std::lock_guard guard(lock_);
    return count_;
}

std::size_t PageAllocator::InUse() const
{
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (std::size_t i = 0; i < count_; ++i)
        n += table_[i].used ? 1 : 0;
    return n;
}

PageAllocator& DriverPages()
{
    static PageAllocator pages;
    return pages;
}

} // namespace driver
