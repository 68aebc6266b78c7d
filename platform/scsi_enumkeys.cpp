/*
 * Keeps CD-ROM records under Enum\SCSI in the local machine hive in step with the devices present,
 * on the Windows 9x platform only. UpdateEnumRecords turns the devices into records plus a text
 * signature, and stops early when this process last wrote the same signature to the same hive.
 * Otherwise it writes every record, then takes the drive letter from its own records of absent
 * devices, all under one registry transaction. One lock is held from the signature check to the
 * commit, so threads of this process take turns.
 */
#include "platform/scsi_enumkeys.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "platform/registry.h"
#include "platform/sysinfo.h"

namespace platform::scsi {

namespace {

constexpr const char* kEnumScsi = "Enum\\SCSI";
constexpr const char* kCurrentLetter = "CurrentDriveLetterAssignment";

struct Record {
    std::string device;
    std::string instance;
    std::string revision;
    int target = 0;
    // 0 means no letter: SetLetter then removes the value instead of writing one.
    char letter = 0;
};

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Instance keys of this table's own naming; others (written by a user or a
// program) are left as they are.
bool OwnInstance(const std::string& name)
{
    int adapter = 0, target = 0, lun = 0;
    // The scan alone would accept leading zeros or trailing text, so the name is rebuilt and
    // compared: "ADAPTER0&TARGET01&LUN0" scans as 0, 1, 0 but rebuilds with TARGET1 and is
    // refused. Case does not matter.
    return std::sscanf(Upper(name).c_str(), "ADAPTER%d&TARGET%d&LUN%d", &adapter, &target, &lun) == 3 &&
           Upper(name) == EnumInstanceKey(adapter, target, lun);
}

LONG SetString(HKEY key, const char* name, const std::string& value)
{
    // The size counts the terminating null, so an empty value is stored as one byte.
    return RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
}

LONG SetLetter(HKEY key, char letter)
{
    if (letter)
        return SetString(key, kCurrentLetter, std::string(1, letter));
    LONG result = RegDeleteValue(key, kCurrentLetter);
    // A letter that is already absent counts as cleared, which lets ClearAway visit the same
    // record repeatedly.
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    return result;
}

bool WriteRecord(const Record& r)
{
    std::string path = std::string(kEnumScsi) + "\\" + r.device + "\\" + r.instance;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    bool ok = SetString(key, "Class", "CDROM") == ERROR_SUCCESS &&
              SetString(key, "RevisionLevel", r.revision) == ERROR_SUCCESS &&
              SetString(key, "SCSITargetID", std::to_string(r.target)) == ERROR_SUCCESS &&
              SetLetter(key, r.letter) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Records of ours that no present device wrote lose their letter: their device is
// away, and a letter left there would be offered to a like device elsewhere.
bool ClearAway(const std::set<std::string>& written)
{
    HKEY scsi = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kEnumScsi, KEY_READ, &scsi) != ERROR_SUCCESS)
        return true;
    bool ok = true;
    for (const std::string& device : RegSubkeyNames(scsi)) {
        HKEY deviceKey = nullptr;
        if (RegOpenKeyEx(scsi, device.c_str(), KEY_READ, &deviceKey) != ERROR_SUCCESS)
            continue;
        for (const std::string& instance : RegSubkeyNames(deviceKey)) {
            // The set holds upper-case paths, so the lookup must fold case the same way.
            if (!OwnInstance(instance) || written.count(Upper(device + "\\" + instance)))
                continue;
            HKEY key = nullptr;
            if (RegOpenKeyEx(deviceKey, instance.c_str(), KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
                ok = false;
                continue;
            }
            // SetLetter stands left of && so that it still runs after an earlier failure.
            ok = SetLetter(key, 0) == ERROR_SUCCESS && ok;
            RegCloseKey(key);
        }
        RegCloseKey(deviceKey);
    }
    RegCloseKey(scsi);
    return ok;
}

} // namespace

std::string EnumDeviceKey(const std::array<std::uint8_t, kInquirySize>& inquiry)
{
    std::string key;
    // Bytes 8 to 31 are the INQUIRY vendor and product fields, giving always 24 characters. A
    // backslash must go because it would split the key path; "CD ROM" becomes "CD_ROM".
    for (std::size_t i = 8; i < 32; ++i)
        key += inquiry[i] <= ' ' || inquiry[i] == '\\' ? '_' : static_cast<char>(inquiry[i]);
    return key;
}

std::string EnumInstanceKey(int adapter, int target, int lun)
{
    char name[48];
    std::snprintf(name, sizeof name, "ADAPTER%d&TARGET%d&LUN%d", adapter, target, lun);
    return name;
}

void UpdateEnumRecords(const std::vector<Device>& present)
{
    if (!IsWin9xPlatform())
        return;
    std::vector<Record> records;
    std::string signature;
    for (const Device& d : present) {
        // The low five bits are the peripheral device type, 5 being CD/DVD; the upper three are
        // masked off.
        if ((d.inquiry[0] & 0x1F) != 5)
            continue;
        Record r;
        r.device = EnumDeviceKey(d.inquiry);
        r.instance = EnumInstanceKey(d.adapter, d.target, d.lun);
        // At most four characters, ending at the first zero byte.
        for (std::size_t i = 32; i < 36 && d.inquiry[i]; ++i)
            r.revision += static_cast<char>(d.inquiry[i]);
        r.target = d.target;
        r.letter = d.letter;
        signature += r.device + "\\" + r.instance + "|" + r.revision + "|" + std::to_string(r.target) + "|" +
                     std::string(1, r.letter ? r.letter : '-') + "\n";
        records.push_back(r);
    }

    // What this process last wrote into each machine's hive.
    static std::mutex lock;
    static std::map<std::string, std::string> lastWritten;
    const std::string hive = RegistryHiveFile(HKEY_LOCAL_MACHINE);
    std::lock_guard g(lock);
    auto last = lastWritten.find(hive);
    if (last != lastWritten.end() && last->second == signature)
        return;

    RegTransaction transaction(HKEY_LOCAL_MACHINE);
    if (transaction.Status() != ERROR_SUCCESS)
        return;
    bool ok = true;
    std::set<std::string> written;
    for (const Record& r : records) {
        ok = WriteRecord(r) && ok;
        // Added even when the write failed, so ClearAway leaves a present device's letter alone.
        written.insert(Upper(r.device + "\\" + r.instance));
    }
    ok = ClearAway(written) && ok;
    // Kept even when a value failed; the next call tries again.
    if (transaction.Commit() == ERROR_SUCCESS && ok)
        lastWritten[hive] = signature;
}

} // namespace platform::scsi
