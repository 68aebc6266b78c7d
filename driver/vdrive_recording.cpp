// Recording onto a virtual drive. Until the drive records, every recording request
// is refused as a command this drive does not carry out.
#include "driver/vdrive.h"

#include "driver/trace.h"

namespace driver {

namespace {

constexpr std::int32_t SENSE_NOT_SUPPORTED = 0x052000;

bool Refuse(VDrive& drive, const char* what, long long value)
{
    printf("Drive%d->%s(%d): not supported.\n", drive.Index, what, static_cast<int>(value));
    drive.SetSenseCode(SENSE_NOT_SUPPORTED);
    return false;
}

} // namespace

bool VDrive::Write(std::int32_t block, std::int32_t, const std::uint8_t*, std::uint32_t)
{
    return Refuse(*this, "Write", block);
}

bool VDrive::SetCueSheet(const std::uint8_t*, std::uint32_t length) { return Refuse(*this, "SetCueSheet", length); }
bool VDrive::ReserveTrack(std::uint32_t size) { return Refuse(*this, "ReserveTrack", size); }
bool VDrive::CloseTrack(int number) { return Refuse(*this, "CloseTrack", number); }
bool VDrive::CloseSession() { return Refuse(*this, "CloseSession", 0); }
bool VDrive::BlankDisc() { return Refuse(*this, "BlankDisc", 0); }

} // namespace driver
