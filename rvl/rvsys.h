#pragma once
// The smallest pieces of the class library: the lock, the busy flag, the event, the
// cursor guard, and what the running system is.
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

using DWORD = std::uint32_t;

// A re-entrant lock, entered and left explicitly.
class RVCriticalSection {
public:
    RVCriticalSection() = default;
    ~RVCriticalSection() = default;
    RVCriticalSection(const RVCriticalSection&) = delete;
    RVCriticalSection& operator=(const RVCriticalSection&) = delete;

    bool Enter();
    // Leaving a section this thread does not hold does nothing.
    bool Leave();
    // Enters when enter is true, else leaves; the time-out is not used.
    bool Lock(bool enter, int timeout = -1);

private:
    platform::CriticalSection section_;
};

// Holds a section for the life of a scope.
class RVAutoLock {
public:
    explicit RVAutoLock(RVCriticalSection& section) : section_(section) { section_.Enter(); }
    ~RVAutoLock() { section_.Leave(); }
    RVAutoLock(const RVAutoLock&) = delete;
    RVAutoLock& operator=(const RVAutoLock&) = delete;

private:
    RVCriticalSection& section_;
};

// Replaces a slot array by one of n slots that takes over the first count
// entries (the rest empty); false, and nothing changed, when it cannot be allocated.
// Shared by the string list and the owning list.
template <class Slot>
bool RVResizeSlots(std::unique_ptr<Slot[]>& slots, int count, int n)
{
    std::unique_ptr<Slot[]> resized(new (std::nothrow) Slot[n]);
    if (!resized)
        return false;
    for (int i = 0; i < count; ++i)
        resized[i] = std::move(slots[i]);
    slots = std::move(resized);
    return true;
}

// Frees slot i of the first count slots; the later ones move up one and the freed
// slot ends up last, empty. The caller checks the index and lowers its count.
template <class Slot>
void RVDeleteSlot(std::unique_ptr<Slot[]>& slots, int count, int i)
{
    slots[i].reset();
    for (int j = i; j + 1 < count; ++j)
        slots[j] = std::move(slots[j + 1]);
}

// A busy flag changed only by an interlocked exchange: -1 fresh, 0 free, 1 busy.
class RVInterlockedFlag {
public:
    RVInterlockedFlag() = default;
    // busy = true: true when the flag was free and is now the caller's.
    // busy = false: true when the flag was busy and is now free.
    bool Exchange(bool busy);
    std::int32_t Value() const { return word_.load(); }

private:
    std::atomic<std::int32_t> word_{-1};
};

// An unnamed manual-reset event, not signalled after construction.
class RVEvent {
public:
    RVEvent();
    ~RVEvent();
    RVEvent(const RVEvent&) = delete;
    RVEvent& operator=(const RVEvent&) = delete;

    bool Close();
    bool Set();
    bool Reset();
    // True when the event is signalled within ms milliseconds; false on a time-out,
    // without a handle, and when the wait itself failed (the event was closed).
    bool Wait(DWORD ms);

private:
    std::shared_ptr<platform::ManualResetEvent> Handle() const;

    mutable std::mutex handleLock_;
    std::shared_ptr<platform::ManualResetEvent> handle_;
};

// Shows a screen cursor for the life of the object (an hourglass over a block).
class RVSetCursor {
public:
    RVSetCursor() = default;
    explicit RVSetCursor(std::int16_t cursor) { Set(cursor); }
    ~RVSetCursor() { Restore(); }
    RVSetCursor(const RVSetCursor&) = delete;
    RVSetCursor& operator=(const RVSetCursor&) = delete;

    // The first call saves the screen's cursor; later calls keep that saved one.
    void Set(std::int16_t cursor);
    void Restore();

private:
    bool set_ = false;
    std::int16_t saved_ = 0;
};

// The OS version word: 0x10000 for the 9x platform or 0x20000 for NT, OR major << 8,
// OR minor. 0 when the version cannot be read (the next call tries again).
DWORD RVGetOsVersion();
bool RVIsWin9x();
bool RVIsNt4OrLater();
// NT 4.x exactly; NT 5.1 (XP) or later.
bool IsWinNT4();
bool IsWinNT51OrLater();

// Enables a privilege of the process by name ("SeShutdownPrivilege"); true on the 9x
// platform, else only when the process really holds the privilege now.
bool RVEnablePrivilege(const char* name);
// True when the library loads (it is released again at once).
bool RVIsLibraryLoadable(const char* file);

// Milliseconds since the first call in the process (which returns 0).
DWORD RVElapsedTicks();

// The language id of the system default locale; 0 when it cannot be read.
DWORD RVGetSystemLanguage();
bool RVIsJapaneseSystem();
bool RVIsEnglishSystem();

bool RVIsKeyDown(int virtualKey);
bool RVForceForegroundWindow(void* window);

// Forgets the version word, the language and the first tick, so that tests can
// run each answer of the platform.
void RVResetSystemCaches();
