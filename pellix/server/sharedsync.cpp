/*
 * Numbers the runs of a shared sync so that callers can wait for one that began after they asked,
 * with one mutex guarding the counters.
 */
#include "pellix/server/sharedsync.h"

namespace pellix {

bool SharedSync::Run(const std::function<bool()>& sync)
{
    std::unique_lock g(lock_);
    // The first run to begin from now on covers what the caller wrote before calling.
    const std::uint64_t needed = started_ + 1;
    while (finished_ < needed) {
        if (running_) {
            ++waiting_;
            ended_.wait(g);
            --waiting_;
            continue;
        }
        running_ = true;
        const std::uint64_t number = ++started_;
        // Released during the sync so that other callers can enter and queue for the next run.
        g.unlock();
        bool ok = false;
        try {
            ok = sync();
        } catch (...) {
            ok = false;
        }
        g.lock();
        finished_ = number;
        if (!ok)
            lastFailed_ = number;
        running_ = false;
        ended_.notify_all();
    }
    // With needed at 4, a failure of run 3 does not count, but one of run 4 or 5 does.
    return lastFailed_ < needed;
}

std::uint64_t SharedSync::Runs() const
{
    std::lock_guard g(lock_);
    return finished_;
}

} // namespace pellix

namespace pellix {

int SharedSync::Waiting() const
{
    std::lock_guard g(lock_);
    return waiting_;
}

} // namespace pellix
