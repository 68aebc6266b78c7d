#pragma once
// The command handlers that answer questions about the loaded disc (TOC, disc and
// track information, capacity, sub-channel, mechanism, the DVD and newer queries),
// the recording commands and the two vendor commands of the drive information
// record. Each takes the drive whose current request (VDrive::Srb) it answers and
// returns SRB_STATUS_SUCCESS or SRB_STATUS_ERROR; a failure's reason is the drive's
// pending sense.
#include "driver/firm.h"
#include "driver/vdrive.h"

#include <cstddef>
#include <cstdint>

namespace driver {

// Size of the answer buffer of READ TOC.
inline constexpr std::size_t TocBufferBytes = 0x4000;
// Bytes of CD-TEXT the TOC answer carries at most.
inline constexpr std::size_t CdTextAnswerBytes = 0x3000;

// Queries.
std::uint8_t ReadToc(VDrive& drive);
std::uint8_t ReadDiscInformation(VDrive& drive);
std::uint8_t ReadTrackInformation(VDrive& drive);
std::uint8_t ReadCdRecordedCapacity(VDrive& drive);
std::uint8_t ReadSubChannel(VDrive& drive);
std::uint8_t MechanismStatus(VDrive& drive);
std::uint8_t GetConfiguration(VDrive& drive);
std::uint8_t GetEventStatusNotification(VDrive& drive);
std::uint8_t ReportKey(VDrive& drive);
std::uint8_t GetPerformance(VDrive& drive);
std::uint8_t ReadDvdStructure(VDrive& drive);

// The READ TOC formats: each fills a zeroed answer of TocBufferBytes.
std::uint8_t ReadToc0(VDrive& drive, std::uint8_t* answer);
std::uint8_t ReadToc0Msf(VDrive& drive, std::uint8_t* answer);
std::uint8_t ReadToc1(VDrive& drive, std::uint8_t* answer);
std::uint8_t ReadToc1Msf(VDrive& drive, std::uint8_t* answer);
std::uint8_t ReadToc2Msf(VDrive& drive, std::uint8_t* answer);
std::uint8_t ReadToc3Msf(VDrive& drive, std::uint8_t* answer);
std::uint8_t ReadToc4(VDrive& drive, std::uint8_t* answer);
std::uint8_t ReadToc5(VDrive& drive, std::uint8_t* answer);

// Recording and the drive information record.
std::uint8_t Write(VDrive& drive);
std::uint8_t SendCueSheet(VDrive& drive);
std::uint8_t ReserveTrack(VDrive& drive);
std::uint8_t CloseTrackSession(VDrive& drive);
std::uint8_t SynchronizeCache(VDrive& drive);
std::uint8_t Blank(VDrive& drive);
std::uint8_t SendOpcInformation(VDrive& drive);
std::uint8_t ReadBufferCapacity(VDrive& drive);
std::uint8_t ReadDriveInfo(VDrive& drive);
std::uint8_t WriteDriveInfo(VDrive& drive);

} // namespace driver
