// Waiting for a ready drive before a disc is read or written: a short wait of its
// own, the tray loaded, then the program's window that asks for a disc; a virtual
// drive also asks the disc manager to put a disc in.
#include "common/keeper.h"
#include "common/modes.h"
#include "common/runstatus.h"
#include "platform/clock.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <atomic>

namespace {

std::atomic<const RVWaitReadyHooks*> hooks{nullptr};

constexpr std::int32_t kDiscCopy = 0x10000000;

// The maintenance timer of the program stays stopped for the whole wait.
class MainteStopped {
public:
    explicit MainteStopped(const RVWaitReadyHooks* h) : hooks_(h)
    {
        if (hooks_ && hooks_->EnableMainte)
            hooks_->EnableMainte(false);
    }
    ~MainteStopped()
    {
        if (hooks_ && hooks_->EnableMainte)
            hooks_->EnableMainte(true);
    }

private:
    const RVWaitReadyHooks* hooks_;
};

} // namespace

void RVSetWaitReadyHooks(const RVWaitReadyHooks* h) { hooks.store(h); }

bool RVDrive::WaitReady(int seconds)
{
    const RVWaitReadyHooks* h = hooks.load();
    MainteStopped stopped(h);
    const bool isVirtual = IsVirtualDrive();
    if (GetTrayState() != TRAY_OPEN) {
        const std::uint32_t limit = static_cast<std::uint32_t>(isVirtual ? 5 : std::max(seconds, 0)) * 1000u;
        const std::uint32_t start = platform::GetTickCount();
        for (;;) {
            const std::uint8_t flags = TestReady(3);
            if ((flags & DRIVE_READY) && ReloadDiscInfo())
                break;
            if (flags & DRIVE_NO_MEDIUM)
                break;
            if (platform::GetTickCount() - start >= limit)
                break;
            WaitPumping(500);
        }
    } else if (!isVirtual) {
        LoadEject(TRAY_LOAD);
    }
    bool result = IsReady(0);
    if (result)
        return true;
    if (isVirtual && (TestReady(3) & DRIVE_NO_MEDIUM)) {
        const bool copyTarget = CustomMode && h && h->ProjectKind && h->ProjectKind() == kDiscCopy && this == CurrentDrive;
        // The drive's own number, as it reports it in its INQUIRY data.
        SetMirelRunStatus(copyTarget ? RUNSTATUS_REQ_BLANKDISC : RUNSTATUS_REQ_SELECTDISC, Inquiry[44]);
    }
    if (h && h->WaitForDisc)
        result = h->WaitForDisc(*this);
    return result;
}
