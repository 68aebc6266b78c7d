#pragma once
// The records that the 9x configuration manager keeps for every SCSI device, in
// HKEY_LOCAL_MACHINE\Enum\SCSI\<device key>\<instance>: programs on the 9x platform
// find the drive letters of CD devices there, as there is no pass-through to ask.
// Nothing on Linux keeps them, so the device table does it for CD devices (type 5):
// "Class", "RevisionLevel", "SCSITargetID" and "CurrentDriveLetterAssignment".
// Values a user or a program set there ("UserDriveLetterAssignment",
// "AutoInsertNotification", ...) are never touched.
#include <string>
#include <vector>

#include "platform/scsi.h"

namespace platform::scsi {

// The device key: inquiry bytes 8-31 (vendor, product) with every blank made "_".
// Bytes that would end or split a key name ("\", controls) become "_" as well.
std::string EnumDeviceKey(const std::array<std::uint8_t, kInquirySize>& inquiry);
// The instance key of an address: "ADAPTER%d&TARGET%d&LUN%d".
std::string EnumInstanceKey(int adapter, int target, int lun);

// Brings the records up to date with the devices present and their letters, on the
// 9x platform only: a record per present CD device; a record of ours whose device
// is away loses its current letter. Repeated calls with the same devices do not
// touch the registry again.
void UpdateEnumRecords(const std::vector<Device>& present);

} // namespace platform::scsi
