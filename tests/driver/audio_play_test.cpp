// Audio play of a virtual drive served as the disc manager serves it: the play
// requests read from the drive information record, the wave files played by the
// platform's player (the null device here), and the end of each file reported back so
// that the drive walks the requested range; all on the replaceable clock.
#include "firm_fixture.h"
#include "platform/byteorder.h"
#include "query_fixture.h"

#include "platform/sound.h"

using namespace driver;
using namespace drivetest;

namespace {

class AudioPlayTest : public FirmTest {
protected:
    void SetUp() override
    {
        folder = dir + "/Songs";
        WriteDisc(folder, Layout(DISC_CLOSED | DISC_AT_ONCE,
                                 {{TRACK_AUDIO, 1, 0, 150}, {TRACK_AUDIO, 1, 150, 225}, {TRACK_AUDIO, 1, 375, 300}}));
        const char* tones[] = {"2 sine 440", "3 sine 550", "4 sine 660"};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 '" + folder + "/TRACK0" + std::to_string(i + 1) +
                                   ".WAV' synth " + tones[i]));
        ASSERT_TRUE(port.LoadDisc(folder));
        drive = port.Drive();
        player.OnNotify = [this](platform::WavePlayer::Notice n) { PlayedOut(n); };
    }

    VDriveInfo ReadRecord()
    {
        ScsiRequest r({0xE8, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, VDriveInfo::Size);
        VDriveInfo().Write(r.Data.data());
        r = Run(r);
        EXPECT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
        VDriveInfo info;
        info.Read(r.Data.data());
        return info;
    }

    // The player's notices as the message loop brings them, then one turn of the
    // manager's timer: the drive's request.
    void Serve()
    {
        player.Poll();
        VDriveInfo record = ReadRecord();
        switch (record.AudioRequest) {
        case 1:
            player.Notify = false;
            player.Close();
            seen = record;
            if (player.Open(record.GetWaveFile())) {
                opened.push_back(record.GetWaveFile());
                player.SetPosition(static_cast<std::uint32_t>(record.PlayOffset) * 1333 / 100);
                player.Notify = true;
                player.Play();
            }
            break;
        case 3: player.Pause(); break;
        case 4: player.Resume(); break;
        case 5:
            player.Notify = false;
            player.Close();
            break;
        default: break;
        }
    }

    // The wave file has played out: the drive hears of it with its record.
    void PlayedOut(platform::WavePlayer::Notice notice)
    {
        if (notice != platform::WavePlayer::Notice::Successful)
            return;
        VDriveInfo report = seen;
        report.Mode = 0x04;
        report.AudioRequest = 6;
        ScsiRequest r({0xE9, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, VDriveInfo::Size);
        report.Write(r.Data.data());
        EXPECT_EQ(Run(r).SrbStatus, SRB_STATUS_SUCCESS);
    }

    ScsiRequest Position() { return Run({0x42, 0, 0x40, 1, 0, 0, 0, 0, 24, 0}, 24); }
    static std::int32_t Be32(const ScsiRequest& r, std::size_t at) { return platform::GetBeI32(r.Data.data() + at); }

    std::string folder;
    VDrive* drive = nullptr;
    platform::WavePlayer player;
    VDriveInfo seen;
    std::vector<std::string> opened;
};

TEST_F(AudioPlayTest, ARangeIsPlayedTrackByTrackToItsEnd)
{
    // Right after the load there is no position: the lead-out of session 1.
    ScsiRequest idle = Position();
    EXPECT_EQ(idle.Data[1], 0x15);
    EXPECT_EQ(idle.Data[6], 0xFF);
    EXPECT_EQ(Be32(idle, 8), 675);

    // From the middle of track 1 into track 3.
    ASSERT_EQ(Run({0x45, 0, 0, 0, 0, 75, 0, 0x01, 0xF4, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    Serve();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(player.Position(), 75u * 1333 / 100);
    EXPECT_EQ(player.GetMode(), platform::WavePlayer::Mode::Playing);

    bool sawTrack2 = false;
    for (int turn = 0; turn < 100 && Position().Data[1] == 0x11; ++turn) {
        clock->Advance(250);
        Serve();
        ScsiRequest at = Position();
        if (at.Data[1] != 0x11)
            break;
        // The drive's clock and the player agree on the place within the track.
        if (player.GetMode() == platform::WavePlayer::Mode::Playing) {
            std::int32_t played = static_cast<std::int32_t>(player.Position() * 100 / 1333);
            EXPECT_NEAR(Be32(at, 12), played, 1) << "turn " << turn;
        }
        sawTrack2 = sawTrack2 || at.Data[6] == 2;
    }
    EXPECT_TRUE(sawTrack2);
    ASSERT_EQ(opened.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(opened[i], Win(folder) + "\\TRACK0" + std::to_string(i + 1) + ".WAV");
    EXPECT_EQ(Position().Data[1], 0x13);
    EXPECT_EQ(drive->pTrack, nullptr);
}

TEST_F(AudioPlayTest, PauseHoldsBothClocksAndStopEndsThePlay)
{
    ASSERT_EQ(Run({0x45, 0, 0, 0, 0, 160, 0, 0, 200, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    Serve();
    clock->Advance(1000);
    Serve();
    std::int32_t before = Be32(Position(), 12);
    std::uint32_t heard = player.Position();
    ASSERT_EQ(Run({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    Serve();
    EXPECT_EQ(player.GetMode(), platform::WavePlayer::Mode::Paused);
    clock->Advance(5000);
    Serve();
    ScsiRequest paused = Position();
    EXPECT_EQ(paused.Data[1], 0x11);   // a paused play still reports play in progress
    EXPECT_EQ(Be32(paused, 12), before);
    EXPECT_EQ(player.Position(), heard);

    ASSERT_EQ(Run({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    Serve();
    EXPECT_EQ(player.GetMode(), platform::WavePlayer::Mode::Playing);
    clock->Advance(400);
    EXPECT_NEAR(Be32(Position(), 12), before + 400 * 100 / 1333, 1);

    ASSERT_EQ(Run({0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    Serve();
    EXPECT_EQ(player.GetMode(), platform::WavePlayer::Mode::NotReady);
    EXPECT_EQ(Position().Data[1], 0x15);
    EXPECT_EQ(opened.size(), 1u);
}

} // namespace
