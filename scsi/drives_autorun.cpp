// RVDrive: autorun of the drive's discs. On NT the system keeps one switch for all CD
// drives and a list of drives left out (entries the drive's identification begins
// with); on 9x each device record carries its own one-byte switch.
#include "scsi/drives.h"

#include "platform/profile.h"
#include "platform/registry.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "scsi/enum_autoinsert.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kCdromKey = "\\System\\CurrentControlSet\\Services\\Cdrom";
constexpr const char* kDisableList = "AutoRunAlwaysDisable";

// The vendor and product fields as the drive reports them.
std::string Identification(const std::uint8_t* inquiry) { return std::string(reinterpret_cast<const char*>(inquiry + 8), 24); }

bool BeginsWith(const std::string& text, const char* entry) { return text.compare(0, std::string(entry).size(), entry) == 0; }

// The list entry that names the drive, -1 for none.
int ListEntryOf(const RVStrs& list, const std::string& id)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list[i][0] && BeginsWith(id, list[i])) return i;
    return -1;
}

// Accepts the device keys named like the drive over 24 characters, case-blind.
auto SameDevice(const char* enumKey)
{
    return [enumKey](const std::string& name) { return rvpathtext::EqualNoCase(name, std::string_view(enumKey, 24)); };
}

} // namespace

bool RVDrive::CanAutoRun()
{
    if (!(TestReady(0) & DRIVE_READY)) return false;
    char path[32];
    std::snprintf(path, sizeof path, "%c:\\autorun.inf", Letter());
    if (RVPathExists(path, 0)) {
        char value[260] = {};
        platform::GetPrivateProfileString("AUTORUN", "RUN", "", value, sizeof value, path);
        if (value[0]) return true;
        platform::GetPrivateProfileString("AUTORUN", "OPEN", "", value, sizeof value, path);
        return value[0] != '\0';
    }
    std::snprintf(path, sizeof path, "%c:\\track01.cda", Letter());
    return RVPathExists(path, 0);
}

bool RVDrive::IsAutoRunEnabled()
{
    if (RVIsNt4OrLater()) {
        RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, nullptr);
        if (!key.OpenKey(platform::HKEY_LOCAL_MACHINE, kCdromKey) || key.ReadInt("Autorun", 0) == 0) return false;
        RVStrs list;
        key.ReadStrings(kDisableList, list);
        return ListEntryOf(list, Identification(Inquiry)) < 0;
    }
    bool enabled = false;
    ForEachAutoInsert(platform::KEY_READ, SameDevice(EnumKey), [&](platform::HKEY key) {
        platform::BYTE data[256] = {};
        platform::DWORD size = sizeof data;
        if (platform::RegQueryValueEx(key, kAutoInsert, nullptr, data, &size) == 0 && size > 0 && data[0])
            enabled = true;
    });
    return enabled;
}

bool RVDrive::SetAutoRun(bool on)
{
    if (RVIsNt4OrLater()) {
        RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, nullptr);
        if (!key.OpenKey(platform::HKEY_LOCAL_MACHINE, kCdromKey, true)) return false;
        if (!on && key.ReadInt("Autorun", 0) == 0) return true;
        key.WriteInt("Autorun", 1);
        RVStrs list;
        key.ReadStrings(kDisableList, list);
        const std::string id = Identification(Inquiry);
        const int entry = ListEntryOf(list, id);
        if (entry >= 0) {
            if (!on) return true;
            list.Delete(entry);
            key.WriteStrings(kDisableList, list);
            return true;
        }
        if (on) return false;
        list.Add(id);
        key.WriteStrings(kDisableList, list);
        return true;
    }
    const platform::BYTE value = on ? 1 : 0;
    return ForEachAutoInsert(platform::KEY_READ | platform::KEY_SET_VALUE, SameDevice(EnumKey), [&](platform::HKEY key) {
        platform::RegSetValueEx(key, kAutoInsert, platform::REG_BINARY, &value, 1);
    });
}
