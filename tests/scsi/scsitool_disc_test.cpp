// The tool's disc commands (toc, read, info) as a user runs them, against a
// recorded disc served over the virtual drive adapter's socket.
#include <gtest/gtest.h>

#include "disc_fixture.h"
#include "platform/scsi_wire.h"
#include "tool_runner.h"

using halverd::test::ScsiTestAdapterServer;
using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;
using namespace disctest;

namespace {

// Members are built from top to bottom and destroyed in reverse. The disc takes the device and the
// server takes the back-end, so each must stay below what it uses.
class ScsiToolDiscTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device is added before the server starts. Adapter 0, target 0 shows up in the tool
        // as D:, address 200.
        served.Add(&device, 0, 0);
        ASSERT_TRUE(server.Start());
    }
    halverd::test::TestRoots roots;
    halverd::test::TempDir dir;
    ScsiTestDevice device{"KAVRIN", "VIRTUAL DRIVE", "2.01"};
    ScsiTestDisc disc{device};
    ScsiTestBackend served{true, "morvid"};
    ScsiTestAdapterServer server{served, platform::scsi::wire::AdapterSocketPath()};
};

} // namespace

TEST_F(ScsiToolDiscTest, TocListsTracksAndTheLeadOut)
{
    disc.AddTrack(1000, 0x10);
    disc.AddTrack(2000, 0x08);
    // The last argument opens a second session. The first ends at 3000, and 11250 blocks of
    // lead-out and lead-in plus the 150-block pre-gap put this track at 14400.
    disc.AddTrack(3000, 0x10, true);
    std::string out;
    ASSERT_EQ(RunTool("toc D:", out), 0) << out;
    // Track 1 was added with 1000 blocks but is listed with 850, because the 150 blocks before the
    // change to audio are not counted.
    EXPECT_EQ(out, "Track  1  Session 1  Start      0  Length    850  Mode 10 (mode 1)\n"
                   "Track  2  Session 1  Start   1000  Length   2000  Mode 08 (audio)\n"
                   "Track  3  Session 2  Start  14400  Length   3000  Mode 10 (mode 1)\n"
                   "Lead-out   17400\n");
    disc.SetBlank(true);
    ASSERT_EQ(RunTool("toc 200", out), 0) << out;
    EXPECT_EQ(out, "Blank disc: it has no table of contents yet\n");
}

// The file read back through the drive must equal the image byte for byte. cmp prints nothing and
// returns 0 when both are the same.
TEST_F(ScsiToolDiscTest, ReadGivesBackTheImageXorrisoMade)
{
    std::string image;
    auto bytes = MakeIso(dir, {{"readme.txt", "hello"}, {"big.bin", std::string(300000, 'b')}}, "-J", &image);
    ASSERT_FALSE(bytes.empty());
    int blocks = static_cast<int>(bytes.size() / 2048);
    disc.AddTrack(blocks, 0x10);
    disc.SetUserData(bytes);
    std::string out, copy = dir / "copy.iso";
    ASSERT_EQ(RunTool("read D: 0 " + std::to_string(blocks) + " " + Quote(copy), out), 0) << out;
    EXPECT_EQ(out, "Read " + std::to_string(blocks) + " blocks of 2048 bytes (mode 1)\n");
    int code = -1;
    EXPECT_EQ(Shell("cmp " + Quote(image) + " " + Quote(copy), &code), "");
    EXPECT_EQ(code, 0);
}

// The address picks the track and so the block size: 310 lies in the audio track, which starts at
// 300, so 30 raw blocks of 2352 bytes are expected.
TEST_F(ScsiToolDiscTest, ReadGivesWholeAudioBlocks)
{
    disc.AddTrack(300, 0x10);
    disc.AddTrack(400, 0x08);
    std::string out, copy = dir / "audio.raw";
    ASSERT_EQ(RunTool("read D: 310 30 " + Quote(copy), out), 0) << out;
    EXPECT_EQ(out, "Read 30 blocks of 2352 bytes (audio)\n");
    std::string expected;
    for (int lba = 310; lba < 340; ++lba) {
        auto raw = disc.RawSector(lba);
        expected.append(raw.begin(), raw.end());
    }
    EXPECT_EQ(halverd::test::ReadFile(copy), expected);
    // The lead-out is at 700, and 690 + 20 goes beyond it. A read that fails returns 1, while
    // arguments that make no sense return 2: a start that isn't a number, a count of zero, a
    // missing file name.
    EXPECT_EQ(RunTool("read D: 690 20 " + Quote(copy), out), 1) << out;   // past the lead-out
    EXPECT_EQ(RunTool("read D: x 20 " + Quote(copy), out), 2);
    EXPECT_EQ(RunTool("read D: 0 0 " + Quote(copy), out), 2);
    EXPECT_EQ(RunTool("read D: 0 1", out), 2);
}

TEST_F(ScsiToolDiscTest, InfoTellsKindFileSystemLabelAndFreeBlocks)
{
    auto bytes = MakeIso(dir, {{"readme.txt", "hello"}}, "-V 'TOOL LABEL'");
    ASSERT_FALSE(bytes.empty());
    disc.AddTrack(static_cast<int>(bytes.size() / 2048), 0x10);
    disc.SetUserData(bytes);
    // Next writable block and lead-out limit; their difference, 359849 - 30000, is the 329849 free
    // blocks printed below.
    disc.SetAppendable(30000, 359849);
    std::string out;
    ASSERT_EQ(RunTool("info D:", out), 0) << out;
    EXPECT_EQ(out, "Disc kind: data\nSessions: 1\nTracks: 1\nFile system: ISO 9660\nVolume label: TOOL LABEL\n"
                   "Free blocks: 329849\n");
}

// An audio disc that can't be added to has 0 free blocks, whereas for the blank disc here the
// number is unknown. An empty label still leaves the space after the colon.
TEST_F(ScsiToolDiscTest, InfoOfAnAudioAndABlankDisc)
{
    disc.AddTrack(3000, 0x08);
    disc.AddTrack(3000, 0x08);
    std::string out;
    ASSERT_EQ(RunTool("info D:", out), 0) << out;
    EXPECT_EQ(out, "Disc kind: audio\nSessions: 1\nTracks: 2\nFile system: none\nVolume label: \nFree blocks: 0\n");
    disc.SetBlank(true);
    ASSERT_EQ(RunTool("info D:", out), 0) << out;
    EXPECT_EQ(out, "Disc kind: blank\nSessions: 0\nTracks: 0\nFile system: none\nVolume label: \n"
                   "Free blocks: unknown\n");
}
