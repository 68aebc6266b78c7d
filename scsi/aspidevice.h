#pragma once
// How the suite addresses and names a drive: the 16-bit DeviceId (adapter, target,
// LUN and transport class), the program-wide table of devices met so far with
// their INQUIRY data, and the DriveType model code from the compiled-in model
// table or from the drive's mode pages.
#include <cstdint>

// DeviceId: bits 0-2 LUN, 4-6 target, 8-10 adapter, 12-14 transport class.
enum : int { DEVICE_CLASS_NONE = 0, DEVICE_CLASS_OTHER = 4, DEVICE_CLASS_SCSI = 5, DEVICE_CLASS_ATAPI = 6 };

// DriveType values that do not come from the model table.
enum : std::uint16_t {
    DRIVE_TYPE_UNKNOWN = 0,
    DRIVE_TYPE_CDROM_NO_2A = 0x0001,      // a CD-ROM drive without mode page 2A
    DRIVE_TYPE_MMC_NO_05 = 0x0101,        // write parameters page unreadable
    DRIVE_TYPE_MMC = 0x0102,              // write parameters page readable
    DRIVE_TYPE_MMC_RW = 0x0103,
    DRIVE_TYPE_VIRTUAL = 0x3F00,
    DRIVE_TYPE_VIRTUAL_RECORDER = 0x3F01, // a virtual drive at target 0, LUN 0
    DRIVE_TYPE_VIRTUAL_OTHER = 0x3F02,
};

struct AspiDevice {
    std::uint32_t DeviceId = 0;
    std::uint16_t DriveType = 0;
    std::uint8_t Inquiry[96] = {};
    std::uint8_t ReadsCdr = 0;       // reads CD-R/RW media
    std::uint8_t WritesCdr = 0;      // writes CD-R/RW media
};

enum : int { kMaxAspiDevices = 32 };

std::uint16_t AspiMakeDeviceId(int adapter, int target, int lun);
// The record of the device at the id's address, made (with an INQUIRY) on the
// first request; null when the device does not answer or the table is full.
AspiDevice* AspiGetDevice(std::uint16_t deviceId);
void AspiClassifyDevice(const std::uint8_t* inquiry, AspiDevice* device);
std::uint16_t AspiGetDriveType(std::uint16_t deviceId);

bool AspiIsAtapi(std::uint16_t deviceId);
bool AspiIsScsi(std::uint16_t deviceId);
bool AspiIsKnownDevice(std::uint16_t deviceId);
bool AspiIsMmc(std::uint16_t deviceId);
bool AspiSupportsMmc(std::uint16_t deviceId);
// Host adapters whose target 0, LUN 0 is a known device of the SCSI class.
int AspiCountScsiAdapters();

// The model table's match for 24 bytes of vendor and product fields, without the
// address rule for virtual drives and without mode pages (0 when none).
std::uint16_t AspiMatchModel(const std::uint8_t* vendorProduct);
// Whether a DriveType counts as MMC whatever its mode pages say.
bool AspiIsMmcType(std::uint16_t driveType);

// The records made so far. AspiForgetDevices starts the table afresh, as a new
// program would (tests, and tools that open the layer more than once).
int AspiDeviceCount();
void AspiForgetDevices();
