#pragma once
// Which device sits at an IDE position (0 primary master, 1 primary slave, 2
// secondary master, 3 secondary slave), read from the kernel's device tree: a
// device on ATA port 1 or 2 whose target is 0 (master) or 1 (slave) and which
// exposes its INQUIRY data. Drives on other buses have no IDE position.
#include <cstdint>
#include <string>

namespace platform {

// Copies up to length bytes of the INQUIRY data of the device at the position;
// false when no device with INQUIRY data is known there.
bool IdePositionInquiry(int position, std::uint8_t* buffer, std::uint32_t length);

// The root of the device tree ("/sys"); tests give a folder laid out alike.
void SetDeviceTreeRoot(const std::string& root);
std::string DeviceTreeRoot();

} // namespace platform
