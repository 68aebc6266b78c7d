/*
 * Builds discs from wave files, an ISO image and plain files, and checks the header file that each
 * build leaves in the disc folder. A test makes its sources in the scratch folder, RunBuild runs
 * the builder thread to its end and gives its status, and Info reads the header back for the
 * checks of tracks, starts and source paths. Mode 1 is used for waves and mode 2 for files and
 * images. For file discs DiscImage joins header file and sources into a full image, which xorriso
 * and isoinfo then read independently of the builder. Refused builds must leave their folder
 * empty.
 */
#include "build_fixture.h"
#include "disc/isodir.h"
#include "platform/byteorder.h"
#include "support/scoped_env.h"

#include <ctime>
#include <optional>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

using namespace buildtest;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

class BuildMirelTest : public ::testing::Test {
protected:
    void SetUp() override { UseTestTexts(); }

    TestRoots roots;
    // Initialized from roots, so it has to stay declared after it.
    std::string dir = roots.scratch();
};

// The blocks a track of this many bytes takes: rounded up to whole blocks, and at least 300. With
// blocks of 2048, 700000 bytes give 342, while 5000 give 3, which is raised to 300.
std::int32_t Blocks(std::uint64_t bytes, int size)
{
    return std::max<std::int32_t>(300, static_cast<std::int32_t>((bytes + size - 1) / size));
}

TEST_F(BuildMirelTest, AudioDiscNamesEachWaveAsATrack)
{
    // factor is 44100 / rate: a wave at 22050 Hz is brought to 44100, which doubles its frames.
    struct Source { const char* name; int rate; double seconds; int factor; };
    const Source sources[] = {{"one.wav", 44100, 5, 1}, {"two.wav", 22050, 2, 2}, {"three.wav", 44100, 1, 1}};
    std::vector<std::string> paths;
    for (const Source& s : sources) {
        paths.push_back(dir + "/src/" + s.name);
        MakeWave(paths.back(), s.rate, s.seconds);
    }
    ASSERT_EQ(RunBuild(dir + "/Audio", paths, 1), BUILD_DONE);
    DiscInfo info = Info(dir + "/Audio");
    const MirelHeader& h = info.Header;
    EXPECT_EQ(h.DiscName(), "Built");
    EXPECT_EQ(h.TrackCount, 3);
    EXPECT_EQ(h.SessionCount, 1);
    EXPECT_EQ(h.NextWritableAddress, -1);
    EXPECT_EQ(h.Status & (DISC_CLOSED | DISC_AT_ONCE), DISC_CLOSED | DISC_AT_ONCE);
    // Each track adds one block of 2048 bytes after the first 4096, 10240 in all; the samples stay
    // in the wave files, which the tracks name by path.
    EXPECT_EQ(info.FileSize, 4096u + 3 * 2048);
    // The starts come to 0, 525 and 975: 5 s are 220500 frames of 4 bytes, or 375 blocks, and 150
    // blocks lie between tracks; the second wave has 150 blocks of its own and is raised to 300.
    std::int32_t start = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sources[i].name);
        const MirelTrack& t = h.Tracks[i];
        EXPECT_EQ(t.Mode, TRACK_AUDIO);
        EXPECT_EQ(t.Number, i + 1);
        EXPECT_EQ(t.Session, 1);
        EXPECT_EQ(t.BlockSize, 2352);
        EXPECT_EQ(t.Storage, STORAGE_WAVE_FILE | STORAGE_ALT_FILE);
        EXPECT_EQ(t.Offset, 4096u + 2048u * i);
        EXPECT_EQ(t.Start, start);
        // The samples at 44100 Hz, never the header, make the track.
        EXPECT_EQ(t.Count, Blocks(SoxFrames(paths[i]) * 4 * sources[i].factor, 2352));
        EXPECT_EQ(info.AltPaths[i], Win(paths[i]));
        start += t.Count + 150;
    }
}

// A wave cut short (its header gives 375 blocks, the file holds 125) would become a
// track as long as the file, or the shortest one, padded with silence never recorded.
TEST_F(BuildMirelTest, WavesTheDriveCannotPlayWriteNothing)
{
    // A cutTo of 0 leaves the wave whole; otherwise it is the file size to cut to, here a wave
    // header of 44 bytes and 125 blocks of samples.
    struct Case { const char* what; int rate, channels, bits; std::uintmax_t cutTo; int status; };
    const Case cases[] = {{"8-bit", 44100, 2, 8, 0, BUILD_NOT_A_WAVE},
                          {"mono", 44100, 1, 16, 0, BUILD_NOT_A_WAVE},
                          {"32000 Hz", 32000, 2, 16, 0, BUILD_NOT_A_WAVE},
                          {"cut short", 44100, 2, 16, 44 + 125 * 2352, BUILD_WAVE_CUT_SHORT}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string good = dir + "/src" + std::to_string(n) + "/a.wav";
        const std::string bad = dir + "/src" + std::to_string(n) + "/b.wav";
        MakeWave(good, 44100, 0.5);
        MakeWave(bad, c.rate, c.cutTo ? 5 : 0.5, c.channels, c.bits);
        if (c.cutTo)
            std::filesystem::resize_file(bad, c.cutTo);
        // The number moves on only here, after good and bad have used it, so a case's sources and
        // its disc folder share it.
        const std::string folder = dir + "/Bad" + std::to_string(n++);
        // The bad wave comes second, so the builder has to check all sources before it writes
        // anything for the good one.
        EXPECT_EQ(RunBuild(folder, {good, bad}, 1), c.status);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

TEST_F(BuildMirelTest, NinetyNineFilesWriteNothing)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 99; ++i) {
        paths.push_back(dir + "/src/f" + std::to_string(i) + ".txt");
        ASSERT_TRUE(WriteFile(paths.back(), "x"));
    }
    // The file system takes a track of its own ahead of the files, so 99 files would need 100
    // tracks, and a CD holds 99 at most.
    EXPECT_EQ(RunBuild(dir + "/Many", paths, 2), BUILD_TOO_MANY_ITEMS);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/Many"));
}

TEST_F(BuildMirelTest, ImageDiscNamesItsImage)
{
    // Large enough that the image passes the minimum of 300 blocks: the file alone takes 440, so
    // Count has to follow the image's size.
    ASSERT_TRUE(WriteFile(dir + "/src/files/data.bin", RandomBytes(900000, 1)));
    const std::string iso = dir + "/src/disc.iso";
    std::string out;
    ASSERT_EQ(Shell("xorriso -as mkisofs -quiet -J -o " + Quote(iso) + " " + Quote(dir + "/src/files"), &out), 0)
        << out;
    ASSERT_EQ(RunBuild(dir + "/Image", {iso}, 2), BUILD_DONE);
    DiscInfo info = Info(dir + "/Image");
    ASSERT_EQ(info.Header.TrackCount, 1);
    const MirelTrack& t = info.Header.Tracks[0];
    EXPECT_EQ(t.Mode, TRACK_MODE1);
    EXPECT_EQ(t.Storage, STORAGE_ALT_FILE);
    // An image brings its own file system, so its track starts at block 0 with no track made ahead
    // of it.
    EXPECT_EQ(t.Start, 0);
    EXPECT_EQ(t.Offset, 4096u);
    EXPECT_EQ(t.Count, Blocks(std::filesystem::file_size(iso), 2048));
    EXPECT_EQ(info.AltPaths[0], Win(iso));
}

// The disc's blocks as a drive delivers them: the file system from the header file,
// each file's track from the file itself, zeros elsewhere.
std::string DiscImage(const DiscInfo& info, const std::vector<std::string>& sources)
{
    const MirelHeader& h = info.Header;
    const MirelTrack& last = h.Tracks[h.TrackCount - 1];
    // Zeros fill the gaps between tracks and the rest of each track whose file is shorter.
    std::string image(static_cast<std::size_t>(last.End()) * 2048, '\0');
    const std::string header = ReadFile(info.HeaderPath);
    // The bytes after the first 4096 go to block 0 on. Equal lengths are replaced, so nothing
    // behind them shifts; the same holds for the files below.
    image.replace(0, header.size() - 4096, header.substr(4096));
    for (int i = 1; i < h.TrackCount; ++i) {
        // Track 0 is the file system, so track i belongs to source i - 1; sources must be given in
        // track order.
        const std::string data = ReadFile(sources[static_cast<std::size_t>(i - 1)]);
        image.replace(static_cast<std::size_t>(h.Tracks[i].Start) * 2048, data.size(), data);
    }
    return image;
}

TEST_F(BuildMirelTest, FileDiscReadsBackAsItsSourcesThroughOtherReaders)
{
    // Sorted by name, as the disc's tracks follow.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a one.dat", "x"}, {"b.dat", RandomBytes(700000, 2)}, {"c.dat", RandomBytes(5000, 3)}};
    std::vector<std::string> paths;
    for (const auto& [name, data] : files) {
        paths.push_back(dir + "/src/" + name);
        ASSERT_TRUE(WriteFile(paths.back(), data));
    }
    // Given out of order, so that the order of the tracks shows the builder's own sorting.
    ASSERT_EQ(RunBuild(dir + "/Files", {paths[2], paths[0], paths[1]}, 2, "Files"), BUILD_DONE);
    DiscInfo info = Info(dir + "/Files");
    const MirelHeader& h = info.Header;
    ASSERT_EQ(h.TrackCount, 4);
    EXPECT_EQ(h.Tracks[0].Storage, 0);
    EXPECT_EQ(h.Tracks[0].Start, 0);
    EXPECT_EQ(h.Tracks[0].Count, 300);
    const std::int32_t counts[] = {300, 342, 300};
    // The first file follows the 300 blocks of the file system and a gap of 150; the next ones
    // start at 900 and 1392.
    std::int32_t start = 450;
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(files[i - 1].first);
        EXPECT_EQ(h.Tracks[i].Start, start);
        EXPECT_EQ(h.Tracks[i].Count, counts[i - 1]);
        EXPECT_EQ(h.Tracks[i].Storage, STORAGE_ALT_FILE);
        EXPECT_EQ(h.Tracks[i].Number, i + 1);
        EXPECT_EQ(info.AltPaths[i], Win(paths[i - 1]));
        start += counts[i - 1] + 150;
    }

    const std::string image = dir + "/disc.img";
    ASSERT_TRUE(WriteFile(image, DiscImage(info, paths)));
    std::string out;
    ASSERT_EQ(Shell("xorriso -indev " + Quote(image) + " -osirrox on -extract / " + Quote(dir + "/out"), &out), 0)
        << out;
    // Compared as a bool, so that a difference doesn't print the whole random content.
    for (const auto& [name, data] : files)
        EXPECT_TRUE(ReadFile(dir + "/out/" + name) == data) << name << " differs as xorriso reads it";
    for (const auto& [name, data] : files) {
        // Shell puts its 2>&1 after this redirection, so messages from isoinfo land in the file as
        // well and would make the comparison fail.
        ASSERT_EQ(Shell("isoinfo -J -i " + Quote(image) + " -x " + Quote("/" + name) + " > " + Quote(dir + "/one"),
                        &out),
                  0)
            << out;
        EXPECT_TRUE(ReadFile(dir + "/one") == data) << name << " differs as isoinfo reads it";
    }
    // The builder adds this file when the sources have none; it gets no track of its own, as the
    // count of 4 above shows.
    EXPECT_EQ(ReadFile(dir + "/out/autorun.inf"), "[autorun]\r\nopen=autorun.exe -Open \"%1\"\r\n");
    ASSERT_EQ(Shell("isoinfo -d -i " + Quote(image), &out), 0);
    EXPECT_NE(out.find("Volume id: Files"), std::string::npos) << out;
}

TEST_F(BuildMirelTest, AFolderWithItsOwnAutorunGetsNoneAdded)
{
    ASSERT_TRUE(WriteFile(dir + "/src/autorun.inf", "[autorun]\r\nopen=mine.exe\r\n"));
    ASSERT_TRUE(WriteFile(dir + "/src/mine.exe", "MZ"));
    ASSERT_EQ(RunBuild(dir + "/Own", {dir + "/src/autorun.inf", dir + "/src/mine.exe"}, 2), BUILD_DONE);
    DiscInfo info = Info(dir + "/Own");
    ASSERT_EQ(info.Header.TrackCount, 3);
    ASSERT_TRUE(WriteFile(dir + "/own.img", DiscImage(info, {dir + "/src/autorun.inf", dir + "/src/mine.exe"})));
    std::string out;
    ASSERT_EQ(Shell("isoinfo -J -f -i " + Quote(dir + "/own.img"), &out), 0);
    // The whole listing is compared, so a second autorun.inf or any other added file would fail
    // here.
    EXPECT_EQ(out, "/autorun.inf\n/mine.exe\n");
}

// The local zone of the process, a zone with summer time, for the life of the object.
class ZoneOfBerlin {
public:
    ZoneOfBerlin() { tzset(); }
    ~ZoneOfBerlin()
    {
        // Members are destroyed only after this body, so the variable is put back by hand first;
        // otherwise tzset would read the Berlin zone again and leave it set for later tests.
        env_.reset();
        tzset();
    }

private:
    std::optional<halverd::test::ScopedEnv> env_{std::in_place, "TZ", "Europe/Berlin"};
};

// Record dates say the offset from UTC that held at each file's own date.
TEST_F(BuildMirelTest, FileDatesCarryTheZoneOfTheirDate)
{
    const ZoneOfBerlin zone;
    // quarters is the offset from UTC in steps of 15 minutes, as ISO 9660 records hold it: summer
    // time is +2 h, or 8, and winter time +1 h, or 4.
    struct Case { const char* name; int month; int quarters; };
    const Case cases[] = {{"summer.dat", 7, 8}, {"winter.dat", 1, 4}};
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(dir + "/src/" + c.name);
        ASSERT_TRUE(WriteFile(paths.back(), "dated"));
        std::tm local{};
        local.tm_year = 124;
        local.tm_mon = c.month - 1;
        local.tm_mday = 15;
        local.tm_hour = 12;
        // Lets mktime find out from the date whether summer time holds.
        local.tm_isdst = -1;
        const utimbuf times{std::mktime(&local), std::mktime(&local)};
        ASSERT_EQ(::utime(paths.back().c_str(), &times), 0);
    }
    ASSERT_EQ(RunBuild(dir + "/Dated", paths, 2), BUILD_DONE);
    const std::string header = ReadFile(dir + "/Dated/DISCINFO.QMR");
    const auto* image = reinterpret_cast<const std::uint8_t*>(header.data()) + 4096;
    int checked = 0;
    // Volume descriptors start at block 16; type 1 is the primary one and type 2 the supplementary
    // one, which Joliet uses. Each has its own directory tree, so the dates are checked in both.
    for (int descriptor = 16; descriptor < 20; ++descriptor) {
        const std::uint8_t type = image[descriptor * 2048];
        if (type != 1 && type != 2)
            continue;
        ++checked;
        // The record of the root directory lies at byte 156 of a descriptor; its extent is a block
        // number counted from the start of the image.
        const std::uint8_t* root = image + descriptor * 2048 + 156;
        CDDIRS dirs(type == 2 ? 19 : 2);
        ASSERT_TRUE(dirs.Parse(image + IsoRecordExtent(root) * 2048, static_cast<int>(IsoRecordSize(root))));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Files have their data at block 450 or later, where the first file track starts. The
            // test on the extent passes over records inside the file system's own track, such as
            // the directory itself, whose month could match by chance.
            const std::uint8_t* r = nullptr;
            for (int i = 0; i < dirs.Count() && !r; ++i)
                if (IsoRecordExtent(dirs.Record(i)) >= 450 && dirs.Record(i)[19] == c.month)
                    r = dirs.Record(i);
            ASSERT_NE(r, nullptr);
            // Years count from 1900 both here and in tm_year; the hour is the local one, 12, and
            // byte 24 is signed, for zones west of UTC.
            EXPECT_EQ(r[18], 124);
            EXPECT_EQ(r[21], 12);
            EXPECT_EQ(static_cast<int>(static_cast<std::int8_t>(r[24])), c.quarters);
        }
    }
    // Without this the test would pass even if no descriptor had been found.
    EXPECT_GE(checked, 2);
}

} // namespace
