#pragma once
// SCSI pass-through as the programs call it on an NT-family system: devices opened
// by name ("\\.\X:" for a CD drive letter, "\\.\ScsiN:" for host adapter port N)
// and driven with device control calls. The structures are our own; callers fill
// them field by field.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scsi.h"

namespace platform::scsi {

using ScsiHandle = int;
constexpr ScsiHandle kInvalidScsiHandle = -1;

enum : DWORD {
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    FILE_SHARE_READ = 0x1,
    FILE_SHARE_WRITE = 0x2,
};

enum : DWORD {
    IOCTL_SCSI_GET_INQUIRY_DATA = 0x0004100C,
    IOCTL_SCSI_GET_ADDRESS = 0x00041018,
    IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x0004D014,
};

enum : std::uint8_t { SCSI_IOCTL_DATA_OUT = 0, SCSI_IOCTL_DATA_IN = 1, SCSI_IOCTL_DATA_UNSPECIFIED = 2 };

// One pass-through request; the sense bytes go SenseInfoOffset bytes after the
// start of the output buffer. Length must be sizeof(ScsiPassThroughDirect).
struct ScsiPassThroughDirect {
    std::uint16_t Length = 0;
    std::uint8_t ScsiStatus = 0;
    std::uint8_t PathId = 0;
    std::uint8_t TargetId = 0;
    std::uint8_t Lun = 0;
    std::uint8_t CdbLength = 0;
    std::uint8_t SenseInfoLength = 0;
    std::uint8_t DataIn = 0;
    std::uint32_t DataTransferLength = 0;
    std::uint32_t TimeOutValue = 0;     // seconds
    void* DataBuffer = nullptr;
    std::uint32_t SenseInfoOffset = 0;
    std::uint8_t Cdb[16] = {};
};

// Where a drive handle's device sits (IOCTL_SCSI_GET_ADDRESS, out only).
struct ScsiAddress {
    std::uint32_t Length = 0;
    std::uint8_t PortNumber = 0;
    std::uint8_t PathId = 0;
    std::uint8_t TargetId = 0;
    std::uint8_t Lun = 0;
};

// Opens a device; kInvalidScsiHandle with the last error set (2 for a name that
// names no device now, 123 for a name of another form).
ScsiHandle ScsiCreateFile(const std::string& name, DWORD access, DWORD share);
// The same for a name opened again for the next request of a run: the drive is
// found through the request lookups (scsi.h), not looked up each time.
ScsiHandle ScsiOpenForRequest(const std::string& name, DWORD access, DWORD share);
bool ScsiCloseHandle(ScsiHandle handle);
// IOCTL_SCSI_PASS_THROUGH_DIRECT (in: the request; out: the request updated, with
// the sense bytes) on a drive handle opened for reading and writing;
// IOCTL_SCSI_GET_INQUIRY_DATA (out: the adapter's bus information) on a port
// handle; IOCTL_SCSI_GET_ADDRESS (out: ScsiAddress) on a drive handle. False
// with the last error set.
bool ScsiDeviceIoControl(ScsiHandle handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                         DWORD* bytesReturned);

// The adapter's bus information as IOCTL_SCSI_GET_INQUIRY_DATA returns it:
//   0: number of buses (u8), 3 bytes reserved;
//   4 + 8 x bus: logical units (u8), initiator id (u8), 2 reserved, offset of the
//                bus's first inquiry record from the buffer start (u32, 0 = none);
//   a record: path id, target id, LUN, claimed (u8 each), inquiry length (u32),
//             offset of the next record (u32, 0 = last), the inquiry bytes.
struct BusInquiryRecord {
    std::uint8_t pathId = 0;
    std::uint8_t targetId = 0;
    std::uint8_t lun = 0;
    bool claimed = false;
    std::vector<std::uint8_t> inquiry;
};
std::vector<std::uint8_t> WriteAdapterBusInfo(const std::vector<std::vector<BusInquiryRecord>>& buses);
// Reads what WriteAdapterBusInfo wrote; offsets that point outside the buffer or
// back into a chain end the walk. False when the buffer is malformed at the top.
bool ReadAdapterBusInfo(const std::uint8_t* buffer, std::size_t size,
                        std::vector<std::vector<BusInquiryRecord>>& buses);

} // namespace platform::scsi
