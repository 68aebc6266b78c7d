#pragma once
// In-process locks and events: the critical section, the manual-reset event and the
// interlocked exchange that the class library builds on.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// A re-entrant lock owned by one thread at a time. Leaving a section the calling
// thread does not own is refused (false) instead of corrupting the lock.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    bool TryEnter();
    bool Leave();
    bool OwnedByCurrentThread() const;

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    unsigned depth_ = 0;
};

enum : std::uint32_t { INFINITE = 0xFFFFFFFF };

enum class WaitResult { Signaled, Timeout, Failed };

// An unnamed manual-reset event. Close wakes every waiter with Failed: a wait on an
// event that went away is not a signal.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    bool Set();
    bool Reset();
    WaitResult Wait(std::uint32_t ms);
    void Close();
    bool IsClosed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool set_;
    bool closed_ = false;
};

// CreateEvent for an unnamed manual-reset event; null when it cannot be made.
std::shared_ptr<ManualResetEvent> CreateManualResetEvent(bool initiallySet = false);

// SetThreadPriority(THREAD_PRIORITY_TIME_CRITICAL) for the calling thread: the highest
// priority of its ordinary class. Refused without the right to raise priorities
// (false), and the thread runs on as it was.
bool SetCurrentThreadTimeCritical();

// Stores value and returns the previous one, atomically.
std::int32_t InterlockedExchange(std::atomic<std::int32_t>& target, std::int32_t value);

} // namespace platform
