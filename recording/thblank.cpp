#include "recording/thblank.h"

#include "platform/clock.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"

#include <algorithm>

namespace {

std::atomic<std::int32_t> blankFlag{0};

// A drive still busy with the erase it accepted ("long write in progress").
constexpr std::uint32_t kLongWriteInProgress = 0x020408;
constexpr int kMaxTimeOut = 4800;

} // namespace

TThreadBlank::TThreadBlank() : TDiscThread(false) {}

TThreadBlank::~TThreadBlank() { EndThread(); }

std::atomic<std::int32_t>& TThreadBlank::MessageFlag() { return blankFlag; }

void TThreadBlank::Execute()
{
    const std::int64_t start = platform::WallClockSeconds();
    if (TimeOut == 0)
        TimeOut = kMaxTimeOut;
    if (!Erase()) {
        EraseState = ERASE_FAILED;
        Done = true;
        SetDone();
        return;
    }
    EraseState = ERASE_ACCEPTED;
    // A drive reports the disc again only once the erase is over; asking earlier
    // only disturbs it.
    if (WaitUntil(start + std::min(TimeOut, 30), false))
        WaitUntil(start + TimeOut + 300, true);
    EraseState = Terminated() ? ERASE_CANCELLED : ERASE_FINISHED;
    Done = true;
    SetDone();
}

bool TThreadBlank::Erase()
{
    if (!Drive || Drive->DeviceId != ConfirmedDeviceId)
        return false;
    Drive->SetSpeed(0xFFFF);
    if (!Drive->IsErasableDisc())
        return false;
    EraseState = ERASE_SENDING;
    AspiPacket* pending = nullptr;
    Error = AspiBlank(Drive->DeviceId, BlankType, BlankAddress, &pending);
    if (Error != 0) {
        SenseCode = AspiSenseCode();
        return false;
    }
    if (pending) {
        int r;
        while ((r = AspiWaitStep(pending, kMaxTimeOut, 100)) == -1)
            platform::Sleep(100);
        Error = r;
    }
    SenseCode = AspiSenseCode();
    return Error == 0 || SenseCode == kLongWriteInProgress;
}

// Sleeps in 100 ms steps until the moment (seconds since 1970), or with
// untilReadable until the drive reports the disc again; false when cancelled.
bool TThreadBlank::WaitUntil(std::int64_t end, bool untilReadable)
{
    while (!Terminated()) {
        if (platform::WallClockSeconds() >= end)
            return true;
        if (untilReadable && Drive->ReloadDiscInfo())
            return true;
        platform::Sleep(100);
    }
    return false;
}
