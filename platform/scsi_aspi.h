#pragma once
// The ASPI library as programs use it on Windows 9x: an adapter count, request
// blocks for adapter inquiry, execute (posted, completed on the library's thread)
// and abort, over the same back-ends as pass-through. The blocks are our own
// structures; a block is read through its header's command code.
#include <atomic>
#include <cstdint>

#include "platform/scsi.h"

namespace platform::scsi::aspi {

enum : std::uint8_t { SC_HA_INQUIRY = 0, SC_EXEC_SCSI_CMD = 2, SC_ABORT_SRB = 3 };

enum : std::uint8_t {
    SS_PENDING = 0x00,
    SS_COMP = 0x01,
    SS_ABORTED = 0x02,
    SS_ERR = 0x04,
    SS_INVALID_CMD = 0x80,
    SS_INVALID_HA = 0x81,
    SS_NO_DEVICE = 0x82,
    SS_INVALID_SRB = 0xE0,
    SS_ABORT_FAIL = 0xE3,
    SS_NO_ADAPTERS = 0xE8,
};

enum : std::uint8_t {
    SRB_POSTING = 0x01,
    SRB_ENABLE_RESIDUAL_COUNT = 0x04,
    SRB_DIR_IN = 0x08,
    SRB_DIR_OUT = 0x10,
    SRB_EVENT_NOTIFY = 0x40,
};

struct SrbHeader {
    std::uint8_t Cmd = 0;
    std::uint8_t Status = 0;     // written by the library's thread: read with SrbStatus
    std::uint8_t HaId = 0;
    std::uint8_t Flags = 0;
    std::uint32_t Reserved = 0;
};

struct SrbHaInquiry {
    SrbHeader Header;
    std::uint8_t HA_Count = 0;
    std::uint8_t HA_SCSI_ID = 0;
    std::uint8_t HA_ManagerId[16] = {};
    std::uint8_t HA_Identifier[16] = {};
    std::uint8_t HA_Unique[16] = {};
    std::uint16_t HA_Reserved = 0;
};

struct SrbExecSc;
using PostRoutine = void (*)(SrbExecSc*);

struct SrbExecSc {
    SrbHeader Header;
    std::uint8_t Target = 0;
    std::uint8_t Lun = 0;
    std::uint16_t Reserved1 = 0;
    std::uint32_t BufLen = 0;
    std::uint8_t* BufPointer = nullptr;
    std::uint8_t SenseLen = 0;
    std::uint8_t CDBLen = 0;
    std::uint8_t HaStat = 0;
    std::uint8_t TargStat = 0;
    PostRoutine PostProc = nullptr;
    std::uint8_t Reserved2[20] = {};
    std::uint8_t CDBByte[16] = {};
    std::uint8_t SenseArea[16] = {};
};

struct SrbAbort {
    SrbHeader Header;
    SrbExecSc* ToAbort = nullptr;
};

// Reads and writes a block's status safely while the library's thread may write it.
std::uint8_t SrbStatus(const SrbHeader& header);
void SetSrbStatus(SrbHeader& header, std::uint8_t status);

// SS_COMP << 8 | adapter count, or SS_NO_ADAPTERS << 8.
DWORD GetASPI32SupportInfo();
// Adapter inquiry and abort complete at once. An execute request returns
// SS_PENDING and completes on the library's thread, which then calls PostProc
// when posting is asked for; the block and its buffer belong to the library until
// its status is no longer SS_PENDING. An abort makes the request end with
// SS_ABORTED as soon as the back-end lets go of it.
DWORD SendASPI32Command(void* srb);

// The library file's date as yyyymmdd (0 = unknown); tests set older dates.
std::uint32_t LibraryDate();
void SetLibraryDate(std::uint32_t yyyymmdd);

// Execute requests still owned by the library.
int RequestsInFlight();

} // namespace platform::scsi::aspi
