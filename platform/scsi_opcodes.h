#pragma once
// Operation codes (byte 0 of a command block) of the SCSI and MMC commands the
// suite sends to drives and its virtual drives answer, vendor ones included. One
// list for both sides, so that a command built and a command emulated agree.
#include <cstdint>

namespace platform::scsi::op {

enum : std::uint8_t {
    kTestUnitReady = 0x00,
    kRezeroUnit = 0x01,
    kRequestSense = 0x03,
    kRead6 = 0x08,
    kSeek6 = 0x0B,
    kInquiry = 0x12,
    kModeSelect6 = 0x15,
    kModeSense6 = 0x1A,
    kStartStopUnit = 0x1B,
    kSendDiagnostic = 0x1D,
    kPreventAllowMediumRemoval = 0x1E,
    kReadCapacity = 0x25,
    kRead10 = 0x28,
    kWrite10 = 0x2A,
    kSeek10 = 0x2B,
    kSynchronizeCache = 0x35,
    kReadSubChannel = 0x42,
    kReadToc = 0x43,
    kPlayAudio10 = 0x45,
    kGetConfiguration = 0x46,
    kPlayAudioMsf = 0x47,
    kGetEventStatusNotification = 0x4A,
    kPauseResume = 0x4B,
    kStopPlayScan = 0x4E,
    kReadDiscInformation = 0x51,
    kReadTrackInformation = 0x52,
    kReserveTrack = 0x53,
    kSendOpcInformation = 0x54,
    kModeSelect10 = 0x55,
    kModeSense10 = 0x5A,
    kCloseTrackSession = 0x5B,
    kReadBufferCapacity = 0x5C,
    kSendCueSheet = 0x5D,
    kBlank = 0xA1,
    kReportKey = 0xA4,
    kPlayAudio12 = 0xA5,
    kLoadUnloadCd = 0xA6,
    kRead12 = 0xA8,
    kWrite12 = 0xAA,
    kGetPerformance = 0xAC,
    kReadDvdStructure = 0xAD,
    kReadCdMsf = 0xB9,
    kSetCdSpeed = 0xBB,
    kMechanismStatus = 0xBD,
    kReadCd = 0xBE,
    // Vendor commands: digital audio read, and the virtual drives' information record.
    kReadCdDa = 0xD8,
    kReadDriveInformation = 0xE8,
    kWriteDriveInformation = 0xE9,
};

} // namespace platform::scsi::op
