// The 9x configuration manager's device records under HKLM\Enum\SCSI, kept by the
// platform's device table, and the drive letters that programs find through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/scsi.h"
#include "platform/scsi_enumkeys.h"
#include "scsi/drivelist.h"
#include "support/scoped_9x.h"

namespace {

using namespace drivetest;
using namespace platform;

constexpr const char* kDeviceKey = "Enum\\SCSI\\HALTEST_TEST_CD-ROM_____";
constexpr const char* kFirst = "Enum\\SCSI\\HALTEST_TEST_CD-ROM_____\\ADAPTER2&TARGET0&LUN0";
constexpr const char* kSecond = "Enum\\SCSI\\HALTEST_TEST_CD-ROM_____\\ADAPTER2&TARGET1&LUN0";

// A string value of an HKLM key, "<none>" when the key or the value is missing.
std::string Value(const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    char data[256] = {};
    DWORD size = sizeof data - 1;
    LONG result = RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(data) : "<none>";
}

void Set(const std::string& path, const char* name, DWORD type, const std::string& bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key), 0);
    ASSERT_EQ(RegSetValueEx(key, name, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())),
              0);
    RegCloseKey(key);
}

std::vector<std::string> Subkeys(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> names = RegSubkeyNames(key);
    RegCloseKey(key);
    return names;
}

// Two CD drives of one model on a SCSI adapter of their own (adapter 2, targets 0
// and 1), so that only the target tells their records apart, and a disk beside them.
class EnumRecordsTest : public ::testing::Test {
protected:
    EnumRecordsTest()
    {
        for (ScsiTestDevice* d : {&first, &second})
            d->SetModePage(0x2A, Page2A{}.Bytes(true));
        disk.SetInquiryByte(0, 0);
        hba.Add(&first, 0, 0);
        hba.Add(&second, 1, 0);
        hba.Add(&disk, 2, 0);
    }
    void Rescan()
    {
        TheSptiDevices().Enumerate(true);
        AspiForgetDevices();
    }
    halverd::test::TestRoots roots;
    ScsiTestDevice first{"HALTEST", "TEST CD-ROM", "1.00"};
    ScsiTestDevice second{"HALTEST", "TEST CD-ROM", "1.00"};
    ScsiTestDevice disk{"HALTEST", "TEST DISK"};
    ScsiTestBackend hba{true, "TESTHBA"};
    platform::scsi::ScopedBackends use{{&hba}};
    platform::ScopedManualClock clock;
};

} // namespace

TEST_F(EnumRecordsTest, On9xTheDrivesFindTheirLettersInTheRecords)
{
    halverd::test::Scoped9x platform9x;
    Rescan();
    RVDriveKeeper keeper;
    ASSERT_EQ(keeper.Count(), 2);
    RVDrive* d = keeper.FindByLetter('D');
    RVDrive* e = keeper.FindByLetter('E');
    ASSERT_NE(d, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(d->DeviceId & 0xFFF, 0x200);
    EXPECT_EQ(e->DeviceId & 0xFFF, 0x210);
    // Guessed from the records, as the 9x system offers no surer source.
    EXPECT_EQ(d->DriveLetter, 'D' | 0x80);

    EXPECT_EQ(Subkeys("Enum\\SCSI"), std::vector<std::string>{"HALTEST_TEST_CD-ROM_____"});
    EXPECT_EQ(Subkeys(kDeviceKey), (std::vector<std::string>{"ADAPTER2&TARGET0&LUN0", "ADAPTER2&TARGET1&LUN0"}));
    EXPECT_EQ(Value(kFirst, "Class"), "CDROM");
    EXPECT_EQ(Value(kFirst, "RevisionLevel"), "1.00");
    EXPECT_EQ(Value(kFirst, "SCSITargetID"), "0");
    EXPECT_EQ(Value(kSecond, "SCSITargetID"), "1");
    EXPECT_EQ(Value(kFirst, "CurrentDriveLetterAssignment"), "D");
    EXPECT_EQ(Value(kSecond, "CurrentDriveLetterAssignment"), "E");
    EXPECT_EQ(Value(kFirst, "UserDriveLetterAssignment"), "<none>");
    EXPECT_EQ(Value(kFirst, "AutoInsertNotification"), "<none>");
}

TEST_F(EnumRecordsTest, AnAbsentDeviceLosesItsLetterAndWhatOthersSetStays)
{
    halverd::test::Scoped9x platform9x;
    platform::scsi::Devices();
    Set(kSecond, "UserDriveLetterAssignment", REG_SZ, std::string("Q\0", 2));
    Set(kSecond, "AutoInsertNotification", REG_BINARY, std::string(1, '\1'));
    // An instance that another program wrote, under the same device key.
    const std::string foreign = std::string(kDeviceKey) + "\\INST0";
    Set(foreign, "CurrentDriveLetterAssignment", REG_SZ, std::string("R\0", 2));

    hba.Remove(&second);
    platform::scsi::Devices();
    EXPECT_EQ(Value(kFirst, "CurrentDriveLetterAssignment"), "D");
    EXPECT_EQ(Value(kSecond, "CurrentDriveLetterAssignment"), "<none>");
    EXPECT_EQ(Value(kSecond, "UserDriveLetterAssignment"), "Q");
    EXPECT_EQ(Value(kSecond, "AutoInsertNotification"), "\1");
    EXPECT_EQ(Value(foreign, "CurrentDriveLetterAssignment"), "R");

    // Back again, with the letter the table gives it now.
    hba.Add(&second, 1, 0);
    platform::scsi::Device back;
    ASSERT_TRUE(platform::scsi::FindDevice(0x210, back));
    ASSERT_NE(back.letter, 0);
    EXPECT_EQ(Value(kSecond, "CurrentDriveLetterAssignment"), std::string(1, back.letter));
    EXPECT_EQ(Value(kSecond, "UserDriveLetterAssignment"), "Q");
}

TEST_F(EnumRecordsTest, OnNtNoRecordIsWritten)
{
    auto devices = platform::scsi::Devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].letter, 'D');
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Enum", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// A key name is one path component: what the device reports cannot reach elsewhere.
TEST_F(EnumRecordsTest, TheDeviceKeyStaysOneKeyWhateverTheDeviceReports)
{
    halverd::test::Scoped9x platform9x;
    ScsiTestDevice odd{"HAL\\TEST", "CD\\..\\ROM"};
    odd.SetInquiryByte(20, 0);
    hba.Add(&odd, 3, 0);
    platform::scsi::Devices();
    std::vector<std::string> keys = Subkeys("Enum\\SCSI");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "HAL_TESTCD_.__ROM_______"), keys.end());
    EXPECT_EQ(Subkeys("Enum\\SCSI\\HAL_TESTCD_.__ROM_______").size(), 1u);
}
