#pragma once
// The 9x device records' autorun switch: every instance key of the device keys under
// Enum\SCSI carries its own "AutoInsertNotification" byte.
#include "platform/registry.h"

#include <string>

inline constexpr const char* kAutoInsert = "AutoInsertNotification";

// Visits every instance key of the device keys under Enum\SCSI that the filter
// accepts; true when the filter accepted any device key.
template <typename Filter, typename Visit>
bool ForEachAutoInsert(platform::REGSAM access, Filter accept, Visit visit)
{
    platform::HKEY scsi = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "Enum\\SCSI", platform::KEY_READ, &scsi) != 0)
        return false;
    bool accepted = false;
    for (const std::string& device : platform::RegSubkeyNames(scsi)) {
        if (!accept(device))
            continue;
        accepted = true;
        platform::HKEY deviceKey = nullptr;
        if (platform::RegOpenKeyEx(scsi, device.c_str(), platform::KEY_READ, &deviceKey) != 0)
            continue;
        for (const std::string& instance : platform::RegSubkeyNames(deviceKey)) {
            platform::HKEY key = nullptr;
            if (platform::RegOpenKeyEx(deviceKey, instance.c_str(), access, &key) != 0)
                continue;
            visit(key);
            platform::RegCloseKey(key);
        }
        platform::RegCloseKey(deviceKey);
    }
    platform::RegCloseKey(scsi);
    return accepted;
}
