#pragma once
// The NT kernel's events and system threads, as a driver's own worker uses them.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/ntkernel.h"

namespace platform::nt {

enum : NTSTATUS { STATUS_TIMEOUT = 0x00000102 };

enum class EVENT_TYPE { NotificationEvent, SynchronizationEvent };

// KEVENT: a synchronization event releases one wait per set and resets itself; a
// notification event stays set until cleared.
struct KEVENT {
    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
    EVENT_TYPE type = EVENT_TYPE::SynchronizationEvent;
};

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, bool state);
std::int32_t KeSetEvent(KEVENT* event);
void KeClearEvent(KEVENT* event);
// timeoutMs null waits for ever; 0 only polls. STATUS_SUCCESS or STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(KEVENT* event, const std::uint32_t* timeoutMs);

using PKSTART_ROUTINE = void (*)(void* context);
// A system thread running routine(context); the handle names it to the waits below.
NTSTATUS PsCreateSystemThread(HANDLE* handle, PKSTART_ROUTINE routine, void* context);
// Returns from the calling system thread's routine.
void PsTerminateSystemThread(NTSTATUS status);
// Waits until a system thread has ended and forgets its handle. A driver that can
// unload needs it; the system's own drivers never do.
NTSTATUS WaitForSystemThread(HANDLE handle);

} // namespace platform::nt
