#pragma once
// The SCSI request record a drive works on: the command block, the caller's data and
// sense buffers, and the two status bytes the drive sets.
#include <array>
#include <cstdint>

#include "platform/scsi_opcodes.h"

namespace driver {

// The operation codes of Cdb[0].
namespace op = platform::scsi::op;

enum : std::uint8_t {
    SRB_FUNCTION_EXECUTE_SCSI = 0x00,
    SRB_FUNCTION_SHUTDOWN = 0x07,
    SRB_FUNCTION_ABORT_COMMAND = 0x10,
    SRB_FUNCTION_RESET_BUS = 0x12,
    SRB_FUNCTION_RESET_DEVICE = 0x13,
    SRB_FUNCTION_REMOVE_DEVICE = 0x16,
};

enum : std::uint8_t {
    SRB_STATUS_PENDING = 0x00,
    SRB_STATUS_SUCCESS = 0x01,
    SRB_STATUS_ABORT_FAILED = 0x03,
    SRB_STATUS_ERROR = 0x04,
    SRB_STATUS_INVALID_REQUEST = 0x06,
    SRB_STATUS_NO_DEVICE = 0x08,
    SRB_STATUS_TIMEOUT = 0x09,
    SRB_STATUS_BUS_RESET = 0x0E,
    SRB_STATUS_INVALID_LUN = 0x20,
    SRB_STATUS_AUTOSENSE_VALID = 0x80,
};

struct Srb {
    std::uint8_t Function = SRB_FUNCTION_EXECUTE_SCSI;
    std::uint8_t SrbStatus = SRB_STATUS_PENDING;
    std::uint8_t ScsiStatus = 0;   // the sense key of the drive's sense, 0 without one
    std::uint8_t PathId = 0;
    std::uint8_t TargetId = 0;
    std::uint8_t Lun = 0;
    std::uint8_t CdbLength = 0;
    std::array<std::uint8_t, 16> Cdb{};
    std::uint8_t* DataBuffer = nullptr;
    std::uint32_t DataTransferLength = 0;
    std::uint8_t* SenseInfoBuffer = nullptr;
    std::uint8_t SenseInfoBufferLength = 0;
};

} // namespace driver
