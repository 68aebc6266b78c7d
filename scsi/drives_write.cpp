// The drive object's writing: the per-drive mutexes between programs, the write
// state and its transfer to the recorder, writing blocks, calibration, closing
// and flushing.
#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/kernelobj.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "scsi/drivelock.h"
#include "scsi/teac.h"
#include "scsi/scsilog.h"

namespace {

constexpr DWORD kLongWriteInProgress = 0x020408;
// Shared by Lock and RVDriveLockedElsewhere, which must build the same name to meet.
constexpr const char* kLockName = "KAVRIN LockDrive=%03X";

platform::HANDLE AsHandle(void* handle) { return static_cast<platform::HANDLE>(handle); }

// A new mutex of this program, or null when another program holds the name.
void* CreateOwnMutex(const char* format, std::uint16_t deviceId)
{
    char name[64];
    std::snprintf(name, sizeof name, format, deviceId & 0xFFF);
    // An existing name still yields a handle, to the other program's mutex. It is closed at once,
    // since holding it would keep the name alive after that program lets go.
    platform::HANDLE handle = platform::CreateMutex(true, name);
    if (handle && platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        platform::CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

} // namespace

bool RVDrive::AttachMutex()
{
    if (!AttachHandle) {
        AttachHandle = CreateOwnMutex("KAVRIN AttachDrive=%03X", DeviceId);
        if (!AttachHandle)
            return false;
    }
    // AttachCount counts nested attaches, and the mutex lives while it is above 0. If the SPTI
    // attach fails, this one is undone, and the mutex is closed only if no earlier attach remains.
    ++AttachCount;
    if (!SptiAttach(DeviceId)) {
        if (--AttachCount < 1) {
            platform::CloseHandle(AsHandle(AttachHandle));
            AttachHandle = nullptr;
        }
        return false;
    }
    return true;
}

bool RVDrive::Attach() { return AttachMutex(); }

// False once nothing is attached, which is what ends the loop in Detach. SptiDetach runs even
// then.
bool RVDrive::Release()
{
    SptiDetach(DeviceId);
    if (!AttachHandle)
        return false;
    if (--AttachCount < 1) {
        platform::CloseHandle(AsHandle(AttachHandle));
        AttachHandle = nullptr;
    }
    return true;
}

bool RVDrive::Detach()
{
    bool first = Release();
    while (Release()) {
    }
    return first;
}

// Takes an attach along with the lock and gives it back on unlock, or when the lock cannot be had.
// Returns false if the wanted state already exists, so nested locks are not counted.
bool RVDrive::Lock(bool on)
{
    if (on && !LockHandle) {
        if (!AttachMutex())
            return false;
        LockHandle = CreateOwnMutex(kLockName, DeviceId);
        if (LockHandle)
            return true;
        Release();
        return false;
    }
    if (!on && LockHandle) {
        Release();
        platform::CloseHandle(AsHandle(LockHandle));
        LockHandle = nullptr;
        return true;
    }
    return false;
}

bool RVDrive::Unlock() { return Lock(false); }

bool RVDriveLockedElsewhere(const RVDrive& drive)
{
    if (drive.LockHandle)
        return false;
    char name[64];
    std::snprintf(name, sizeof name, kLockName, drive.DeviceId & 0xFFF);
    return platform::MutexExists(name);
}

bool RVDrive::SetTestWrite(bool on)
{
    // Only a real change drops the cached capabilities and TOCs. The write parameters are sent in
    // either case, which Reset relies on.
    if (TestWrite != (on ? 1 : 0)) {
        CapabilitiesStamp = 0;
        for (auto& stamp : TocStamp)
            stamp = 0;
    }
    TestWrite = on ? 1 : 0;
    if (Teac)
        return Teac->SetWriteMode();
    return Scsi3 && IsRecorder() && Scsi3->WriteParameters();
}

bool RVDrive::SetCloseDisc(bool on)
{
    CloseDisc = on ? 1 : 0;
    if (Scsi3 && IsRecorder())
        return Scsi3->WriteParameters();
    return Teac && Teac->SetWriteMode();
}

bool RVDrive::SetWriteType(int type)
{
    WriteType = static_cast<std::uint8_t>(type);
    return SetWriteMode();
}

bool RVDrive::SetWriteMode()
{
    ScsiLog("SetWriteMode: WriteType=%d, BlockMode=%2X, TestWrite=%d\n", WriteType, BlockMode, TestWrite);
    if (Teac)
        return Teac->SetWriteMode();
    return Scsi3 && IsRecorder() && Scsi3->WriteParameters();
}

bool RVDrive::SetRecordingMode(int mode, bool testWrite, int size)
{
    if (TestWrite != (testWrite ? 1 : 0)) {
        CapabilitiesStamp = 0;
        for (auto& stamp : TocStamp)
            stamp = 0;
    }
    // TestWrite changes only after the block mode has been accepted, so a refusal leaves the old
    // value in force.
    if (!SetBlockMode(mode, size))
        return false;
    TestWrite = testWrite ? 1 : 0;
    return SetWriteMode();
}

bool RVDrive::SetUnderrunProtection(bool on)
{
    if (!Scsi3)
        return false;
    Scsi3->SetUnderrunProtection(on);
    SetWriteMode();
    return true;
}

bool RVDrive::GetUnderrunProtection() { return Scsi3 && Scsi3->UnderrunProtection(); }

int RVDrive::GetBufferGauge()
{
    if (Scsi3 && IsRecorder())
        return Scsi3->GetBufferGauge();
    return Teac ? Teac->GetBufferGauge() : -1;
}

// Asked once: the drive takes write type 2 into page 05 or it does not.
bool RVDrive::SupportsSessionAtOnce()
{
    if (SaoSupported != -1)
        return SaoSupported == 1;
    if (DriveType == 0x0501) {
        SaoSupported = 1;
        return true;
    }
    if (!Scsi3 || !IsRecorder()) {
        SaoSupported = 0;
        return false;
    }
    std::uint8_t previous = WriteType;
    // Write type 2 is sent and page 05 read back, where the low four bits of byte 2 show what the
    // drive took. The old type is then sent again. If ModeSense fails, SaoSupported stays -1 and
    // the next call repeats the test.
    WriteType = 2;
    SetWriteMode();
    std::uint8_t page[56] = {};
    if (ModeSense(0x8005, page, sizeof page))
        SaoSupported = (page[2] & 0x0F) == 2 ? 1 : 0;
    WriteType = previous;
    SetWriteMode();
    return SaoSupported == 1;
}

int RVDrive::GetRunOutBlocks() const
{
    if (WriteType != 0 || (DriveType == 0x0501 && (BlockMode & 0x08)))
        return 0;
    return 2;
}

int RVDrive::GetNextWritableAddress()
{
    if (Scsi3 && IsRecorder())
        return Scsi3->GetNextWritableAddress();
    return Teac ? Teac->GetNextWritableAddress() : -1;
}

int RVDrive::GetNextWritableTrack()
{
    if (Teac)
        return Teac->GetNextWritableTrack();
    return Scsi3 && IsRecorder() ? Scsi3->GetNextWritableTrack() : -1;
}

int RVDrive::GetNextTrackAddress()
{
    int address;
    if (IsBlankDisc()) {
        address = 0;
    } else if (IsClosedLastSession()) {
        address = GetB0Address(0);
    } else {
        address = GetNextWritableAddress();
        // This drive's answer lacks the 150 blocks that a B0 time includes: 10000 becomes 10150.
        // -1 is left alone so that it still means no answer.
        if (DriveType == 0x0501 && address != -1)
            address += 150;
    }
    ScsiLog("Drive->GetNextTrackAddress() = %6d(%05XH);\n", address, static_cast<unsigned>(address));
    return address;
}

// Unlike GetNextTrackAddress, this gives -1 while the last session is open, as a new one can only
// follow a closed one.
int RVDrive::GetNextSessionAddress()
{
    int address = -1;
    if (IsBlankDisc())
        address = 0;
    else if (IsClosedLastSession())
        address = GetB0Address(0);
    ScsiLog("Drive->GetNextSessionAddress() = %6d(%05XH);\n", address, static_cast<unsigned>(address));
    return address;
}

// A disc without a next-session address has no write position either.
bool RVDrive::GetWritePosition(int& track, int& address)
{
    // The position for a blank disc, set before the first exit. The two outputs are a usable
    // position only when the result is true.
    track = 1;
    address = -150;
    if (!IsReady(0))
        return false;
    if (IsBlankDisc())
        return true;
    track = GetTrackCount() + 1;
    if (IsClosedLastSession()) {
        int b0 = GetB0Address(0);
        if (b0 == -1)
            return false;
        // Disc time to block address: a b0 of 30000 gives 29850.
        address = b0 - 150;
        return true;
    }
    int next = GetNextWritableAddress();
    if (next == -1)
        return false;
    address = Scsi3 ? next - 150 : next;
    return true;
}

bool RVDrive::SendCueSheet(RVWItems* items)
{
    // CD-Text is switched off in the caller's own items. Reset passes null, hence the check.
    if (items && items->CdText && !SupportsCdText())
        items->CdText = 0;
    if (Scsi3 && IsRecorder())
        return Scsi3->SendCueSheet(items);
    return Teac && Teac->SetSubcode(items);
}

bool RVDrive::PreWrite(int track, int lba, int blocks) { return Teac ? Teac->PreWrite(track, lba, blocks) : true; }
bool RVDrive::PostWrite(int track, int lba, int blocks) { return Teac ? Teac->PostWrite(track, lba, blocks) : true; }

// A drive that keeps answering "long write in progress" is given the write's
// own time-out, then the write fails.
bool RVDrive::Write(int lba, int count, int bytes, const void* buffer)
{
    if (Pending)
        return false;
    if (lba == -1)
        lba = NextAddress;
    else
        NextAddress = lba;
    if (bytes == -1)
        bytes = count * BlockSize;
    Written = 1;
    // The time-out shrinks with speed: at SpeedFactor 4, 180 s become 45 and 4800 s become 1200. A
    // factor of 0 counts as 1, which avoids a division by zero.
    int seconds = (DriveType == 0x0501 && WriteType != 0 ? 4800 : 180) / std::max(SpeedFactor, 1);
    const std::uint32_t start = platform::GetTickCount();
    const std::uint32_t limit = static_cast<std::uint32_t>(seconds) * 1000;
    bool ok = false;
    for (;;) {
        if (AspiWrite(DeviceId, lba, count, buffer, static_cast<std::uint32_t>(bytes), &Pending) == 0 && Pending)
            ok = WaitPacket(Pending, seconds) == 0;
        // Cleared on every pass, also before the loop is left, or the next Write would be refused
        // at its first check.
        Pending = nullptr;
        if (ok || AspiSenseCode() != kLongWriteInProgress)
            break;
        if (platform::GetTickCount() - start >= limit) {
            ScsiLog("Error: Write(%d, %d) long write in progress for %d s\n", lba, count, seconds);
            LastErrorText.Format("Write error = %06X", static_cast<unsigned>(AspiSenseCode()));
            break;
        }
        platform::Sleep(100);
    }
    // NextAddress moves on only after success, so a call with lba -1 after a failure aims at the
    // same blocks again.
    if (ok)
        NextAddress = lba + count;
    return ok;
}

bool RVDrive::PowerCalibration()
{
    // Having nothing to calibrate counts as success, and the sense code is cleared so that an
    // older error is not taken for one of this call.
    if (TestWrite || IsVirtualRecorder() || (!Scsi3 && !Teac)) {
        AspiSenseCode() = 0;
        return true;
    }
    return Teac ? Teac->PowerCalibration(false) : Scsi3->PowerCalibration(nullptr, 0);
}

bool RVDrive::CloseTrack(int track)
{
    bool ok = Teac ? Teac->CloseTrack(track) : Scsi3 && IsRecorder() && Scsi3->CloseTrack(track);
    // Dropped whether or not the close worked, since even a failed one may have changed the disc.
    InvalidateCache();
    if (ok) {
        NextTrack = track + 1;
        if (Teac && (BlockMode & 0x08))
            NextAddress += 2;
    }
    return ok;
}

bool RVDrive::CloseSession()
{
    bool ok = Teac ? Teac->CloseSession() : Scsi3 && IsRecorder() && Scsi3->CloseSession();
    InvalidateCache();
    if (ok) {
        // The same gaps as in GetSessionLeadOut, chosen before NextSession is raised: closing
        // session 1 adds 11250, closing session 2 adds 6750.
        NextAddress += NextSession == 1 ? 11250 : 6750;
        ++NextSession;
    }
    return ok;
}

bool RVDrive::FlushCache(int ms)
{
    if (Teac)
        return Teac->FlushCache();
    return Scsi3 && IsRecorder() && Scsi3->FlushCache(ms);
}

bool RVDrive::Reset(bool eject)
{
    ScsiLog("Drive->Reset(); Begin.\n");
    const std::uint8_t w = WriteType;
    const bool t = TestWrite != 0;
    const std::uint8_t s = TrayState;

    LoadEject(TRAY_ALLOW_REMOVAL);
    WriteType = 0;
    const bool wasReady = IsReady(0);
    bool ok = true;
    if (eject && TrayState != TRAY_OPEN) {
        LoadEject(TRAY_EJECT);
        LoadEject(TRAY_LOAD);
        bool ready = IsReady(0);
        for (std::uint32_t start = platform::GetTickCount(); !ready && platform::GetTickCount() - start < 30000;) {
            platform::Sleep(500);
            ready = IsReady(0);
        }
        // Not being ready is a failure only if the drive was ready before; a drive that was empty
        // from the start still gives true.
        if (wasReady && !ready)
            ok = false;
    }
    // Switching TestWrite over and back makes both calls see a change, so the caches are dropped
    // and the write parameters sent in each state, with the free blocks asked for in between.
    SetTestWrite(!t);
    InvalidateCache();
    GetFreeBlocks();
    SetTestWrite(t);
    InvalidateCache();
    GetFreeBlocks();
    if (DriveType != 0x1201) {
        SendCueSheet(nullptr);
        FlushCache(180000);
    }
    // This sets only the member; the SetTestWrite that follows sends it to the drive although
    // TestWrite itself does not change.
    WriteType = w;
    SetTestWrite(t);

    if (IsReady(0) && !IsBlankDisc()) {
        NextAddress = GetNextWritableAddress();
        NextSession = GetLastSession() + 1;
        NextTrack = GetLastTrack() + 1;
    } else {
        // Must come after IsBlankDisc, which sets NextAddress to -150: with a write type other
        // than 0 the start is 0.
        NextAddress = w == 0 ? -150 : 0;
        NextTrack = 1;
        NextSession = 1;
    }
    // A virtual drive's tray only goes back to locked.
    if (!IsVirtualDrive() || s == TRAY_LOCKED)
        LoadEject(s);
    ScsiLog("%d = Drive->Reset(); End.\n", ok ? 1 : 0);
    return ok;
}
