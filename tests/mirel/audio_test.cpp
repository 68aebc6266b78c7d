// The CD audio of a virtual drive: a program sends PLAY AUDIO, PAUSE/RESUME and STOP
// to the drive through the SCSI layer, mirel's player plays the track's wave file, and
// the drive hears when it has played out.
#include "mainform_fixture.h"

#include "forms/managerservices.h"
#include "platform/vcl/paths.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"

#include <chrono>
#include <thread>

namespace {

using halverd::test::Quote;
using halverd::test::RunCapture;
using mireltest::MainForm_;
using Mode = platform::WavePlayer::Mode;

class Audio_ : public MainForm_ {
protected:
    // An audio disc of one track: a sine tone of the seconds given, made by sox.
    RVQuarn* Tunes(int seconds)
    {
        src = roots_.scratch() + "/tunes";
        std::filesystem::create_directories(src);
        std::filesystem::create_directories(roots_.scratch() + "/discs");
        int code = -1;
        std::string out = RunCapture("sox -n -r 44100 -c 2 -b 16 " + Quote(src + "/01.wav") + " synth " +
                                         std::to_string(seconds) + " sine 440 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
        const std::string folder = roots_.scratch() + "/discs/Tunes";
        out = RunCapture(std::string(VDISC_PATH) + " build audio " + Quote(src) + " " + Quote(folder) + " 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
        return form->Discs().Add(folder);
    }
    // What the main timer does with the drive's record.
    void Serve()
    {
        ASSERT_TRUE(Drive(0)->ReadInfo());
        form->ServeAudioRequest(Drive(0));
    }
    // The drive's audio status from READ SUB-CHANNEL (0x11 playing, 0x13 completed),
    // asked again while the drive reports itself becoming ready or its disc changed.
    int AudioStatus()
    {
        std::uint8_t data[24] = {};
        int error = 0;
        for (int i = 0; i < 20; ++i) {
            error = AspiReadSubChannel(id, false, true, 1, 0, data, sizeof data);
            if (error != 2 && error != 6) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        EXPECT_EQ(error, 0);
        return data[1];
    }

    std::string src;
    std::uint16_t id = 0;
};

TEST_F(Audio_, ATrackPlaysPausesResumesAndPlaysOutThroughThePlayer)
{
    RVQuarn* tunes = Tunes(5);
    ASSERT_NE(tunes, nullptr);
    ASSERT_TRUE(form->MountDisc(tunes, Drive(0)));
    id = Drive(0)->Drive()->DeviceId;
    platform::WavePlayer& player = *form->MediaPlayer();

    ASSERT_EQ(AspiPlayAudio(id, 75, 600), 0);   // from one second on, eight seconds
    Serve();
    EXPECT_EQ(player.GetMode(), Mode::Playing);
    EXPECT_EQ(vcl::HostPath(player.FileName()), src + "/01.wav");
    EXPECT_GE(player.Position(), 999u);
    EXPECT_EQ(form->PlayingDrive(), Drive(0));
    EXPECT_TRUE(Drive(0)->Status() & 0x0010);

    ASSERT_EQ(AspiPauseResume(id, false), 0);
    Serve();
    EXPECT_EQ(player.GetMode(), Mode::Paused);
    EXPECT_EQ(AudioStatus(), 0x11);
    ASSERT_EQ(AspiPauseResume(id, true), 0);
    Serve();
    EXPECT_EQ(player.GetMode(), Mode::Playing);

    // Played to its end, the notice reaches the drive, which reports the play completed,
    // and the player lets the file go.
    for (int i = 0; i < 300 && form->PlayingDrive(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        player.Poll();
    }
    EXPECT_EQ(form->PlayingDrive(), nullptr);
    EXPECT_EQ(player.GetMode(), Mode::NotReady);
    EXPECT_EQ(Drive(0)->MountedDisc(), tunes);
    EXPECT_NE(form->LastNotifyTick(), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(AudioStatus(), 0x13);

    // A short request is positioned, not played; a stop closes the file.
    ASSERT_EQ(AspiPlayAudio(id, 150, 300), 0);
    Serve();
    EXPECT_EQ(player.GetMode(), Mode::Stopped);
    EXPECT_EQ(player.Position(), 1999u);
    ASSERT_EQ(AspiStopPlay(id), 0);
    Serve();
    EXPECT_EQ(player.GetMode(), Mode::NotReady);
    EXPECT_EQ(form->PlayingDrive(), nullptr);
    EmptyDrives();
}

TEST_F(Audio_, EjectingAPlayingDriveStopsThePlayer)
{
    RVQuarn* tunes = Tunes(8);
    ASSERT_NE(tunes, nullptr);
    ASSERT_TRUE(form->MountDisc(tunes, Drive(0)));
    id = Drive(0)->Drive()->DeviceId;
    ASSERT_EQ(AspiPlayAudio(id, 0, 600), 0);
    Serve();
    ASSERT_EQ(form->MediaPlayer()->GetMode(), Mode::Playing);
    ASSERT_TRUE(form->MountDisc(nullptr, Drive(0)));
    EXPECT_EQ(form->MediaPlayer()->GetMode(), Mode::NotReady);
    EXPECT_EQ(form->PlayingDrive(), nullptr);
}

// The copy dialog sees the play and stops it before it copies; the disc stays in.
TEST_F(Audio_, TheCopyDialogSeesThePlayAndStopsIt)
{
    RVQuarn* tunes = Tunes(8);
    ASSERT_NE(tunes, nullptr);
    ASSERT_TRUE(form->MountDisc(tunes, Drive(0)));
    id = Drive(0)->Drive()->DeviceId;
    EXPECT_FALSE(Manager().AudioPlaying());
    ASSERT_EQ(AspiPlayAudio(id, 0, 600), 0);
    Serve();
    ASSERT_EQ(form->MediaPlayer()->GetMode(), Mode::Playing);
    EXPECT_TRUE(Manager().AudioPlaying());
    Manager().StopAudio();
    EXPECT_FALSE(Manager().AudioPlaying());
    EXPECT_EQ(form->MediaPlayer()->GetMode(), Mode::NotReady);
    EXPECT_EQ(Drive(0)->MountedDisc(), tunes);
    EmptyDrives();
}

} // namespace
