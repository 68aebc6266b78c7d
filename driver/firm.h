#pragma once
// The command emulation of the virtual drives: the table of drive objects, the
// dispatcher that picks one handler per operation code, and the handlers of the
// identity, readiness, transfer and audio commands. Every handler takes the drive,
// reads the request from the drive's Srb and returns SRB_STATUS_SUCCESS or
// SRB_STATUS_ERROR, leaving the reason in the drive's pending sense.
#include "driver/srb.h"
#include "driver/state.h"
#include "driver/vdrive.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace driver {


// What the command table says of an operation code besides its handler.
enum : std::uint8_t {
    CMD_WHILE_WRITING = 0x01,   // taken while the drive writes a track
    CMD_AT_ONCE = 0x02,         // touches memory and the drive state only: the NT frame completes it in StartIo
    CMD_UNTRACED = 0x04,        // a vendor command: the trace limit neither shows nor counts it
    CMD_PLAIN_READ = 0x08,      // reads stored blocks into the caller's buffer: the NT frame serves it in StartIo
                                // on the thread that brought it, sparing a hand-over per block run
};
std::uint8_t CommandAttributes(std::uint8_t opcode);

int FirmOpen();
int FirmReset();
void DriveReset();
// Deletes every drive object: the end of a host, and a fresh start for tests.
void DriveRelease();
// The drive index of a target and LUN under AssignMode and DriveCount.
int IdToIndex(int target, int lun);
VDrive* GetDrive(driver::Srb* srb);
int IsExecutable(VDrive* drive, driver::Srb* srb);
std::uint8_t FirmExecute(driver::Srb* srb);
std::uint8_t HostInquiry(driver::Srb* srb);

// Identity and readiness.
std::uint8_t Inquiry(VDrive& drive);
std::uint8_t RequestSense(VDrive& drive);
std::uint8_t TestUnitReady(VDrive& drive);
std::uint8_t RezeroUnit(VDrive& drive);
// A command this drive does not take: invalid operation code.
std::uint8_t Unsupported(VDrive& drive);

// Transfer and audio commands.
std::uint8_t Read(VDrive& drive);
std::uint8_t ReadCd(VDrive& drive);
std::uint8_t ReadCdda(VDrive& drive);
std::uint8_t ReadCdMsf(VDrive& drive);
std::uint8_t Seek(VDrive& drive);
std::uint8_t PlayAudio(VDrive& drive);
std::uint8_t PlayAudioMsf(VDrive& drive);
std::uint8_t PauseResume(VDrive& drive);
std::uint8_t StopPlay(VDrive& drive);
std::uint8_t StartStop(VDrive& drive);
std::uint8_t LockUnlockDoor(VDrive& drive);

// Mode pages and speeds.
std::uint8_t ModeSense(VDrive& drive);
std::uint8_t ModeSelect(VDrive& drive);
std::uint8_t SetCdSpeed(VDrive& drive);
// One builder per page: the page at out with room bytes left under a page control;
// returns the page's length.
std::size_t ModeSense01(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
std::size_t ModeSense02(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
std::size_t ModeSense05(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
std::size_t ModeSense08(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
std::size_t ModeSense09(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
std::size_t ModeSense0d(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
std::size_t ModeSense0e(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
std::size_t ModeSense2a(VDrive& drive, std::uint8_t* out, std::size_t room);
std::size_t ModeSense3f(VDrive& drive, std::uint8_t* out, std::size_t room, int control);
// One taker per page.
std::uint8_t ModeSelect01(VDrive& drive, const std::uint8_t* page);
std::uint8_t ModeSelect05(VDrive& drive, const std::uint8_t* page);
std::uint8_t ModeSelect0d(VDrive& drive, const std::uint8_t* page);
std::uint8_t ModeSelect0e(VDrive& drive, const std::uint8_t* page);

// The INQUIRY date text of this build: "MM/DD/YY".
const char* BuildDate();

// Copies the first bytes of an answer into the request's data buffer: no more than
// the answer holds, the caller allows, or the buffer takes. Returns the count copied.
std::uint32_t CopyAnswer(const driver::Srb* srb, const std::uint8_t* answer, std::size_t answerBytes,
                         std::uint32_t allowed);
// The same into the drive's current request.
std::uint32_t CopyAnswer(VDrive& drive, const std::uint8_t* answer, std::size_t answerBytes,
                         std::uint32_t allowed);

} // namespace driver
