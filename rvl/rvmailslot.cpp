/*
 * Moves datagrams through mailslots with a receive side and a send side, each keeping its own
 * handle and name, while both share one lock and one last-error value through a virtual base. Open
 * on either side works out the wanted name, closes the handle when that name differs from the
 * stored one, and makes a new handle when none is held, so asking again for the same name keeps
 * the open slot. A null handle means closed throughout. Reads and writes do not take the lock, so
 * callers must keep them from overlapping an Open or Close in another thread.
 */
#include "rvl/rvmailslot.h"

#include "platform/clock.h"
#include "platform/mailslot.h"
#include "rvl/rvnetwork.h"

#include <vector>

namespace {

// The sides keep null while closed; the mailslot calls fail with INVALID_HANDLE_VALUE.
platform::HANDLE Opened(platform::HANDLE handle)
{
    // Folding the failure value into null lets a plain test of the handle tell open from closed.
    return handle == platform::INVALID_HANDLE_VALUE ? nullptr : handle;
}

// The computer name used to drop an NT redirector's cached target; no computer of
// the network bears it.
constexpr const char* NowhereComputer = "NOWHERE-$MS";

bool StartsWithBackslash(const char* text) { return text && text[0] == '\\'; }

// The part of a target from its third backslash on ("\mailslot\...").
std::string SlotPart(const std::string& target)
{
    // The search starts behind the two leading backslashes: in "\\PC\mailslot\x" it finds index 4,
    // which gives "\mailslot\x". A bare "\\PC" has no such part.
    std::size_t third = target.size() > 2 ? target.find('\\', 2) : std::string::npos;
    return third == std::string::npos ? std::string() : target.substr(third);
}

} // namespace

// A slot can be created on the local computer only, so the computer named is replaced:
// "\\PC\mailslot\x" becomes "\\.\mailslot\x". A name without a third backslash comes back
// unchanged.
std::string RVMailslotRecvName(const std::string& name)
{
    const std::string slot = SlotPart(name);
    return slot.empty() ? name : "\\\\." + slot;
}

// --- Receive side ------------------------------------------------------------

RVMailslotRecv::~RVMailslotRecv() { CloseHandle(); }

void RVMailslotRecv::CloseHandle()
{
    if (handle_)
        platform::CloseHandle(handle_);
    handle_ = nullptr;
}

bool RVMailslotRecv::Create()
{
    // With a time-out of 0 a read returns at once when nothing waits.
    handle_ = Opened(platform::CreateMailslot(name_.c_str(), 0, readTimeout_));
    if (!handle_)
        SetError(platform::GetLastError());
    return handle_ != nullptr;
}

bool RVMailslotRecv::Open(const char* name)
{
    RVAutoLock hold(Section);
    // Text without a leading backslash counts as no name here and reopens the stored one. This
    // lets SetTarget pass a bare computer name to both sides.
    if (name_.empty() && !StartsWithBackslash(name))
        return false;
    const std::string wanted = RVMailslotRecvName(StartsWithBackslash(name) ? std::string(name) : name_);
    if (wanted != name_)
        CloseHandle();
    name_ = wanted;
    if (!handle_ && !Create())
        RVNetDebugMessageF("%s(%d) Error: Open!\nRecvName=%s\nResult=%d", "RVMAIL", __LINE__, name_.c_str(),
                           static_cast<int>(GetError()));
    return handle_ != nullptr;
}

bool RVMailslotRecv::OpenRetry(const char* name, DWORD limitMs)
{
    if (!StartsWithBackslash(name))
        return false;
    RVAutoLock hold(Section);
    const std::string wanted = RVMailslotRecvName(name);
    if (handle_ && wanted == name_)
        return true;
    CloseHandle();
    name_ = wanted;
    // The unsigned difference below stays right when the tick counter wraps past zero.
    const std::uint32_t start = platform::GetTickCount();
    while (platform::GetTickCount() - start < limitMs) {
        // Waiting helps only against a name already taken, so any other error ends the loop.
        if (Create() || GetError() != platform::ERROR_ALREADY_EXISTS)
            break;
        // Let the other side of the pair open or close while we wait.
        Section.Leave();
        platform::Sleep(100);
        // The lock must be held again before the next Create and when hold is released.
        Section.Enter();
    }
    return handle_ != nullptr;
}

bool RVMailslotRecv::Close()
{
    RVAutoLock hold(Section);
    const bool wasOpen = handle_ != nullptr;
    CloseHandle();
    return wasOpen;
}

bool RVMailslotRecv::Read(void* buffer, DWORD size) { return Read(buffer, &size); }

// The size goes in as the buffer's capacity and comes out as the bytes read, 0 on failure.
bool RVMailslotRecv::Read(void* buffer, DWORD* size)
{
    if (!handle_) {
        SetError(platform::ERROR_INVALID_HANDLE);
        *size = 0;
        return false;
    }
    DWORD read = 0;
    if (!platform::ReadFile(handle_, buffer, *size, &read) || read == 0) {
        SetError(platform::GetLastError());
        *size = 0;
        return false;
    }
    *size = read;
    return true;
}

DWORD RVMailslotRecv::GetNextSize()
{
    DWORD next = platform::MAILSLOT_NO_MESSAGE;
    if (!handle_ || !platform::GetMailslotInfo(handle_, nullptr, &next, nullptr, nullptr))
        return 0;
    // No message, a closed slot and a failed query all give 0, so 0 does not tell them apart.
    return next == platform::MAILSLOT_NO_MESSAGE ? 0 : next;
}

bool RVMailslotRecv::LastFromThisComputer() const
{
    return handle_ && platform::MailslotLastFromThisComputer(handle_);
}

// --- Send side -------------------------------------------------------------

RVMailslotSend::~RVMailslotSend() { Close(); }

bool RVMailslotSend::Open(const char* target)
{
    RVAutoLock hold(Section);
    const bool given = target && *target;
    if (target_.empty() && !StartsWithBackslash(target))
        return false;
    // With "\\A\mailslot\x" stored, "B" gives "\\B\mailslot\x", "\\C\mailslot\y" is taken whole,
    // and null or empty text keeps the stored target.
    std::string wanted = target_;
    if (StartsWithBackslash(target))
        wanted = target;
    else if (given)
        wanted = "\\\\" + std::string(target) + SlotPart(target_);
    if (wanted != target_) {
        if (RVIsNt4OrLater() && handle_) {
            // NT keeps the last target of a handle; a target nobody has drops it.
            Close();
            // The old target is still stored here, so the probe uses the slot part the handle had.
            // This has to happen before the new target overwrites it.
            const std::string nowhere = "\\\\" + std::string(NowhereComputer) + SlotPart(target_);
            if (platform::HANDLE probe = Opened(platform::OpenMailslot(nowhere.c_str())))
                platform::CloseHandle(probe);
        }
        Close();
    }
    // Stored before the attempt, so after a failure a later Open without a name tries the same
    // target again.
    target_ = wanted;
    if (!handle_) {
        handle_ = Opened(platform::OpenMailslot(target_.c_str()));
        if (!handle_) {
            SetError(platform::GetLastError());
            RVNetDebugMessageF("%s(%d) Error: Open!\nSendName=%s\nResult=%d", "RVMAIL", __LINE__, target_.c_str(),
                               static_cast<int>(GetError()));
        }
    }
    return handle_ != nullptr;
}

bool RVMailslotSend::Close()
{
    if (handle_)
        platform::CloseHandle(handle_);
    handle_ = nullptr;
    return true;
}

bool RVMailslotSend::Write(const void* buffer, DWORD size) { return Write(buffer, &size); }

bool RVMailslotSend::Write(const void* buffer, DWORD* size)
{
    if (!handle_) {
        RVNetDebugMessageF("%s(%d) Error: Send!\nInvalid handle!", "RVMAIL", __LINE__);
        return false;
    }
    DWORD written = 0;
    if (!platform::WriteFile(handle_, buffer, *size, &written)) {
        SetError(platform::GetLastError());
        RVNetDebugMessageF("%s(%d) Error: Send!\nErrorCode=%d", "RVMAIL", __LINE__, static_cast<int>(GetError()));
        return false;
    }
    *size = written;
    return true;
}

// --- The pair ----------------------------------------------------------------

bool RVMailslot::SetTarget(const char* name)
{
    // The receive result is kept rather than returned at once, so the send side is still pointed
    // at the target when receiving failed.
    const bool received = RVMailslotRecv::Open(name);
    return RVMailslotSend::Open(name) && received;
}
