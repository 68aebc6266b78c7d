/*
 * Keeps a list of virtual drives picked from the program's drives, and reads and writes two
 * adapter settings, the drive count and the assign mode. AddVirtualDrives offers each drive of the
 * keeper to Add, which wraps the fitting ones, then sorts by drive number, so an index holds only
 * until the next sort. The list owns its entries and the discs OutsideDisc makes. The settings are
 * two DWORD values, or on Windows 9x one text that holds both.
 */
#include "virtual/quarnd.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"

namespace {

using namespace platform;

constexpr const char* kParametersKey = "System\\CurrentControlSet\\Services\\MORVID\\Parameters";
constexpr const char* kAdaptersKey = "Enum\\Root\\SCSIAdapter";

// value is written only on success, so the caller's default survives a missing key, a missing
// value or one of another type.
bool ReadDword(const char* name, int& value)
{
    HKEY key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kParametersKey, KEY_READ, &key) != 0)
        return false;
    DWORD type = 0, v = 0, size = sizeof v;
    bool ok = RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(&v), &size) == 0 && type == REG_DWORD;
    RegCloseKey(key);
    if (ok)
        value = static_cast<int>(v);
    return ok;
}

// The parameters key is made when missing (an adapter started beside the programs,
// not installed): the adapter reads it at its next start all the same.
bool WriteDword(const char* name, int value)
{
    HKEY key;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kParametersKey, KEY_WRITE, &key) != 0)
        return false;
    DWORD v = static_cast<DWORD>(value);
    bool ok = RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == 0;
    RegCloseKey(key);
    return ok;
}

std::string ReadText(HKEY key, const char* name)
{
    char buffer[1024] = {};
    // One byte less than the buffer is offered, so the last byte stays zero even when the stored
    // text has no closing zero. A text longer than 1023 bytes fails the query and reads as empty.
    DWORD type = 0, size = sizeof buffer - 1;
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(buffer), &size) != 0 || type != REG_SZ)
        return {};
    return std::string(buffer, strnlen(buffer, size));
}

bool StartsWith(const std::string& text, const char* prefix, bool ignoreCase)
{
    std::size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    return ignoreCase ? strncasecmp(text.c_str(), prefix, n) == 0 : std::strncmp(text.c_str(), prefix, n) == 0;
}

// The number after "name=" anywhere in the adapter's settings text of the first
// adapter key that has one.
bool Read9xSetting(const char* name, bool mfgIgnoresCase, int& value)
{
    HKEY adapters;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAdaptersKey, KEY_READ, &adapters) != 0)
        return false;
    bool found = false;
    for (const std::string& sub : platform::RegSubkeyNames(adapters)) {
        HKEY key;
        if (RegOpenKeyEx(adapters, sub.c_str(), KEY_READ, &key) != 0)
            continue;
        std::string mfg = ReadText(key, "Mfg");
        std::string settings = ReadText(key, "AdapterSettings");
        RegCloseKey(key);
        if (!StartsWith(mfg, "KAVRIN", mfgIgnoresCase) || settings.empty())
            continue;
        std::string word = std::string(name) + "=";
        // The "=" is part of the search, and atoi stops after the digits: in "DriveCount=4
        // AssignMode=1" DriveCount reads as 4. A name with no number after it gives 0 and still
        // counts as found.
        auto at = strcasestr(settings.c_str(), word.c_str());
        if (!at)
            continue;
        value = std::atoi(at + word.size());
        found = true;
        break;
    }
    RegCloseKey(adapters);
    return found;
}

bool Write9xSettings(int count, int mode)
{
    HKEY adapters;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAdaptersKey, KEY_READ, &adapters) != 0)
        return false;
    bool ok = false;
    for (const std::string& sub : platform::RegSubkeyNames(adapters)) {
        HKEY key;
        if (RegOpenKeyEx(adapters, sub.c_str(), KEY_READ | KEY_WRITE, &key) != 0)
            continue;
        if (StartsWith(ReadText(key, "Mfg"), "KAVRIN", false)) {
            char text[64];
            // The whole text is replaced, so both numbers must be given. Two int values of at most
            // 11 characters each make 45 characters, within the 64; n + 1 below stores the closing
            // zero too.
            int n = std::snprintf(text, sizeof text, "DriveCount=%d AssignMode=%d", count, mode);
            ok = RegSetValueEx(key, "AdapterSettings", REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(n + 1)) == 0;
            RegCloseKey(key);
            break;
        }
        RegCloseKey(key);
    }
    RegCloseKey(adapters);
    return ok;
}

} // namespace

RVQuarnds::RVQuarnds() = default;

RVQuarnds::~RVQuarnds()
{
    for (int i = count_ - 1; i >= 0; --i) {
        delete entries_[i];
        entries_[i] = nullptr;
    }
}

// A folder asked for again gives the same disc. The discs are held by unique_ptr, so pointers
// handed out stay valid while outside_ grows.
RVQuarn* RVQuarnds::OutsideDisc(const std::string& folder)
{
    const RVQuarn::Place place = RVQuarn::PlaceOf(folder);
    for (const auto& disc : outside_)
        if (disc->IsAt(place))
            return disc.get();
    auto disc = std::make_unique<RVQuarn>();
    // A folder that cannot be read now still names the disc by its last part.
    if (!disc->Load(folder)) {
        disc->SetFolder(folder);
        disc->SetName();
    }
    outside_.push_back(std::move(disc));
    return outside_.back().get();
}

// A drive already listed gives its existing entry, even when the list is full. Null means no room,
// no drive, a drive that is not virtual, or one whose Record gives nothing.
RVQuarnd* RVQuarnds::Add(RVDrive* drive)
{
    for (int i = 0; i < count_; ++i)
        if (entries_[i]->Drive() == drive)
            return entries_[i];
    if (count_ >= MaxEntries || !drive || !(drive->IsVirtualDrive() || drive->IsOnVirtualAdapter()))
        return nullptr;
    auto* q = new RVQuarnd(drive);
    if (!q->Record()) {
        delete q;
        return nullptr;
    }
    q->OwningList = this;
    entries_[count_++] = q;
    return q;
}

int RVQuarnds::IndexOf(RVQuarnd* drive)
{
    for (int i = 0; i < count_; ++i) {
        if (entries_[i] == drive) {
            drive->OwningList = this;
            return i;
        }
    }
    return -1;
}

void RVQuarnds::SortByNumber()
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Swapping only on strictly greater keeps equal numbers in their order and lets the loop
        // end: 3, 1, 2 becomes 1, 2, 3 in the first pass, and the second finds nothing to swap.
        for (int i = 0; i + 1 < count_; ++i) {
            if (entries_[i]->GetDriveNumber() > entries_[i + 1]->GetDriveNumber()) {
                std::swap(entries_[i], entries_[i + 1]);
                swapped = true;
            }
        }
    }
}

int AddVirtualDrives(RVQuarnds& list, const RVDriveKeeper& keeper)
{
    for (int i = 0; i < keeper.Count(); ++i)
        list.Add(keeper.GetDrive(i));
    list.SortByNumber();
    return list.Count();
}

RVQuarnd* FindDriveNumber(const RVQuarnds& list, int number)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetDriveNumber() == number)
            return list.Get(i);
    return nullptr;
}

// Matches an equal disc as well as the very same object, where FindMounted takes only the same
// object.
RVQuarnd* RVQuarnds::FindByDisc(RVQuarn* disc) const
{
    for (int i = 0; i < count_; ++i) {
        RVQuarn* m = entries_[i]->MountedDisc();
        if (m && disc && (m == disc || m->IsSameDisc(*disc)))
            return entries_[i];
    }
    return nullptr;
}

// index gets 0 for a null disc and count_ for one not mounted, so only the returned pointer tells
// whether it is a hit.
RVQuarnd* RVQuarnds::FindMounted(RVQuarn* disc, int* index) const
{
    if (!disc) {
        if (index)
            *index = 0;
        return nullptr;
    }
    for (int i = 0; i < count_; ++i) {
        if (entries_[i]->MountedDisc() == disc) {
            if (index)
                *index = i;
            return entries_[i];
        }
    }
    if (index)
        *index = count_;
    return nullptr;
}

RVQuarnd* RVQuarnds::Get(int index) const { return index >= 0 && index < count_ ? entries_[index] : nullptr; }

int GetDriveCount()
{
    // 3 stands when the value cannot be read; on Windows 9x it is -1 instead.
    int value = 3;
    if (RVIsWin9x()) {
        value = -1;
        Read9xSetting("DriveCount", true, value);
        return value;
    }
    ReadDword("DriveCount", value);
    return value;
}

int GetAssignMode()
{
    int value = 0;
    if (RVIsWin9x()) {
        Read9xSetting("AssignMode", false, value);
        return value;
    }
    ReadDword("AssignMode", value);
    return value;
}

bool SetDriveCount(int count)
{
    // The 9x text holds both settings, so the other one is read back and written again beside the
    // new one.
    if (RVIsWin9x())
        return Write9xSettings(count, GetAssignMode());
    return WriteDword("DriveCount", count);
}

bool SetAssignMode(int mode)
{
    if (RVIsWin9x())
        return Write9xSettings(GetDriveCount(), mode);
    return WriteDword("AssignMode", mode);
}
