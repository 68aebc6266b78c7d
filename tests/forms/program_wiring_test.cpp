// The hooks a program installs at start-up, over a real drive list of test devices:
// the settings and the disc model see the program's drives, the drive layer shows the
// language file's position texts, TOC reads take and give back the run-state lock,
// and the keeper makes the program's log and ends the drive list.
#include "common/support/common_fixture.h"

#include "common/driverecord.h"
#include "forms/program_wiring.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/runstatus.h"
#include "disc/aitem.h"
#include "platform/clock.h"
#include "platform/sysinfo.h"
#include "scsi/device/scsi_test_disc.h"
#include "scsi/drive_fixture.h"
#include "scsi/drivelist.h"
#include "vcl/support/form_test.h"

#include <cstring>
#include <map>
#include <string>

namespace {

using halverd::test::EncodeLangFile;
using halverd::test::HostOf;

// The test devices of the drive layer under a program with its own language file.
class Wiring_ : public drivetest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        ResetLanguage();
        SetProgramPath("C:\\Suite\\bin\\mirel.EXE");
        std::map<int, std::string> texts = {{21, "\\Software\\KAVRIN\\Ostrel"}, {22, "\\Software\\KAVRIN\\Halverd"},
                                            {23, "\\Software\\KAVRIN\\Lurven"},  {26, "Halverd"},
                                            {28, "Ostrel"},                      {29, "Lurven"},
                                            {32, "\\HALVERD.INI"}};
        for (int n = 1047; n <= 1052; ++n) texts[n] = "Position " + std::to_string(n);
        ASSERT_TRUE(halverd::test::WriteFile(HostOf("C:\\Suite\\bin\\mirel.SOE"), EncodeLangFile(texts)));
        InstallProgramWiring(RVLog2::MirelBanner);
    }
    void TearDown() override
    {
        delete DriveKeeper;
        DriveKeeper = nullptr;
        RemoveProgramWiring();
        ResetLanguage();
        DriveTest::TearDown();
    }
};

TEST_F(Wiring_, SettingsAndDiscModelSeeTheProgramsDrives)
{
    platform::ScopedManualClock clock;
    EXPECT_EQ(TheSettingsDrives->Count(), 0);
    EXPECT_EQ(FindDiscDrive('E'), nullptr);
    DriveKeeper = new RVDriveKeeper;
    ASSERT_GT(DriveKeeper->Count(), 0);
    ASSERT_EQ(TheSettingsDrives->Count(), DriveKeeper->Count());
    for (int i = 0; i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        SettingsDrive* seen = TheSettingsDrives->Item(i);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->GetDeviceId(), drive->DeviceId);
        EXPECT_EQ(TheSettingsDrives->FindByDeviceId(drive->DeviceId), seen);
        EXPECT_EQ(seen->GetDriveLetter(), drive->GetDriveLetter());
        DiscDrive* disc = FindDiscDrive(static_cast<char>(drive->Letter() | 0x20));
        ASSERT_NE(disc, nullptr);
        EXPECT_EQ(disc->Letter(), drive->Letter());
        EXPECT_STREQ(disc->DisplayName(), drive->DisplayName.c_str());
    }
    EXPECT_EQ(TheSettingsDrives->Item(DriveKeeper->Count()), nullptr);
    EXPECT_EQ(FindDiscDrive('A'), nullptr);

    SettingsDrive* atapi = TheSettingsDrives->FindByDeviceId(drivetest::kMaster);
    ASSERT_NE(atapi, nullptr);
    EXPECT_EQ(atapi->GetIdent(), "HALTEST CD-RW ONE       ");
    EXPECT_EQ(TheSettingsDrives->FindByName("HALTEST CD-ROM TWO"), TheSettingsDrives->FindByDeviceId(drivetest::kSlave));
    const auto pattern = halverd::test::PatternImage(8);
    std::uint8_t block[2048] = {};
    ASSERT_TRUE(atapi->Read(3, block));
    EXPECT_EQ(std::memcmp(block, pattern.data() + 3 * 2048, sizeof block), 0);
}

TEST_F(Wiring_, PositionTextsComeFromTheLanguageFile)
{
    platform::ScopedManualClock clock;
    RVDrive atapi(drivetest::kMaster);
    EXPECT_EQ(atapi.GetIdePositionText().rfind("Position 10", 0), 0u) << atapi.GetIdePositionText();
}

TEST_F(Wiring_, TocReadsGiveBackOnlyTheLockTheyTook)
{
    platform::ScopedManualClock clock;
    RVDrive atapi(drivetest::kMaster);
    atapi.GetLastTrack();
    // Given back after the read: this thread can take it again.
    ASSERT_TRUE(LockRunStatus(true, 0));
    // A hold the thread had around the read outlives it.
    atapi.InvalidateCache();
    atapi.GetLastTrack();
    EXPECT_TRUE(LockRunStatus(false, 0));
}

// A full TOC the drive does not give is made from format 0, a read inside the read:
// the lock is given back once, by the outer read.
TEST_F(Wiring_, AFullTocMadeFromTheOtherFormatsGivesTheLockBack)
{
    platform::ScopedManualClock clock;
    halverd::test::ScsiTestDisc disc(master);
    disc.AddTrack(20000, 0x10);
    disc.RefuseToc(2, 0x052400);
    RVDrive drive(drivetest::kMaster);
    std::uint8_t toc[5449];
    ASSERT_TRUE(drive.ReadToc(2, toc, false, sizeof toc));
    EXPECT_TRUE(LockRunStatus(true, 0)) << "the lock stayed taken after the read";
    EXPECT_TRUE(LockRunStatus(false, 0));
}

TEST_F(Wiring_, KeeperMakesTheProgramsLogAndEndsTheDriveList)
{
    halverd::test::FormTest t;
    ASSERT_TRUE(InitCommonUnit());
    ASSERT_NE(TheLog, nullptr);
    EXPECT_STREQ(TheLog->banner, RVLog2::MirelBanner);
    DriveKeeper = new RVDriveKeeper;
    ASSERT_NE(TheSettingsDrives->Item(0), nullptr);
    delete TheKeeper;
    ExitCommonUnit();
    EXPECT_EQ(DriveKeeper, nullptr);
    EXPECT_EQ(TheSettingsDrives->Count(), 0);
    EXPECT_EQ(FindDiscDrive('E'), nullptr);
}

} // namespace
