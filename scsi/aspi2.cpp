/*
 * Sends SCSI commands to CD drives through the ASPI library on the 9x platform and through the
 * system's pass-through calls elsewhere. A caller opens the layer, takes the shared block with
 * AspiGetPacket, fills in the command, posts it and waits; the wait decodes the status and frees
 * the block. Over ASPI the request runs on after the post and an event reports its end. Over
 * pass-through it has already run when AspiPost returns, and the wait just collects the sense
 * data. Errors are kept per thread, while the block, adapter table, attach counts and refusal
 * times are shared.
 */
#include "scsi/aspi2.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/services.h"
#include "platform/scsi_opcodes.h"
#include "rvl/rvsys.h"
#include "scsi/scsilog.h"

namespace aspi = platform::scsi::aspi;
namespace op = platform::scsi::op;

int& AspiError()
{
    thread_local int error = 0;
    return error;
}

DWORD& AspiSenseCode()
{
    thread_local DWORD code = 0;
    return code;
}

namespace {

// AspiWaitStep clamps the caller's seconds to this before it applies the minimum for the command.
constexpr int kMaxWaitSeconds = 4800;
// How long SptiExecute turns a device's commands away after a mount.
constexpr std::uint32_t kRefusalMs = 10000;
// An open that takes longer than this is logged; nothing else changes.
constexpr std::uint32_t kSlowOpenMs = 5000;
// SptiOpen lists the devices again at most this often before it gives up.
constexpr int kMaxReenumerations = 3;
// Compared as a plain number with the library's date; AspiAbort sends no abort request to an older
// library.
constexpr std::uint32_t kOldestAbortingLibrary = 19970612;

thread_local std::uint8_t lastSense[16];
thread_local DWORD callError = 0;
// Set by SptiExecute and read by SptiFillSense. As it is kept per thread, a pass-through request
// must be waited for on the thread that posted it.
thread_local RVSpti* currentDevice = nullptr;

// A manual-reset event; waits are real time, and a wait that ends early on a
// manual clock lets that clock move by the rest of the slice.
class CompletionEvent {
public:
    void Set()
    {
        std::lock_guard g(lock_);
        set_ = true;
        cv_.notify_all();
    }
    void Reset()
    {
        std::lock_guard g(lock_);
        set_ = false;
    }
    bool Wait(std::uint32_t ms)
    {
        std::uint64_t start = platform::GetTickCount64();
        bool set;
        {
            std::unique_lock g(lock_);
            // The predicate catches a Set made before the wait began and ignores wake-ups without
            // one.
            set = cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return set_; });
        }
        if (!set) {
            // On a real clock the full time has normally passed here and no sleep follows.
            std::uint64_t passed = platform::GetTickCount64() - start;
            if (passed < ms)
                platform::Sleep(static_cast<std::uint32_t>(ms - passed));
        }
        return set;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool set_ = false;
};

struct Layer {
    std::mutex lock;                       // guards the state below and the gate
    std::condition_variable freed;
    AspiPacket shared;
    std::thread::id owner;                 // the thread that holds the shared block
    bool eventCreated = false;
    bool aspiLoaded = false;
    bool firstOpen = true;
    bool relist = false;                   // the next listing asks the system again
    std::uint32_t libraryDate = 0;
    int hosts = 0;
    // Class 1 is the one IsAtapi looks for; 0 also answers for adapters outside the table.
    int adapterClass[8] = {};
    int virtualAdapter = -1;
    aspi::SrbHaInquiry inquiries[8];
    // While a device's count is above 0, SptiExecute leaves its handle open between commands.
    std::map<std::uint16_t, int> attachCounts;
    // The tick of the last mount by device id, from which the refusal time runs.
    std::map<std::uint16_t, std::uint64_t> refusalTimes;
};

Layer& L()
{
    static Layer layer;
    return layer;
}

CompletionEvent& Event()
{
    static CompletionEvent event;
    return event;
}

RVSptiEnum& AspiSptiDevices()
{
    static RVSptiEnum devices;
    return devices;
}

// Busy is a plain byte of the block that the completion callback changes while other threads read
// it, hence the atomic access.
std::uint8_t BusyOf(const AspiPacket* b) { return std::atomic_ref<const std::uint8_t>(b->Busy).load(); }
void SetBusy(AspiPacket* b, std::uint8_t v) { std::atomic_ref<std::uint8_t>(b->Busy).store(v); }
std::uint8_t StatusOf(const AspiPacket* b) { return aspi::SrbStatus(b->Srb.Header); }

bool IsExecute(const AspiPacket* b) { return b->Srb.Header.Cmd == aspi::SC_EXEC_SCSI_CMD; }

// A block becomes free; the shared block lets the next request in.
void Free(AspiPacket* b)
{
    SetBusy(b, 0);
    Layer& l = L();
    // Probe and inquiry blocks belong to their callers, so for them clearing Busy is enough.
    if (b == &l.shared) {
        // Notifying under the lock closes the gap in which a waiter has seen Busy set but is not
        // yet asleep; without it the wake-up could be lost.
        std::lock_guard g(l.lock);
        l.owner = std::thread::id();
        l.freed.notify_all();
    }
}

bool IsKnownDevice(std::uint16_t id)
{
    // A device id holds the type in bits 12 to 14, the adapter in 8 to 10, the target in 4 to 6
    // and the unit in 0 to 2. 0x5120 is type 5, adapter 1, target 2, unit 0.
    int cls = id >> 12 & 7;
    return cls == 5 || cls == 6;
}

// The mask ignores the adapter bits and the lowest target bit, so type 6 with target 0 or 1 and
// unit 0 passes: 0x6110 & 0x78EF is 0x6000. The adapter must also be of class 1.
bool IsAtapi(std::uint16_t id) { return (id & 0x78EF) == 0x6000 && AspiAdapterClass(id >> 8 & 7) == 1; }

bool UsesVirtualTimeout(const AspiPacket* b)
{
    int v = L().virtualAdapter;
    // Without a virtual adapter the number is -1, which must not be compared with an adapter id.
    return v >= 0 && b->Srb.Header.HaId == v;
}

bool IsLongWrite(std::uint8_t opcode)
{
    return opcode == op::kWrite10 || opcode == op::kSynchronizeCache || opcode == op::kCloseTrackSession ||
           opcode == op::kWrite12;
}

std::uint32_t PostTimeoutMs(const AspiPacket* b)
{
    std::uint8_t opcode = b->Srb.Exec.CDBByte[0];
    // The virtual adapter is tested first, so even a blank command there gets 300 seconds and not
    // 2400.
    if (UsesVirtualTimeout(b))
        return 300 * 1000;
    if (opcode == op::kBlank)
        return 2400 * 1000;
    if (IsLongWrite(opcode))
        return 180 * 1000;
    return 30 * 1000;
}

// Polls every 100 ms until the block has a status or the limit passes. Each
// round also yields real time, so that the library's thread runs on a manual clock.
bool PollStatus(const AspiPacket* b, std::uint64_t limit)
{
    while (StatusOf(b) == aspi::SS_PENDING) {
        // The limit is a tick count and not a duration. The status is read before it, so a
        // finished block gives true even when the limit has passed.
        if (platform::GetTickCount64() >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform::Sleep(100);
    }
    return true;
}

// The library keeps the block and its buffer until its status is set.
void WaitUntilLetGo(const AspiPacket* b)
{
    // No time limit applies: returning early would let the library write into memory its caller
    // has already reused.
    while (StatusOf(b) == aspi::SS_PENDING)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Whether an open handle still leads to the device at this address.
bool SitsAt(RVSpti& device, std::uint16_t deviceId)
{
    platform::scsi::ScsiAddress where;
    DWORD returned = 0;
    if (!device.Control(platform::scsi::IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &where, sizeof where, &returned))
        return true;    // the system cannot tell: trust the name
    // Packed like the low 12 bits of a device id: port 1, target 2, unit 0 give 0x120, which
    // matches id 0x5120.
    int address = where.PortNumber << 8 | where.TargetId << 4 | where.Lun;
    if (address != (deviceId & 0xFFF))
        return false;
    // Addresses follow the drives present, so a drive may also have moved into
    // this address: it must be the same model.
    platform::scsi::Device now;
    // Bytes 8 to 31 of the inquiry data are the vendor and product names. Two drives of the same
    // model cannot be told apart this way.
    return platform::scsi::FindRequestDevice(address, now) &&
           std::memcmp(now.inquiry.data() + 8, device.InquiryData() + 8, 24) == 0;
}

bool Is9xPlatform() { return RVIsWin9x(); }

// The adapter identifier table: the last matching row gives the class.
struct IdentifierRow { const char* prefix; int length; int cls; };
const IdentifierRow kIdentifiers[] = {
    {"ESDI_506", 8, 1}, {"ATAPI", 5, 1},   {"atapi", 5, 1},    {"viadsk", 6, 1},   {"gavlin", 6, 2},  {"aic78xx", 7, 2},
    {"symc8xx", 7, 2},  {"rex5535", 7, 2}, {"sparrow", 7, 2}, {"USBMPHLP", 8, 0}, {"REMOVED", 7, 0},
};

// Our wording of the system errors a pass-through call ends with.
const char* SystemMessage(DWORD error)
{
    switch (error) {
    case platform::ERROR_FILE_NOT_FOUND: return "The device is not there.";
    case platform::ERROR_ACCESS_DENIED: return "Access to the device was denied.";
    case platform::ERROR_INVALID_HANDLE: return "The device handle is not valid.";
    case platform::ERROR_INVALID_PARAMETER: return "A parameter of the request is not valid.";
    case platform::ERROR_SEM_TIMEOUT: return "The request timed out.";
    case platform::ERROR_SERVICE_REQUEST_TIMEOUT: return "The adapter does not answer.";
    case platform::scsi::ERROR_IO_DEVICE: return "The device answered with an I/O error.";
    case platform::scsi::ERROR_DEVICE_NOT_CONNECTED: return "The device is no longer connected.";
    default: return "The request failed.";
    }
}

void LogCallFailure(const RVSptiPacket& packet, bool oddPointer)
{
    if (!ScsiLogExists())
        return;
    // The text comes from callError, so the caller must have stored the device's error there
    // first.
    ScsiLog("%s(%d) SptiCallError=%d\n", "aspi2", __LINE__, static_cast<int>(callError));
    if (callError == platform::ERROR_INVALID_PARAMETER && oddPointer)
        ScsiLog("Note: %s\n", "DMA Address align error.");
    else
        ScsiLog("Note: %s\n", SystemMessage(callError));
    SptiDumpPacket(packet, "***** Result packet *****");
}

} // namespace

AspiPacket::AspiPacket(std::uint16_t deviceId)
{
    Clear();
    DeviceId = deviceId;
}

void AspiPacket::Clear()
{
    Srb.Exec = aspi::SrbExecSc{};
    Busy = 0;
    DeviceId = 0;
    StartTime = 0;
    TimeOut = 0;
    SenseCode = 0;
}

const std::uint8_t* AspiLastSense() { return lastSense; }
DWORD SptiCallError() { return callError; }

int AspiSetError(int n)
{
    AspiError() = n;
    return n;
}

bool AspiUsesAspi() { return L().aspiLoaded; }
int AspiHosts() { return L().hosts; }
int AspiVirtualAdapter() { return L().virtualAdapter; }
std::uint32_t AspiLibraryDate() { return L().libraryDate; }
int AspiAdapterClass(int adapter) { return adapter >= 0 && adapter < 8 ? L().adapterClass[adapter] : 0; }
void AspiSetAdapterClass(int adapter, int cls)
{
    if (adapter >= 0 && adapter < 8)
        L().adapterClass[adapter] = cls;
}

int AspiOpen()
{
    Layer& l = L();
    l.eventCreated = true;
    // The transport is chosen here and kept until AspiClose; the calls below already depend on it.
    if (!l.aspiLoaded && Is9xPlatform())
        l.aspiLoaded = true;
    // The results are 192 when no CD device is listed, 16 when no adapter is found, and 0 when the
    // layer is open.
    if (!l.aspiLoaded && !SptiEnumerate())
        return 192;

    if (l.aspiLoaded) {
        DWORD info = aspi::GetASPI32SupportInfo();
        // The second byte is the status and the lowest one the adapter count: 0x0102 means success
        // with two adapters. The cap of 8 matches the size of the tables.
        if ((info >> 8 & 0xFF) == aspi::SS_COMP)
            l.hosts = std::min<int>(info & 0xFF, 8);
    } else {
        RVSptiEnum listed(true);
        for (int i = 0; i < listed.Count(); ++i) {
            RVSpti* d = listed.Item(i);
            if (std::memcmp(d->InquiryData() + 8, "KAVRIN  ", 8) == 0)
                l.virtualAdapter = d->PathId();
            // The count is the highest path number plus one, gaps included: paths 0 and 3 give 4.
            l.hosts = std::max(l.hosts, d->PathId() + 1);
        }
    }
    if (l.hosts == 0)
        return 16;

    // The adapter table is built once per opening; AspiClose sets the flag again.
    if (l.firstOpen) {
        if (l.aspiLoaded) {
            l.libraryDate = aspi::LibraryDate();
            std::fill(std::begin(l.adapterClass), std::end(l.adapterClass), 0);
            for (int a = 0; a < l.hosts && a < 8; ++a) {
                // A local block leaves the shared one untouched by the inquiries.
                AspiPacket block;
                if (AspiHostAdapterInquiry(a, &block) != 0)
                    continue;
                l.inquiries[a] = block.Srb.Inquiry;
                const char* id = reinterpret_cast<const char*>(block.Srb.Inquiry.HA_Identifier);
                for (auto& row : kIdentifiers)
                    if (std::strncmp(id, row.prefix, row.length) == 0)
                        l.adapterClass[a] = row.cls;
                if (std::strncmp(id, "gavlin", 6) == 0)
                    l.virtualAdapter = a;
            }
        } else {
            for (int a = 0; a < 8; ++a)
                l.adapterClass[a] = a < 2 ? 1 : a < l.hosts ? 2 : 0;
        }
        SetBusy(&l.shared, 0);
        l.shared.StartTime = 0;
        l.firstOpen = false;
    }
    // Opening an open layer again aborts the request in the shared block, so this must not be
    // called while another thread's command should go on.
    if (BusyOf(&l.shared))
        AspiAbort(&l.shared);
    return 0;
}

bool AspiClose()
{
    Layer& l = L();
    // When the layer opens, this aborts a request left in the shared block while its transport is
    // still the chosen one.
    AspiOpen();
    l.aspiLoaded = false;
    l.eventCreated = false;
    // A closed layer chooses its transport again when it is next opened.
    l.firstOpen = true;
    l.hosts = 0;
    l.virtualAdapter = -1;
    // Must come before the list is cleared: it closes the listed handles, and its result tells
    // whether there were devices.
    bool had = SptiCloseAll();
    AspiSptiDevices().Clear();
    // Drives may come and go while the layer is closed (the adapter started again):
    // they are listed afresh, and no pause after an old mount holds off the new ones.
    l.relist = true;
    {
        std::lock_guard g(l.lock);
        l.refusalTimes.clear();
    }
    return had;
}

AspiPacket* AspiGetPacket(std::uint16_t deviceId)
{
    if (!IsKnownDevice(deviceId)) {
        AspiSetError(ASPI_ILLEGAL_PARAMETER);
        return nullptr;
    }
    Layer& l = L();
    AspiPacket* b = &l.shared;
    std::unique_lock g(l.lock);
    // Another thread's request: wait until its wait has ended, for as long as
    // that request may run.
    if (BusyOf(b) && l.owner != std::this_thread::get_id()) {
        // A block without a time-out is waited for 30 + 5 = 35 seconds, one with 180 seconds for
        // 185.
        auto limit = std::chrono::milliseconds(std::max<std::uint32_t>(b->TimeOut, 30000) + 5000);
        if (!l.freed.wait_for(g, limit, [&] { return BusyOf(b) == 0; })) {
            AspiSetError(ASPI_BUSY);
            return nullptr;
        }
    }
    if (BusyOf(b)) {
        // The probe and Free take the same lock, which is not re-entrant, so holding it here would
        // deadlock.
        g.unlock();
        // The mask drops the unit number, so this is the same drive. If it also fails the probe,
        // the old request is taken to be still occupying it.
        if ((b->DeviceId & 0xFFF0) == (deviceId & 0xFFF0) && AspiProbeDevice(deviceId)) {
            AspiSetError(ASPI_BUSY);
            return nullptr;
        }
        // Never clear a block the library still owns.
        if (l.aspiLoaded && IsExecute(b) && StatusOf(b) == aspi::SS_PENDING && BusyOf(b)) {
            AspiSetError(ASPI_BUSY);
            return nullptr;
        }
        g.lock();
    }
    // Clear also resets Busy, so the block is marked as taken after it. Both happen under the
    // lock, where no other request can get in between.
    b->Clear();
    SetBusy(b, 1);
    l.owner = std::this_thread::get_id();
    b->Srb.Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
    b->Srb.Header.HaId = deviceId >> 8 & 7;
    b->Srb.Exec.Target = deviceId >> 4 & 7;
    b->Srb.Exec.Lun = deviceId & 7;
    // Fourteen bytes reach just far enough for bytes 12 and 13, which AspiCheckStatus puts into
    // the sense code.
    b->Srb.Exec.SenseLen = 14;
    b->Srb.Header.Flags = aspi::SRB_ENABLE_RESIDUAL_COUNT;
    b->DeviceId = deviceId;
    // The time-out runs from here, so time spent filling in the command counts too.
    b->StartTime = platform::GetTickCount();
    return b;
}

void AspiPostCallback(AspiPacket* b)
{
    // Only a block in state 1 moves to 2; a completion that comes after the block was freed does
    // not mark it as taken again.
    if (IsExecute(b) && BusyOf(b) == 1)
        SetBusy(b, 2);
    Event().Set();
}

namespace {
void PostRoutine(aspi::SrbExecSc* srb)
{
    // The request is the block's first member.
    AspiPostCallback(reinterpret_cast<AspiPacket*>(srb));
}
} // namespace

int AspiPost(AspiPacket* b)
{
    Layer& l = L();
    // Completion is reported by callback, so the event flag is cleared and the posting flag set.
    b->Srb.Header.Flags = (b->Srb.Header.Flags & ~(aspi::SRB_EVENT_NOTIFY | aspi::SRB_POSTING)) | aspi::SRB_POSTING;
    if (IsExecute(b)) {
        b->Srb.Exec.PostProc = PostRoutine;
        // A time-out the caller has set is kept.
        if (b->TimeOut == 0)
            b->TimeOut = PostTimeoutMs(b);
    }
    if (l.aspiLoaded) {
        // Reset before sending: a request can complete at once, and a later reset would wipe out
        // its signal.
        Event().Reset();
        DWORD result = aspi::SendASPI32Command(&b->Srb);
        if (result != 0 && IsExecute(b)) {
            Free(b);
            AspiSetError(ASPI_CANT_CALL);
            return static_cast<int>(result);
        }
        // A request that is not a SCSI command may finish inside the call and return its status,
        // which is not 0; this turns a completed one into success.
        if (StatusOf(b) == aspi::SS_COMP)
            return 0;
        return static_cast<int>(result);
    }
    // The command has run when this returns. Its sense data stays with the device until
    // AspiWaitStep fetches it.
    if (SptiExecute(b))
        return 0;
    // The block is already given back on failure, so the caller must not wait for it.
    Free(b);
    // The upper half 0x13 lies above the sense keys, which end at 0x0F, and marks a system error.
    // Error 2 gives 0x130002, which AspiDriveGone recognises.
    AspiSenseCode() = 0x130000 | callError;
    AspiSetError(ASPI_CANT_CALL);
    return 1;
}

bool AspiDriveGone(DWORD senseCode)
{
    if ((senseCode >> 16) != 0x13)
        return false;
    const DWORD error = senseCode & 0xFFFF;
    return error == platform::scsi::ERROR_DEVICE_NOT_CONNECTED || error == platform::ERROR_FILE_NOT_FOUND ||
           error == SPTI_NO_DEVICE;
}

bool AspiAdapterSilent(DWORD senseCode)
{
    return (senseCode >> 16) == 0x13 && (senseCode & 0xFFFF) == platform::ERROR_SERVICE_REQUEST_TIMEOUT;
}

// In the packing of AspiCheckStatus this is sense key 7 with codes 0x27 and 0x07.
bool AspiNoRoom(DWORD senseCode) { return senseCode == 0x072707; }

int AspiCheckStatus(AspiPacket* b)
{
    std::uint8_t status = StatusOf(b);
    switch (status) {
    // A pending block is left as it is, so the caller can ask again.
    case aspi::SS_PENDING: return -1;
    case aspi::SS_COMP:
    case aspi::SS_ERR: {
        const std::uint8_t* s = b->Srb.Exec.SenseArea;
        std::memcpy(lastSense, s, 16);
        // Sense key 2 with codes 0x3A and 0x01 gives 0x023A01.
        b->SenseCode = static_cast<std::uint32_t>(s[2] & 0x0F) << 16 | s[12] << 8 | s[13];
        AspiSenseCode() = b->SenseCode;
        int key = s[2] & 0x0F;
        // An error status with sense key 0 would read as success, so it becomes the general error.
        // A completed request still reports a key that is not 0.
        AspiSetError(status == aspi::SS_ERR && key == 0 ? ASPI_GENERAL : key);
        break;
    }
    case aspi::SS_ABORTED: AspiSetError(ASPI_ABORTED); break;
    case aspi::SS_NO_DEVICE: AspiSetError(ASPI_NO_DRIVE); break;
    default: AspiSetError(ASPI_GENERAL); break;
    }
    // Freed after the sense has been copied out. From here another thread may take the shared
    // block, so the caller must not read its own request from it any more.
    if (IsExecute(b))
        Free(b);
    return AspiError();
}

int AspiWaitStep(AspiPacket* b, int seconds, int slice)
{
    if (!b)
        return AspiSetError(ASPI_ILLEGAL_PARAMETER);
    seconds = std::clamp(seconds, 0, kMaxWaitSeconds);
    // Over pass-through the request has already ended, so one step settles it and neither the
    // time-out nor the slice matters.
    if (!L().aspiLoaded) {
        if (SptiFillSense(b))
            AspiCheckStatus(b);
        else
            Free(b);
        Event().Set();
        return AspiError();
    }
    std::uint8_t opcode = b->Srb.Exec.CDBByte[0];
    // The caller's seconds can raise these minimums but not lower them, except on the virtual
    // adapter, where 300 is fixed. A write asked to wait 10 seconds gets 180.
    if (UsesVirtualTimeout(b))
        seconds = 300;
    else if (opcode == op::kBlank)
        seconds = std::max(seconds, 2250);
    else if (IsLongWrite(opcode))
        seconds = std::max(seconds, 180);
    else
        seconds = std::max(seconds, 30);
    b->TimeOut = std::max<std::uint32_t>(b->TimeOut, static_cast<std::uint32_t>(seconds) * 1000u);
    // Checked before the clock, so a request that has finished is not reported as timed out.
    if (StatusOf(b) != aspi::SS_PENDING)
        return AspiCheckStatus(b);
    if (platform::GetTickCount() - b->StartTime >= b->TimeOut) {
        // The library still owns the block and the caller's buffer: abort the
        // request and wait until it lets go before either is used again.
        AspiAbort(b);
        WaitUntilLetGo(b);
        aspi::SetSrbStatus(b->Srb.Header, aspi::SS_ABORTED);
        Free(b);
        // Set last, because AspiAbort has stored an error of its own.
        return AspiSetError(ASPI_TIMEOUT);
    }
    // All requests share one event, so it may announce another's end. AspiCheckStatus then returns
    // -1 and the caller takes a further step.
    if (!Event().Wait(static_cast<std::uint32_t>(std::max(slice, 0))))
        return -1;
    return AspiCheckStatus(b);
}

int AspiWait(AspiPacket* b, int seconds)
{
    int r;
    // The loop needs no limit of its own, as each step checks the block's time-out.
    while ((r = AspiWaitStep(b, seconds, 10)) == -1) {
    }
    return AspiError();
}

void AspiAbort(AspiPacket* b)
{
    Layer& l = L();
    // Pass-through calls end before they return, so there is nothing to call back and the block is
    // simply freed.
    if (!l.aspiLoaded) {
        Free(b);
        AspiSetError(0);
        return;
    }
    // A SCSI command gets its own time-out once more, counted from now; any other request gets 3
    // seconds.
    std::uint64_t limit = platform::GetTickCount64() + (IsExecute(b) ? b->TimeOut : 3000);
    // Here the block stays taken, with its request still running in the library.
    if (l.libraryDate < kOldestAbortingLibrary) {
        AspiSetError(5);
        return;
    }
    AspiPacket request;
    request.Srb.Header.Cmd = aspi::SC_ABORT_SRB;
    request.Srb.Header.HaId = b->Srb.Header.HaId;
    // The library knows a request by its address, so this must be the very block that was posted.
    request.Srb.Abort.ToAbort = &b->Srb.Exec;
    if (AspiPost(&request) != 0) {
        AspiSetError(ASPI_CANT_CALL);
    } else {
        PollStatus(&request, limit);
        AspiSetError(StatusOf(&request) == aspi::SS_COMP ? 0 : ASPI_GENERAL);
    }
    // The block stays taken while the library still owns it.
    if (PollStatus(b, limit) && IsExecute(b))
        Free(b);
}

int AspiHostAdapterInquiry(int adapter, AspiPacket* b)
{
    b->Srb.Inquiry = aspi::SrbHaInquiry{};
    b->Srb.Header.Cmd = aspi::SC_HA_INQUIRY;
    b->Srb.Header.HaId = static_cast<std::uint8_t>(adapter);
    // Over pass-through this fails at once, because SptiExecute takes SCSI commands and nothing
    // else.
    if (AspiPost(b) != 0)
        return ASPI_GENERAL;
    // At most 100 rounds of 100 ms, so about 10 seconds on the platform's clock.
    for (int i = 0; i < 100 && StatusOf(b) == aspi::SS_PENDING; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform::Sleep(100);
    }
    if (StatusOf(b) == aspi::SS_PENDING)
        AspiAbort(b);
    return StatusOf(b) == aspi::SS_COMP ? 0 : ASPI_GENERAL;
}

bool AspiProbeDevice(std::uint16_t deviceId)
{
    // A block of its own keeps the probe out of the shared one, which may be in use at that
    // moment. Its command bytes start as zeros, and opcode 0 is TEST UNIT READY.
    AspiPacket probe(deviceId);
    probe.Srb.Header.Cmd = aspi::SC_EXEC_SCSI_CMD;
    probe.Srb.Header.HaId = deviceId >> 8 & 7;
    probe.Srb.Exec.Target = deviceId >> 4 & 7;
    probe.Srb.Exec.Lun = deviceId & 7;
    probe.Srb.Exec.SenseLen = 14;
    // ATAPI drives take command packets of 12 bytes, even for a 6-byte command.
    probe.Srb.Exec.CDBLen = IsAtapi(deviceId) ? 12 : 6;
    probe.Srb.Exec.CDBByte[1] = static_cast<std::uint8_t>((deviceId & 7) << 5);
    probe.StartTime = platform::GetTickCount();
    SetBusy(&probe, 1);
    // True means trouble: the post failed, or the wait below ended with an error.
    if (AspiPost(&probe) != 0)
        return true;
    // The wait ends only once the library has let go of the probe's block.
    return AspiWait(&probe, 10) != 0;
}

RVSpti* SptiFindDevice(std::uint16_t deviceId)
{
    RVSptiEnum& devices = AspiSptiDevices();
    for (int i = 0; i < devices.Count(); ++i)
        if ((devices.Item(i)->Address() & 0xFFF) == (deviceId & 0xFFF))
            return devices.Item(i);
    return nullptr;
}

namespace {
// The layer's list holds CD devices only (type 5, qualifier 0), by address.
void ListCdDevices(bool refresh)
{
    RVSptiEnum& devices = AspiSptiDevices();
    devices.Enumerate(refresh);
    // Counting down keeps the indexes still to come valid when an entry is deleted.
    for (int i = devices.Count() - 1; i >= 0; --i)
        if (devices.Item(i)->InquiryData()[0] != 5)
            devices.Delete(i);
    devices.SortByAddress();
}
} // namespace

bool SptiEnumerate()
{
    RVSptiEnum& devices = AspiSptiDevices();
    static std::mutex once;
    std::lock_guard g(once);
    if (devices.Count() == 0) {
        // The exchange uses up the request for a fresh listing, so later calls do not repeat it.
        ListCdDevices(std::exchange(L().relist, false));
        currentDevice = devices.Item(0);
    }
    return devices.Count() > 0;
}

bool SptiCloseAll()
{
    RVSptiEnum& devices = AspiSptiDevices();
    for (int i = 0; i < devices.Count(); ++i)
        devices.Item(i)->Close();
    return devices.Count() > 0;
}

RVSpti* SptiOpen(std::uint16_t deviceId, DWORD ms)
{
    std::uint64_t first = platform::GetTickCount64();
    int reenumerations = 0;
    for (;;) {
        RVSpti* device = SptiFindDevice(deviceId);
        if (!device) {
            callError = SPTI_NO_DEVICE;
            return nullptr;
        }
        bool opened = device->EnsureOpen();
        // A name that now leads to another drive (drives came and went) must
        // never carry this device's requests: it counts as not found.
        bool moved = opened && !SitsAt(*device, deviceId);
        if (opened && !moved)
            return device;
        if (moved)
            device->Close();
        // A moved drive takes the same way as a missing one, which leads to a fresh listing.
        DWORD error = moved ? platform::ERROR_FILE_NOT_FOUND : device->LastError();
        if (ScsiLogExists())
            ScsiLog("%s(%d) Spti->Open(); Error: Name=%s Code=%d\n", "aspi2", __LINE__, device->Name(),
                    static_cast<int>(error));
        if (error == platform::ERROR_FILE_NOT_FOUND) {
            // A device that stays listed but cannot be opened: give up after a few
            // fresh listings instead of retrying for ever.
            if (++reenumerations > kMaxReenumerations) {
                callError = SPTI_OPEN_TIMEOUT;
                return nullptr;
            }
            std::uint8_t identity[24];
            // Copied before the listing, which may replace the device object it comes from.
            std::memcpy(identity, device->InquiryData() + 8, sizeof identity);
            ListCdDevices(true);
            // Another drive may now sit at this address: not the one meant.
            RVSpti* again = SptiFindDevice(deviceId);
            if (again && std::memcmp(again->InquiryData() + 8, identity, sizeof identity) != 0) {
                callError = SPTI_NO_DEVICE;
                return nullptr;
            }
            continue;
        }
        // With ms = 0 the first failure of any other kind ends the attempt.
        if (platform::GetTickCount64() - first >= ms) {
            callError = SPTI_OPEN_TIMEOUT;
            return nullptr;
        }
    }
}

bool SptiExecute(AspiPacket* b)
{
    Layer& l = L();
    if (!b) {
        callError = SPTI_NO_DEVICE;
        return false;
    }
    currentDevice = SptiFindDevice(b->DeviceId);
    if (!currentDevice) {
        callError = SPTI_NO_DEVICE;
        return false;
    }
    if (!IsExecute(b)) {
        callError = SPTI_NOT_EXECUTE;
        return false;
    }
    // The refusal after a mount keeps the drive's own commands off a disc the system is
    // still taking in; the adapter's record, which carries the next mount or eject, is
    // no such command: a disc can follow an eject at once.
    const std::uint8_t opcode = b->Srb.Exec.CDBByte[0];
    const bool record = opcode == op::kReadDriveInformation || opcode == op::kWriteDriveInformation;
    if (!record) {
        std::lock_guard g(l.lock);
        auto it = l.refusalTimes.find(b->DeviceId);
        if (it != l.refusalTimes.end() && platform::GetTickCount64() - it->second < kRefusalMs) {
            callError = SPTI_REFUSED;
            return false;
        }
    }
    std::uint64_t openStart = platform::GetTickCount64();
    RVSpti* device = SptiOpen(b->DeviceId, 0);
    if (!device)
        return false;
    // Opening may have listed the devices anew, so the pointer found above is replaced.
    currentDevice = device;
    std::uint64_t openEnd = platform::GetTickCount64();
    if (openEnd - openStart > kSlowOpenMs && ScsiLogExists())
        ScsiLog("%s(%d) Cmd=%X Tick=%d(%d--%d)\n", "aspi2", __LINE__, b->Srb.Exec.CDBByte[0],
                static_cast<int>(openEnd - openStart), static_cast<int>(openStart), static_cast<int>(openEnd));

    const auto& exec = b->Srb.Exec;
    RVSptiPacket packet;
    // A command without the inward flag goes as outward, one that moves no data included.
    packet.Spt.DataIn = (exec.Header.Flags & aspi::SRB_DIR_IN) ? platform::scsi::SCSI_IOCTL_DATA_IN
                                                                : platform::scsi::SCSI_IOCTL_DATA_OUT;
    packet.Spt.DataTransferLength = exec.BufLen;
    packet.Spt.DataBuffer = exec.BufPointer;
    packet.Spt.CdbLength = exec.CDBLen;
    std::memcpy(packet.Spt.Cdb, exec.CDBByte, sizeof packet.Spt.Cdb);
    // The system takes seconds: 180000 ms gives 180, while 5000 ms is raised to 30.
    packet.Spt.TimeOutValue = std::max<std::uint32_t>(b->TimeOut / 1000, 30);
    packet.Spt.TargetId = exec.Target;
    packet.Spt.Lun = exec.Lun;
    aspi::SetSrbStatus(b->Srb.Header, aspi::SS_PENDING);
    bool ok = device->PassThrough(packet);
    // The drive the run's kept lookups led to is not there: the request reached no
    // device. It goes once more as a run's first request goes, the drive looked up anew.
    if (!ok && device->LastError() == platform::ERROR_FILE_NOT_FOUND) {
        device->Close();
        device = SptiOpen(b->DeviceId, 0);
        if (!device)
            return false;
        currentDevice = device;
        ok = device->PassThrough(packet);
    }

    bool odd = exec.BufPointer && (reinterpret_cast<std::uintptr_t>(exec.BufPointer) & 1);
    if (!ok && device->LastError() == platform::ERROR_INVALID_PARAMETER && odd) {
        // A transfer can be refused for its odd buffer address, so it is repeated through an
        // aligned copy. Outgoing data is copied in before the call; incoming data is copied back
        // only if the call succeeds.
        std::vector<std::uint8_t> aligned(exec.BufLen);
        bool in = packet.Spt.DataIn == platform::scsi::SCSI_IOCTL_DATA_IN;
        if (!in)
            std::memcpy(aligned.data(), exec.BufPointer, exec.BufLen);
        RVSptiPacket again = packet;
        again.Spt.DataBuffer = aligned.data();
        ok = device->PassThrough(again);
        if (ok && in)
            std::memcpy(exec.BufPointer, aligned.data(), exec.BufLen);
        // The log shows the repeated call's result, but with the caller's pointer, since the copy
        // ends with this block.
        packet = again;
        packet.Spt.DataBuffer = exec.BufPointer;
        if (ScsiLogExists())
            ScsiLog("Note: DMA align error supported(%d).\n", ok ? 1 : 0);
    }
    if (ok) {
        // The length test guards the read of byte 4, whose bit 0x02 starts the refusal time. A
        // mount at tick t holds ordinary commands off until t + 10000.
        if (exec.CDBByte[0] == op::kWriteDriveInformation && exec.BufPointer && exec.BufLen > 4 && (exec.BufPointer[4] & 0x02)) {
            std::lock_guard g(l.lock);
            l.refusalTimes[b->DeviceId] = platform::GetTickCount64();
        }
    } else {
        // Read before the handle is closed below, and before the log uses it.
        callError = device->LastError();
        LogCallFailure(packet, odd);
    }
    int attached;
    {
        std::lock_guard g(l.lock);
        attached = l.attachCounts.count(b->DeviceId) ? l.attachCounts[b->DeviceId] : 0;
    }
    // An unattached device is opened and closed for each command. SptiFillSense reads the sense
    // from the device object after this close.
    if (attached == 0)
        device->Close();
    return ok;
}

bool SptiFillSense(AspiPacket* b)
{
    // The pointers are compared before the device is used, because a listing made in the meantime
    // may have replaced it.
    if (!b || !currentDevice || currentDevice != SptiFindDevice(b->DeviceId))
        return false;
    currentDevice->LastSense(b->Srb.Exec.SenseArea);
    aspi::SetSrbStatus(b->Srb.Header, currentDevice->LastScsiStatus() ? aspi::SS_ERR : aspi::SS_COMP);
    return true;
}

bool SptiAttach(std::uint16_t deviceId)
{
    Layer& l = L();
    if (l.aspiLoaded || Is9xPlatform())
        return true;
    int count;
    {
        std::lock_guard g(l.lock);
        // Counted before the open, so a command running at the same time already leaves the handle
        // open.
        count = ++l.attachCounts[deviceId];
    }
    if (count != 1)
        return true;
    // Later users return above; the first one opens the device, with up to 3 seconds of retries,
    // and takes its count back on failure.
    RVSpti* device = SptiOpen(deviceId, 3000);
    if (device && device->CountUser(true))
        return true;
    std::lock_guard g(l.lock);
    --l.attachCounts[deviceId];
    return false;
}

bool SptiDetach(std::uint16_t deviceId)
{
    Layer& l = L();
    if (l.aspiLoaded || Is9xPlatform())
        return true;
    {
        std::lock_guard g(l.lock);
        int& count = l.attachCounts[deviceId];
        // A detach without an attach succeeds and leaves the count at 0.
        if (count <= 0)
            return true;
        if (--count > 0)
            return true;
    }
    RVSpti* device = SptiFindDevice(deviceId);
    if (!device || !device->ReleaseUser())
        return false;
    // Reached by the last user alone; later commands open the device for themselves again.
    device->Close();
    return true;
}

int SptiAttachCount(std::uint16_t deviceId)
{
    Layer& l = L();
    std::lock_guard g(l.lock);
    auto it = l.attachCounts.find(deviceId);
    return it == l.attachCounts.end() ? 0 : it->second;
}

void SptiDumpPacket(const RVSptiPacket& p, const char* title)
{
    if (title)
        ScsiLog("%s\n", title);
    const auto& s = p.Spt;
    const std::pair<const char*, long long> fields[] = {
        {"Packet.Length:", s.Length},
        {"Packet.ScsiStatus:", s.ScsiStatus},
        {"Packet.PathId:", s.PathId},
        {"Packet.TargetId:", s.TargetId},
        {"Packet.Lun:", s.Lun},
        {"Packet.CdbLength:", s.CdbLength},
        {"Packet.SenseInfoLength:", s.SenseInfoLength},
        {"Packet.DataIn:", s.DataIn},
        {"Packet.DataTransferLength:", s.DataTransferLength},
        {"Packet.TimeOutValue:", s.TimeOutValue},
    };
    for (auto& [label, value] : fields)
        ScsiLog("%-27s%d\n", label, static_cast<int>(value));
    ScsiLog("%-27s%p\n", "Packet.DataBuffer:", s.DataBuffer);
    ScsiLog("%-27s%d\n", "Packet.SenseInfoOffset:", static_cast<int>(s.SenseInfoOffset));
    // The length is the caller's figure, so the dump is held to the 16 bytes of the command field.
    ScsiLogHexDump(s.Cdb, std::min<int>(s.CdbLength, 16), "Packet.Cdb:");
}
