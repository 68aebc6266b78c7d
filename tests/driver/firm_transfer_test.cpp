/*
 * Drives the audio and tray commands of a virtual CD drive by sending raw SCSI command blocks and
 * then reading back the drive's state. The fixture writes a small mixed disc image and loads it;
 * the tests then compare the answer's status and sense code with the fields of the drive and of
 * its Info record. The checks rest on ticks, so they need a clock that moves only through Advance.
 * Within a test the steps build on each other: playback, lock and load state carry over from one
 * command to the next.
 */
#include "firm_fixture.h"

using namespace driver;
using namespace drivetest;

namespace {

// An audio disc of two tracks (0..299 and 300..599) with TRACK01.WAV and TRACK02.WAV,
// then a data track at 600.
class AudioCommandTest : public FirmTest {
protected:
    void SetUp() override
    {
        folder = dir + "/Tunes";
        MirelHeader h;
        h.SetDiscName("Tunes");
        h.SessionCount = 1;
        h.TrackCount = 3;
        h.Status = DISC_CLOSED;
        for (int i = 0; i < 3; ++i) {
            // Tracks lie end to end, 300 blocks each. The audio tracks have their data in wave
            // files, so only the data track points into the image, right behind the header.
            MirelTrack& t = h.Tracks[i];
            t.Mode = i < 2 ? TRACK_AUDIO : TRACK_MODE1;
            t.Session = 1;
            t.Number = static_cast<std::uint8_t>(i + 1);
            t.Start = 300 * i;
            t.Count = 300;
            t.BlockSize = i < 2 ? BLOCK_SIZE_RAW : BLOCK_SIZE_MODE1;
            t.Storage = i < 2 ? STORAGE_WAVE_FILE : 0;
            t.Offset = i < 2 ? 0 : MIREL_HEADER_SIZE;
        }
        WriteDisc(folder, h, Bytes(300 * 2048, 0));
        // Four seconds at 75 blocks a second give the 300 blocks that the track table promises.
        // The sox program must be installed, or the set-up fails here.
        for (const char* wav : {"TRACK01.WAV", "TRACK02.WAV"})
            ASSERT_TRUE(RunCommand("sox -n -r 44100 -b 16 -c 2 '" + folder + "/" + wav + "' trim 0 4"));
        ASSERT_TRUE(port.LoadDisc(folder));
        drive = port.Drive();
    }

    // Block and count go in high byte first: block 400 is 0x190, sent as 0, 0, 0x01, 0x90.
    ScsiRequest Play10(std::int32_t block, std::uint16_t count)
    {
        return Run({0x45, 0, std::uint8_t(block >> 24), std::uint8_t(block >> 16), std::uint8_t(block >> 8),
                    std::uint8_t(block), 0, std::uint8_t(count >> 8), std::uint8_t(count), 0});
    }

    std::string folder;
    VDrive* drive = nullptr;
};

TEST_F(AudioCommandTest, PlayRequestsLandInTheRecord)
{
    clock->Advance(5);
    std::uint32_t now = GetTickCount();
    ScsiRequest play = Play10(400, 1000);
    EXPECT_EQ(play.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Info->PlayAddress, 400);
    // The count is kept as asked, though only 200 audio blocks are left from block 400.
    EXPECT_EQ(drive->Info->PlayCount, 1000);
    // Counted from the start of the track: 400 - 300.
    EXPECT_EQ(drive->Info->PlayOffset, 100);
    EXPECT_EQ(drive->Info->AudioRequest, 1);
    EXPECT_EQ(drive->Info->GetWaveFile(), Win(folder) + "\\TRACK02.WAV");
    EXPECT_EQ(drive->AudioState, 2);
    EXPECT_EQ(drive->pTrack, &drive->Disc.Tracks[1]);
    // A block lasts 13.33 ms, so the start is dated back by 100 * 1333 / 100 = 1333 ms, as if the
    // track had played from its first block.
    EXPECT_EQ(drive->PlayTick, now - 100 * 1333 / 100);

    // To the end, and the twelve-byte form.
    EXPECT_EQ(Play10(300, 0xFFFF).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Info->PlayCount, -1);
    EXPECT_EQ(Run({0xA5, 0, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Info->PlayAddress, 10);
    EXPECT_EQ(drive->Info->PlayCount, 20);
    EXPECT_EQ(drive->Info->GetWaveFile(), Win(folder) + "\\TRACK01.WAV");

    // MSF 00:02:00 to 00:04:00: 150 blocks from block 0.
    EXPECT_EQ(Run({0x47, 0, 0, 0, 2, 0, 0, 4, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    // At 75 frames a second, less the 150 frames before block 0: 2 * 75 - 150 = 0, and 4 * 75 -
    // 150 = 150 for the end.
    EXPECT_EQ(drive->Info->PlayAddress, 0);
    EXPECT_EQ(drive->Info->PlayCount, 150);

    // Not on a data track.
    ScsiRequest data = Play10(650, 10);
    EXPECT_EQ(data.Status(), SRB_STATUS_ERROR);
    EXPECT_EQ(data.SenseCode(), 0x056400);
    // Count 0 asks nothing.
    drive->Info->AudioRequest = 0;
    EXPECT_EQ(Play10(10, 0).SrbStatus, SRB_STATUS_SUCCESS);
    // The field was cleared just before, since the earlier plays would have left a 1 here.
    EXPECT_EQ(drive->Info->AudioRequest, 0);
    // A wave file that is not there.
    std::filesystem::remove(folder + "/TRACK02.WAV");
    // Ends the earlier playback, so that the checks below see what the failed play itself leaves
    // behind.
    drive->StopAudio();
    EXPECT_EQ(Play10(310, 10).Status(), SRB_STATUS_ERROR);
    EXPECT_EQ(drive->pTrack, nullptr);
    EXPECT_EQ(drive->AudioState, 0);
}

TEST_F(AudioCommandTest, PauseResumeStopAndSeek)
{
    // Nothing to pause or stop yet.
    EXPECT_EQ(Run({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_ERROR);
    EXPECT_EQ(Run({0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_ERROR);

    ASSERT_EQ(Play10(0, 600).SrbStatus, SRB_STATUS_SUCCESS);
    std::uint32_t started = drive->PlayTick;
    clock->Advance(1000);
    EXPECT_EQ(Run({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Info->AudioRequest, 3);
    // The tick of the pause is kept, to measure its length on resume.
    EXPECT_EQ(drive->PauseTick, GetTickCount());
    clock->Advance(5000);
    EXPECT_EQ(Run({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);   // paused again: nothing
    EXPECT_EQ(Run({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Info->AudioRequest, 4);
    EXPECT_EQ(drive->PauseTick, 0u);
    // Resuming moves the start forward by the 5000 ms paused, so the time played stays 1000 ms.
    // Had the second pause renewed PauseTick, the shift would be 0.
    EXPECT_EQ(drive->PlayTick, started + 5000);
    EXPECT_EQ(drive->AudioState, 2);

    EXPECT_EQ(Run({0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Info->AudioRequest, 5);
    EXPECT_EQ(drive->AudioState, 0x13);
    EXPECT_EQ(drive->Info->PlayCount, 0);
    EXPECT_EQ(drive->pTrack, nullptr);

    // SEEK(10) positions the clock, standing, on the block's track.
    EXPECT_EQ(Run({0x2B, 0, 0, 0, 0x01, 0x90, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->CurrentAddress, 400);
    EXPECT_EQ(drive->pTrack, &drive->Disc.Tracks[1]);
    // With both ticks set the clock stands: PauseTick - PlayTick stays 1333 ms, which is block 100
    // of the track.
    EXPECT_EQ(drive->PauseTick, GetTickCount());
    EXPECT_EQ(drive->PlayTick, GetTickCount() - 100 * 1333 / 100);
    EXPECT_EQ(drive->Info->GetWaveFile(), Win(folder) + "\\TRACK02.WAV");
    // A stop before a play still ends the position.
    ScsiRequest stop = Run({0x1B, 0, 0, 0, 0, 0});
    EXPECT_EQ(stop.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->pTrack, nullptr);
    // SEEK(6) does nothing; a seek before the first block still finds track 1; past every track fails.
    EXPECT_EQ(Run({0x0B, 0, 0xFF, 0xFF, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    DriveRelease();
    EXPECT_EQ(Run({0x2B, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_ERROR);   // no disc, no track
}

TEST_F(AudioCommandTest, EjectLoadAndTheLockedTray)
{
    // Locked: the eject is refused.
    EXPECT_EQ(Run({0x1E, 0, 0, 0, 1, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->DoorLocked, 1);
    EXPECT_TRUE(drive->Info->Status & VDriveInfo::STATUS_LOCKED);
    ScsiRequest refused = Run({0x1B, 0, 0, 0, 0x02, 0});
    EXPECT_EQ(refused.Status(), SRB_STATUS_ERROR);
    EXPECT_EQ(refused.SenseCode(), 0x058200);
    // The refused eject leaves the disc loaded.
    EXPECT_NE(drive->hInfo, 0);
    // Unlocked: the eject unloads; a start does nothing.
    EXPECT_EQ(Run({0x1E, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Run({0x1B, 0, 0, 0, 0x01, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Run({0x1B, 0, 0, 0, 0x02, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->hInfo, 0);
    EXPECT_FALSE(drive->Info->Status & VDriveInfo::STATUS_LOADED);
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}).SenseCode(), SENSE_NO_MEDIUM);
    // An eject of an empty drive asks for a reload, as does a load.
    ScsiRequest again = Run({0x1B, 0, 0, 0, 0x02, 0});
    // The command succeeds and yet carries sense data, so SrbStatus holds both flags; Status()
    // gives the result without the autosense flag.
    EXPECT_EQ(again.SrbStatus, SRB_STATUS_SUCCESS | SRB_STATUS_AUTOSENSE_VALID);
    EXPECT_EQ(again.SenseCode(), 0x023A01);
    clock->Advance(4000);
    ScsiRequest load = Run({0x1B, 0, 0, 0, 0x03, 0});
    EXPECT_EQ(load.Status(), SRB_STATUS_SUCCESS);
    EXPECT_EQ(load.SenseCode(), 0x023A01);
    EXPECT_TRUE(drive->Info->Status & VDriveInfo::STATUS_EMPTY_REQUEST);
    // Without a medium the tray cannot be locked.
    ScsiRequest lock = Run({0x1E, 0, 0, 0, 1, 0});
    EXPECT_EQ(lock.SrbStatus, SRB_STATUS_SUCCESS | SRB_STATUS_AUTOSENSE_VALID);
    EXPECT_EQ(lock.SenseCode(), SENSE_NO_MEDIUM);
    // The lock also answers with success, so only the sense code and this field show that it did
    // not take.
    EXPECT_EQ(drive->DoorLocked, 0);
}

} // namespace
