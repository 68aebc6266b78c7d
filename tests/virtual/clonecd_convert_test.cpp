// Converting a CloneCD image into a disc folder: the header file holds the header,
// the read-error map, the catalogue and ISRC block and the data tracks' raw sectors;
// audio tracks become wave files; every image that cannot be a whole disc fails.
#include <gtest/gtest.h>

#include "platform/byteorder.h"
#include "support/clonecd_image.h"
#include "virtual/clonecd_disc.h"
#include "virtual/format/header_file.h"
#include "virtual/format/vd_err_map.h"

#include <atomic>
#include <filesystem>

using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;
using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

// The term i * 13 alone repeats every 256 bytes and would make all 2048-byte blocks alike. Adding
// i / 2048 shifts each block by one from the block before, so a block written to the wrong place
// shows up.
std::string Pattern(std::size_t size, int seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 13 + i / 2048 + seed);
    return s;
}

// The caller must make sure that four bytes are there from the given offset.
std::uint32_t Le32(const std::string& bytes, std::size_t at)
{
    return platform::GetLe32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
}

class CloneCdConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        image.catalog = "4006381333931XYZW";   // 17 bytes: cut to 16
        // Data, then audio behind a 150-block pregap, then audio with no pregap whose last sector
        // is 100 bytes short. In blocks that is 40 + 150 + 30 + 20 = 240, so track 2 starts at 190
        // and track 3 at 220.
        image.tracks = {CloneCdTrack{1, Pattern(40 * 2048, 1), 0, ""},
                        CloneCdTrack{0, Pattern(30 * 2352, 2), 150, "JPABC2400001"},
                        CloneCdTrack{0, Pattern(20 * 2352 - 100, 3), 0, "JPABC2400002"}};
        image.unreadable = {5};
        // The conversion is given a folder that already exists.
        ASSERT_TRUE(std::filesystem::create_directory(dir / "Disc"));
    }
    // Progress lives in the fixture so that a test can read it after the call. An empty stop means
    // that nobody asks for an end.
    CloneCdFault Convert(const std::function<bool()>& stop = {})
    {
        return ConvertCloneCdImage(dir / "live.img", dir / "Disc", "Disc", progress, stop);
    }
    TempDir dir;
    CloneCdImage image;
    CloneCdProgress progress;
};

TEST_F(CloneCdConvert, HeaderFileAndWavesHoldTheImage)
{
    ASSERT_TRUE(image.Write(dir / "live"));
    const std::string img = ReadFile(dir / "live.img");
    ASSERT_EQ(Convert(), CloneCdFault::None);
    EXPECT_EQ(progress.Total, img.size());
    EXPECT_EQ(progress.Done, img.size());

    const std::string qmr = ReadFile(dir / "Disc/DISCINFO.QMR");
    // Only the data track's 40 sectors follow the header area; the pregap and the audio are not in
    // this file.
    ASSERT_EQ(qmr.size(), CLONECD_HEADER_AREA + 40u * 2352);
    DiscInfo info;
    DiscError error;
    // Reads the folder back through the normal reader, so the header must also be one that the
    // reader accepts.
    ASSERT_TRUE(ReadDiscInfo(dir / "Disc", info, error)) << error.File;
    const MirelHeader& h = info.Header;
    EXPECT_EQ(h.TrackCount, 3);
    EXPECT_EQ(h.Capacity, 240);
    EXPECT_EQ(h.Tracks[0].Count, 40);
    EXPECT_EQ(h.Tracks[1].Start, 190);
    EXPECT_EQ(h.Tracks[1].Count, 30);   // gapless before track 3: nothing lost
    EXPECT_EQ(h.Tracks[2].Start, 220);
    EXPECT_EQ(h.Tracks[2].Count, 20);
    // The data track's raw sectors right after the header area.
    EXPECT_TRUE(qmr.substr(CLONECD_HEADER_AREA) == img.substr(0, 40 * 2352));

    // Sector 5 carries the unreadable mark, and only it is marked.
    VDErrMap errors;
    errors.assign(reinterpret_cast<const std::uint8_t*>(qmr.data()) + 4096);
    EXPECT_TRUE(errors.test(5));
    EXPECT_FALSE(errors.test(0, 5));
    EXPECT_FALSE(errors.test(6, 300));

    // Catalogue and ISRCs, each at most 16 bytes.
    EXPECT_EQ(qmr.substr(60346, 16), "4006381333931XYZ");
    // Slots of 16 bytes: the catalogue is in slot 0 and track n in slot n, so track 2 is at 32 and
    // track 3 at 48. The explicit length keeps the zero bytes that pad the 12-character code.
    EXPECT_EQ(qmr.substr(60346 + 32, 16), std::string("JPABC2400001\0\0\0\0", 16));
    EXPECT_EQ(qmr.substr(60346 + 48, 16), std::string("JPABC2400002\0\0\0\0", 16));
    EXPECT_EQ(qmr.substr(60346 + 16, 16), std::string(16, '\0'));

    // Each audio track a 46-byte wave header and its sectors.
    for (int track : {2, 3}) {
        const std::string wave = ReadFile(dir / ("Disc/TRACK0" + std::to_string(track) + ".WAV"));
        const MirelTrack& t = h.Tracks[track - 1];
        const std::uint32_t bytes = static_cast<std::uint32_t>(t.Count) * 2352;
        // Must hold before the fields are read, since they are taken at fixed offsets.
        ASSERT_EQ(wave.size(), 46u + bytes);
        // The size field is compared with itself here and so left open; the next check covers it.
        EXPECT_EQ(wave.substr(0, 16), "RIFF" + wave.substr(4, 4) + "WAVEfmt ");
        // The RIFF size leaves out the first 8 bytes: 46 + bytes - 8. For track 2 that is 38 + 30
        // * 2352 = 70598.
        EXPECT_EQ(Le32(wave, 4), 38 + bytes);
        // An 18-byte format chunk ends in a two-byte extension size, zero here, which makes the
        // header 46 bytes long instead of the usual 44.
        EXPECT_EQ(Le32(wave, 16), 18u);
        // One read covers two 16-bit fields: the low half is the format, the high half the
        // channels.
        EXPECT_EQ(Le32(wave, 20), 0x00020001u);   // PCM, 2 channels
        EXPECT_EQ(Le32(wave, 24), 44100u);
        EXPECT_EQ(Le32(wave, 28), 176400u);
        EXPECT_EQ(Le32(wave, 32), 0x00100004u);   // block align 4, 16 bits
        EXPECT_EQ(wave.substr(36, 6), std::string("\0\0data", 6));
        EXPECT_EQ(Le32(wave, 42), bytes);
        EXPECT_TRUE(wave.substr(46) == img.substr(static_cast<std::size_t>(t.Start) * 2352, bytes)) << track;
    }
}

TEST_F(CloneCdConvert, ImagesThatCannotBeAWholeDiscFail)
{
    ASSERT_TRUE(image.Write(dir / "live"));
    // Kept in memory because the rows overwrite the files on disk.
    const std::string img = ReadFile(dir / "live.img");
    const std::string control = ReadFile(dir / "live.ccd");
    struct Case {
        const char* what;
        std::string img, ccd;
        CloneCdFault fault;
    };
    // Cutting 10 sectors leaves 230, and the last track starts at 220, so its start alone would
    // not give the cut away; the disc's full length of 240 must be compared too. Cutting to 200
    // sectors loses that start as well.
    const Case cases[] = {
        {"cut inside a sector", img.substr(0, img.size() - 1000), control, CloneCdFault::ImageNotWholeSectors},
        {"cut on a sector", img.substr(0, img.size() - 10 * 2352), control, CloneCdFault::ImageShorterThanDisc},
        {"cut before the last track", img.substr(0, 200 * 2352), control, CloneCdFault::ImageShorterThanDisc},
        {"track 100", img, control + "[TRACK 100]\r\nMODE=0\r\n", CloneCdFault::TrackNumberTooHigh},
        {"no control file", img, "", CloneCdFault::ControlUnreadable},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(dir / "live.img", c.img));
        // Without this, the control file of the row before would serve the row that is meant to
        // have none.
        std::filesystem::remove(dir / "live.ccd");
        if (!c.ccd.empty()) {
            ASSERT_TRUE(WriteFile(dir / "live.ccd", c.ccd));
        }
        EXPECT_EQ(Convert(), c.fault) << c.what;
        // Refused before anything is written.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "Disc")) << c.what;
    }
}

TEST_F(CloneCdConvert, TheControlFileIsFoundIgnoringCaseAndStopEndsTheWork)
{
    ASSERT_TRUE(image.Write(dir / "live"));
    std::filesystem::rename(dir / "live.ccd", dir / "LIVE.CCD");
    // A match in another case comes back under its real name; with no match the result is the
    // image's own path with the extension asked for.
    EXPECT_EQ(CloneCdCompanion(dir / "live.img", "ccd"), dir / "LIVE.CCD");
    EXPECT_EQ(CloneCdCompanion(dir / "live.img", "cue"), dir / "live.cue");
    EXPECT_EQ(CloneCdCompanion(dir / "gone.img", "ccd"), dir / "gone.ccd");

    int asked = 0;
    EXPECT_EQ(Convert([&] { return ++asked == 4; }), CloneCdFault::Cancelled);
    // After the first yes, stop is not asked again.
    EXPECT_EQ(asked, 4);
    // Gives the next run an empty folder, whatever the cancelled one had written.
    std::filesystem::remove_all(dir / "Disc");
    std::filesystem::create_directory(dir / "Disc");
    // The control file is still named LIVE.CCD, so the conversion itself must find it ignoring
    // case.
    EXPECT_EQ(Convert([] { return false; }), CloneCdFault::None);
    EXPECT_EQ(ConvertCloneCdImage(dir / "live.img", dir / "Disc", "..", progress), CloneCdFault::NameInvalid);
}

} // namespace
