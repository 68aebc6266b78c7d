#pragma once
// One builder per SCSI/MMC command the suite sends: each takes the program's
// request block for a device, writes the command in the form that suits the
// device's transport class (12-byte forms for ATAPI devices), posts it and waits
// with the command's own time-out. All return AspiError (0 = success).
//
// A builder with a pending argument returns right after a successful post when it
// is given, with the still busy block stored there; the caller then waits for it
// (AspiWait, AspiWaitStep or RVDrive::WaitPacket).
#include <cstdint>

struct AspiPacket;

int AspiTestReady(std::uint16_t id, AspiPacket** pending = nullptr);
int AspiInquiry(std::uint16_t id, void* data, int length);
int AspiMechanismStatus(std::uint16_t id, void* data, int length);
int AspiSetCdSpeed(std::uint16_t id, int readSpeed, int writeSpeed);   // KB/s, 0xFFFF = maximum
int AspiModeSense(std::uint16_t id, int page, void* data, int length);
int AspiModeSense6(std::uint16_t id, int page, void* data, int length);
int AspiModeSense10(std::uint16_t id, int page, void* data, int length);
int AspiModeSelect(std::uint16_t id, const void* data, int length, int seconds);
int AspiBlank(std::uint16_t id, int byte1, std::int32_t start, AspiPacket** pending = nullptr);
int AspiRead(std::uint16_t id, std::int32_t lba, int blocks, void* data, std::uint32_t bytes,
             AspiPacket** pending = nullptr);
// Waited for (no pending), a read of a disc that is becoming ready waits for it, up to 10 s.
int AspiReadData(std::uint16_t id, std::int32_t lba, int blocks, void* data, AspiPacket** pending = nullptr);
int AspiReadCdda(std::uint16_t id, std::int32_t lba, int blocks, void* data, std::uint32_t bytes, int subcode,
                 AspiPacket** pending = nullptr);
int AspiReadAudioBlocks(std::uint16_t id, std::int32_t lba, int blocks, void* data, AspiPacket** pending = nullptr);
int AspiReadCd(std::uint16_t id, int sectorType, int byte9, std::int32_t lba, int blocks, void* data,
               std::uint32_t bytes, AspiPacket** pending = nullptr);
int AspiReadCdRaw(std::uint16_t id, const std::uint8_t* cdb12, void* data, std::uint32_t bytes,
                  AspiPacket** pending = nullptr);
int AspiReadToc(std::uint16_t id, int trackOrSession, int format, void* data, int length,
                AspiPacket** pending = nullptr);
int AspiReadDiscInformation(std::uint16_t id, void* data, AspiPacket** pending = nullptr);   // 162 bytes
int AspiReadTrackInformation(std::uint16_t id, int track, void* data, AspiPacket** pending = nullptr);   // 28 bytes
int AspiSendCueSheet(std::uint16_t id, const void* data, int length);
int AspiReserveTrack(std::uint16_t id, std::uint32_t blocks);
int AspiWrite(std::uint16_t id, std::int32_t lba, int blocks, const void* data, std::uint32_t bytes,
              AspiPacket** pending = nullptr);
int AspiReadBufferCapacity(std::uint16_t id, void* data, int length, int seconds);
int AspiSynchronizeCache(std::uint16_t id, bool immediate, AspiPacket** pending = nullptr);
int AspiPlayAudio(std::uint16_t id, std::int32_t lba, std::uint32_t blocks, AspiPacket** pending = nullptr);
int AspiStopPlay(std::uint16_t id);
int AspiPauseResume(std::uint16_t id, bool resume);
int AspiStartStopUnit(std::uint16_t id, int byte4, AspiPacket** pending = nullptr);
int AspiEject(std::uint16_t id, AspiPacket** pending = nullptr);
int AspiLoad(std::uint16_t id, AspiPacket** pending = nullptr);
int AspiPreventAllow(std::uint16_t id, bool prevent);
int AspiAllowRemoval(std::uint16_t id);
int AspiReadSubChannel(std::uint16_t id, bool msf, bool subQ, int format, int track, void* data, int length,
                       AspiPacket** pending = nullptr);
int AspiCloseTrack(std::uint16_t id, int track, AspiPacket** pending = nullptr);
int AspiCloseSession(std::uint16_t id, AspiPacket** pending = nullptr);
