// Readiness with its cache, the tray and its refusals, the IDE position over a
// device tree laid out in a folder, location texts and the inactivity timer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/idepos.h"
#include "scsi/atapi.h"
#include "drive_fixture.h"

namespace {

using namespace drivetest;

} // namespace

TEST_F(DriveTest, SenseCodesGiveReadyFlags)
{
    struct Case { std::uint32_t sense; std::uint8_t flags; bool calibrated; };
    // A changed disc, 06/28/00, counts as ready but drops the calibration, whereas a reset,
    // 06/29/00, keeps it. The not-ready rows with key 2 drop it too; the medium error in the last
    // row does not.
    const Case cases[] = {
        {0, DRIVE_READY, true},
        {0x062800, DRIVE_READY, false},
        {0x062900, DRIVE_READY, true},
        {0x023A00, DRIVE_NOT_READY | DRIVE_NO_MEDIUM, false},
        {0x020401, DRIVE_NOT_READY, false},
        {0x020402, DRIVE_NOT_READY | DRIVE_NO_MEDIUM, false},
        {0x020500, DRIVE_NOT_READY, false},
        {0x030000, DRIVE_NOT_READY, true},
    };
    RVDrive drive(kVirtualRecorder);   // asked every time
    for (const Case& c : cases) {
        // A zero stands for no queued sense, so the drive gives its normal answer.
        if (c.sense)
            virtualRecorder.QueueSense(0x00, c.sense);
        // Set again for each row, or a row that drops the calibration would hide what the next one
        // does.
        drive.Calibrated = 1;
        EXPECT_EQ(drive.TestReady(3), c.flags) << std::hex << c.sense;
        EXPECT_EQ(drive.Calibrated == 1, c.calibrated) << std::hex << c.sense;
    }
}

TEST_F(DriveTest, ANotReadyRealDriveAnswersFromItsCacheForHalfASecond)
{
    // The clock moves just when told, so both sides of the half-second limit can be hit exactly.
    platform::ScopedManualClock clock;
    RVDrive drive(kMaster);
    master.SetImage({});
    EXPECT_EQ(drive.TestReady(3), DRIVE_NOT_READY | DRIVE_NO_MEDIUM);
    int asked = master.Count(0x00);
    // At 499 ms the cached answer still counts, and the command count stays the same. The single
    // millisecond added further down reaches 500 and ends it.
    clock->Advance(499);
    EXPECT_EQ(drive.TestReady(3), DRIVE_NOT_READY | DRIVE_NO_MEDIUM);
    EXPECT_EQ(master.Count(0x00), asked);
    // The disc arrives: the drive reports the change, and the caches go.
    master.SetImage(halverd::test::PatternImage(8));
    master.QueueSense(0x00, 0x062800);
    clock->Advance(1);
    // Fills the capability cache first; without a stamp other than zero, the check that the disc
    // change clears it would prove nothing.
    drive.GetCapabilities(nullptr, 0);
    ASSERT_NE(drive.CapabilitiesStamp, 0u);
    EXPECT_EQ(drive.TestReady(3), DRIVE_READY);
    // The expired cache leads to one real command, whose queued 06/28/00 announces the new disc.
    EXPECT_EQ(master.Count(0x00), asked + 1);
    EXPECT_EQ(drive.CapabilitiesStamp, 0u);
    EXPECT_EQ(drive.TrayState, TRAY_CLOSED);
    // Ready answers are not cached.
    drive.TestReady(3);
    EXPECT_EQ(master.Count(0x00), asked + 2);
}

TEST_F(DriveTest, ARequestInFlightMakesTheDriveBusyWithoutACommand)
{
    RVDrive drive(kMaster);
    AspiPacket block;
    // A packet in Pending marks a request in flight. It is enough for TestReady to answer busy and
    // for LoadEject to refuse.
    drive.Pending = &block;
    int asked = master.Count(0x00);
    EXPECT_EQ(drive.TestReady(3), DRIVE_BUSY);
    EXPECT_FALSE(drive.LoadEject(TRAY_EJECT));
    EXPECT_EQ(master.Count(0x00), asked);
    // The block is destroyed before the drive, being declared after it, so the pointer is cleared
    // to keep the drive's destructor from meeting a dangling one.
    drive.Pending = nullptr;
}

TEST_F(DriveTest, IsReadyGivesUpAfterTheGivenSeconds)
{
    platform::ScopedManualClock clock;
    RVDrive drive(kMaster);
    master.SetImage({});
    EXPECT_FALSE(drive.IsReady(2));
    // A limit of zero seconds is valid and gives false for an empty drive.
    EXPECT_FALSE(drive.IsReady(0));
    master.SetImage(halverd::test::PatternImage(8));
    // 600 ms are enough to outlast the half-second cache, which would otherwise still say that
    // there is no disc.
    clock->Advance(600);
    EXPECT_TRUE(drive.IsReady(2));
}

TEST_F(DriveTest, TrayActionsByMechanism)
{
    // The last field is byte 4 of START STOP UNIT: 2 ejects and 3 loads. A -1 marks a refused
    // action, for which no command may be sent.
    struct Case { std::uint8_t mechanism; int action; bool done; int byte4; };
    // The mechanism is in the top three bits of its byte, so 0x20 is type 1, a tray, 0x40 is type
    // 2 and 0x80 is type 4.
    const Case cases[] = {
        {0x20, TRAY_EJECT, true, 2}, {0x20, TRAY_LOAD, true, 3},
        {0x00, TRAY_EJECT, true, 2}, {0x00, TRAY_LOAD, false, -1},    // a caddy cannot be loaded
        {0x40, TRAY_EJECT, false, -1}, {0x40, TRAY_LOAD, false, -1},  // pop-up
        {0x80, TRAY_EJECT, false, -1},                                // changer
    };
    master.Accept(0x1B);
    master.Accept(0x1E);
    for (const Case& c : cases) {
        Page2A p;
        p.mechanism = c.mechanism;
        master.SetModePage(0x2A, p.Bytes());
        // A new drive is built for each row after the page is in place, so no capabilities or tray
        // state carry over from the row before.
        RVDrive drive(kMaster);
        int before = master.Count(0x1B);
        EXPECT_EQ(drive.LoadEject(c.action), c.done) << int(c.mechanism) << "/" << c.action;
        if (c.done) {
            EXPECT_EQ(master.LastCdb()[0], 0x1B);
            EXPECT_EQ(master.LastCdb()[4], c.byte4);
            // Comparing the state with the action relies on the action and state constants having
            // matching values, as with TRAY_EJECT and TRAY_OPEN.
            EXPECT_EQ(drive.TrayState, c.action);
        } else {
            EXPECT_EQ(master.Count(0x1B), before);
        }
    }
}

TEST_F(DriveTest, LoadAndLockThenAllowRemoval)
{
    platform::ScopedManualClock clock;
    master.Accept(0x1B);
    master.Accept(0x1E);
    {
        // The drive has a scope of its own, because the last two checks are about the command its
        // destructor sends.
        RVDrive drive(kMaster);
        ASSERT_TRUE(drive.LoadEject(TRAY_LOAD_LOCK));
        // Loading comes first and locking last, so the lock command with byte 4 set to 1 is the
        // one left to see.
        EXPECT_EQ(master.LastCdb()[0], 0x1E);
        EXPECT_EQ(master.LastCdb()[4], 1);
        EXPECT_EQ(drive.TrayState, TRAY_LOCKED);
        EXPECT_EQ(drive.GetTrayState(), TRAY_LOCKED);
        // Ejecting a locked tray unlocks it first.
        int unlocks = master.Count(0x1E);
        ASSERT_TRUE(drive.LoadEject(TRAY_EJECT));
        // One more PREVENT/ALLOW command has gone out, yet the last command is the eject: the
        // unlocking must come first, or a locked tray would not open.
        EXPECT_EQ(master.Count(0x1E), unlocks + 1);
        EXPECT_EQ(master.LastCdb()[4], 2);
        EXPECT_EQ(drive.TrayState, TRAY_OPEN);
        // Toggling an open tray loads it (the drive without a disc keeps the state).
        master.SetImage({});
        // One second is past the half-second cache, so the toggle works from a fresh look at the
        // drive.
        clock->Advance(1000);
        ASSERT_TRUE(drive.LoadEject(TRAY_TOGGLE));
        EXPECT_EQ(master.LastCdb()[4], 3);
        // The tray is left locked on purpose, to give the destructor something to undo.
        ASSERT_TRUE(drive.LoadEject(TRAY_LOAD_LOCK));
    }
    // The drive unlocks a locked tray when it goes.
    EXPECT_EQ(master.LastCdb()[0], 0x1E);
    EXPECT_EQ(master.LastCdb()[4], 0);
}

TEST_F(DriveTest, ALoadThatKeepsFailingIsRetriedForFiveSeconds)
{
    platform::ScopedManualClock clock;
    master.Accept(0x1B);
    RVDrive drive(kMaster);
    master.QueueSense(0x1B, 0x020401, 6);
    // The call returns true although each try failed, so success here does not prove that the tray
    // moved. The last sense code can still be read afterwards.
    EXPECT_TRUE(drive.LoadEject(TRAY_LOAD));
    int tries = master.Count(0x1B);
    EXPECT_EQ(tries, 6);     // at 0, 1, 2, 3, 4 and 5 seconds
    EXPECT_EQ(AspiSenseCode(), 0x020401u);
    // "No medium, tray closed" ends a load at once.
    master.QueueSense(0x1B, 0x023A01, 1);
    EXPECT_TRUE(drive.LoadEject(TRAY_LOAD));
    // Sense 02/3A/01 ends the load after a single command, without the retries of the case above.
    EXPECT_EQ(master.Count(0x1B), tries + 1);
}

TEST_F(DriveTest, TheTrayOfAScsiRecorderComesFromTheMechanismStatus)
{
    platform::ScopedManualClock clock;
    RVDrive drive(kScsiRecorder);
    // Without a disc the drive is not ready, and the tray state then has to come from the
    // mechanism status.
    scsiRecorder.SetImage({});
    std::vector<std::uint8_t> status(8, 0);
    // Bit 4 of byte 1 is the door-open flag.
    status[1] = 0x10;
    scsiRecorder.SetAnswer(0xBD, status);
    EXPECT_EQ(drive.GetTrayState(), TRAY_OPEN);
    status[1] = 0;
    scsiRecorder.SetAnswer(0xBD, status);
    EXPECT_EQ(drive.GetTrayState(), TRAY_OPEN);       // cached for half a second
    clock->Advance(500);
    EXPECT_EQ(drive.GetTrayState(), TRAY_CLOSED);
    scsiRecorder.SetImage(halverd::test::PatternImage(4));
    clock->Advance(500);
    EXPECT_EQ(drive.GetTrayState(), TRAY_CLOSED);
    // With a disc in place the last command is TEST UNIT READY: the ready answer settles that the
    // tray is closed, and the mechanism status is not asked.
    EXPECT_EQ(scsiRecorder.LastCdb()[0], 0x00);
}

namespace {

// A device tree as the kernel lays it out, with the ATAPI drives' INQUIRY data.
class IdeTree {
public:
    // The root of the device tree is a process-wide setting, undone by the destructor. The object
    // must therefore stay alive as long as a test looks up positions.
    explicit IdeTree(const std::filesystem::path& root) : root_(root) { platform::SetDeviceTreeRoot(root.string()); }
    ~IdeTree() { platform::SetDeviceTreeRoot(""); }
    // Add(2, 1, 1, ...) makes .../ata2/host1/target1:0:1/1:0:1:0. The port number appears in the
    // path alone, while the address carries host and target, with channel and unit fixed at 0.
    void Add(int port, int host, int target, const std::array<std::uint8_t, 96>& inquiry)
    {
        namespace fs = std::filesystem;
        std::string address = std::to_string(host) + ":0:" + std::to_string(target) + ":0";
        fs::path device = root_ / "devices" / "pci0000:00" / ("ata" + std::to_string(port)) /
                          ("host" + std::to_string(host)) / ("target" + std::to_string(host) + ":0:" +
                                                             std::to_string(target)) / address;
        fs::create_directories(device);
        // 36 bytes are the standard part of the INQUIRY answer; the rest of the 96-byte array is
        // left out.
        std::ofstream(device / "inquiry", std::ios::binary)
            .write(reinterpret_cast<const char*>(inquiry.data()), 36);
        fs::create_directories(root_ / "class" / "scsi_device" / address);
        // The class folder lists devices by address, and this link leads back to the full path,
        // the only place that names the ATA port.
        fs::create_directory_symlink(device, root_ / "class" / "scsi_device" / address / "device");
    }

private:
    std::filesystem::path root_;
};

} // namespace

TEST_F(DriveTest, ThePrimaryMasterIsFoundAsWellAsASecondarySlave)
{
    IdeTree tree(roots.scratch() + "/sys");
    tree.Add(1, 0, 0, master.Inquiry());
    tree.Add(2, 1, 1, slave.Inquiry());
    RVDrive first(kMaster);
    // The position is two per port plus the target: port 1, target 0 gives 0, and port 2, target 1
    // gives (2 - 1) * 2 + 1 = 3. Position 0 is a valid find, so it must not be taken for "none".
    EXPECT_EQ(first.GetIdePosition(), 0);
    EXPECT_EQ(first.GetIdePositionText(), "#1047");
    EXPECT_STREQ(first.GetLocationText(), "#1047");
    RVDrive second(kSlave);
    EXPECT_EQ(second.GetIdePosition(), 3);
    char text[512];
    EXPECT_STREQ(second.GetLocationText(text), "#1050");

    ThreadAtapi atapi;
    std::uint8_t answer[96] = {};
    EXPECT_TRUE(atapi.Inquire(0, answer, sizeof answer));
    // Positions 1 and 4 have no drive in this tree, so the inquiry fails for them.
    EXPECT_FALSE(atapi.Inquire(1, answer, sizeof answer));
    EXPECT_FALSE(atapi.Inquire(4, answer, sizeof answer));
}

TEST_F(DriveTest, AnUnknownPositionSaysMasterOrSlave)
{
    // The tree is left empty, so the lookup has nothing to match and the texts fall back on the
    // drive's role.
    IdeTree tree(roots.scratch() + "/sys");
    RVDrive second(kSlave);
    EXPECT_EQ(second.GetIdePosition(), -1);
    // The field holds -2 where the method answers -1, so code that reads IdePosition directly must
    // expect both negative values.
    EXPECT_EQ(second.IdePosition, -2);
    EXPECT_EQ(second.GetIdePositionText(), "#1052");
    EXPECT_EQ(RVDrive(kMaster).GetIdePositionText(), "#1051");
    // SCSI drives are placed by their adapter and target.
    EXPECT_STREQ(RVDrive(kScsiRecorder).GetLocationText(), "Host-ID=2, Target-ID=3");
}

TEST_F(DriveTest, TheInactivityTimerPicksTheFirstLongEnoughMultiplier)
{
    // Byte 3 of the page holds the multiplier, here 5. Bytes 5 and 7, 60 and 75, have to come back
    // unchanged in each write.
    std::vector<std::uint8_t> page0D = {0x0D, 6, 0, 5, 0, 60, 0, 75};
    master.SetModePage(0x0D, page0D);
    master.Accept(0x55);
    RVDrive drive(kMaster);
    struct Case { int ms; int index; };
    // Multiplier 1 is 125 ms, and 126 ms already needs the next one. 20000 ms is above the 16 s of
    // 8 and takes 9, while 4800000 ms is beyond the table and gets the last, 15. Zero stays 0, and
    // -1 restores the saved 5.
    for (Case c : {Case{20000, 9}, {0, 0}, {4800000, 15}, {125, 1}, {126, 2}, {-1, 5}}) {
        ASSERT_TRUE(drive.SetInactivityTimer(c.ms));
        auto sent = master.LastDataOut();
        // An 8-byte header comes before the 8-byte page, so page byte 3 is found at index 11.
        ASSERT_EQ(sent.size(), 16u);
        EXPECT_EQ(sent[8], 0x0D);
        EXPECT_EQ(sent[11], c.index) << c.ms;
        EXPECT_EQ(sent[13], 60);
        EXPECT_EQ(sent[15], 75);
    }
    // The saved value is still the drive's original one after six writes; had a write replaced it,
    // -1 could not restore the 5.
    EXPECT_EQ(drive.SavedInactivity, 5);
}

TEST_F(DriveTest, ADvdDriveSetsItsPowerConditionTimers)
{
    Page2A p;
    // Bit 3 of this byte announces DVD-ROM reading, which sends the timer call to page 0x1A in
    // place of 0x0D.
    p.reads = 0x0B;
    master.SetModePage(0x2A, p.Bytes());
    // The two timers are 4-byte big-endian numbers: 0x00001234 and 0x00010000, the second chosen
    // above the cap.
    std::vector<std::uint8_t> power = {0x1A, 10, 0, 3, 0, 0, 0x12, 0x34, 0, 1, 0, 0};
    master.SetModePage(0x1A, power);
    master.Accept(0x55);
    RVDrive drive(kMaster);
    ASSERT_TRUE(drive.IsDvdDrive());
    ASSERT_TRUE(drive.SetInactivityTimer(0));
    auto sent = master.LastDataOut();
    ASSERT_EQ(sent.size(), 20u);
    // Zero milliseconds means no standby at all, written as the huge value 0x7FFFFFFF in both
    // timers.
    const std::vector<std::uint8_t> never = {0x1A, 10, 0, 3, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + 8, sent.end()), never);
    // Restoring sends the saved timers, each capped below 0xFFFF.
    ASSERT_TRUE(drive.SetInactivityTimer(-1));
    sent = master.LastDataOut();
    // 0x1234 is below the cap and returns as it was, while 0x10000 is cut to 0xFFFE.
    const std::vector<std::uint8_t> saved = {0x1A, 10, 0, 3, 0, 0, 0x12, 0x34, 0, 0, 0xFF, 0xFE};
    EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + 8, sent.end()), saved);
}

// A disc just loaded reports "becoming ready" while it spins up: the wait lasts until
// it is ready, ends at once for an empty drive, and gives up after its time.
TEST_F(DriveTest, ADiscBecomingReadyIsWaitedForAndAnEmptyDriveIsNot)
{
    RVDrive drive(kVirtualRecorder);   // asked every time
    int asked = virtualRecorder.Count(0x00);
    virtualRecorder.QueueSense(0x00, 0x020401, 3);
    EXPECT_TRUE(drive.WaitWhileBecomingReady(10000));
    // Three "becoming ready" answers and then a ready one make four commands.
    EXPECT_EQ(virtualRecorder.Count(0x00), asked + 4);

    asked = virtualRecorder.Count(0x00);
    virtualRecorder.QueueSense(0x00, 0x023A00);
    EXPECT_FALSE(drive.WaitWhileBecomingReady(10000));
    // An empty drive ends the wait after one command, however long the limit is.
    EXPECT_EQ(virtualRecorder.Count(0x00), asked + 1);

    // The queue is far longer than the wait should need, so that the time limit and not a ready
    // answer ends it.
    virtualRecorder.QueueSense(0x00, 0x020401, 1000);
    const std::uint32_t start = platform::GetTickCount();
    EXPECT_FALSE(drive.WaitWhileBecomingReady(300));
    // This test runs on the real clock, so only the lower bound is checked. The unsigned
    // difference stays right even if the tick count wraps.
    EXPECT_GE(platform::GetTickCount() - start, 300u);
}
