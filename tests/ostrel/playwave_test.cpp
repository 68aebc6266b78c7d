// The wave file player as a user drives it, on the null sound device and the test's
// clock: play, pause, stop and the position; the track bar's ticks by length; the
// list stepped and played on; a file whose header lies refused; the volume.
#include "ostrel/formplaywave.h"
#include "ostrel_fixture.h"
#include "platform/fs.h"
#include "platform/vcl/paths.h"
#include "support/run_capture.h"

#include <filesystem>
#include <fstream>

namespace {

using halverd::test::HostOf;
using halverd::test::OstrelTest;
using Mode = platform::WavePlayer::Mode;

// Each test hands OnModal its steps before it calls Execute, because Execute runs the form modally
// and the steps run inside it. The steps must end by clicking ButtonClose to let Execute return.
// Time passes through t_.Advance, so positions can be compared exactly.
class PlayWave : public OstrelTest {
protected:
    void SetUp() override
    {
        OstrelTest::SetUp();
        std::filesystem::create_directories(HostOf("C:\\Waves"));
    }
    // A tone of some seconds made by sox; its Windows form.
    static std::string Tone(const std::string& name, int seconds)
    {
        const std::string win = "C:\\Waves\\" + name;
        // The code starts at -1 so that a run that never sets it fails the check below.
        int code = -1;
        halverd::test::RunCapture("sox -n -r 8000 -c 1 -b 16 '" + HostOf(win) + "' synth " + std::to_string(seconds) +
                                      " sine 440 2>&1",
                                  &code);
        EXPECT_EQ(code, 0);
        return win;
    }
    // A silent wave of 100 one-byte samples a second whose header says dataSize bytes
    // while the file holds `held`.
    static std::string Silence(const std::string& name, std::uint32_t dataSize, std::uint32_t held)
    {
        std::string b = "RIFF";
        // Appends the low n bytes of v, lowest first, as RIFF wants them: le(100, 4) gives 64 00
        // 00 00 in hex.
        auto le = [&b](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                b += char((v >> (8 * i)) & 0xFF);
        };
        // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the format chunk, 8 of the
        // data chunk's head, and the samples. It is taken from held, so when the two sizes differ
        // only the data chunk's size is false.
        le(36 + held, 4);
        b += "WAVEfmt ";
        le(16, 4);
        // In order: PCM, one channel, 100 samples a second, 100 bytes a second, one byte a frame,
        // 8 bits a sample. So 100 bytes of data last one second.
        le(1, 2), le(1, 2), le(100, 4), le(100, 4), le(1, 2), le(8, 2);
        b += "data";
        le(dataSize, 4);
        // Eight-bit wave samples are unsigned, so silence is the middle value 0x80 and not zero.
        b += std::string(held, char(0x80));
        const std::string win = "C:\\Waves\\" + name;
        std::ofstream(HostOf(win), std::ios::binary) << b;
        return win;
    }
    static std::string Seconds(std::uint32_t s) { return Silence("s" + std::to_string(s) + ".wav", s * 100, s * 100); }
    static RVStrs List(std::initializer_list<std::string> files)
    {
        RVStrs list;
        for (const std::string& f : files)
            list.Add(f);
        return list;
    }
};

TEST_F(PlayWave, PlayPauseAndStopFollowThePlayersTime)
{
    const std::string tone = Tone("tone.wav", 3);
    t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
        EXPECT_EQ(f.LabelTotal->Caption(), "00'03\"");
        EXPECT_EQ(f.LabelPosition->Caption(), "00'00\"");
        EXPECT_TRUE(f.BitBtnPlay->Enabled());
        EXPECT_FALSE(f.BitBtnPause->Enabled());
        EXPECT_FALSE(f.BitBtnStop->Enabled());
        EXPECT_FALSE(f.TrackBar->Enabled());
        EXPECT_FALSE(f.BitBtnNext->Enabled()) << "one file: nothing to step to";

        // The loaded file starts playing 100 ms later.
        t_.Advance(100);
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Playing);
        EXPECT_FALSE(f.BitBtnPlay->Enabled());
        EXPECT_TRUE(f.BitBtnPause->Enabled());
        EXPECT_FALSE(f.ButtonOpen->Enabled());
        EXPECT_TRUE(f.TrackBar->Enabled());

        // A press within 500 ms of the play is taken for the same press.
        f.BitBtnPause->Click();
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Playing);
        t_.Advance(1000);
        EXPECT_EQ(f.LabelPosition->Caption(), "00'01\"");
        EXPECT_EQ(f.TrackBar->Position(), 1);
        f.BitBtnPause->Click();
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Paused);
        // The tone has about 2 seconds left here, so the 5 seconds that follow would run it to its
        // end if the pause did not hold.
        const std::uint32_t paused = f.MediaPlayer.Position();
        t_.Advance(5000);
        EXPECT_EQ(f.MediaPlayer.Position(), paused);
        EXPECT_TRUE(f.BitBtnPlay->Enabled());
        EXPECT_TRUE(f.BitBtnStop->Enabled());

        f.BitBtnPlay->Click();
        t_.Advance(600);
        EXPECT_EQ(f.MediaPlayer.Position(), paused + 600) << "play goes on from the pause";
        f.BitBtnStop->Click();
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Stopped);
        EXPECT_EQ(f.MediaPlayer.Position(), 0u);
        EXPECT_EQ(f.LabelPosition->Caption(), "00'00\"");
        EXPECT_FALSE(f.TrackBar->Enabled());
        EXPECT_EQ(f.TrackBar->Position(), 0);
        EXPECT_TRUE(f.ButtonOpen->Enabled());

        // Played to its end, the only file stops at zero time.
        t_.Advance(600);
        f.BitBtnPlay->Click();
        // Half a second more than the 3 second tone, so the player has time to notice the end.
        t_.Advance(3500);
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Stopped);
        EXPECT_EQ(f.LabelPosition->Caption(), "00'00\"");
        EXPECT_TRUE(f.BitBtnPlay->Enabled());
        EXPECT_FALSE(f.TimerProgress->Enabled());
        f.ButtonClose->Click();
    });
    TFormPlayWave form;
    form.Execute(List({tone}));
    // Read after Execute has returned but while the form still lives, as the player is a member of
    // it.
    EXPECT_EQ(form.MediaPlayer.GetMode(), Mode::NotReady) << "closing the player ends the play";
}

TEST_F(PlayWave, TheTrackBarsTicksFollowTheLength)
{
    // The lengths sit on both sides of most steps, so a limit moved by one second shows: 59
    // seconds still gives 2, and 60 gives 5.
    const struct {
        std::uint32_t seconds;
        int frequency;
    } cases[] = {{30, 2}, {59, 2}, {60, 5}, {90, 5}, {119, 5}, {120, 10}, {299, 10}, {300, 15},
                 {599, 15}, {600, 30}, {1200, 60}, {2999, 60}, {3000, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
            EXPECT_EQ(f.TrackBar->Frequency(), c.frequency);
            EXPECT_EQ(f.TrackBar->Max(), int(c.seconds));
            // The division drops the remainder: a tick of 5 gives a line of 0, 15 gives 1 and 120
            // gives 12.
            EXPECT_EQ(f.TrackBar->LineSize(), c.frequency / 10);
            EXPECT_EQ(f.TrackBar->PageSize(), c.frequency);
            f.ButtonClose->Click();
        });
        TFormPlayWave form;
        form.Execute(List({Seconds(c.seconds)}));
    }
}

TEST_F(PlayWave, TheArrowsSeekByATenthOfATickOrAWholeOneWithShift)
{
    const std::string file = Seconds(90);
    t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
        t_.Advance(100);
        // The bar counts seconds and the player milliseconds, so 40 on the bar is 40000 in the
        // player.
        f.TrackBar->Slide(40);
        EXPECT_EQ(f.MediaPlayer.Position(), 40000u);
        // 90 s: a tick of 5 s, and a tenth of it is nothing.
        f.SendKey(vcl::VK_LEFT);
        EXPECT_EQ(f.TrackBar->Position(), 40);
        f.SendKey(vcl::VK_LEFT, vcl::ssShift);
        EXPECT_EQ(f.TrackBar->Position(), 35);
        EXPECT_EQ(f.MediaPlayer.Position(), 35000u);
        // Two whole ticks of 5 seconds take 35 to 45. The clock is not advanced between the keys,
        // so playing adds nothing to the position.
        f.SendKey(vcl::VK_RIGHT, vcl::ssShift);
        f.SendKey(vcl::VK_RIGHT, vcl::ssShift);
        EXPECT_EQ(f.MediaPlayer.Position(), 45000u);
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Playing);
        f.ButtonClose->Click();
    });
    TFormPlayWave form;
    form.Execute(List({file}));
}

TEST_F(PlayWave, TheListStepsRoundAndPlaysOnToItsEnd)
{
    const std::string one = Silence("one.wav", 200, 200), two = Silence("two.wav", 300, 300),
                      three = Silence("three.wav", 400, 400);
    t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
        // Asks the player anew at each call, and turns its file name into a host path so that it
        // compares with HostOf.
        auto playing = [&f] { return vcl::HostPath(f.MediaPlayer.FileName()); };
        EXPECT_TRUE(f.BitBtnNext->Enabled());
        EXPECT_TRUE(f.BitBtnBfr->Enabled());
        EXPECT_EQ(playing(), HostOf(one));
        f.BitBtnBfr->Click();
        EXPECT_EQ(playing(), HostOf(three)) << "before the first comes the last";
        EXPECT_EQ(f.ComboBoxFiles->ItemIndex(), 2);
        f.BitBtnNext->Click();
        EXPECT_EQ(playing(), HostOf(one)) << "after the last comes the first";
        f.SendKey(vcl::VK_DOWN);
        EXPECT_EQ(playing(), HostOf(two));
        f.SendKey(vcl::VK_UP);
        EXPECT_EQ(playing(), HostOf(one));
        f.ComboBoxFiles->Pick(1);
        EXPECT_EQ(playing(), HostOf(two));

        // Two then three play on by themselves; after the last the player stops.
        t_.Advance(600);
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Playing);
        // With the 600 ms before, 3700 ms have passed: more than the 3 seconds of two, and less
        // than the 7 seconds of two and three together.
        t_.Advance(3100);
        EXPECT_EQ(playing(), HostOf(three));
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Playing);
        // Longer than the whole 4 seconds of three, so it has ended however late it began.
        t_.Advance(4500);
        EXPECT_EQ(playing(), HostOf(three));
        EXPECT_EQ(f.MediaPlayer.GetMode(), Mode::Stopped);
        EXPECT_EQ(f.LabelPosition->Caption(), "00'00\"");
        f.ButtonClose->Click();
    });
    TFormPlayWave form;
    form.Execute(List({one, two, three}));
}

TEST_F(PlayWave, AFileWhoseHeaderLiesIsReportedAndDroppedFromTheList)
{
    // The liar claims 100000 bytes, which would be 1000 seconds, and holds 300. The good file has
    // the same 300 bytes under a true header.
    const std::string liar = Silence("liar.wav", 100000, 300), good = Silence("good.wav", 300, 300);
    // The answer has to be ready before Execute, because the list is already down to one file when
    // the steps below begin.
    t_.AnswerBox(vcl::IDOK);
    t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
        EXPECT_EQ(f.ComboBoxFiles->Items().Count(), 1);
        EXPECT_FALSE(f.BitBtnPlay->Enabled());
        EXPECT_FALSE(f.BitBtnNext->Enabled());
        // The good file has moved up to index 0, but Play stays off until it is picked.
        f.ComboBoxFiles->Pick(0);
        EXPECT_EQ(vcl::HostPath(f.MediaPlayer.FileName()), HostOf(good));
        EXPECT_EQ(f.LabelTotal->Caption(), "00'03\"");
        f.ButtonClose->Click();
    });
    TFormPlayWave form;
    form.Execute(List({liar, good}));
    ASSERT_EQ(t_.Boxes().size(), 1u);
    EXPECT_NE(t_.Boxes()[0].text.find("#881"), std::string::npos);
    EXPECT_NE(t_.Boxes()[0].text.find("liar.wav"), std::string::npos);
}

TEST_F(PlayWave, TheVolumeLevelSetsBothChannelsOfBothDevices)
{
    // The low word is the left channel and the high word the right, both at 0x8000. Divided by 655
    // that gives the starting level of 50.
    ASSERT_EQ(platform::waveOutSetVolume(0, 0x80008000), platform::MMSYSERR_NOERROR);
    // A press moves the level by 5, and each channel gets the level times 655: 95 goes to 100,
    // which is 65500 or 0xFFDC, and 45 goes to 50, which is 32750 or 0x7FEE.
    const struct {
        int from;
        vcl::TUDBtnType press;
        std::uint32_t volume;
    } cases[] = {{95, vcl::btNext, 0xFFDCFFDC}, {5, vcl::btPrev, 0}, {45, vcl::btNext, 0x7FEE7FEE}};
    t_.OnModal<TFormPlayWave>([&](TFormPlayWave& f) {
        EXPECT_EQ(f.UpDownVolumeLevel->Position(), 0x8000 / 655) << "the level starts from the device's volume";
        for (const auto& c : cases) {
            f.UpDownVolumeLevel->SetPosition(c.from);
            f.UpDownVolumeLevel->Click(c.press);
            EXPECT_EQ(f.PanelVolumeLevel->Caption(), std::to_string(f.UpDownVolumeLevel->Position()));
            // Both start at 1, which no case expects, so a read that leaves them untouched cannot
            // pass, not even where the volume should be 0.
            std::uint32_t wave = 1, aux = 1;
            platform::waveOutGetVolume(0, &wave);
            platform::auxGetVolume(0, &aux);
            EXPECT_EQ(wave, c.volume);
            EXPECT_EQ(aux, c.volume);
        }
        f.ButtonClose->Click();
    });
    TFormPlayWave form;
    // An empty list will do, since the volume belongs to the device and needs no file loaded.
    form.Execute(RVStrs());
}

} // namespace
