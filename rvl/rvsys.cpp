/*
 * Wraps the platform's lock, event, cursor and system queries in the forms the class library uses.
 * The system facts (version word, language id, first tick) are read on first use and kept in
 * atomics without a lock; RVResetSystemCaches empties them. The version tests all decode the one
 * word that RVGetOsVersion builds, and the language tests the one id from RVGetSystemLanguage.
 * Event calls work on a shared copy of the handle, so a Close on another thread cannot free it
 * under them.
 */
#include "rvl/rvsys.h"

#include "platform/clock.h"
#include "platform/privilege.h"
#include "platform/sysinfo.h"

#include <cstdlib>
#include <string>

bool RVCriticalSection::Enter()
{
    section_.Enter();
    return true;
}

bool RVCriticalSection::Leave()
{
    section_.Leave();
    return true;
}

bool RVCriticalSection::Lock(bool enter, int)
{
    return enter ? Enter() : Leave();
}

bool RVInterlockedFlag::Exchange(bool busy)
{
    const std::int32_t previous = platform::InterlockedExchange(word_, busy ? 1 : 0);
    // A fresh flag holds -1, which matches neither value, so the first exchange returns false in
    // either direction although the word changes.
    return busy ? previous == 0 : previous == 1;
}

RVEvent::RVEvent() : handle_(platform::CreateManualResetEvent(false)) {}

RVEvent::~RVEvent()
{
    Close();
}

std::shared_ptr<platform::ManualResetEvent> RVEvent::Handle() const
{
    std::lock_guard<std::mutex> guard(handleLock_);
    return handle_;
}

bool RVEvent::Close()
{
    std::shared_ptr<platform::ManualResetEvent> handle;
    {
        std::lock_guard<std::mutex> guard(handleLock_);
        // Swapping under the lock hands the event to one caller; a second Close finds nothing and
        // returns false.
        handle.swap(handle_);
    }
    if (!handle)
        return false;
    handle->Close();
    return true;
}

bool RVEvent::Set()
{
    auto handle = Handle();
    return handle && handle->Set();
}

bool RVEvent::Reset()
{
    auto handle = Handle();
    return handle && handle->Reset();
}

bool RVEvent::Wait(DWORD ms)
{
    // The lock is held just for the copy. Held through the wait, it would block the Close that is
    // meant to end the wait.
    auto handle = Handle();
    if (!handle)
        return false;
    return handle->Wait(ms) == platform::WaitResult::Signaled;
}

void RVSetCursor::Set(std::int16_t cursor)
{
    if (!set_)
        saved_ = platform::GetScreenCursor();
    platform::SetScreenCursor(cursor);
    set_ = true;
}

void RVSetCursor::Restore()
{
    if (set_)
        platform::SetScreenCursor(saved_);
}

namespace {
// Filled on first use; a race fills them twice with the same value.
std::atomic<DWORD> osVersionWord{0};
std::atomic<bool> languageRead{false};
std::atomic<DWORD> languageId{0};
std::atomic<bool> firstTickTaken{false};
std::atomic<DWORD> firstTick{0};
} // namespace

DWORD RVGetOsVersion()
{
    // Zero stands for "not read yet", so a failed reading is not kept.
    if (DWORD word = osVersionWord.load())
        return word;
    platform::OsVersionInfo info;
    if (!platform::GetVersionEx(&info))
        return 0;
    // Version 5.1 on NT gives 0x0501, and with the platform bit 0x20501.
    DWORD word = ((info.majorVersion & 0xFF) << 8) | (info.minorVersion & 0xFF);
    if (info.platformId == platform::VER_PLATFORM_WIN32_WINDOWS)
        word |= 0x10000;
    else if (info.platformId == platform::VER_PLATFORM_WIN32_NT)
        word |= 0x20000;
    osVersionWord.store(word);
    return word;
}

bool RVIsWin9x()
{
    return (RVGetOsVersion() & 0x10000) != 0;
}

bool RVIsNt4OrLater()
{
    const DWORD word = RVGetOsVersion();
    // The smallest word accepted is 0x20400, NT 4.0.
    return (word & 0x20000) != 0 && word > 0x203FF;
}

bool IsWinNT4()
{
    const DWORD word = RVGetOsVersion();
    return word >= 0x20400 && word <= 0x204FF;
}

bool IsWinNT51OrLater()
{
    const DWORD word = RVGetOsVersion();
    return word >= 0x20501 && word <= 0x2FFFE;
}

bool RVEnablePrivilege(const char* name)
{
    if (RVIsWin9x())
        return true;
    platform::Luid luid;
    if (!platform::LookupPrivilegeValue(name, &luid))
        return false;
    // The adjusting call succeeds even for a privilege the process lacks; only its
    // last error tells whether the privilege was granted.
    return platform::AdjustTokenPrivilege(luid, true) && platform::GetLastError() == platform::ERROR_SUCCESS;
}

bool RVIsLibraryLoadable(const char* file)
{
    return platform::IsLibraryLoadable(file);
}

DWORD RVElapsedTicks()
{
    const DWORD now = platform::GetTickCount();
    if (!firstTickTaken.load()) {
        // The tick is stored before its flag, so a thread that sees the flag also sees the tick.
        firstTick.store(now);
        firstTickTaken.store(true);
        return 0;
    }
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 0x20.
    return now - firstTick.load();
}

DWORD RVGetSystemLanguage()
{
    if (!languageRead.load()) {
        const std::string text = platform::GetSystemLanguageText();
        char* end = nullptr;
        // The text is hexadecimal: "0411" gives 1041, the Japanese id.
        const unsigned long id = std::strtoul(text.c_str(), &end, 16);
        languageId.store(text.empty() ? 0 : static_cast<DWORD>(id));
        // An empty text is remembered too, as 0, until the caches are reset.
        languageRead.store(true);
    }
    return languageId.load();
}

bool RVIsJapaneseSystem()
{
    return (RVGetSystemLanguage() & 0xFFFF) == 1041;
}

bool RVIsEnglishSystem()
{
    // The low ten bits are the primary language, so 0x409 (US) and 0x809 (UK) both match.
    return (RVGetSystemLanguage() & 0x3FF) == 9;
}

bool RVIsKeyDown(int virtualKey)
{
    return platform::GetKeyState(virtualKey) < 0;
}

bool RVForceForegroundWindow(void* window)
{
    return platform::ForceForegroundWindow(window);
}

void RVResetSystemCaches()
{
    osVersionWord.store(0);
    languageRead.store(false);
    languageId.store(0);
    firstTickTaken.store(false);
    firstTick.store(0);
}
