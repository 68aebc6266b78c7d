// What the installer registers itself: the adapter's keys on both platforms, the
// start entries and the auto-run list, the file cache of Windows 95, and the suite's
// file types on the desktop.
#include "setup_fixture.h"

#include "platform/adapterstart.h"
#include "platform/sysinfo.h"
#include "rvl/rvini.h"
#include "setup/registration.h"
#include "support/scoped_9x.h"

using namespace setuptest;

namespace {

// Runs the installer's registration functions and reads back what they left in the registry, on
// the drive and in the desktop's data folder. The tests follow one pattern: register or tune,
// compare the stored values, then undo or repeat the step and check that foreign entries survived.
// The platform decides which keys are used, so tests switch it with Scoped9x or Windows95 before
// calling. The auto-run list is written and read through raw registry calls, because it is a block
// of null-terminated strings.
class Registration_ : public SetupTest {
protected:
    // Opens the path anew on each call. A missing key gives an object without an open key, which
    // the tests use to see that a key has gone.
    static RVRegistry Key(const char* path) { return RVRegistry(platform::HKEY_LOCAL_MACHINE, path); }
    // The auto-run list as written, entry by entry.
    static std::vector<std::string> AutoRunList()
    {
        RVRegistry cdrom = Key("\\System\\CurrentControlSet\\Services\\Cdrom");
        // The value must exist: GetDataSize gives -1 for a missing one, which is no usable length.
        std::string data(cdrom.GetDataSize("AutoRunAlwaysDisable"), '\0');
        int size = static_cast<int>(data.size());
        platform::DWORD type = 0, got = static_cast<platform::DWORD>(size);
        platform::HKEY key = nullptr;
        platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Cdrom",
                               platform::KEY_READ, &key);
        platform::RegQueryValueEx(key, "AutoRunAlwaysDisable", &type, reinterpret_cast<platform::BYTE*>(data.data()),
                                  &got);
        platform::RegCloseKey(key);
        std::vector<std::string> list;
        // An empty string ends the list, so a block of a, null, b, null, null yields a and b. Each
        // entry needs its own terminator for the walk to advance.
        for (std::size_t start = 0; start < data.size() && data[start] != '\0';) {
            const std::size_t end = data.find('\0', start);
            list.push_back(data.substr(start, end - start));
            start = end + 1;
        }
        return list;
    }
    static void WriteAutoRunList(const std::vector<std::string>& list)
    {
        std::string block;
        for (const std::string& e : list)
            block += e + '\0';
        // The extra null closes the list and is counted in the size written; an empty list is this
        // one byte. An empty entry would end the list early when read back.
        block += '\0';
        platform::HKEY key = nullptr;
        platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Cdrom",
                                 platform::KEY_ALL_ACCESS, &key);
        platform::RegSetValueEx(key, "AutoRunAlwaysDisable", platform::REG_MULTI_SZ,
                                reinterpret_cast<const platform::BYTE*>(block.data()),
                                static_cast<platform::DWORD>(block.size()));
        platform::RegCloseKey(key);
    }
    // Makes the platform report Windows 95, version 4.0 build 950. Nothing here undoes it, so the
    // caller must clear the override and reset the caches again.
    static void Windows95()
    {
        platform::OsVersionInfo info;
        info.majorVersion = 4;
        info.minorVersion = 0;
        info.buildNumber = 950;
        info.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
        platform::SetVersionOverride(&info);
        // The version may already be cached, so the override needs this to take effect.
        RVResetSystemCaches();
    }
};

TEST_F(Registration_, TheNtAdapterIsTheMorvidServiceAndItsDriverIsTheDaemonStarted)
{
    EXPECT_FALSE(IsAdapterRegistered());
    ASSERT_TRUE(RegisterAdapter());
    RVRegistry service = Key("\\System\\CurrentControlSet\\Services\\MORVID");
    EXPECT_EQ(service.GetString("Group").Str(), "SCSI Miniport");
    // In a Windows service key, Type 1 marks a kernel driver and Start 0 has it loaded at boot.
    EXPECT_EQ(service.ReadInt("Type", -1), 1);
    EXPECT_EQ(service.ReadInt("Start", -1), 0);
    EXPECT_EQ(service.ReadInt("ErrorControl", -1), 1);
    EXPECT_EQ(service.ReadInt("Tag", -1), 33);
    EXPECT_EQ(service.ReadInt("StartupCount", -1), 0);
    EXPECT_EQ(service.GetString("ImagePath").Str(), "System32\\Drivers\\morvid");
    EXPECT_EQ(service.GetString("DisplayName").Str(), "KAVRIN Virtual drive adapter");
    EXPECT_EQ(service.GetString("ProviderDesc").Str(), "KAVRIN Virtual drive adapter");
    EXPECT_EQ(Key("\\System\\CurrentControlSet\\Services\\MORVID\\Parameters").ReadInt("DriveCount", 0), 3);
    EXPECT_TRUE(IsAdapterRegistered());

    // The registered driver is the daemon that stands for it, once its file is there.
    halverd::test::ScopedEnv noOverride("HALVERD_MORVID", nullptr);
    // The service key alone is not enough: while the file is absent, the path must not point to
    // it.
    EXPECT_NE(platform::AdapterDaemonPath(), Drive("WINDOWS/SYSTEM32/DRIVERS/morvid"));
    ASSERT_TRUE(WriteFile(Drive("WINDOWS/SYSTEM32/DRIVERS/morvid"), "#!/bin/sh\n"));
    ::chmod(Drive("WINDOWS/SYSTEM32/DRIVERS/morvid").c_str(), 0755);
    EXPECT_EQ(platform::AdapterDaemonPath(), Drive("WINDOWS/SYSTEM32/DRIVERS/morvid"));

    RVRegistry2 shared(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(shared.CreateKey("\\System\\CurrentControlSet\\SharedDDLs"));
    ASSERT_TRUE(shared.WriteInt("C:\\WINDOWS\\System32\\Drivers\\MORVID", 1));
    // A second count shows that unregistering removes the adapter's own value and not the whole
    // key.
    ASSERT_TRUE(shared.WriteInt("C:\\other.dll", 1));
    EXPECT_TRUE(UnregisterAdapter());
    EXPECT_FALSE(Exists(Drive("WINDOWS/SYSTEM32/DRIVERS/morvid")));
    // The object opened earlier may still hold its handle, so the freshly opened key is what tells
    // whether the service is gone.
    EXPECT_FALSE(service.HasOpenKey() && Key("\\System\\CurrentControlSet\\Services\\MORVID").HasOpenKey());
    RVRegistry counts = Key("\\System\\CurrentControlSet\\SharedDDLs");
    // A size of -1 means the value no longer exists.
    EXPECT_EQ(counts.GetDataSize("C:\\WINDOWS\\System32\\Drivers\\MORVID"), -1);
    EXPECT_EQ(counts.ReadInt("C:\\other.dll", 0), 1);
    EXPECT_FALSE(IsAdapterRegistered());
    // With the keys already removed, a second call has nothing to undo and says so.
    EXPECT_FALSE(UnregisterAdapter());
}

TEST_F(Registration_, The9xAdapterIsGavlinsClassAndEnumKeys)
{
    // Stays in force to the end of the test, so registering, checking and unregistering all take
    // the 9x path.
    halverd::test::Scoped9x nine;
    ASSERT_TRUE(RegisterAdapter());
    RVRegistry cls = Key("\\System\\CurrentControlSet\\Services\\Class\\SCSIAdapter\\KavrinVda");
    EXPECT_EQ(cls.GetString("DevLoader").Str(), "*IOS");
    EXPECT_EQ(cls.GetString("PortDriver").Str(), "gavlin");
    EXPECT_EQ(cls.GetString("MatchingDeviceId").Str(), "*KAVRINVD");
    RVRegistry enumKey = Key("\\Enum\\Root\\SCSIAdapter\\KavrinVda");
    EXPECT_EQ(enumKey.GetString("AdapterSettings").Str(), "DriveCount=3");
    EXPECT_EQ(enumKey.GetString("ClassGUID").Str(), "{4d36e97b-e325-11ce-bfc1-08002be10318}");
    unsigned char forced[64] = {};
    // ReadBinary takes the room in size and puts the stored length there: 64 goes in, 44 comes
    // out. That is why size is set again before the next read.
    int size = sizeof forced;
    ASSERT_TRUE(enumKey.ReadBinary("ForcedConfig", forced, &size));
    EXPECT_EQ(size, 44);
    EXPECT_EQ(forced[1], 0x04);
    EXPECT_EQ(forced[28], 0xF0);
    size = sizeof forced;
    ASSERT_TRUE(enumKey.ReadBinary("Capabilities", forced, &size));
    // Compared with an explicit length of 4, since the value contains nulls that would cut a plain
    // string short.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(forced), size), std::string("\x14\0\0\0", 4));
    EXPECT_TRUE(IsAdapterRegistered());

    halverd::test::ScopedEnv noOverride("HALVERD_GAVLIN", nullptr);
    ASSERT_TRUE(WriteFile(Drive("WINDOWS/SYSTEM/IOSUBSYS/gavlin"), "#!/bin/sh\n"));
    ::chmod(Drive("WINDOWS/SYSTEM/IOSUBSYS/gavlin").c_str(), 0755);
    EXPECT_EQ(platform::AdapterDaemonPath(), Drive("WINDOWS/SYSTEM/IOSUBSYS/gavlin"));

    RVRegistry2 other(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(other.CreateKey("\\Enum\\Root\\SCSIAdapter\\KavrinVda"));
    // With another maker's name in the Enum key the adapter no longer counts as registered, yet
    // unregistering still succeeds and removes both keys and the driver file.
    ASSERT_TRUE(other.WriteString("Mfg", "SOMEONE"));
    EXPECT_FALSE(IsAdapterRegistered());
    EXPECT_TRUE(UnregisterAdapter());
    EXPECT_FALSE(Key("\\Enum\\Root\\SCSIAdapter\\KavrinVda").HasOpenKey());
    EXPECT_FALSE(Key("\\System\\CurrentControlSet\\Services\\Class\\SCSIAdapter\\KavrinVda").HasOpenKey());
    EXPECT_FALSE(Exists(Drive("WINDOWS/SYSTEM/IOSUBSYS/gavlin")));
}

TEST_F(Registration_, PrepareSystemKeepsOneSetOfTheVirtualDrivesAndEveryOtherEntry)
{
    // A list longer than a fixed buffer would hold keeps every entry of other drives.
    std::vector<std::string> others;
    // These entries alone take 18890 bytes with their terminators.
    for (int i = 0; i < 1000; ++i)
        others.push_back("VENDOR" + std::to_string(i) + "  PRODUCT");
    std::vector<std::string> list = others;
    // An old virtual drive entry is placed among the others, so removing it has to close the gap
    // without changing their order.
    list.insert(list.begin() + 3, "KAVRIN  QORDV T9L9");
    WriteAutoRunList(list);
    RVRegistry2 run(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(run.CreateKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
    // The names try the match from both sides: only KAVRIN Mirel is to go, while KAVRIN Virtual
    // disc system and KAVRINX stay although they begin with the same letters.
    for (const char* name : {"KAVRIN Virtual disc system", "KAVRIN Mirel", "KAVRINX", "Other"})
        ASSERT_TRUE(run.WriteString(name, "x"));

    // The second pass starts from the first one's result. If the old set were not removed first,
    // the list would grow by another 46.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(PrepareSystem());
        const std::vector<std::string> now = AutoRunList();
        ASSERT_EQ(now.size(), others.size() + 46);
        EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + others.size()), others);
        // The set may name a drive twice: T0L0 fills both of its first two places.
        EXPECT_EQ(now[others.size()], "KAVRIN  QORDV T0L0");
        EXPECT_EQ(now[others.size() + 1], "KAVRIN  QORDV T0L0");
        EXPECT_EQ(now[others.size() + 3], "KAVRIN  QORDV T1L0");
        EXPECT_EQ(now.back(), "KAVRIN  QORDV T1L3");
    }
    RVRegistry entries = Key("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(entries.GetString("KAVRIN Virtual disc system").Str(), "x");
    EXPECT_EQ(entries.GetDataSize("KAVRIN Mirel"), -1);
    EXPECT_EQ(entries.GetString("KAVRINX").Str(), "x");
    EXPECT_EQ(entries.GetString("Other").Str(), "x");
}

TEST_F(Registration_, TheFileCacheIsTunedOnlyOnWindows95AndOnlyOnce)
{
    const std::string ini = Drive("WINDOWS/SYSTEM.INI");
    // The default platform of the tests is not Windows 95, so nothing is tuned and no file
    // appears.
    EXPECT_FALSE(TuneFileCache(65536));
    EXPECT_FALSE(Exists(ini));
    {
        // Windows 98 is 9x too, which shows that the check looks at more than the platform family.
        halverd::test::Scoped9x windows98;
        EXPECT_FALSE(TuneFileCache(65536));
        EXPECT_FALSE(Exists(ini));
    }
    Windows95();
    // Memory in KB, then the expected limits. The upper one is half the memory in both cases; the
    // lower is a sixteenth of 65536 but an eighth of 16384.
    const std::tuple<std::uint64_t, int, int> cases[] = {{65536, 32768, 4096}, {16384, 8192, 2048}};
    for (const auto& [kib, most, least] : cases) {
        // Settings from the previous case would make the next call decline, so each case starts
        // without the file.
        std::filesystem::remove(ini);
        EXPECT_TRUE(TuneFileCache(kib));
        RVIniCtrl settings("C:\\WINDOWS\\SYSTEM.INI");
        settings.Select("vcache");
        EXPECT_EQ(settings.ReadInt("maxfilecache", -1), most);
        EXPECT_EQ(settings.ReadInt("minfilecache", -1), least);
    }
    // The larger size would give 32768; the file keeps 8192 from the last case because existing
    // settings are not replaced.
    EXPECT_FALSE(TuneFileCache(65536));
    EXPECT_NE(ReadFile(ini).find("maxfilecache=8192"), std::string::npos);
    platform::ClearVersionOverride();
    // Without this the cached Windows 95 version could reach the tests that follow.
    RVResetSystemCaches();
}

TEST_F(Registration_, FileTypesAreTheDesktopsAndGoWithoutATrace)
{
    const std::string data = roots.scratch() + "/xdg";
    ASSERT_TRUE(RegisterFileTypes("C:\\Program Files\\KAVRIN\\Pirsel\\mirel"));
    const std::string package = ReadFile(data + "/mime/packages/halverd.xml");
    EXPECT_NE(package.find("<mime-type type=\"application/x-halverd-export\">"), std::string::npos) << package;
    EXPECT_NE(package.find("<glob pattern=\"*.qmr\"/>"), std::string::npos) << package;
    const std::string entry = ReadFile(data + "/applications/halverd-open.desktop");
    // The command was given as a Windows path, but the desktop entry must carry the host path,
    // quoted because of the spaces in it.
    EXPECT_NE(entry.find("Exec=\"" + Installed("mirel") + "\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-halverd-export;application/x-halverd-disc;"), std::string::npos);
    // The shell returns 0 only if the tool is installed; without it there is no generated database
    // to check.
    if (std::system("command -v update-mime-database > /dev/null") == 0) {
        EXPECT_NE(ReadFile(data + "/mime/globs2").find("application/x-halverd-disc:*.qmr"), std::string::npos);
    }
    if (std::system("command -v update-desktop-database > /dev/null") == 0) {
        EXPECT_NE(ReadFile(data + "/applications/mimeinfo.cache").find("application/x-halverd-disc=halverd-open.desktop"),
                  std::string::npos);
    }
    UnregisterFileTypes();
    // Nothing may stay behind, including what the two database tools generated.
    EXPECT_EQ(Tree(data), std::set<std::string>{});
}

} // namespace
