// The drive list: scanning, order by letter, lookups, the current recorder, and
// the rescan that drops drives which stopped answering.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/clock.h"
#include "platform/kernelobj.h"
#include "platform/registry.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "drive_fixture.h"

namespace {

using namespace drivetest;

// Exercises the drive list on the fixture's test devices: building an RVDriveKeeper scans the
// adapters, sorts the drives by letter and, unless told to choose nothing, attaches a recorder.
// The choice is visible outside the list in the global CurrentDrive and in a named mutex per
// drive, which is why several tests put the keeper in a scope of its own and look at both after it
// is gone. Refresh scans and sorts again. The tests change letters, names or devices in between
// and check the order and the lookups.
std::vector<int> Letters(const RVDriveKeeper& keeper)
{
    std::vector<int> out;
    for (int i = 0; i < keeper.Count(); ++i)
        out.push_back(keeper.GetDrive(i)->DriveLetter);
    return out;
}

// The fixture's drives, on a clock that does not wait: the drives refuse tray
// commands, which are retried for seconds. The CD-ROM at target 4 has no LUN 0,
// so the scan, which goes to the next target after an empty LUN, does not list it.
class DriveListTest : public DriveTest {
protected:
    platform::ScopedManualClock clock;
};

} // namespace

TEST_F(DriveListTest, ListHoldsEveryCdDeviceByLetter)
{
    RVDriveKeeper keeper;
    // Two ATAPI drives, the SCSI recorder and the two virtual drives.
    ASSERT_EQ(keeper.Count(), 5);
    auto letters = Letters(keeper);
    EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end()));
    for (int letter : letters)
        EXPECT_TRUE(letter >= 'D' && letter <= 'Z') << letter;
    RVDrive* first = keeper.GetDrive(0);
    // GetDrive accepts a list index as well as a device id, and both lead to the same object.
    EXPECT_EQ(keeper.GetDrive(first->DeviceId), first);
    EXPECT_EQ(keeper.GetDrive(kScsiRecorder)->DeviceId, kScsiRecorder);
    EXPECT_EQ(keeper.GetDrive(kScsiCdrom), nullptr);
    EXPECT_EQ(keeper.GetDrive(5), nullptr);
    EXPECT_EQ(keeper.FindByLetter(keeper.GetDrive(3)->Letter()), keeper.GetDrive(3));
    EXPECT_EQ(keeper.FindByLetter('A'), nullptr);
    EXPECT_EQ(RVVirtualAdapter(), AspiVirtualAdapter());
}

TEST_F(DriveListTest, TheFirstRecorderThatCanBeAttachedIsSelected)
{
    {
        RVDriveKeeper keeper;
        ASSERT_NE(CurrentDrive, nullptr);
        EXPECT_TRUE(CurrentDrive->IsRecorder());
        EXPECT_NE(CurrentDrive->AttachHandle, nullptr);
        // Walks up to the chosen drive; any recorder met on the way would have been passed over
        // wrongly.
        for (int i = 0; keeper.GetDrive(i) != CurrentDrive; ++i)
            EXPECT_FALSE(keeper.GetDrive(i)->IsRecorder());
    }
    // Destroying the keeper clears the global, so it does not point at a deleted drive.
    EXPECT_EQ(CurrentDrive, nullptr);

    // Another program holds the first recorder: the next one is taken.
    std::uint16_t first;
    {
        RVDriveKeeper keeper;
        // Only the id is kept, because the drive object dies with this scope, which also frees its
        // mutex for the test to take.
        first = CurrentDrive->DeviceId;
    }
    char name[64];
    // The name carries the low 12 bits of the id as three hex digits: 0x6000 gives 000 and 0x5230
    // gives 230.
    std::snprintf(name, sizeof name, "KAVRIN AttachDrive=%03X", first & 0xFFF);
    // Holding the mutex under the same name makes the drive look attached elsewhere.
    platform::HANDLE held = platform::CreateMutex(true, name);
    {
        RVDriveKeeper keeper;
        ASSERT_NE(CurrentDrive, nullptr);
        EXPECT_NE(CurrentDrive->DeviceId, first);
        EXPECT_TRUE(CurrentDrive->IsRecorder());
        // Selecting nothing, or a drive that is no recorder, leaves no recorder.
        EXPECT_FALSE(keeper.SelectDrive(keeper.GetDrive(kVirtualOther)));
        EXPECT_EQ(CurrentDrive, nullptr);
    }
    platform::CloseHandle(held);
}

TEST_F(DriveListTest, AListThatChoosesNothingAttachesNoRecorder)
{
    RVDriveKeeper keeper(RVDriveKeeper::Choose::Nothing);
    ASSERT_EQ(keeper.Count(), 5);
    EXPECT_EQ(CurrentDrive, nullptr);
    for (int i = 0; i < keeper.Count(); ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "KAVRIN AttachDrive=%03X", keeper.GetDrive(i)->DeviceId & 0xFFF);
        // No drive may have its attach mutex, which shows that the scan itself attaches nothing.
        EXPECT_FALSE(platform::MutexExists(name)) << name;
    }
}

TEST_F(DriveListTest, SelectingAnotherRecorderDetachesTheFirst)
{
    RVDriveKeeper keeper;
    RVDrive* before = CurrentDrive;
    ASSERT_NE(before, nullptr);
    // Takes whichever recorder is not current, so the test does not depend on which one the scan
    // chose.
    RVDrive* other = keeper.GetDrive(kScsiRecorder) != before ? keeper.GetDrive(kScsiRecorder)
                                                                : keeper.GetDrive(kMaster);
    ASSERT_TRUE(keeper.SelectDrive(other));
    EXPECT_EQ(CurrentDrive, other);
    EXPECT_EQ(before->AttachHandle, nullptr);
    EXPECT_NE(other->AttachHandle, nullptr);
}

TEST_F(DriveListTest, GuessedLettersSortAfterSureOnes)
{
    RVDriveKeeper keeper;
    ASSERT_GE(keeper.Count(), 3);
    RVDrive* guessed = keeper.GetDrive(0);
    RVDrive* unknown = keeper.GetDrive(2);
    // The 0x80 bit marks a guess and lifts the value above every plain letter: 0x45 | 0x80 is 197,
    // while 'Z' is 90. '?' is 63, below 'D' at 68, so it comes first.
    guessed->DriveLetter = 'E' | 0x80;
    unknown->DriveLetter = '?';
    keeper.Refresh();
    EXPECT_EQ(keeper.GetDrive(0), unknown);
    EXPECT_EQ(keeper.GetDrive(keeper.Count() - 1), guessed);
    auto letters = Letters(keeper);
    EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end()));
}

// Every entry is asked again on a rescan, the first one too.
TEST_F(DriveListTest, RefreshDropsDrivesThatStoppedAnswering)
{
    RVDriveKeeper keeper;
    ASSERT_EQ(keeper.Count(), 5);
    RVDrive* first = keeper.GetDrive(0);
    std::uint16_t firstId = first->DeviceId;
    // Finds the device behind the first entry; the assertion below stops the test if it is neither
    // ATAPI drive.
    ScsiTestDevice* firstDevice = firstId == kMaster ? &master : firstId == kSlave ? &slave : nullptr;
    ASSERT_NE(firstDevice, nullptr) << std::hex << firstId;
    real.Remove(firstDevice);
    hba.Remove(&scsiRecorder);
    keeper.Refresh();
    // Five less the first ATAPI drive and the SCSI recorder.
    EXPECT_EQ(keeper.Count(), 3);
    EXPECT_EQ(keeper.GetDrive(firstId), nullptr);
    EXPECT_EQ(keeper.GetDrive(kScsiRecorder), nullptr);
    EXPECT_NE(keeper.GetDrive(kVirtualOther), nullptr);
    // Nothing new, nothing lost: a second rescan keeps the list.
    keeper.Refresh();
    EXPECT_EQ(keeper.Count(), 3);
}

TEST_F(DriveListTest, RemoveMovesTheLaterDrivesDown)
{
    RVDriveKeeper keeper;
    RVDrive* third = keeper.GetDrive(2);
    EXPECT_FALSE(keeper.Remove(-1));
    // With five drives the valid indexes are 0 to 4, so 5 is just past the end.
    EXPECT_FALSE(keeper.Remove(5));
    ASSERT_TRUE(keeper.Remove(1));
    EXPECT_EQ(keeper.Count(), 4);
    // The drive from index 2 is now at 1, and it is still the same object.
    EXPECT_EQ(keeper.GetDrive(1), third);
}

TEST_F(DriveListTest, FindByNameWithAndWithoutTheLetter)
{
    RVDriveKeeper keeper;
    RVDrive* a = keeper.GetDrive(1);
    RVDrive* b = keeper.GetDrive(3);
    a->DisplayName = "SHARED NAME";
    b->DisplayName = "SHARED NAME";
    std::string withLetter = std::string(1, static_cast<char>(b->Letter())) + ": SHARED NAME";
    // Both drives share the name, so the letter decides, although the other one comes earlier in
    // the list.
    EXPECT_EQ(keeper.FindByName(withLetter.c_str()), b);
    // Without a letter the first match in list order wins, here index 1 before index 3.
    EXPECT_EQ(keeper.FindByName("SHARED NAME"), a);
    EXPECT_EQ(keeper.FindByName(": SHARED NAME"), a);
    EXPECT_EQ(keeper.FindByName("HALTEST SCSI CD-R"), keeper.GetDrive(kScsiRecorder));
    // The form with underscores for spaces is found too: vendor padded to 8 characters and product
    // to 16, 24 in all.
    EXPECT_EQ(keeper.FindByName("KAVRIN__QORDV_T1L0______"), keeper.GetDrive(kVirtualOther));
    EXPECT_EQ(keeper.FindByName("NOBODY"), nullptr);
}

TEST_F(DriveListTest, AutoInsertNotificationIsReadAndCleared)
{
    RVDriveKeeper keeper;
    // The flag is stored under an instance key below the drive's own key, so the test creates
    // INST0 there.
    std::string key = std::string("Enum\\SCSI\\") + keeper.GetDrive(kMaster)->EnumKey + "\\INST0";
    platform::HKEY h = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key.c_str(), platform::KEY_ALL_ACCESS, &h, nullptr), 0);
    const platform::BYTE on = 1;
    ASSERT_EQ(platform::RegSetValueEx(h, "AutoInsertNotification", platform::REG_BINARY, &on, 1), 0);
    platform::RegCloseKey(h);
    EXPECT_TRUE(keeper.IsAutoInsertEnabled());
    EXPECT_TRUE(keeper.DisableAutoInsert());
    EXPECT_FALSE(keeper.IsAutoInsertEnabled());
}

// Thirty-three drives: ASPI reaches drives without letters, as pass-through does not.
TEST(DriveList, NeverMoreThanThirtyTwoDrives)
{
    halverd::test::TestRoots roots;
    ::setenv("HALVERD_PLATFORM", "9x", 1);
    // The variable is set before the caches are reset, and unset before the reset at the end, so
    // no later test works with this platform choice.
    RVResetSystemCaches();
    // The adapter keeps pointers to the devices, and a deque does not move its elements when it
    // grows at the end; a vector would.
    std::deque<ScsiTestDevice> devices;
    ScsiTestBackend adapter{true, "TESTHBA"};
    for (int i = 0; i < 33; ++i) {
        devices.emplace_back("HALTEST", "CD-ROM " + std::to_string(i));
        devices.back().SetModePage(0x2A, Page2A{}.Bytes(true));
        // Eight LUNs per target: device 32, the thirty-third, lands on target 4 LUN 0, which is id
        // 0x5240 below.
        adapter.Add(&devices.back(), i / 8, i % 8);
    }
    {
        platform::scsi::ScopedBackends use{{&adapter}};
        TheSptiDevices().Enumerate(true);
        AspiForgetDevices();
        {
            // The inner scope destroys the keeper while the backends are still installed.
            RVDriveKeeper keeper;
            EXPECT_EQ(keeper.Count(), 32);
            EXPECT_EQ(keeper.GetDrive(0x5240), nullptr);
        }
        AspiForgetDevices();
    }
    ::unsetenv("HALVERD_PLATFORM");
    RVResetSystemCaches();
}

TEST_F(DriveListTest, FindByTrackTakesTheDriveWithThatTrack)
{
    // Twenty blocks against the eight the fixture gave the other ATAPI drive, so the lengths of
    // track 1 differ.
    slave.SetImage(halverd::test::PatternImage(20));
    RVDriveKeeper keeper;
    RVDrive* small = keeper.GetDrive(kMaster);
    RVDrive* large = keeper.GetDrive(kSlave);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    int length = large->GetTrackLength(1);
    ASSERT_GT(length, 0);
    ASSERT_NE(small->GetTrackLength(1), length);
    EXPECT_EQ(keeper.FindByTrack(1, large->GetTrackStart(1), length), large);
    // The length has to match exactly; one block more finds nothing.
    EXPECT_EQ(keeper.FindByTrack(1, large->GetTrackStart(1), length + 1), nullptr);
    EXPECT_EQ(keeper.FindByTrack(2, 0, length), nullptr);
}
