// Discs the builder makes, read by the drive: every block is the source's.
#include "drive_fixture.h"

#include "support/run_capture.h"
#include "virtual/buildmirel.h"

using namespace driver;
using namespace drivetest;
using halverd::test::Quote;

namespace {

// Builds disc folders with the builder's thread, loads them into a virtual drive and compares the
// blocks read with the source files. The audio sources are made by sox at three sample rates, and
// the test itself raises their raw samples to 44100 Hz to get the expected sound. The data files
// are compared in blocks of 2048 bytes, with zeros after the end of the file. Audio sources match
// the tracks from index 0, file sources from index 1.
class BuiltDiscTest : public DriveTest {
protected:
    void Sox(const std::string& args)
    {
        // The error output of sox is thrown away, so the arguments are printed to identify a
        // failed command.
        ASSERT_TRUE(RunCommand("sox " + args + " 2>/dev/null")) << args;
    }
    int Build(const std::string& folder, const std::vector<std::string>& items, std::uint8_t mode)
    {
        std::filesystem::create_directories(folder);
        TThreadBuildMirel thread;
        thread.Folder = folder;
        thread.DiscName = thread.VolumeName = "Built";
        thread.Mode = mode;
        for (const std::string& item : items)
            thread.Items.AddPath(Win(item).c_str());
        // Folder, names, mode and items are filled in before the thread is started, and the status
        // is read only after it has ended, so the two threads do not touch them at once.
        thread.Resume();
        thread.WaitFor();
        return thread.Status;
    }
};

// The samples of a wave as the drive plays them: each frame repeated up to 44100 Hz.
std::string PcmAt44100(const std::string& raw, int factor)
{
    std::string out;
    out.reserve(raw.size() * factor);
    // A frame is four bytes, two channels of 16 bits. With a factor of 2, frames A B become A A B
    // B; an incomplete frame at the end is dropped.
    for (std::size_t at = 0; at + 4 <= raw.size(); at += 4)
        for (int k = 0; k < factor; ++k)
            out.append(raw, at, 4);
    return out;
}

TEST_F(BuiltDiscTest, AudioDiscPlaysEveryWaveSampleForSample)
{
    struct Source { const char* name; int rate; int factor; const char* seconds; };
    // Rate times factor is 44100 in each row. The lengths end inside a block: 4.3 seconds at 75
    // blocks a second is 322.5 blocks, so the last block also has padding to check.
    const Source sources[] = {{"a.wav", 44100, 1, "4.3"}, {"b.wav", 22050, 2, "1.7"}, {"c.wav", 11025, 4, "0.5"}};
    std::vector<std::string> paths, pcm;
    std::filesystem::create_directories(dir + "/src");
    for (const Source& s : sources) {
        paths.push_back(dir + "/src/" + s.name);
        Sox("-n -r " + std::to_string(s.rate) + " -c 2 -b 16 " + Quote(paths.back()) + " synth " + s.seconds +
            " sine 300 sine 500");
        Sox(Quote(paths.back()) + " -t raw " + Quote(paths.back() + ".raw"));
        pcm.push_back(PcmAt44100(halverd::test::ReadFile(paths.back() + ".raw"), s.factor));
    }
    ASSERT_EQ(Build(dir + "/Audio", paths, 1), BUILD_DONE);
    VDrive drive(0);
    LoadReady(drive, dir + "/Audio");
    ASSERT_EQ(drive.Disc.UsedTracks(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sources[i].name);
        const MirelTrack& t = drive.Disc.Tracks[i];
        std::string played;
        Bytes block(2352);
        for (std::int32_t b = 0; b < t.Count; ++b) {
            ASSERT_TRUE(drive.Read(t.Start + b, 1, 2352, block.data(), 2352)) << "block " << b;
            played.append(block.begin(), block.end());
        }
        // The length is checked first, so that the comparison covers the whole source and the
        // search below starts within the track.
        ASSERT_GE(played.size(), pcm[i].size());
        // Comparing to a bool keeps a failure from printing the whole track.
        EXPECT_TRUE(played.compare(0, pcm[i].size(), pcm[i]) == 0) << "the samples differ";
        // The search starts just behind the last source sample, so it finds any byte of the
        // padding that is not zero.
        EXPECT_EQ(played.find_first_not_of('\0', pcm[i].size()), std::string::npos) << "the track ends in noise";
    }
}

TEST_F(BuiltDiscTest, FileDiscGivesEachFileAsItsTrack)
{
    const std::vector<std::string> names = {"one.dat", "two.dat"};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
        paths.push_back(dir + "/src/" + names[i]);
        // Each file fills 301 blocks and 17 bytes of another, so its last block must end in 2031
        // zeros.
        Bytes data = BlockData(static_cast<std::int64_t>(i) + 1, 2048 * 301 + 17);
        ASSERT_TRUE(halverd::test::WriteFile(paths.back(), std::string(data.begin(), data.end())));
    }
    ASSERT_EQ(Build(dir + "/Files", paths, 2), BUILD_DONE);
    VDrive drive(0);
    LoadReady(drive, dir + "/Files");
    // Two files give three tracks; the files begin at index 1, which is why the source is taken at
    // i - 1.
    ASSERT_EQ(drive.Disc.UsedTracks(), 3);
    for (int i = 1; i < 3; ++i) {
        const MirelTrack& t = drive.Disc.Tracks[i];
        const std::string source = halverd::test::ReadFile(paths[static_cast<std::size_t>(i - 1)]);
        Bytes block(2048);
        for (std::int32_t b = 0; b < t.Count; ++b) {
            ASSERT_TRUE(drive.Read(t.Start + b, 1, 2048, block.data(), 2048)) << "track " << i << " block " << b;
            // A start beyond the end would make substr throw, so it is held at the file's size;
            // such a block is then expected to be all zeros.
            std::string want = source.substr(std::min(source.size(), std::size_t(b) * 2048), 2048);
            want.resize(2048, '\0');
            ASSERT_TRUE(std::string(block.begin(), block.end()) == want) << "track " << i << " block " << b;
        }
    }
}

} // namespace
