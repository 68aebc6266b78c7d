// WAV to WMA: the file made is read by ffprobe as WMA version 2 of the wave's length,
// with its title and author; a cancelled or refused conversion leaves nothing.
#include "build_fixture.h"
#include "virtual/wavetowma.h"

using namespace buildtest;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

class WaveToWmaTest : public ::testing::Test {
protected:
    TestRoots roots;
    // Must stay declared after roots, since members are initialised in that order and this one
    // calls it.
    std::string dir = roots.scratch();
};

// Returns ffprobe's key=value lines without section headings. A failed run is recorded but does
// not stop the test, so the caller still gets whatever was printed.
std::string Probe(const std::string& file, const std::string& entries)
{
    std::string out;
    EXPECT_EQ(Shell("ffprobe -v error -show_entries " + entries + " -of default=noprint_wrappers=1 " + Quote(file), &out),
              0)
        << out;
    return out;
}

TEST_F(WaveToWmaTest, ToneBecomesWmaOfItsLengthWithItsTags)
{
    if (!IsWmaEncoderAvailable())
        GTEST_SKIP() << "no WMA encoder here";
    MakeWave(dir + "/track01.wav", 44100, 3.5);
    ThreadWaveToWma convert;
    convert.Title = "Morning";
    convert.Author = "The Players";
    // No target is given, so the name is derived from the source: same folder, with .wma for .wav.
    ASSERT_TRUE(convert.Start(Win(dir + "/track01.wav")));
    EXPECT_EQ(convert.Target(), Win(dir + "/track01.wma"));
    while (!convert.Wait(100)) {
    }
    ASSERT_EQ(convert.Status, WMA_DONE);
    const std::string wma = dir + "/track01.wma";
    EXPECT_NE(Probe(wma, "stream=codec_name").find("codec_name=wmav2"), std::string::npos);
    const std::string duration = Probe(wma, "format=duration");
    // Takes the number after the equals sign; stod stops at the line's end.
    const double seconds = std::stod(duration.substr(duration.find('=') + 1));
    // The tolerance is 2048 samples, about 0.046 seconds, so lengths from about 3.454 to 3.546
    // pass.
    EXPECT_NEAR(seconds, 3.5, 2048.0 / 44100) << duration;
    const std::string tags = Probe(wma, "format_tags");
    EXPECT_NE(tags.find("title=Morning"), std::string::npos) << tags;
    // Only the author's value is looked for, so the key it is stored under is not pinned.
    EXPECT_NE(tags.find("The Players"), std::string::npos) << tags;
}

TEST_F(WaveToWmaTest, RefusalsAndCancelLeaveNoTarget)
{
    if (!IsWmaEncoderAvailable())
        GTEST_SKIP() << "no WMA encoder here";
    ThreadWaveToWma convert;
    EXPECT_FALSE(convert.Start(Win(dir + "/missing.wav")));
    EXPECT_EQ(convert.Status, WMA_NO_SOURCE);

    // Two minutes of sound, so that the conversion is still running when the second Start and the
    // Cancel arrive.
    MakeWave(dir + "/long.wav", 44100, 120);
    EXPECT_FALSE(convert.Start(Win(dir + "/long.wav"), Win(dir + "/long.wav")));
    EXPECT_EQ(convert.Status, WMA_BAD_TARGET);
    EXPECT_TRUE(std::filesystem::exists(dir + "/long.wav"));

    // Cancelling must remove the target even where an older file of that name stood before.
    ASSERT_TRUE(WriteFile(dir + "/long.wma", "an old conversion"));
    ASSERT_TRUE(convert.Start(Win(dir + "/long.wav")));
    EXPECT_FALSE(convert.Start(Win(dir + "/long.wav")));
    EXPECT_EQ(convert.Status, WMA_BUSY);
    EXPECT_TRUE(convert.Cancel());
    EXPECT_EQ(convert.Status, WMA_CANCELLED);
    EXPECT_FALSE(std::filesystem::exists(dir + "/long.wma"));
    // Nothing runs any more, so a second cancel reports false.
    EXPECT_FALSE(convert.Cancel());
    std::string temp, host;
    ASSERT_TRUE(platform::GetTempPath(temp) && platform::WinToHostPath(temp, host));
    // rfind from position 0 gives 0 exactly when the name begins with the prefix, so a leftover
    // temporary file fails here.
    for (const auto& e : std::filesystem::directory_iterator(host))
        EXPECT_NE(e.path().filename().string().rfind("$twwtemp", 0), 0u) << e.path();
}

} // namespace
