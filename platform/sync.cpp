/*
 * Implements a re-entrant lock and a manual-reset event, each on a plain mutex. The lock keeps an
 * owner id and a depth beside its mutex, so only the outermost Enter locks it and only the
 * matching Leave unlocks it. The event keeps its flags under its mutex and wakes waiters through a
 * condition variable; once closed it stays closed and refuses Set and Reset.
 */
#include "platform/sync.h"

#include <chrono>
#include <new>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

void CriticalSection::Enter()
{
    const auto self = std::this_thread::get_id();
    // Relaxed order is enough: a thread stores only its own id or the empty one, so it can read
    // its own id here only while it holds the mutex.
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

bool CriticalSection::TryEnter()
{
    const auto self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    if (!mutex_.try_lock())
        return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

bool CriticalSection::Leave()
{
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() || depth_ == 0)
        return false;
    if (--depth_ == 0) {
        // Cleared before the unlock, since afterwards another thread may already have stored its
        // id here.
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    return true;
}

bool CriticalSection::OwnedByCurrentThread() const
{
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool ManualResetEvent::Set()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_)
        return false;
    set_ = true;
    cond_.notify_all();
    return true;
}

bool ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_)
        return false;
    set_ = false;
    return true;
}

WaitResult ManualResetEvent::Wait(std::uint32_t ms)
{
    std::unique_lock<std::mutex> guard(mutex_);
    auto ready = [this] { return set_ || closed_; };
    if (ms == INFINITE)
        cond_.wait(guard, ready);
    else if (!cond_.wait_for(guard, std::chrono::milliseconds(ms), ready))
        return WaitResult::Timeout;
    // Closed outranks set, so an event that was set and then closed gives Failed.
    return closed_ ? WaitResult::Failed : WaitResult::Signaled;
}

void ManualResetEvent::Close()
{
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    cond_.notify_all();
}

bool ManualResetEvent::IsClosed() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return closed_;
}

bool SetCurrentThreadTimeCritical()
{
    // The top of the ordinary range, not a real-time class: a busy thread must not
    // shut out the rest of the machine.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // On Linux a thread id given here changes the nice value of that thread alone; -20 is the
    // highest priority.
    return ::setpriority(PRIO_PROCESS, tid, -20) == 0;
}

std::shared_ptr<ManualResetEvent> CreateManualResetEvent(bool initiallySet)
{
    try {
        return std::make_shared<ManualResetEvent>(initiallySet);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::int32_t InterlockedExchange(std::atomic<std::int32_t>& target, std::int32_t value)
{
    return target.exchange(value, std::memory_order_acq_rel);
}

} // namespace platform
