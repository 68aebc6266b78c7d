#pragma once
// The SCSI request transport: one request block per program, carried over ASPI
// (on the 9x platform) or SCSI pass-through, with the outcome of the last request
// in AspiError and AspiSenseCode.
//
// The block is taken by one thread at a time: AspiGetPacket waits while another
// thread's request is prepared, in flight or not yet waited for, and the outcome
// is kept per thread, so a worker never reads the main thread's result.
#include <cstdint>

#include "platform/scsi_aspi.h"
#include "rvl/rvspti.h"

// The request block: the ASPI request, then the block's own members.
struct AspiPacket {
    union Request {
        Request() : Exec() {}
        platform::scsi::aspi::SrbHeader Header;
        platform::scsi::aspi::SrbExecSc Exec;
        platform::scsi::aspi::SrbHaInquiry Inquiry;
        platform::scsi::aspi::SrbAbort Abort;
    } Srb;
    std::uint8_t Busy = 0;          // 0 free, 1 taken or in flight, 2 completion routine ran
    std::uint16_t DeviceId = 0;
    std::uint32_t StartTime = 0;    // tick count when prepared
    std::uint32_t TimeOut = 0;      // ms, 0 = not yet set
    std::uint32_t SenseCode = 0;

    explicit AspiPacket(std::uint16_t deviceId = 0);
    void Clear();
};

// AspiError values (besides the sense keys 1 to 11).
enum : int {
    ASPI_GENERAL = 16,
    ASPI_ILLEGAL_PARAMETER = 18,
    ASPI_CANT_CALL = 19,
    ASPI_TIMEOUT = 20,
    ASPI_ABORTED = 21,
    ASPI_NO_DRIVE = 130,
    ASPI_NO_ASPI = 192,
    ASPI_BUSY = 195,
};

// Pass-through call errors, reported as AspiSenseCode 0x130000 | error.
enum : DWORD {
    SPTI_NO_DEVICE = 0x2001,
    SPTI_NOT_EXECUTE = 0x2002,
    SPTI_OPEN_TIMEOUT = 0x2003,
    SPTI_REFUSED = 0x2004,
    SPTI_EXCEPTION = 0xFFFF,
};

// The calling thread's outcome of its last request. Functions rather than extern
// thread_local variables: GCC's null check on such a variable's address trusts flags
// that the linker's TLS relaxation no longer sets, and reports a false null.
int& AspiError();
DWORD& AspiSenseCode();
const std::uint8_t* AspiLastSense();   // 16 bytes

int AspiOpen();
bool AspiClose();
AspiPacket* AspiGetPacket(std::uint16_t deviceId);
int AspiPost(AspiPacket* block);
int AspiWait(AspiPacket* block, int seconds);
int AspiWaitStep(AspiPacket* block, int seconds, int slice);
int AspiCheckStatus(AspiPacket* block);
void AspiAbort(AspiPacket* block);
int AspiHostAdapterInquiry(int adapter, AspiPacket* block);
void AspiPostCallback(AspiPacket* block);
bool AspiProbeDevice(std::uint16_t deviceId);
int AspiSetError(int n);

// The layer's findings.
bool AspiUsesAspi();                 // false: pass-through
int AspiHosts();
int AspiVirtualAdapter();            // -1 when none was found
int AspiAdapterClass(int adapter);   // 0 unknown, 1 ATAPI, 2 SCSI
// Device identification learns an adapter's class from its devices' answers.
void AspiSetAdapterClass(int adapter, int cls);
std::uint32_t AspiLibraryDate();

bool SptiExecute(AspiPacket* block);
bool SptiFillSense(AspiPacket* block);
RVSpti* SptiFindDevice(std::uint16_t deviceId);
RVSpti* SptiOpen(std::uint16_t deviceId, DWORD ms);
bool SptiEnumerate();
bool SptiCloseAll();
bool SptiAttach(std::uint16_t deviceId);
bool SptiDetach(std::uint16_t deviceId);
int SptiAttachCount(std::uint16_t deviceId);
void SptiDumpPacket(const RVSptiPacket& request, const char* title);
DWORD SptiCallError();               // the calling thread's last call error
// A request's outcome (AspiSenseCode form) that says the drive cannot be reached any
// more: its adapter stopped or died, or the device went away. Waiting for it is vain.
bool AspiDriveGone(DWORD senseCode);
// The adapter of a virtual drive is there but answers nothing within its time limit.
bool AspiAdapterSilent(DWORD senseCode);
// A write refused because the storage behind the drive has no room: for a virtual
// recorder, the host's disk that holds its disc is full.
bool AspiNoRoom(DWORD senseCode);

// Texts of the outcome.
const char* AspiErrorText();
int AspiSenseMessage(char* buffer);  // 128 bytes
const char* AspiSenseDescription(long long code = -1);
