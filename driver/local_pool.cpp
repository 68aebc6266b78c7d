/*
 * Serves small requests from one block of fixed pieces and the rest from operator new, and sends
 * each pointer back to its source. DriverNew chooses between the page allocator and the pool by
 * State().Win9x, while DriverDelete asks the page table first and falls through to the pool, so it
 * does not depend on the flag. PoolBuffer ties such a pair of calls to a scope.
 */
#include "driver/local_pool.h"

#include "driver/page_allocator.h"
#include "driver/state.h"
#include "driver/trace.h"

#include <cstring>
#include <new>

namespace driver {

namespace {

const char* const Source = "local_pool";

void* SystemNew(std::size_t size)
{
    void* p = ::operator new(size == 0 ? 1 : size, std::nothrow);
    TracePrintf("%s(%d) Allocate memory %p size %d\n", Source, __LINE__, p, static_cast<int>(size));
    return p;
}

} // namespace

void* LocalPool::New(std::size_t size)
{
    if (size <= SlotBytes) {
        std::lock_guard guard(lock_);
        // A failed allocation leaves block_ null: the loop is skipped, the request goes to the
        // system, and the next small request tries again.
        if (!block_)
            block_.reset(new (std::nothrow) std::uint8_t[Slots * SlotBytes]);
        for (std::size_t i = 0; block_ && i < Slots; ++i) {
            if (!used_[i]) {
                used_[i] = true;
                return block_.get() + i * SlotBytes;
            }
        }
        TraceEprintf("%s(%d) Fullup LocalPool!\n", Source, __LINE__);
    }
    return SystemNew(size);
}

void LocalPool::Delete(void* p)
{
    if (!p)
        return;
    {
        std::lock_guard guard(lock_);
        const auto* at = static_cast<const std::uint8_t*>(p);
        if (block_ && at >= block_.get() && at < block_.get() + Slots * SlotBytes) {
            // The division drops the offset within a piece: 8200 bytes in gives 8200 / 4096 =
            // piece 2.
            used_[static_cast<std::size_t>(at - block_.get()) / SlotBytes] = false;
            return;
        }
    }
    TracePrintf("%s(%d) Free memory %p\n", Source, __LINE__, p);
    ::operator delete(p);
}

bool LocalPool::Owns(const void* p) const
{
    std::lock_guard guard(lock_);
    const auto* at = static_cast<const std::uint8_t*>(p);
    return block_ && at >= block_.get() && at < block_.get() + Slots * SlotBytes;
}

std::size_t LocalPool::InUse() const
{
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (bool used : used_)
        n += used ? 1 : 0;
    return n;
}

LocalPool& DriverPool()
{
    static LocalPool pool;
    return pool;
}

void* DriverNew(std::size_t size)
{
    return State().Win9x ? DriverPages().New(size) : DriverPool().New(size);
}

void DriverDelete(void* p)
{
    // Whichever way the memory came, it goes back there.
    if (!DriverPages().Delete(p))
        DriverPool().Delete(p);
}

// data_ is declared before size_, so it is already set when size_ tests it.
PoolBuffer::PoolBuffer(std::size_t size) : data_(static_cast<std::uint8_t*>(DriverNew(size))), size_(data_ ? size : 0)
{
    if (data_)
        std::memset(data_, 0, size_);
}

PoolBuffer::~PoolBuffer() { DriverDelete(data_); }

} // namespace driver
