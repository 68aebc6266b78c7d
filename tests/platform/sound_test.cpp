/*
 * Tests the sound layer without a sound card: device volumes, the reading of wave headers, and a
 * player whose position follows the platform clock. The files come either from the sox program or
 * from WaveBytes, which can write headers that contradict their data. They are made under host
 * paths and turned into Windows paths before the layer opens them. Because the fixture holds a
 * manual clock, playing time passes only through Advance and the positions can be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/sound.h"
#include "support/test_roots.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The members are built in order: the roots must exist before dir takes its path from them.
class SoundTest : public ::testing::Test {
protected:
    // A wave file made by sox; its Windows-form name.
    std::string Sox(const std::string& name, const std::string& format, const std::string& effects)
    {
        std::string host = dir + "/" + name;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a function without
        // a result. A failed sox run is reported and the test goes on.
        EXPECT_EQ(std::system(("sox -n " + format + " '" + host + "' " + effects + " >/dev/null 2>&1").c_str()), 0);
        std::string win;
        EXPECT_TRUE(HostToWinPath(host, win));
        return win;
    }

    halverd::test::TestRoots roots;
    ScopedManualClock clock;
    std::string dir = roots.scratch();
};

TEST_F(SoundTest, TheNullDeviceKeepsItsVolumes)
{
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    EXPECT_EQ(auxGetNumDevs(), 1u);
    std::string name;
    EXPECT_EQ(waveOutGetDevCaps(0, name), MMSYSERR_NOERROR);
    EXPECT_FALSE(name.empty());
    // There is one device, so 0 is the only valid id and 1 is already out of range.
    EXPECT_EQ(auxGetDevCaps(1, name), MMSYSERR_BADDEVICEID);

    ASSERT_EQ(waveOutSetVolume(0, 0x80004000), MMSYSERR_NOERROR);
    // The values differ, so a volume shared by the wave and aux devices would show when both are
    // read back.
    ASSERT_EQ(auxSetVolume(0, 0x12341234), MMSYSERR_NOERROR);
    std::uint32_t wave = 0, aux = 0;
    EXPECT_EQ(waveOutGetVolume(0, &wave), MMSYSERR_NOERROR);
    EXPECT_EQ(auxGetVolume(0, &aux), MMSYSERR_NOERROR);
    EXPECT_EQ(wave, 0x80004000u);
    EXPECT_EQ(aux, 0x12341234u);
    EXPECT_EQ(waveOutGetVolume(3, &wave), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetVolume(0, nullptr), MMSYSERR_INVALPARAM);
}

TEST_F(SoundTest, WaveFormatsAsSoxWritesThem)
{
    struct Case { const char* name; const char* args; std::uint16_t channels; std::uint32_t rate; std::uint16_t bits; std::uint32_t bytes; };
    // The last column is one second of sound: rate times channels times bytes per sample, so 44100
    // * 4 for 16-bit stereo.
    const Case cases[] = {
        {"cd.wav", "-r 44100 -c 2 -b 16", 2, 44100, 16, 44100 * 4},
        {"mono.wav", "-r 22050 -c 1 -b 16", 1, 22050, 16, 22050 * 2},
        {"low.wav", "-r 11025 -c 1 -b 8", 1, 11025, 8, 11025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no input sox would produce silence without end; trim cuts it to one second.
        // Eight-bit wave samples are unsigned, so that encoding is asked for by name.
        std::string file = Sox(c.name, std::string(c.args) + (c.bits == 8 ? " -e unsigned" : ""), "trim 0 1");
        WaveFormat f;
        ASSERT_TRUE(ReadWaveFormat(file, f));
        EXPECT_EQ(f.Channels, c.channels);
        EXPECT_EQ(f.SamplesPerSec, c.rate);
        EXPECT_EQ(f.BitsPerSample, c.bits);
        EXPECT_EQ(f.DataBytes, c.bytes);
    }
    std::string text = dir + "/not.wav";
    FILE* out = std::fopen(text.c_str(), "w");
    // The RIFF and WAVE marks are right but no format or data chunk follows, so the marks alone
    // must not be enough.
    std::fputs("RIFF....WAVEjunk", out);
    std::fclose(out);
    std::string win;
    ASSERT_TRUE(HostToWinPath(text, win));
    WaveFormat f;
    EXPECT_FALSE(ReadWaveFormat(win, f));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_FALSE(ReadWaveFormat(win + "x", f));
}

TEST_F(SoundTest, APlayRunsOnTheClockAndNotifiesItsEnd)
{
    std::string file = Sox("tone.wav", "-r 44100 -c 2 -b 16", "synth 3 sine 440");
    WavePlayer player;
    std::vector<WavePlayer::Notice> notices;
    player.OnNotify = [&](WavePlayer::Notice n) { notices.push_back(n); };
    // Nothing is open yet, so there is nothing to play.
    EXPECT_FALSE(player.Play());
    ASSERT_TRUE(player.Open(file));
    EXPECT_EQ(player.Length(), 3000u);
    EXPECT_EQ(player.GetMode(), WavePlayer::Mode::Stopped);

    ASSERT_TRUE(player.SetPosition(1000));
    player.Notify = true;
    ASSERT_TRUE(player.Play());
    // Play takes the request over and clears it, so Notify has to be set again before each play
    // that should report its end.
    EXPECT_FALSE(player.Notify);
    clock->Advance(500);
    EXPECT_EQ(player.Position(), 1500u);
    ASSERT_TRUE(player.Pause());
    clock->Advance(5000);
    // The 5000 ms spent paused do not count: 1000 + 500 is still the position.
    EXPECT_EQ(player.Position(), 1500u);
    EXPECT_EQ(player.GetMode(), WavePlayer::Mode::Paused);
    ASSERT_TRUE(player.Resume());
    // 1500 + 1499 is 2999, one millisecond before the end, so the poll must stay silent.
    clock->Advance(1499);
    player.Poll();
    EXPECT_TRUE(notices.empty());
    clock->Advance(1);
    EXPECT_EQ(player.GetMode(), WavePlayer::Mode::Stopped);
    player.Poll();
    // A second poll must not report the same end twice.
    player.Poll();
    EXPECT_EQ(notices, std::vector<WavePlayer::Notice>{WavePlayer::Notice::Successful});
    EXPECT_EQ(player.Position(), 3000u);

    // A play ended by Stop, or by another play, says so.
    player.Notify = true;
    ASSERT_TRUE(player.Play());
    // A play that ran to its end starts again from the beginning.
    EXPECT_EQ(player.Position(), 0u);
    ASSERT_TRUE(player.Stop());
    player.Notify = true;
    ASSERT_TRUE(player.Play());
    player.Notify = true;
    ASSERT_TRUE(player.Play());
    player.Close();
    // After the first natural end: Stop aborts the second play, the fourth supersedes the third,
    // and Close aborts the fourth.
    EXPECT_EQ(notices, (std::vector<WavePlayer::Notice>{WavePlayer::Notice::Successful, WavePlayer::Notice::Aborted,
                                                         WavePlayer::Notice::Superseded, WavePlayer::Notice::Aborted}));
    EXPECT_EQ(player.GetMode(), WavePlayer::Mode::NotReady);
    EXPECT_FALSE(player.Open(file + ".missing"));
}

} // namespace

namespace {

// A PCM wave file as a writer that gets its header wrong would make it: the header's
// fields given, followed by `held` bytes of samples.
std::string WaveBytes(std::uint16_t channels, std::uint32_t rate, std::uint32_t byteRate, std::uint16_t align,
                      std::uint16_t bits, std::uint32_t dataSize, std::uint32_t held)
{
    std::string b;
    // Appends the low n bytes of v, lowest first: 44100 is 0xAC44, so two bytes come out as 44 AC.
    auto le = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b += "RIFF";
    // What follows this field: 4 for WAVE, 8 + 18 for the format chunk, 8 for the data chunk's
    // head, and the samples. It counts the bytes held, so only dataSize can be wrong about them.
    le(38 + held, 4);
    b += "WAVEfmt ";
    le(18, 4);
    // The last field is the size of the format extension, zero here; it makes the chunk 18 bytes
    // long.
    le(1, 2), le(channels, 2), le(rate, 4), le(byteRate, 4), le(align, 2), le(bits, 2), le(0, 2);
    b += "data";
    le(dataSize, 4);
    b += std::string(held, '\0');
    return b;
}

TEST_F(SoundTest, AHeaderThatLiesAboutItsDataIsRefused)
{
    struct Case { const char* what; std::string bytes; bool taken; };
    // The true header has 2 channels of 2 bytes, so a block of 4 and 44100 * 4 = 176400 bytes a
    // second. Each other row breaks one relation. In the wrong block row the byte rate agrees with
    // the block, 44100 * 2 = 88200, so only the comparison with the channels can find it.
    const Case cases[] = {
        {"true to its data", WaveBytes(2, 44100, 176400, 4, 16, 17640, 17640), true},
        {"data past the file's end", WaveBytes(2, 44100, 176400, 4, 16, 176400, 17640), false},
        {"data of a stream never ended", WaveBytes(2, 44100, 176400, 4, 16, 0xFFFFFFFF, 17640), false},
        {"a byte rate not the samples'", WaveBytes(2, 44100, 1000, 4, 16, 17640, 17640), false},
        {"a block not the channels'", WaveBytes(2, 44100, 88200, 2, 16, 17640, 17640), false},
        {"no channels", WaveBytes(0, 44100, 0, 0, 16, 17640, 17640), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string host = dir + "/lie.wav";
        FILE* out = std::fopen(host.c_str(), "wb");
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        std::fclose(out);
        std::string win;
        ASSERT_TRUE(HostToWinPath(host, win));
        WaveFormat f;
        EXPECT_EQ(ReadWaveFormat(win, f), c.taken);
        WavePlayer player;
        // The player must accept and refuse the same files as ReadWaveFormat.
        EXPECT_EQ(player.Open(win), c.taken);
        if (c.taken) {
            // 12 bytes of RIFF head, 8 + 18 of format chunk and 8 of data head put the samples at
            // 46.
            EXPECT_EQ(f.DataOffset, 46u);
            EXPECT_EQ(f.BlockAlign, 4u);
            // 17640 bytes at 176400 a second are 100 ms.
            EXPECT_EQ(player.Length(), 100u);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
            EXPECT_EQ(f.DataBytes, 0u);
        }
    }
}

} // namespace
