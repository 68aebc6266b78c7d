// Autorun of a drive's discs: what the disc in the drive names, the system's switch
// and its list of drives left out on NT, and the device records' switch on 9x.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "drive_fixture.h"
#include "platform/drives.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"

namespace {

using namespace drivetest;

// Both NT settings are values of this one key: the number Autorun, which counts for every drive,
// and the string list AutoRunAlwaysDisable.
constexpr const char* kCdrom = "\\System\\CurrentControlSet\\Services\\Cdrom";

class AutoRunTest : public DriveTest {
protected:
    // The caller owns the key that comes back. It is opened anew on each call, so a check reads
    // what the registry holds at that moment.
    std::unique_ptr<RVRegistry2> Cdrom()
    {
        auto key = std::make_unique<RVRegistry2>(platform::HKEY_LOCAL_MACHINE, nullptr);
        key->OpenKey(platform::HKEY_LOCAL_MACHINE, kCdrom, true);
        return key;
    }
    // Each entry is closed with a bar, which makes trailing blanks and the number of entries
    // visible: two entries give "KAVRIN|OTHER|", an empty list gives "".
    std::string DisableList()
    {
        RVStrs list;
        Cdrom()->ReadStrings("AutoRunAlwaysDisable", list);
        std::string joined;
        for (int i = 0; i < list.Count(); ++i) joined += std::string(list[i]) + "|";
        return joined;
    }
};

// The temporary stream closes at the end of the statement, so the file is complete before the
// drive looks at it. An existing file is overwritten.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

} // namespace

TEST_F(AutoRunTest, TheDiscNamesWhatStarts)
{
    RVDrive drive(kMaster);
    ASSERT_EQ(drive.Letter(), 'D');
    const std::string root = roots.scratch() + "/disc";
    std::filesystem::create_directories(root);
    // Letter D is pointed at a scratch folder, so files written there appear as the contents of
    // the disc. The check on the drive's letter above makes sure that this is the drive that will
    // look there.
    ASSERT_TRUE(platform::SetDrive('D', platform::DRIVE_CDROM, root));
    struct Case { const char* autorun; const char* track; bool can; };
    // A null pointer means that the file is absent, an empty string that it exists without
    // content. An empty OPEN does not spoil a filled RUN, while both empty start nothing.
    const Case cases[] = {
        {"[AUTORUN]\nOPEN=setup.exe\n", nullptr, true},
        {"[AUTORUN]\nRUN=start.exe\nOPEN=\n", nullptr, true},
        {"[AUTORUN]\nRUN=\nOPEN=\n", nullptr, false},
        {"[AUTORUN]\nICON=disc.ico\n", "", false},   // autorun.inf decides, the track is not looked at
        {nullptr, "", true},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // Files of the previous row would change the answer of this one, so both go first;
        // removing an absent file is no error.
        std::filesystem::remove(root + "/autorun.inf");
        std::filesystem::remove(root + "/track01.cda");
        if (c.autorun) Write(root + "/autorun.inf", c.autorun);
        if (c.track) Write(root + "/track01.cda", c.track);
        EXPECT_EQ(drive.CanAutoRun(), c.can) << (c.autorun ? c.autorun : "(none)") << (c.track ? " + track" : "");
    }
    Write(root + "/autorun.inf", "[AUTORUN]\nOPEN=setup.exe\n");
    // The autorun.inf just written would start something, so the false answer can come only from
    // the queued "medium not present" sense, 02/3A/00.
    master.QueueSense(0x00, 0x023A00);
    EXPECT_FALSE(drive.CanAutoRun()) << "a drive without a disc starts nothing";
}

TEST_F(AutoRunTest, OnNtTheSwitchIsForAllAndTheListLeavesDrivesOut)
{
    // Two drives are needed to tell the common switch from the list: an entry for the first must
    // leave the second enabled.
    RVDrive drive(kVirtualRecorder);
    RVDrive other(kMaster);
    // Off for all: switching a drive off writes nothing.
    EXPECT_FALSE(drive.IsAutoRunEnabled());
    EXPECT_TRUE(drive.SetAutoRun(false));
    // The -1 is the default handed to ReadInt, so getting it back shows that the value does not
    // exist.
    EXPECT_EQ(Cdrom()->ReadInt("Autorun", -1), -1);
    // Switching it on turns the switch on; no entry named it, so the answer is false.
    EXPECT_FALSE(drive.SetAutoRun(true));
    EXPECT_EQ(Cdrom()->ReadInt("Autorun", -1), 1);
    EXPECT_TRUE(drive.IsAutoRunEnabled());
    // Off for this drive alone: its 24 characters join the list.
    EXPECT_TRUE(drive.SetAutoRun(false));
    // The entry is the 8-character vendor field and the 16-character product field with their
    // padding: "KAVRIN  " and "QORDV T0L0" with six blanks.
    EXPECT_EQ(DisableList(), "KAVRIN  QORDV T0L0      |");
    EXPECT_FALSE(drive.IsAutoRunEnabled());
    // The common switch is still on; disabling one drive must not turn it off for the others.
    EXPECT_TRUE(other.IsAutoRunEnabled());
    EXPECT_TRUE(drive.SetAutoRun(true));
    EXPECT_EQ(DisableList(), "");
    // An entry that a drive's identification begins with leaves it out.
    RVStrs list;
    list.Add("KAVRIN");
    list.Add("OTHER");
    Cdrom()->WriteStrings("AutoRunAlwaysDisable", list);
    EXPECT_FALSE(drive.IsAutoRunEnabled());
    EXPECT_TRUE(other.IsAutoRunEnabled());
    EXPECT_TRUE(drive.SetAutoRun(false));
    // The short entry already leaves the drive out, so no full 24-character entry is added beside
    // it.
    EXPECT_EQ(DisableList(), "KAVRIN|OTHER|");
    EXPECT_TRUE(drive.SetAutoRun(true));
    // Enabling removes entries by the same prefix match, so the short "KAVRIN" goes too, while an
    // entry that does not match stays.
    EXPECT_EQ(DisableList(), "OTHER|");
}

TEST_F(AutoRunTest, On9xEachDeviceRecordHasItsOwnSwitch)
{
    RVDrive drive(kVirtualRecorder);
    RVDrive other(kMaster);
    // The records lie under this key, in which each blank of the 24-character identification has
    // become an underscore.
    ASSERT_STREQ(drive.EnumKey, "KAVRIN__QORDV_T0L0______");
    ::setenv("HALVERD_PLATFORM", "9x", 1);
    // The platform choice is cached, so the changed environment takes effect only after this
    // reset. The same holds at the end, when the variable is removed.
    RVResetSystemCaches();
    EXPECT_FALSE(drive.SetAutoRun(true)) << "no device record names the drive";
    // Makes one device record below the drive's EnumKey and stores its switch as a single binary
    // byte, 0 for off and 1 for on.
    auto record = [](const RVDrive& d, const char* instance, int value) {
        const std::string key = std::string("Enum\\SCSI\\") + d.EnumKey + "\\" + instance;
        platform::HKEY h = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key.c_str(), platform::KEY_ALL_ACCESS, &h,
                                           nullptr), 0);
        const platform::BYTE byte = static_cast<platform::BYTE>(value);
        platform::RegSetValueEx(h, "AutoInsertNotification", platform::REG_BINARY, &byte, 1);
        platform::RegCloseKey(h);
    };
    // The same drive gets two records, as if it had been seen on two adapters, and both start
    // switched off. The other drive has one, switched on.
    record(drive, "ADAPTER3&TARGET0&LUN0", 0);
    record(drive, "ADAPTER4&TARGET0&LUN0", 0);
    record(other, "ADAPTER0&TARGET0&LUN0", 1);
    EXPECT_FALSE(drive.IsAutoRunEnabled());
    EXPECT_TRUE(other.IsAutoRunEnabled());
    EXPECT_TRUE(drive.SetAutoRun(true));
    EXPECT_TRUE(drive.IsAutoRunEnabled());
    // Each drive's change has to stay in its own records, so the first drive is asked again after
    // the second one was switched off.
    EXPECT_TRUE(other.SetAutoRun(false));
    EXPECT_FALSE(other.IsAutoRunEnabled());
    EXPECT_TRUE(drive.IsAutoRunEnabled());
    EXPECT_TRUE(drive.SetAutoRun(false));
    EXPECT_FALSE(drive.IsAutoRunEnabled());
    ::unsetenv("HALVERD_PLATFORM");
    RVResetSystemCaches();
}
