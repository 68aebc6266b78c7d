#include "scsi/drives3.h"

#include <algorithm>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"
#include "scsi/tocbytes.h"

namespace {

constexpr int kBaseSpeed = 176;

} // namespace

// The drive keeps its longest inactivity time while the back-end lives.
RVScsi3::RVScsi3(RVDrive* drive) : drive_(drive)
{
    if (!drive_)
        return;
    std::uint8_t page[16] = {};
    if (drive_->ModeSense(0x0D, page, sizeof page) && (page[0] & 0x3F) == 0x0D) {
        savedInactivity_ = page[3] & 0x0F;
        page[3] = static_cast<std::uint8_t>((page[3] & 0xF0) | 0x0F);
        drive_->ModeSelect(page, page[1] + 2, 3);
    }
}

RVScsi3::~RVScsi3()
{
    if (!drive_ || savedInactivity_ < 0)
        return;
    std::uint8_t page[16] = {};
    if (drive_->ModeSense(0x0D, page, sizeof page) && (page[0] & 0x3F) == 0x0D) {
        page[3] = static_cast<std::uint8_t>((page[3] & 0xF0) | savedInactivity_);
        drive_->ModeSelect(page, page[1] + 2, 3);
    }
}

void RVScsi3::InvalidateCache()
{
    discStamp_ = 0;
    trackStamp_ = 0;
}

// A current speed from a fresh page 2A, at least the base speed.
int RVScsi3::CurrentSpeed(int offset)
{
    drive_->CapabilitiesStamp = 0;
    std::uint8_t page[100] = {};
    if (!drive_->ModeSense(0x802A, page, sizeof page))
        return kBaseSpeed;
    return std::max<int>(platform::GetBe16(page + offset), kBaseSpeed);
}

int RVScsi3::GetWriteSpeed() { return CurrentSpeed(20); }
int RVScsi3::GetReadSpeed() { return CurrentSpeed(14); }

bool RVScsi3::SetSpeed(int value)
{
    if (value < kBaseSpeed)
        value = (value * 1764 + 5) / 10;
    if (value < kBaseSpeed || value > 65535)
        value = 0xFFFF;
    return AspiSetCdSpeed(drive_->DeviceId, value, value) == 0;
}

bool RVScsi3::SetWriteSpeed(int factor)
{
    int noted = GetWriteSpeed();
    SetSpeed(factor);
    // A caller asks for the drive's fastest with the largest int: reckoned in 64 bits.
    if (noted != (static_cast<long long>(factor) * 1764 + 5) / 10)
        platform::Sleep(500);
    int now = GetWriteSpeed();
    SetSpeed(noted);
    return factor == now / kBaseSpeed;
}

// Tries every factor up to the page's maximum and keeps the speeds that rise; the
// drive is set back to the speed it had, so that listing changes nothing.
bool RVScsi3::ListSpeeds(std::vector<int>& speeds, int maximumOffset, bool write)
{
    std::uint8_t page[32] = {};
    if (!drive_->GetCapabilities(page, sizeof page))
        return false;
    int maximum = platform::GetBe16(page + maximumOffset) / kBaseSpeed;
    int noted = write ? GetWriteSpeed() : GetReadSpeed();
    for (int factor = 1; factor <= maximum; ++factor) {
        SetSpeed(factor);
        int speed = write ? GetWriteSpeed() : GetReadSpeed();
        if (speeds.empty() || speed > speeds.back())
            speeds.push_back(speed);
    }
    SetSpeed(noted);
    return !speeds.empty();
}

bool RVScsi3::GetWriteSpeeds(std::vector<int>& speeds)
{
    speeds.clear();
    if (drive_->IsVirtualRecorder()) {
        speeds = {1411, 2822, 8820};
        return true;
    }
    std::uint8_t page[32] = {};
    if (!drive_->GetCapabilities(page, sizeof page) || (page[3] & 0x13) == 0) {
        speeds = {kBaseSpeed};
        return false;
    }
    if (!ListSpeeds(speeds, 18, true)) {
        speeds = {kBaseSpeed};
        return false;
    }
    return true;
}

bool RVScsi3::GetReadSpeeds(std::vector<int>& speeds)
{
    speeds.clear();
    if (drive_->IsVirtualDrive()) {
        speeds = {1411, 2822, 8820};
        return true;
    }
    if (!ListSpeeds(speeds, 8, false)) {
        speeds = {kBaseSpeed};
        return false;
    }
    return true;
}

bool RVScsi3::CanReadAudio()
{
    std::uint8_t page[32] = {};
    return drive_->GetCapabilities(page, sizeof page) && (page[5] & 0x01) != 0;
}
