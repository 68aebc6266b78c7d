/*
 * Implements events on a mutex and condition variable, and system threads on std::thread. These
 * functions touch an event's flag only under its lock, so a set that comes before the wait is
 * still seen. A thread stays in the table under its handle until a wait takes it out and joins it.
 */
#include "platform/ntsync.h"

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace platform::nt {

namespace {

// Guards both the table and the handle counter.
std::mutex threadsLock;
std::map<HANDLE, std::unique_ptr<std::thread>> threads;
HANDLE nextThread = 0x7000;

} // namespace

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, bool state)
{
    std::lock_guard g(event->lock);
    event->type = type;
    event->signalled = state;
}

std::int32_t KeSetEvent(KEVENT* event)
{
    std::lock_guard g(event->lock);
    std::int32_t previous = event->signalled ? 1 : 0;
    event->signalled = true;
    // One wake-up is enough here, because the waiter that gets through clears the flag again; a
    // notification event stays set, so all waiters may pass.
    if (event->type == EVENT_TYPE::SynchronizationEvent)
        event->changed.notify_one();
    else
        event->changed.notify_all();
    return previous;
}

void KeClearEvent(KEVENT* event)
{
    std::lock_guard g(event->lock);
    event->signalled = false;
}

NTSTATUS KeWaitForSingleObject(KEVENT* event, const std::uint32_t* timeoutMs)
{
    std::unique_lock g(event->lock);
    auto set = [event] { return event->signalled; };
    if (!timeoutMs)
        event->changed.wait(g, set);
    else if (!event->changed.wait_for(g, std::chrono::milliseconds(*timeoutMs), set))
        return STATUS_TIMEOUT;
    // Cleared under the same lock that saw it set, so no second waiter gets through. Two sets
    // before a wait release only one.
    if (event->type == EVENT_TYPE::SynchronizationEvent)
        event->signalled = false;
    return STATUS_SUCCESS;
}

NTSTATUS PsCreateSystemThread(HANDLE* handle, PKSTART_ROUTINE routine, void* context)
{
    std::lock_guard g(threadsLock);
    HANDLE h = nextThread++;
    // The routine may already be running before the handle is written for the caller.
    threads[h] = std::make_unique<std::thread>(routine, context);
    *handle = h;
    return STATUS_SUCCESS;
}

// The routine returns right after; nothing is left to do here.
void PsTerminateSystemThread(NTSTATUS) {}

NTSTATUS WaitForSystemThread(HANDLE handle)
{
    std::unique_ptr<std::thread> t;
    {
        std::lock_guard g(threadsLock);
        auto it = threads.find(handle);
        if (it == threads.end())
            return STATUS_INVALID_HANDLE;
        // Taken out under the lock but joined after its release, so a long join does not hold up
        // other creations or waits. A second wait on the handle gets STATUS_INVALID_HANDLE.
        t = std::move(it->second);
        threads.erase(it);
    }
    if (t->joinable())
        t->join();
    return STATUS_SUCCESS;
}

} // namespace platform::nt
