/*
 * Shares each program's run state and requests through a registry value, with a named mutex as the
 * lock between processes. The setters combine a code with a drive and pass it to WriteRunStatus,
 * which takes the lock, reads the current value, decides, writes and releases. The lock is the
 * existence of the mutex name: creating it takes the lock, and closing its handle gives it up. The
 * handle and the thread that took it sit in one slot guarded by slotLock. Plain reads take no
 * lock.
 */
#include "common/runstatus.h"

#include "common/langtext.h"
#include "common/regvalues.h"
#include "platform/clock.h"
#include "platform/kernelobj.h"

#include <mutex>
#include <thread>

using platform::HKEY_CURRENT_USER;

namespace {

// The one handle slot of the process, with the thread that holds it.
std::mutex slotLock;
platform::HANDLE slot = nullptr;
std::thread::id holder;
RUNSTATUS lastOwn = 0;

bool TryLockOnce()
{
    platform::HANDLE h = platform::CreateMutex(true, kRunStatusLockName);
    // The lock is won only when this call created the name. A handle to an existing mutex is
    // closed below, since keeping it would keep the name alive after its holder lets go.
    if (h && platform::GetLastError() != platform::ERROR_ALREADY_EXISTS) {
        std::lock_guard hold(slotLock);
        slot = h;
        holder = std::this_thread::get_id();
        return true;
    }
    if (h) platform::CloseHandle(h);
    return false;
}

bool IsRequest(RUNSTATUS v) { return (v & RUNSTATUS_REQUEST) != 0; }

bool SetOwn(const char* key, RUNSTATUS code, unsigned drive, RUNSTATUS* last)
{
    // The drive goes above the low 16 bits: code 0x1022 with drive 3 gives 0x00031022.
    RUNSTATUS v = code | drive << 16;
    if (last) {
        if (IsRequest(v) && IsRequest(*last)) return false;
        *last = v;
    }
    return WriteRunStatus(key, v);
}

} // namespace

RUNSTATUS ReadRunStatus(const char* keyPath)
{
    platform::DWORD v = 0;
    return common::ReadRegDword(HKEY_CURRENT_USER, keyPath, "RunStatus", v) ? v : 0;
}

bool LockRunStatus(bool lock, unsigned timeoutMs)
{
    if (!lock) {
        platform::HANDLE h = nullptr;
        {
            std::lock_guard hold(slotLock);
            if (!slot || holder != std::this_thread::get_id()) return false;
            h = slot;
            slot = nullptr;
            holder = {};
        }
        platform::CloseHandle(h);
        return true;
    }
    {
        std::lock_guard hold(slotLock);
        if (slot && holder == std::this_thread::get_id()) return false;
    }
    std::uint32_t start = platform::GetTickCount();
    // The wait is cut into about a hundred sleeps: 2000 ms gives steps of 20 ms, and a timeout
    // under 100 ms gives 1 ms instead of 0.
    unsigned step = timeoutMs / 100 ? timeoutMs / 100 : 1;
    for (;;) {
        if (TryLockOnce()) return true;
        if (timeoutMs == 0) return false;
        platform::Sleep(step);
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (platform::GetTickCount() - start >= timeoutMs) return false;
    }
}

bool WriteRunStatus(const char* keyPath, RUNSTATUS value)
{
    std::uint32_t start = platform::GetTickCount();
    for (;;) {
        if (LockRunStatus(true, 0)) {
            RUNSTATUS current = ReadRunStatus(keyPath);
            if (IsRequest(value) && current == 0) {
                LockRunStatus(false, 0);
                return false;
            }
            // A plain state replaces even a pending request; only a request on top of a request
            // has to wait.
            if (!IsRequest(value) || !IsRequest(current)) {
                bool ok = common::WriteRegDwordExisting(HKEY_CURRENT_USER, keyPath, "RunStatus", value);
                LockRunStatus(false, 0);
                return ok;
            }
            // The lock is given up before sleeping, so that another process can replace the
            // pending request meanwhile.
            LockRunStatus(false, 0);
        }
        if (platform::GetTickCount() - start > kRunStatusGiveUpMs) return false;
        platform::Sleep(kRunStatusRetryMs);
    }
}

bool SetOstrelRunStatus(RUNSTATUS code, unsigned drive) { return SetOwn(LangText(21), code, drive, &lastOwn); }
bool SetMirelRunStatus(RUNSTATUS code, unsigned drive) { return SetOwn(LangText(22), code, drive, nullptr); }
bool SetLurvenRunStatus(RUNSTATUS code, unsigned drive) { return SetOwn(LangText(23), code, drive, nullptr); }
RUNSTATUS GetOstrelRunStatus() { return ReadRunStatus(LangText(21)); }
RUNSTATUS GetMirelRunStatus() { return ReadRunStatus(LangText(22)); }
RUNSTATUS GetLurvenRunStatus() { return ReadRunStatus(LangText(23)); }
RUNSTATUS LastOwnRunStatus() { return lastOwn; }
void ResetLastOwnRunStatus() { lastOwn = 0; }

bool IsMirelActive()
{
    const char* name = LangText(26);
    return GetMirelRunStatus() == RUNSTATUS_ACTIVE && *name && platform::MutexExists(name);
}
