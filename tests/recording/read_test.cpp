// The read thread on discs in the adapter's recorder: a data track into a file, and
// the five ways of handling blocks the disc marks unreadable.
#include "engine_fixture.h"

#include "recording/thrdcd.h"
#include "recording/threadwait.h"
#include "scsi/aspi2.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace enginetest;

// Drive 0: ADDRESS BLOCKS FILE MODE: the read thread through the dialogs' waiting
// loop; prints the status, the first sense code, the blocks done and the marked ranges.
HALVERD_CHILD(ReadThread)
{
    ProgramDrives d;
    RVDrive* drive = Recorder(d);
    if (!drive)
        return 2;
    drive->SetBlockMode(0x10, 2048);
    TThreadReadCd t;
    t.Drive = drive;
    t.Address = std::atoi(args.at(0).c_str());
    t.Blocks = std::atoi(args.at(1).c_str());
    t.File = args.at(2);
    t.ErrorMode = static_cast<std::uint8_t>(std::atoi(args.at(3).c_str()));
    DiscThreadView view;
    t.Resume();
    std::uint32_t status = WaitDiscThread(t, view);
    std::vector<int> marked;
    for (int b = 0; b < t.Address + t.Blocks; ++b)
        if (t.ErrMap.test(static_cast<std::uint32_t>(b)))
            marked.push_back(b);
    std::printf("status %X done %d\n", status, static_cast<int>(t.BlocksDone));
    std::printf("marked %s\n", Ranges(marked).c_str());
    return 0;
}

class ReadTest : public EngineTest {
protected:
    // The disc's blocks as the child read them, and the source image's.
    std::string image, disc;
    std::size_t blocks = 0;
    void SetUp() override
    {
        disc = MakeDisc("READS", &image);
        blocks = std::filesystem::file_size(image) / 2048;
    }
};

TEST_F(ReadTest, ADataTrackReadsIntoAFileAsItWasWritten)
{
    Mount(disc);
    std::string out = roots.scratch() + "/track.iso";
    auto lines = Record("ReadThread", {"0", std::to_string(blocks), out, "1"});
    EXPECT_EQ(lines, (std::vector<std::string>{"status 1 done " + std::to_string(blocks), "marked "}));
    EXPECT_EQ(Shell("cmp " + Quote(out) + " " + Quote(image)), 0);
}

TEST_F(ReadTest, UnreadableBlocksAreHandledByTheErrorMode)
{
    ASSERT_GT(blocks, 300u);
    std::vector<int> bad = {40, 41, 42, 43, 44, 100};
    for (int b = 200; b < 260; ++b)
        bad.push_back(b);
    MarkUnreadable(disc, bad);
    Mount(disc);
    const std::string source = ReadFile(image);
    const std::string all = std::to_string(blocks);
    const std::string rest = "40-" + std::to_string(blocks - 1);
    struct Case {
        int mode;
        std::string status;      // of the first line
        std::string marked;      // exact, or empty to check only that every bad block is
    } cases[] = {
        {1, "status 8004", ""},
        {4, "status 1", Ranges(bad)},
        {2, "status 1", Ranges(bad)},
        {8, "status 1", ""},
        {16, "status 1", rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        std::string out = roots.scratch() + "/mode" + std::to_string(c.mode) + ".iso";
        auto lines = Record("ReadThread", {"0", all, out, std::to_string(c.mode)});
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, lines[0].find(" done")), c.status);
        std::string got = ReadFile(out);
        if (c.mode == 1) {
            // The run stops at the transfer holding the first bad block.
            EXPECT_LE(got.size(), 40u * 2048);
            EXPECT_EQ(got, source.substr(0, got.size()));
            continue;
        }
        ASSERT_EQ(got.size(), source.size());
        std::string marks = lines[1].substr(7);
        if (!c.marked.empty()) {
            EXPECT_EQ(marks, c.marked);
        }
        // Every bad block is marked and filled with zeros; every other block is the disc's.
        for (std::size_t b = 0; b < blocks; ++b) {
            std::string block = got.substr(b * 2048, 2048);
            bool isBad = std::find(bad.begin(), bad.end(), static_cast<int>(b)) != bad.end();
            if (isBad || block != source.substr(b * 2048, 2048)) {
                EXPECT_EQ(block, std::string(2048, '\0')) << "block " << b;
            }
        }
    }
}

// A range that ends inside a run of bad blocks: the probe for the run's end finds
// none and the rest of the range is filled.
TEST_F(ReadTest, ARangeEndingInsideABadRunIsFilledToItsEnd)
{
    std::vector<int> bad;
    for (int b = 200; b < 260; ++b)
        bad.push_back(b);
    MarkUnreadable(disc, bad);
    Mount(disc);
    std::string out = roots.scratch() + "/end.iso";
    auto lines = Record("ReadThread", {"190", "60", out, "8"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "status 1 done 60");
    EXPECT_EQ(lines[1], "marked 200-249");
    std::string got = ReadFile(out);
    ASSERT_EQ(got.size(), 60u * 2048);
    EXPECT_TRUE(got.substr(0, 10 * 2048) == ReadFile(image).substr(190 * 2048, 10 * 2048));
    EXPECT_EQ(got.substr(10 * 2048), std::string(50 * 2048, '\0'));
}

} // namespace
