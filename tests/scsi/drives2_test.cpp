// The TOC back-end's speed page and block length, the run-state lock around TOC
// reads, high-capacity discs and the vendor drive's Mode 2 retry.
#include "disc_fixture.h"
#include "platform/clock.h"

using namespace disctest;

namespace {

// Both counters live for the whole process, so a test that uses them sets them back to zero before
// it installs the lock.
int takes = 0, releases = 0;
bool CountingLock(bool take)
{
    // The conditional picks one of the two variables itself, so the increment lands in the chosen
    // counter: true counts a take, false a release. The answer is true either way, so the caller
    // goes on as if it had the lock.
    ++(take ? takes : releases);
    return true;
}

} // namespace

TEST_F(DiscTest, SpeedPageForms)
{
    struct Case { std::uint8_t byte2, byte3; bool readable; int speed; int set; std::uint8_t sent2, sent3; };
    // Both usable rows give 1411 for the value 4, once as byte 2 and once as the high nibble of
    // 0x40. The requested speeds 706 and 4 both come out as half of that, the value 2: in byte 2
    // for the first row, as 0x20 in byte 3 for the second. The form that is written follows the
    // form that was read.
    const Case cases[] = {
        {4, 0, true, 1411, 706, 2, 0},            // speed in byte 2
        {0, 0x40, true, 1411, 4, 0, 0x20},        // in the high nibble of byte 3
        {0, 0x05, false, 0, 4, 0, 0},             // unusable
    };
    for (const Case& c : cases) {
        ScsiTestDisc d(extra);
        AddExtra("HALTEST", "PLAIN CD-ROM", 6);
        extra.SetModePage(0x31, {0x31, 2, c.byte2, c.byte3});
        RVDrive drive(0x5260);
        // The back-end is built by hand on this drive, so the test first makes sure that the drive
        // was not taken for a SCSI-3 one.
        ASSERT_FALSE(drive.Scsi3);
        RVScsi2 back(&drive);
        int speed = 0;
        EXPECT_EQ(back.GetSpeedPage(speed), c.readable);
        if (c.readable) {
            EXPECT_EQ(speed, c.speed);
        }
        // Setting a speed needs a page that can be read, so the same flag decides both results. In
        // the last row the low nibble 5 alone yields nothing to write back.
        EXPECT_EQ(back.SetSpeed(c.set), c.readable);
        if (c.readable) {
            auto sent = extra.LastDataOut();
            // The eight bytes are a four-byte header and the four-byte page, so page byte 2 is at
            // index 6 and page byte 3 at index 7.
            ASSERT_EQ(sent.size(), 8u);
            EXPECT_EQ(sent[4], 0x31);
            EXPECT_EQ(sent[6], c.sent2);
            EXPECT_EQ(sent[7], c.sent3);
        }
        // The next pass adds the same extra drive again, so it has to leave the adapter first.
        hba.Remove(&extra);
    }
}

TEST_F(DiscTest, APlainDrivePlaysBrieflyWhenItTurnsToAudio)
{
    ScsiTestDisc d(scsiCdrom);
    d.AddTrack(500, 0x08);
    RVDrive drive(drivetest::kScsiCdrom);
    // Building the drive has already sent commands; the count taken here lets the comparison start
    // at the first opcode that SetBlockMode sends.
    std::size_t before = scsiCdrom.Opcodes().size();
    ASSERT_TRUE(drive.SetBlockMode(0x08, -1));
    auto ops = scsiCdrom.Opcodes();
    // Block length, play from -1 (refused), from 0, stop.
    EXPECT_EQ(std::vector<std::uint8_t>(ops.begin() + static_cast<long>(before), ops.end()),
              (std::vector<std::uint8_t>{0x15, 0x45, 0x45, 0x4E}));
    EXPECT_EQ(d.BlockLength(), 2352);
    before = scsiCdrom.Opcodes().size();
    ASSERT_TRUE(drive.SetBlockMode(0x08, -1));       // already audio: no play
    // Repeating the mode costs exactly one command, so neither the plays nor the stop are sent a
    // second time.
    EXPECT_EQ(scsiCdrom.Opcodes().size(), before + 1);
}

TEST_F(DiscTest, TocReadsTakeTheRunStateLock)
{
    disc.AddTrack(100, 0x10);
    auto drive = Drive();
    // The counters are cleared after the drive has been built and just before the lock goes in, so
    // they cover the two reads below and nothing earlier.
    takes = releases = 0;
    RVSetDriveRunLock(CountingLock);
    drive->GetLastTrack();
    // The session query meets a refused TOC read here. The lock must be given back on that path as
    // well, which is why takes and releases must both come to two.
    disc.RefuseToc(1, 0x033100);
    drive->GetLastSession();
    // The lock is a process-wide setting. It is removed before the checks so that later tests do
    // not run with this counter installed.
    RVSetDriveRunLock(nullptr);
    EXPECT_EQ(takes, 2);
    EXPECT_EQ(releases, 2);
}

TEST_F(DiscTest, HighCapacityFromFreeAndUsedBlocks)
{
    struct Case { int next; int outer; bool high; };
    // The disc with more blocks used, next address 100000, is the one that is not high capacity.
    // The used part alone therefore cannot decide it: the outer address 459849 against 400000
    // makes the difference.
    const Case cases[] = {{100000, 400000, false}, {10000, 459849, true}};
    for (const Case& c : cases) {
        ScsiTestDisc d(master);
        d.AddTrack(1000, 0x10);
        d.SetAppendable(c.next, c.outer);
        RVDrive drive(drivetest::kMaster);
        EXPECT_EQ(drive.IsHighCapacityDisc(), c.high) << c.outer;
        // This query answers false for both discs, even where IsHighCapacityDisc says true, so the
        // two cannot stand in for each other.
        EXPECT_FALSE(drive.CheckHighCapacityDisc());
    }
}

TEST_F(DiscTest, ReloadingDiscInformationRereadsTheToc)
{
    disc.AddTrack(100, 0x10);
    // With the clock held still, the cached TOC cannot age between the calls, and a changed track
    // count must come from an explicit reload.
    platform::ScopedManualClock clock;
    auto drive = Drive();
    EXPECT_EQ(drive->GetLastTrack(), 1);
    disc.AddTrack(100, 0x10);
    EXPECT_EQ(drive->GetLastTrack(), 1);          // from the cache
    EXPECT_TRUE(drive->ReloadDiscInfo());
    EXPECT_EQ(drive->GetLastTrack(), 2);
    disc.AddTrack(100, 0x10);
    // No ReloadDiscInfo comes before this, yet the third track is seen next: waiting for the disc
    // information also drops the cached TOC.
    EXPECT_TRUE(drive->WaitDiscInfo(1));
    EXPECT_EQ(drive->GetLastTrack(), 3);
    EXPECT_FALSE(drive->IsBlankDisc());
    EXPECT_FALSE(drive->IsErasableDisc());
    EXPECT_TRUE(drive->AreTracksClosed());
    std::uint8_t pma[64];
    EXPECT_FALSE(drive->ReadPma(pma, sizeof pma));
}

TEST_F(DiscTest, TheVendorDriveRetriesForm1AsFormless)
{
    disc.AddTrack(100, 0x21);
    auto drive = Drive();
    // The type is overwritten after detection, so the fixture's ordinary drive takes the vendor
    // drive's path.
    drive->DriveType = 0x0501;
    ASSERT_TRUE(drive->SetBlockMode(0x21, 2048));
    // One failure is queued, so the first READ(12) fails and the second succeeds, which makes the
    // two commands counted below.
    slave.QueueSense(0xA8, 0x030200, 1);
    std::vector<std::uint8_t> buffer(2 * 2048);
    int before = slave.Count(0xA8);
    EXPECT_TRUE(drive->Read(4, 2, -1, buffer.data()));
    EXPECT_EQ(slave.Count(0xA8), before + 2);
    // The mode that worked stays set after the read; a caller that needs Form 1 again has to set
    // it.
    EXPECT_EQ(drive->BlockMode, 0x20);
}

TEST_F(DiscTest, ARecordersBlankDiscIsToldByTheRecorderBackEnd)
{
    ScsiTestDisc d(master);
    d.SetBlank(true);
    std::vector<std::uint8_t> info(34, 0);
    // The length field leaves out its own two bytes: 34 - 2 = 32 here, and 28 - 2 = 26 in the
    // track answer.
    info[1] = 32;
    info[2] = 0x00;                                // empty disc
    info[21] = 79, info[22] = 59, info[23] = 74;   // last possible lead-out
    master.SetAnswer(0x51, info);
    std::vector<std::uint8_t> track(28, 0);
    track[1] = 26;
    track[2] = 1;
    track[6] = 0x40;                               // blank
    master.SetAnswer(0x52, track);
    RVDrive drive(drivetest::kMaster);
    ASSERT_TRUE(drive.IsRecorder());
    // A wrong address is planted so that the -150 below must have been written by IsBlankDisc.
    drive.NextAddress = 1234;
    EXPECT_TRUE(drive.IsBlankDisc());
    EXPECT_EQ(drive.NextAddress, -150);
    EXPECT_EQ(drive.GetLastSession(), 0);
    // The lead-out 79:59:74 is 359999 frames; less the 150 of the pregap, that leaves 359849 free
    // blocks.
    EXPECT_EQ(drive.GetFreeBlocks(), 79 * 4500 + 59 * 75 + 74 - 150);
    EXPECT_TRUE(drive.ReloadDiscInfo());
    EXPECT_FALSE(drive.IsDiscClosed());
}

TEST_F(DiscTest, AFullDiscIsHighCapacityWhenTheDriveRefusesItsFullToc)
{
    disc.AddTrack(1000, 0x10);
    // The disc holds just 1000 blocks, so its size cannot make it high capacity. The refused full
    // TOC together with zero free blocks does.
    disc.RefuseToc(2, 0x052400);
    auto drive = Drive();
    EXPECT_EQ(drive->GetFreeBlocks(), 0);
    EXPECT_TRUE(drive->IsHighCapacityDisc());
}

TEST_F(DiscTest, AnAOpenDrivesShortFullTocNumbersItsTrackOne)
{
    AddExtra("AOpen", "CD-RW CRW9999", 5);
    ScsiTestDisc d(extra);
    d.AddTrack(1000, 0x10);
    std::vector<std::uint8_t> full = d.MakeToc(2, true);
    // The repair is meant for a short TOC, so the test checks that the made one is within 46 bytes
    // before it damages it.
    ASSERT_LE(full[1], 46);
    // Entries of 11 bytes follow a 4-byte header, and the bound admits complete entries alone. In
    // each entry, byte 3 is the point and bytes 8 and 9 are the minute and second of its start.
    for (std::size_t at = 4; at + 11 <= full.size(); at += 11)
        if (full[at + 3] == 1) {
            full[at + 3] = 0x05;                       // a track point read as 5
            full[at + 8] = full[at + 9] = 0;
        }
    d.SetTocAnswer(2, full);
    RVDrive drive(0x5250);
    // The damaged entry has to be found as track 1 and no longer as track 5, so the point is
    // renumbered, not duplicated.
    EXPECT_EQ(drive.GetTrackSession(1), 1);
    EXPECT_EQ(drive.GetTrackSession(5), -1);
}

TEST_F(DiscTest, AMediumErrorCountsAsIllegalModeOnSomeDrives)
{
    disc.AddTrack(100, 0x21);
    disc.SetBlockForm(3, 0x22);
    for (int type : {0x0603, 0x0101}) {
        auto drive = Drive();
        // Both passes run the same disc and the same errors; the overwritten type is the one
        // difference between them.
        drive->DriveType = static_cast<std::uint16_t>(type);
        ASSERT_TRUE(drive->SetBlockMode(0x21, 2336));
        slave.QueueSense(0xBE, 0x031100, 3);           // every try of the piece
        std::vector<std::uint8_t> buffer(6 * 2336);
        // Only the drive that reports Mode 2 trouble as a medium error recovers.
        EXPECT_EQ(drive->Read(0, 6, -1, buffer.data()), type == 0x0603) << type;
        if (type == 0x0603) {
            // A raw sector opens with 12 sync and 4 header bytes, so a 2336-byte block equals the
            // raw bytes from 16 on. Block 3 is the Form 2 block, the one that needs the other
            // form.
            auto raw = disc.RawSector(3);
            EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 3 * 2336, buffer.begin() + 4 * 2336),
                      std::vector<std::uint8_t>(raw.begin() + 16, raw.end()));
        }
    }
}
