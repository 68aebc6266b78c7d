/*
 * Writes the system's records of the virtual drive adapter and of the file types, and takes them
 * out again. The Windows family decides the adapter's place: a service key on NT, a class key and
 * an Enum key on 9x. Registering, checking and removing share the key constants, so a changed path
 * must suit all of them. StopRegisteredAdapter belongs before UnregisterAdapter, which deletes the
 * driver file. The file types take a MIME package and a desktop entry that names its types. The
 * start entries, the auto-run list and the file cache have functions of their own.
 */
#include "setup/registration.h"

#include "platform/adapterstart.h"
#include "platform/daemon.h"
#include "platform/desktopdb.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/shellfolders.h"
#include "platform/sysinfo.h"
#include "platform/vcl/paths.h"
#include "rvl/rvini.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "setup/setupregistry.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

const char kServiceKey[] = "\\System\\CurrentControlSet\\Services\\MORVID";
const char kSharedDlls[] = "\\System\\CurrentControlSet\\SharedDDLs";
const char kClassKey[] = "\\System\\CurrentControlSet\\Services\\Class\\SCSIAdapter\\KavrinVda";
const char kEnumKey[] = "\\Enum\\Root\\SCSIAdapter\\KavrinVda";
const char kCdromKey[] = "\\System\\CurrentControlSet\\Services\\Cdrom";
const char kAutoRun[] = "AutoRunAlwaysDisable";
const char kStartEntry[] = "KAVRIN Virtual disc system";
const char* const kStartKeys[] = {"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices"};
// The driver files, below the Windows folder, under the names the build gives them.
const char kNtDriver[] = "System32\\Drivers\\morvid";
// DriverCounts compares this with lower-cased names, so it must be in lower case itself.
const char kNtDriverName[] = "morvid";
const char k9xDriver[] = "SYSTEM\\IOSUBSYS\\gavlin";
const char kMimePackage[] = "halverd";
// How long a stopping adapter may take to take its drives down.
const platform::DWORD kAdapterStopMs = 30000;
const char kOpenEntry[] = "halverd-open";

// text picks the member that is written: string when true, number when false; the other is
// ignored.
struct Value {
    const char* name;
    bool text;
    const char* string;
    int number;
};

// Writes the values in order; false when one of them was not written.
bool WriteValues(RVRegistry2& key, std::initializer_list<Value> values)
{
    bool all = true;
    for (const Value& v : values)
        all = (v.text ? key.WriteString(v.name, v.string) : key.WriteInt(v.name, v.number)) && all;
    return all;
}

bool WriteBinary(RVRegistry2& key, const char* name, const std::vector<unsigned char>& bytes)
{
    return key.WriteBinary(name, bytes.data(), static_cast<int>(bytes.size())) != 0;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string LastComponent(const std::string& name)
{
    const std::size_t slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string InWindows(const char* relative)
{
    std::string windows;
    platform::GetWindowsDirectory(windows);
    return windows + "\\" + relative;
}

// The names of the shared-library counts that stand for the NT driver.
std::vector<std::string> DriverCounts(RVRegistry2& key)
{
    std::vector<std::string> names;
    RVStrs list;
    // A count named C:\WINNT\System32\Drivers\MORVID matches by its last part, whatever its case.
    // The key stays open on the shared counts after the return, and UnregisterAdapter relies on
    // that.
    if (key.OpenKey(platform::HKEY_LOCAL_MACHINE, kSharedDlls, false) && key.GetValueNames(list))
        for (int i = 0; i < list.Count(); ++i)
            if (Lower(LastComponent(list[i])) == kNtDriverName)
                names.push_back(list[i]);
    return names;
}

// A multi-string value whole, whatever its length.
std::vector<std::string> ReadMultiString(platform::HKEY key, const char* name)
{
    std::vector<std::string> list;
    platform::DWORD type = 0, size = 0;
    // The first call asks for type and size alone, so the buffer can be made to fit; a missing
    // value or one of another type gives an empty list.
    if (platform::RegQueryValueEx(key, name, &type, nullptr, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_MULTI_SZ)
        return list;
    std::string data(size, '\0');
    if (platform::RegQueryValueEx(key, name, &type, reinterpret_cast<platform::BYTE*>(data.data()), &size) !=
        platform::ERROR_SUCCESS)
        return list;
    data.resize(size);
    // Entries end with a null and an empty one closes the list: A, null, B, null, null gives A and
    // B. A last entry without its null is still taken.
    for (std::size_t start = 0; start < data.size();) {
        const std::size_t end = data.find('\0', start);
        const std::string entry = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.empty())
            break;
        list.push_back(entry);
        start = end == std::string::npos ? data.size() : end + 1;
    }
    return list;
}

void UpdateAutoRunList()
{
    platform::HKEY key = nullptr;
    // The constant starts with a backslash, which RegOpenKeyEx does not take, hence the + 1.
    // Without a Cdrom key there is nothing to update.
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kCdromKey + 1, platform::KEY_ALL_ACCESS, &key) !=
        platform::ERROR_SUCCESS)
        return;
    std::vector<std::string> list = ReadMultiString(key, kAutoRun);
    // The virtual drives' old entries go first, so running this again does not pile them up. The
    // 13 characters include both spaces; other entries keep their order.
    std::erase_if(list, [](const std::string& entry) { return entry.compare(0, 13, "KAVRIN  QORDV") == 0; });
    char entry[32];
    // Each k gives two names, one counting eight L to a T, the other seven T to an L: 10 gives
    // T1L2 and T3L1, 22 gives T2L6 and T1L3. That makes 46 entries, with T0L0 among them twice.
    for (int k = 0; k <= 22; ++k) {
        std::snprintf(entry, sizeof entry, "KAVRIN  QORDV T%dL%d", k / 8, k % 8);
        list.push_back(entry);
        std::snprintf(entry, sizeof entry, "KAVRIN  QORDV T%dL%d", k % 7, k / 7);
        list.push_back(entry);
    }
    // REG_MULTI_SZ needs a null after each entry and one more at the end; the size passed counts
    // them all.
    std::string block;
    for (const std::string& e : list)
        block += e + '\0';
    block += '\0';
    platform::RegSetValueEx(key, kAutoRun, platform::REG_MULTI_SZ, reinterpret_cast<const platform::BYTE*>(block.data()),
                            static_cast<platform::DWORD>(block.size()));
    platform::RegCloseKey(key);
}

} // namespace

// True when every value was written. One failed value does not stop the others, but a service key
// that cannot be opened does; on a system of neither family nothing is written.
bool RegisterAdapter()
{
    RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
    if (RVIsNt4OrLater()) {
        if (!key.OpenKey(kServiceKey, true))
            return false;
        bool all = WriteValues(key, {{"Group", true, "SCSI Miniport", 0},
                                     {"Type", false, nullptr, 1},
                                     {"Start", false, nullptr, 0},
                                     {"ErrorControl", false, nullptr, 1},
                                     {"Tag", false, nullptr, 33},
                                     {"StartupCount", false, nullptr, 0},
                                     {"ImagePath", true, kNtDriver, 0},
                                     {"DisplayName", true, "KAVRIN Virtual drive adapter", 0},
                                     {"ProviderDesc", true, "KAVRIN Virtual drive adapter", 0}});
        all = key.OpenKey("~\\Parameters", true) && key.WriteInt("DriveCount", 3) && all;
        return all;
    }
    if (!RVIsWin9x())
        return false;
    bool all = key.OpenKey(kClassKey, true) &&
               WriteValues(key, {{"DevLoader", true, "*IOS", 0},
                                 {"DontLoadIfConflict", true, "Y", 0},
                                 {"PortDriver", true, "gavlin", 0},
                                 {"InfPath", true, "gavlin.inf", 0},
                                 {"InfSection", true, "KAVRINVD", 0},
                                 {"ProviderName", true, "KAVRIN", 0},
                                 {"DriverDate", true, "2002-09-01", 0},
                                 {"DriverDesc", true, "KAVRIN Virtual drive adapter", 0},
                                 {"MatchingDeviceId", true, "*KAVRINVD", 0},
                                 {"SignedBy", true, "KAVRIN", 0}});
    // Driver repeats the end of kClassKey, which ties the device entry to its class key. The
    // earlier result stands last, so this key is written even when the class key failed.
    all = key.OpenKey(kEnumKey, true) &&
          WriteValues(key, {{"Class", true, "SCSIAdapter", 0},
                            {"ClassGUID", true, "{4d36e97b-e325-11ce-bfc1-08002be10318}", 0},
                            {"Driver", true, "SCSIAdapter\\KavrinVda", 0},
                            {"Mfg", true, "KAVRIN", 0},
                            {"AdapterSettings", true, "DriveCount=3", 0},
                            {"HardwareID", true, "*KAVRINVD", 0},
                            {"DeviceDesc", true, "KAVRIN Virtual drive system", 0}}) &&
          WriteBinary(key, "ConfigFlags", {0, 0, 0, 0}) && WriteBinary(key, "Capabilities", {0x14, 0, 0, 0}) &&
          WriteBinary(key, "ForcedConfig",
                      {0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                       0x00, 0x01, 0x00, 0x02, 0x00, 0x50, 0x31, 0x53, 0x31, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF,
                       0x04, 0x00, 0x50, 0x31, 0x50, 0x31, 0x57, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) &&
          all;
    return all;
}

bool IsAdapterRegistered()
{
    RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
    if (RVIsNt4OrLater()) {
        // Opened without creating it, so that the check itself leaves no key behind. A service key
        // without ImagePath does not count, but a shared count for the driver does.
        if (key.OpenKey(kServiceKey, false) && !key.GetString("ImagePath").IsEmpty())
            return true;
        return !DriverCounts(key).empty();
    }
    return RVIsWin9x() && key.OpenKey(kEnumKey, false) && key.GetString("Mfg").Str() == "KAVRIN";
}

bool StopRegisteredAdapter()
{
    const std::string flavour = platform::AdapterFlavour();
    const platform::DWORD daemon = platform::FindDaemon(flavour);
    const std::string driver = vcl::HostPath(InWindows(flavour == "gavlin" ? k9xDriver : kNtDriver));
    std::error_code error;
    // Only a process running from the installed driver file is stopped. With none running the
    // answer is true; one from another path is left alone and gives false. weakly_canonical
    // resolves links even when the file is gone, and reports trouble in error instead of throwing.
    if (daemon == 0 || platform::DaemonImagePath(daemon) != std::filesystem::weakly_canonical(driver, error).string())
        return daemon == 0;
    if (!platform::StopDaemon(daemon, kAdapterStopMs))
        return false;
    platform::DeleteFile(vcl::WindowsPath(platform::AdapterLogPath()));
    return true;
}

// The folders below the Windows folder that held the driver go with it when nothing
// else is left in them.
void RemoveDriverFolders(const char* driver)
{
    std::string folder = InWindows(driver);
    // From C:\WINDOWS\System32\Drivers\morvid the loop tries Drivers, then System32, and stops at
    // C:\WINDOWS by the length test. RemoveDirectory fails on a folder that is not empty, which
    // ends the climb earlier.
    for (std::size_t cut = folder.rfind('\\'); cut != std::string::npos; cut = folder.rfind('\\')) {
        folder.resize(cut);
        std::string windows;
        if (!platform::GetWindowsDirectory(windows) || folder.size() <= windows.size() ||
            !platform::RemoveDirectory(folder))
            return;
    }
}

// The virtual drives' entries of the auto-run list go; the list, and the key that
// holds it, go too when nothing else is left in them.
void RemoveAutoRunEntries()
{
    RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
    if (!key.OpenKey(kCdromKey, false))
        return;
    platform::HKEY handle = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kCdromKey + 1, platform::KEY_ALL_ACCESS, &handle) ==
        platform::ERROR_SUCCESS) {
        std::vector<std::string> list = ReadMultiString(handle, kAutoRun);
        const std::size_t before = list.size();
        std::erase_if(list, [](const std::string& entry) { return entry.compare(0, 13, "KAVRIN  QORDV") == 0; });
        // An empty list drops the value itself; otherwise it is rewritten only when an entry was
        // taken out.
        if (list.empty()) {
            platform::RegDeleteValue(handle, kAutoRun);
        } else if (list.size() != before) {
            std::string block;
            for (const std::string& e : list)
                block += e + '\0';
            block += '\0';
            platform::RegSetValueEx(handle, kAutoRun, platform::REG_MULTI_SZ,
                                    reinterpret_cast<const platform::BYTE*>(block.data()),
                                    static_cast<platform::DWORD>(block.size()));
        }
        platform::RegCloseKey(handle);
    }
    RVStrs keys, values;
    // Asked after the list was changed, so a value deleted above no longer keeps the key alive.
    key.GetKeyNames(keys);
    key.GetValueNames(values);
    if (keys.Count() == 0 && values.Count() == 0)
        key.DeleteKey(nullptr);
}

bool UnregisterAdapter()
{
    RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
    if (RVIsNt4OrLater()) {
        platform::DeleteFile(InWindows(kNtDriver));
        RemoveDriverFolders(kNtDriver);
        RemoveAutoRunEntries();
        // DriverCounts left key open on the shared counts, so DeleteValue works there. The names
        // were gathered beforehand, so deleting does not disturb the enumeration.
        for (const std::string& name : DriverCounts(key))
            key.DeleteValue(name.c_str());
        return DeleteKeyTree(key, kServiceKey);
    }
    if (!RVIsWin9x())
        return false;
    platform::DeleteFile(InWindows(k9xDriver));
    RemoveDriverFolders(k9xDriver);
    DeleteKeyTree(key, kClassKey);
    DeleteKeyTree(key, kEnumKey);
    return true;
}

bool PrepareSystem()
{
    for (const char* path : kStartKeys) {
        RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
        RVStrs names;
        if (!key.OpenKey(path, false) || !key.GetValueNames(names))
            continue;
        // The 7 characters include the space: KAVRIN Tray would go, KAVRINTray would stay, and so
        // does the entry named by kStartEntry.
        for (int i = 0; i < names.Count(); ++i)
            if (std::string(names[i]).compare(0, 7, "KAVRIN ") == 0 && std::string(names[i]) != kStartEntry)
                key.DeleteValue(names[i]);
    }
    if (RVIsNt4OrLater())
        UpdateAutoRunList();
    return true;
}

bool TuneFileCache(std::uint64_t totalKiB)
{
    const platform::DWORD version = RVGetOsVersion();
    std::string windows;
    if (version < 0x10400 || version > 0x10409 || !platform::GetWindowsDirectory(windows))
        return false;
    RVIniCtrl ini((windows + "\\SYSTEM.INI").c_str());
    ini.Select("vcache");
    // -1 stands for a missing value. If either one is set, both are left alone, so an existing
    // setting survives.
    if (ini.ReadInt("minfilecache", -1) != -1 || ini.ReadInt("maxfilecache", -1) != -1)
        return false;
    // With 24576 KiB the values are 12288 and 3072; with 131072 KiB both limits apply and give
    // 32768 and 4096. Limiting before the cast keeps the number within int.
    return ini.WriteInt("maxfilecache", static_cast<int>(std::min<std::uint64_t>(totalKiB / 2, 32768))) &&
           ini.WriteInt("minfilecache", static_cast<int>(std::min<std::uint64_t>(totalKiB / 8, 4096)));
}

bool RegisterFileTypes(const std::string& mainProgram)
{
    const std::vector<platform::MimeTypeEntry> types = {
        {"application/x-halverd-export", "Virtual disc export file", "*.qmu"},
        {"application/x-halverd-disc", "Virtual disc data", "*.qmr"},
    };
    if (!platform::InstallMimePackage(kMimePackage, types))
        return false;
    // The main program's picture beside it, as its menu entry shows it.
    const std::string picture = vcl::HostPath(mainProgram + ".png");
    const bool hasPicture = platform::GetFileAttributes(mainProgram + ".png") != platform::INVALID_FILE_ATTRIBUTES;
    const bool written = platform::WriteOpenWithEntry(kOpenEntry, "Pirsel", vcl::HostPath(mainProgram),
                                                      {types[0].type, types[1].type}, hasPicture ? picture : "");
    // A failed entry still gets here, since the package is already in place and the database has
    // to learn of it; the failure is returned afterwards.
    platform::UpdateDesktopDatabase();
    return written;
}

// Undoes RegisterFileTypes by the same two names; the database is refreshed last, so that it sees
// both removals.
void UnregisterFileTypes()
{
    platform::RemoveDesktopEntry(kOpenEntry);
    platform::RemoveMimePackage(kMimePackage);
    platform::UpdateDesktopDatabase();
}

std::uint64_t TotalMemoryKiB()
{
    // Bytes to KiB, the unit TuneFileCache takes: 134217728 >> 10 = 131072.
    return platform::GetTotalPhysicalMemory() >> 10;
}
