// Readiness, tray, location and power of a drive object.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/aspidevice.h"
#include "scsi/atapi.h"
#include "scsi/cachestamp.h"
#include "scsi/drives.h"
#include "scsi/teac.h"
#include "scsi/scsilog.h"
#include "scsi/tocbytes.h"

namespace {

// Tracks whether a drive is ready and where its tray stands, moves the tray, finds its place on
// the bus and sets its spin-down timer. TestReady turns sense codes into flags, and both waiting
// loops are built on it. Ready and tray answers are kept with a time stamp so that frequent
// callers do not flood the drive. Pending holds the one outstanding packet, and a new ready test
// or tray action is refused while it is set.
constexpr std::uint32_t kNotReadyCacheMs = 500;
constexpr std::uint32_t kTrayCacheMs = 500;
constexpr std::uint32_t kTrayRetryMs = 5000;

// Inactivity multipliers of mode page 0x0D, in milliseconds.
const int kInactivity[16] = {0,    125,   250,   500,    1000,   2000,   4000,   8000,
                             16000, 32000, 60000, 120000, 240000, 480000, 960000, 1920000};

std::atomic<RVDriveTextLookup> textLookup{nullptr};

std::string Text(int number)
{
    // The pointer is loaded once, so the one tested is the one called even if another thread
    // replaces it. Without a lookup, text 1047 reads "#1047".
    if (RVDriveTextLookup lookup = textLookup.load())
        return lookup(number);
    return "#" + std::to_string(number);
}

} // namespace

void RVSetDriveTextLookup(RVDriveTextLookup lookup) { textLookup.store(lookup); }

std::uint8_t RVDrive::TestReady(int seconds)
{
    // The value 1 marks a test under way; a call that comes in meanwhile gets the last flags
    // instead of sending a second request.
    if (ReadyStamp == 1)
        return ReadyFlags;
    // Only not-ready answers are reused, and not for virtual drives. A ready drive is asked each
    // time, so a removed disc shows at the next call.
    if (!IsVirtualDrive() && (ReadyFlags & DRIVE_NOT_READY) && TicksSince(ReadyStamp) < kNotReadyCacheMs)
        return ReadyFlags;
    // The busy flag is added to the answer only; the stored flags stay as they are.
    if (RVDriveWaiting())
        return ReadyFlags | DRIVE_BUSY;
    if (Pending)
        return DRIVE_BUSY;

    ReadyStamp = 1;
    AspiTestReady(DeviceId, &Pending);
    WaitPacket(Pending, seconds);
    Pending = nullptr;

    DWORD code = AspiSenseCode();
    bool unitAttention = code == 0x062800 || code == 0x062900;
    // The block may have been refused before any request: its error tells, and a
    // sense code left from an earlier request does not count.
    if (AspiError() == ASPI_BUSY) {
        ReadyFlags = DRIVE_BUSY;
    } else if ((AspiError() == 0 && code == 0) || unitAttention) {
        // A unit attention says the medium may have changed, however quickly.
        if ((ReadyFlags & DRIVE_NOT_READY) || unitAttention)
            InvalidateCache();
        ReadyFlags = DRIVE_READY;
        TrayState = TRAY_CLOSED;
    } else if ((code & 0xFFFF00) == 0x023A00) {
        // The mask drops the last byte, so 0x023A01 (tray closed) and 0x023A02 (tray open) both
        // mean no medium.
        ReadyFlags = DRIVE_NOT_READY | DRIVE_NO_MEDIUM;
    } else if ((code & 0xFFFF00) == 0x020400) {
        // 0x020401 says the drive is becoming ready, so no-medium is left out and
        // WaitWhileBecomingReady goes on waiting. Other qualifiers set both flags.
        ReadyFlags = (code & 0xFF) == 0x01 ? DRIVE_NOT_READY : DRIVE_NOT_READY | DRIVE_NO_MEDIUM;
    } else if ((code >> 16) == 2) {
        ReadyFlags = DRIVE_NOT_READY;
    } else {
        ScsiLog("AspiTestReady: %06X\n", static_cast<unsigned>(code));
        ReadyFlags = DRIVE_NOT_READY;
    }
    if (AspiError() == 2 || code == 0x062800)
        Calibrated = 0;
    // Ends the under-way mark. Leaving the function between the two stamps would keep it at 1 and
    // freeze the answer.
    ReadyStamp = CacheStamp();
    return ReadyFlags;
}

bool RVDrive::IsReady(int seconds)
{
    std::uint32_t start = platform::GetTickCount();
    for (;;) {
        if (TestReady(3) & DRIVE_READY)
            return true;
        // Checked after the test, so zero or negative seconds still give one try.
        if (TicksSince(start) >= static_cast<std::uint32_t>(std::max(seconds, 0)) * 1000u)
            return false;
        // A not-ready answer comes from the cache for a while: do not spin on it.
        platform::Sleep(10);
    }
}

bool RVDrive::WaitWhileBecomingReady(std::uint32_t ms)
{
    const std::uint32_t start = platform::GetTickCount();
    for (;;) {
        const std::uint8_t flags = TestReady(3);
        if (flags & DRIVE_READY)
            return true;
        // An empty drive ends the wait early, but not while it reports busy, when the flag may be
        // out of date.
        if (((flags & DRIVE_NO_MEDIUM) && !(flags & DRIVE_BUSY)) || TicksSince(start) >= ms)
            return false;
        platform::Sleep(100);
    }
}

std::uint8_t RVDrive::GetTrayState()
{
    // A locked tray is not asked about; its state lasts until LoadEject changes it. A zero stamp
    // means there is no cached answer.
    if (RVDriveWaiting() || TrayState == TRAY_LOCKED || (TrayStamp != 0 && TicksSince(TrayStamp) < kTrayCacheMs))
        return TrayState;
    if (AspiTestReady(DeviceId) == 0) {
        TrayState = TRAY_CLOSED;
    } else if (!AspiIsAtapi(DeviceId) && DriveType != 0x0601 && Scsi3) {
        std::uint8_t status[64] = {};
        // A failed request leaves the previous state in place; the ready test below steps in only
        // if that was unknown.
        if (AspiMechanismStatus(DeviceId, status, sizeof status) == 0)
            TrayState = status[1] & 0x10 ? TRAY_OPEN : TRAY_CLOSED;
    } else if (!AspiIsAtapi(DeviceId) && DriveType != 0x0601 && Teac) {
        TrayState = Teac->IsTrayClosed() ? TRAY_CLOSED : TRAY_OPEN;
    }
    if (TrayState == TRAY_UNKNOWN)
        TrayState = AspiTestReady(DeviceId) == 0 ? TRAY_CLOSED : TRAY_OPEN;
    TrayStamp = CacheStamp();
    return TrayState;
}

// False means that the action was refused before it was sent. True does not promise success, as
// the loop also ends on a timeout or when the retry time is over.
bool RVDrive::LoadEject(int action)
{
    if (action == TRAY_TOGGLE)
        action = GetTrayState() == TRAY_CLOSED ? TRAY_EJECT : TRAY_LOAD;
    if (action == TRAY_EJECT) {
        // A locked tray would refuse to open, so removal is allowed first, also when the state is
        // not known.
        if (TrayState == TRAY_LOCKED || TrayState == TRAY_UNKNOWN)
            AspiAllowRemoval(DeviceId);
        Calibrated = 0;
    }
    // Pop-up and changer mechanisms are not driven; a caddy cannot be loaded.
    std::uint8_t mechanism = Capabilities[6];
    // The top three bits give the mechanism: 0x20 passes both tests, 0x40 and above are refused,
    // and 0x00 can be ejected but not loaded.
    if (mechanism & 0xC0)
        return false;
    if (action == TRAY_LOAD && (mechanism & 0xE0) == 0)
        return false;

    std::uint32_t start = platform::GetTickCount();
    for (;;) {
        if (Pending)
            return false;
        switch (action) {
        case TRAY_LOAD: AspiLoad(DeviceId, &Pending); break;
        case TRAY_EJECT: AspiEject(DeviceId, &Pending); break;
        case TRAY_LOAD_LOCK:
            AspiLoad(DeviceId, &Pending);
            // The load must finish before the lock is sent. Clearing Pending keeps the common wait
            // below from waiting on the same packet again.
            WaitPacket(Pending, 180);
            Pending = nullptr;
            AspiPreventAllow(DeviceId, true);
            break;
        case TRAY_ALLOW_REMOVAL:
            if (int r = AspiAllowRemoval(DeviceId); r == 2 || r == 6)
                AspiSenseCode() = 0;
            break;
        default: return false;
        }
        if (Pending) {
            WaitPacket(Pending, 180);
            Pending = nullptr;
        }
        DWORD code = AspiSenseCode();
        // 0x023A01 after a load and 0x023A02 after an eject say that the tray is where it was
        // wanted, only without a disc.
        if (code == 0 || AspiError() == ASPI_TIMEOUT || (action == TRAY_LOAD && code == 0x023A01) ||
            (action == TRAY_EJECT && code == 0x023A02))
            break;
        if (TicksSince(start) >= kTrayRetryMs)
            break;
        platform::Sleep(1000);
    }
    // Unlocking turns a locked tray into a closed one; from any other state the position is
    // unknown and has to be asked again. The other action values double as tray states.
    if (action == TRAY_ALLOW_REMOVAL)
        TrayState = TrayState == TRAY_LOCKED ? TRAY_CLOSED : TRAY_UNKNOWN;
    else
        TrayState = static_cast<std::uint8_t>(action);
    // A real tray needs a moment after the action; a virtual one has none.
    if (RVIsNt4OrLater() && !IsVirtualDrive())
        platform::Sleep(500);
    return true;
}

int RVDrive::GetIdePosition()
{
    // -1 means not searched yet and -2 searched without success, so a failed search is not
    // repeated. Callers see -1 for both.
    if (IdePosition == -1 && AspiIsAtapi(DeviceId)) {
        ThreadAtapi atapi;
        const int slave[] = {3, 1};
        const int master[] = {2, 0};
        // The position pair is chosen by TargetId, so of two identical drives each looks on its
        // own side.
        const int* positions = TargetId != 0 ? slave : master;
        for (int round = 0; round < 3 && IdePosition == -1; ++round) {
            for (int i = 0; i < 2; ++i) {
                std::uint8_t answer[96] = {};
                // The first 32 bytes hold the header, vendor and product fields; the firmware
                // revision after them is not compared.
                if (atapi.Inquire(positions[i], answer, sizeof answer) && std::memcmp(answer, Inquiry, 32) == 0) {
                    IdePosition = positions[i];
                    break;
                }
            }
        }
        if (IdePosition == -1)
            IdePosition = -2;
    }
    return IdePosition < 0 ? -1 : IdePosition;
}

std::string RVDrive::GetIdePositionText()
{
    int position = GetIdePosition();
    // Positions 0 to 3 select texts 1047 to 1050. When none was found, TargetId picks one of the
    // next two.
    if (position >= 0)
        return Text(1047 + position);
    return Text(TargetId == 0 ? 1051 : 1052);
}

const char* RVDrive::GetLocationText(char* buffer)
{
    char* out = buffer ? buffer : LocationText;
    // The caller's buffer must be at least as large as LocationText. Without a buffer the text
    // lives in the drive object and the next such call overwrites it.
    std::size_t size = sizeof LocationText;
    if (AspiIsAtapi(DeviceId))
        std::snprintf(out, size, "%s", GetIdePositionText().c_str());
    else if (AspiIsScsi(DeviceId) && AspiCountScsiAdapters() == 1)
        std::snprintf(out, size, "ID %d", TargetId);
    else if (AspiIsScsi(DeviceId))
        std::snprintf(out, size, "Host-ID=%d, Target-ID=%d", HostId, TargetId);
    else
        std::snprintf(out, size, "Unknown");
    return out;
}

bool RVDrive::SetInactivityTimer(int ms)
{
    // -1 asks for the original setting back; if none was saved, there is nothing to undo.
    if (ms == -1 && SavedInactivity == -1)
        return true;
    // Saved once, before the first change, so later calls do not replace the original with a value
    // set here.
    if (SavedInactivity == -1) {
        std::uint8_t page[16] = {};
        if (ModeSense(0x0D, page, sizeof page)) {
            SavedInactivity = page[3];
        } else if (ModeSense(0x1A, page, sizeof page)) {
            // Both timers share one int, idle in the low half. The cap at 0xFFFE keeps two full
            // halves from giving 0xFFFFFFFF, which is -1 and would read as nothing saved.
            std::uint32_t idle = std::min<std::uint32_t>(platform::GetBe32(page + 4), 0xFFFE);
            std::uint32_t standby = std::min<std::uint32_t>(platform::GetBe32(page + 8), 0xFFFE);
            SavedInactivity = static_cast<int>(idle | standby << 16);
        }
    }
    std::uint8_t page[12] = {};
    int length;
    if (IsDvdDrive()) {
        page[0] = 0x1A;
        page[1] = 10;
        page[3] = 3;
        std::uint32_t idle, standby;
        if (ms == -1) {
            idle = static_cast<std::uint32_t>(SavedInactivity) & 0xFFFF;
            standby = static_cast<std::uint32_t>(SavedInactivity) >> 16;
        } else {
            // Zero means no spin-down here, which is written as the largest positive 32-bit value.
            idle = standby = ms == 0 ? 0x7FFFFFFF : static_cast<std::uint32_t>(ms);
        }
        platform::PutBe32(page + 4, idle);
        platform::PutBe32(page + 8, standby);
        length = 12;
    } else {
        page[0] = 0x0D;
        page[1] = 6;
        int index;
        if (ms == -1) {
            index = SavedInactivity & 0xFF;
        } else if (ms <= 0) {
            index = 0;
        } else {
            // Takes the first step that is not shorter than the request: 5000 ms gives index 7,
            // 8000 ms. Anything above the table stays at 15.
            index = 15;
            for (int i = 0; i < 16; ++i)
                if (kInactivity[i] >= ms) {
                    index = i;
                    break;
                }
        }
        page[3] = static_cast<std::uint8_t>(index);
        // Seconds in a minute and blocks in a second, the MSF units this page also carries.
        page[5] = 60;
        page[7] = 75;
        length = 8;
    }
    return ModeSelect(page, length, 3);
}
