/*
 * Checks how a Mirel header is brought up to date when it is assigned from raw bytes, how a disc
 * model is blanked and reopened, and how a drive answers questions about its layout. The
 * adjustment tests turn a MirelHeader into bytes and pass them to Assign, since the changes happen
 * there, then read the adjusted fields. LayoutTest instead sets the fields of the drive's own
 * disc, and its tests alter Status, SplitShift or TrackCount between queries to reach the other
 * answers.
 */
#include "drive_fixture.h"

#include "driver/mirel.h"
#include "platform/byteorder.h"

using namespace driver;
using namespace drivetest;

namespace {

// A header image as an older writer left it.
Bytes OldImage(std::uint16_t version, std::int32_t headerSize, std::uint8_t oldCompressed)
{
    MirelHeader h = DataHeader("Old", 100);
    h.Version = version;
    h.HeaderSize = headerSize;
    h.OldCompressed = oldCompressed;
    // The pair is chosen to cancel: where the old offset is folded into Start, 10 + -10 gives 0;
    // otherwise Start still reads 10.
    h.Tracks[0].Start = 10;
    h.Tracks[0].OldOffset = -10;
    h.Reserved96.fill(0xAA);
    h.TitlesOffset = 0x1234;
    h.Reserved4080.fill(0xBB);
    return h.Bytes();
}

struct Upgrade {
    std::uint16_t version;
    std::int32_t headerSize;
    std::uint8_t oldCompressed;
    bool compressed;
    std::uint32_t accessTable;
    std::uint16_t versionAfter;
    std::int32_t startAfter;
    bool reserved96Kept;
    bool tailKept;
};

TEST(MirelAdjust, UpgradeTable)
{
    // The first two rows differ in the header size alone and the next two in the flag alone: at
    // version 18 an image counts as compressed when the flag is set and the size is 4097, not
    // 4096. At version 21 the same flag and size no longer count. Reserved96 survives from the
    // version 22 row on, the tail from 27 on.
    const Upgrade cases[] = {
        {18, 4096, 1, false, 0, 27, 0, false, false},
        {18, 4097, 1, true, 4096, 27, 0, false, false},
        {18, 4097, 0, false, 0, 27, 0, false, false},
        {21, 4097, 1, false, 0, 27, 10, false, false},
        {22, 4096, 0, false, 0, 27, 10, true, false},
        {26, 4096, 0, false, 0, 27, 10, true, false},
        {27, 4096, 0, false, 0, 27, 10, true, true},
        {28, 4096, 0, false, 0, 28, 10, true, true},
    };
    for (const Upgrade& c : cases) {
        Mirel m;
        Bytes image = OldImage(c.version, c.headerSize, c.oldCompressed);
        m.Assign(image.data());
        SCOPED_TRACE(c.version);
        EXPECT_EQ(m.IsCompressed(), c.compressed);
        EXPECT_EQ(m.AccessTableOffset, c.accessTable);
        EXPECT_EQ(m.Version, c.versionAfter);
        EXPECT_EQ(m.Tracks[0].Start, c.startAfter);
        EXPECT_EQ(m.Tracks[0].OldOffset, c.version < 19 ? 0 : -10);
        EXPECT_EQ(m.Reserved96[0], c.reserved96Kept ? 0xAA : 0);
        EXPECT_EQ(m.TitlesOffset, c.tailKept ? 0x1234u : 0u);
        EXPECT_EQ(m.Reserved4080[0], c.tailKept ? 0xBB : 0);
    }
}

TEST(MirelAdjust, CapacityAndLargeDiscs)
{
    struct Case { std::int32_t capacity; std::int32_t trackEnd; std::uint8_t split; std::int32_t capAfter;
                  std::uint8_t splitAfter; bool large; };
    // A capacity of 0 becomes 358875. The limit for DISC_LARGE is exclusive: 450000 does not set
    // it, and a track end of 450001 does even on a disc of normal capacity. The split shift
    // follows the capacity alone: 0 becomes 19 at 450000, where the disc is not yet large, and
    // stays 0 in the track-end rows. A shift already set, 17 here, is kept.
    const Case cases[] = {
        {0, 1000, 0, 358875, 0, false},
        {500000, 1000, 0, 500000, 19, true},
        {450000, 1000, 0, 450000, 19, false},
        {500000, 1000, 17, 500000, 17, true},
        {358875, 450001, 0, 358875, 0, true},
        {358875, 450000, 0, 358875, 0, false},
    };
    for (const Case& c : cases) {
        MirelHeader h = DataHeader("Cap", c.trackEnd);
        h.Capacity = c.capacity;
        h.SplitShift = c.split;
        Bytes image = h.Bytes();
        Mirel m;
        m.Assign(image.data());
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(m.Capacity, c.capAfter);
        EXPECT_EQ(m.SplitShift, c.splitAfter);
        EXPECT_EQ((m.Status & DISC_LARGE) != 0, c.large);
    }
}

TEST(MirelAdjust, EntriesGetTheirIndexAndAudioItsWave)
{
    MirelHeader h = DataHeader("Idx", 10);
    h.Tracks[3].Index = 77;
    h.Tracks[3].Mode = TRACK_AUDIO;
    Bytes image = h.Bytes();
    Mirel m;
    m.Assign(image.data());
    EXPECT_EQ(m.Tracks[3].Index, 3);
    EXPECT_EQ(m.Tracks[3].Storage, STORAGE_WAVE_FILE);
    EXPECT_EQ(m.Tracks[0].Storage, 0);
}

TEST(MirelModel, ClearAndBlank)
{
    Mirel m;
    EXPECT_EQ(m.HeaderSize, 4096);
    EXPECT_EQ(m.MagicText(), "RVQUARN ");
    EXPECT_EQ(m.Version, 28);
    EXPECT_EQ(m.Capacity, 358875);
    EXPECT_TRUE(m.IsBlank());
    EXPECT_EQ(m.Tracks[5].Number, 6);

    Bytes image = DataHeader("Keep", 100).Bytes();
    m.Assign(image.data());
    m.Capacity = 300000;
    m.Path = "C:\\discs\\Keep";
    m.ErrMap.set(5);
    m.Blank();
    EXPECT_EQ(m.DiscName(), "Keep");
    EXPECT_EQ(m.Capacity, 300000);
    EXPECT_EQ(m.TrackCount, 0);
    EXPECT_EQ(m.Status, 0);
    EXPECT_EQ(m.NextWritableAddress, -150);
    EXPECT_EQ(m.Tracks[5].Number, 6);
    EXPECT_EQ(m.Tracks[0].Count, 0);
    EXPECT_EQ(m.Path, "");
    EXPECT_FALSE(m.ErrMap.test(5));
    EXPECT_TRUE(m.ErrMap.HasData());   // the map, once made, stays
}

Mirel ClosedTaoDisc(int sessions)
{
    Mirel m;
    Bytes image = DataHeader("Tao", 10000).Bytes();
    m.Assign(image.data());
    m.Status = DISC_CLOSED;
    m.SessionCount = static_cast<std::uint8_t>(sessions);
    m.Tracks[0].Start = 10000;   // ends at 20000
    return m;
}

TEST(MirelModel, OpenDiscAndSession)
{
    Mirel one = ClosedTaoDisc(1);
    ASSERT_TRUE(one.OpenDisc());
    // The track's end at 20000, 2 run-out blocks and 11250, which is a first lead-out of 6750 plus
    // a lead-in of 4500. Later lead-outs take 2250, so with two sessions the sum is 20000 + 2 +
    // 6750 = 26752.
    EXPECT_EQ(one.NextWritableAddress, 31252);
    EXPECT_FALSE(one.IsClosed());
    Mirel two = ClosedTaoDisc(2);
    ASSERT_TRUE(two.OpenDisc());
    EXPECT_EQ(two.NextWritableAddress, 26752);

    Mirel s = ClosedTaoDisc(2);
    ASSERT_TRUE(s.OpenSession());
    // A reopened session loses its lead-out: writing goes on right behind the run-out blocks, at
    // 20000 + 2, and the session leaves the count, so 2 becomes 1.
    EXPECT_EQ(s.NextWritableAddress, 20002);
    EXPECT_EQ(s.SessionCount, 1);
    EXPECT_EQ(s.Status, DISC_SESSION_OPEN);

    // Neither a disc written at once nor one whose session is still open can be reopened. A
    // refusal must leave Status and the address alone; -1 serves as the marker for that.
    for (std::uint16_t refused : {std::uint16_t(DISC_AT_ONCE | DISC_CLOSED), std::uint16_t(DISC_SESSION_OPEN)}) {
        Mirel d = ClosedTaoDisc(1);
        d.Status = refused;
        d.NextWritableAddress = -1;
        EXPECT_FALSE(d.OpenDisc());
        EXPECT_FALSE(d.OpenSession());
        EXPECT_EQ(d.Status, refused);
        EXPECT_EQ(d.NextWritableAddress, -1);
    }
    Mirel empty;
    empty.Status = DISC_CLOSED;
    EXPECT_FALSE(empty.OpenDisc());
    EXPECT_FALSE(empty.OpenSession());
}

TEST(MirelModel, DvdAndBlockCount)
{
    Mirel m;
    Bytes image = DataHeader("Dvd", 1000).Bytes();
    m.Assign(image.data());
    EXPECT_FALSE(m.IsDvd());
    m.SplitShift = 17;
    EXPECT_FALSE(m.IsDvd());
    m.Tracks[0].Storage = STORAGE_ALT_FILE;
    EXPECT_TRUE(m.IsDvd());
    m.TrackCount = 2;
    m.Tracks[1].Count = 500;
    EXPECT_EQ(m.GetBlockCount(), 1500);
}

// Layout queries over a drive's disc: two track-at-once sessions of two tracks each.
class LayoutTest : public ::testing::Test {
protected:
    // i / 2 + 1 gives the sessions 1, 1, 2, 2. The values go straight into the disc without
    // Assign, so no adjustment touches them.
    LayoutTest() : drive(0)
    {
        Mirel& d = drive.Disc;
        d.TrackCount = 4;
        d.SessionCount = 2;
        d.Status = 0;
        const std::int32_t starts[] = {0, 1000, 13000, 14000};
        for (int i = 0; i < 4; ++i) {
            d.Tracks[i].Start = starts[i];
            d.Tracks[i].Count = 500;
            d.Tracks[i].Session = static_cast<std::uint8_t>(i / 2 + 1);
            d.Tracks[i].Mode = i == 0 ? TRACK_MODE1 : TRACK_AUDIO;
            d.Tracks[i].BlockSize = 2048;
            d.Tracks[i].Offset = 4096;
        }
    }
    VDrive drive;
};

TEST_F(LayoutTest, TracksAndModes)
{
    EXPECT_EQ(drive.GetTrack(-100), &drive.Disc.Tracks[0]);
    EXPECT_EQ(drive.GetTrack(999), &drive.Disc.Tracks[0]);   // ends are not checked
    EXPECT_EQ(drive.GetTrack(1000), &drive.Disc.Tracks[1]);
    EXPECT_EQ(drive.GetTrack(900000), &drive.Disc.Tracks[3]);
    EXPECT_EQ(drive.GetBlockMode(5), TRACK_MODE1);
    EXPECT_EQ(drive.GetTrackMode(2), TRACK_AUDIO);
    EXPECT_EQ(drive.GetTrackMode(0), 0);
    EXPECT_EQ(drive.GetTrackMode(5), 0);
    // Address 10 lies in track 0, which starts at 0, so the result is 24576. With a split shift
    // set the answer is -1.
    EXPECT_EQ(drive.GetFileOffset(10), 10 * 2048 + 4096);
    drive.Disc.SplitShift = 19;
    EXPECT_EQ(drive.GetFileOffset(10), -1);
    drive.Disc.TrackCount = 0;
    EXPECT_EQ(drive.GetTrack(0), nullptr);
    EXPECT_EQ(drive.GetFileOffset(-5), 0);
}

TEST_F(LayoutTest, SessionsAndLeadOuts)
{
    EXPECT_EQ(drive.GetSessionAddress(2), 13000);
    EXPECT_EQ(drive.GetSessionAddress(3), -1);
    EXPECT_EQ(drive.GetA2Address(1), 1502);
    EXPECT_EQ(drive.GetA2Address(2), 14502);
    EXPECT_EQ(drive.GetTrackCount(2), 2);
    // Session 2 exists, so session 1 names its real pre-gap, 13000 - 150. The last session has
    // nothing behind it and computes the place from its own end at 14500.
    EXPECT_EQ(drive.GetB0Address(1), 12850);
    EXPECT_EQ(drive.GetB0Address(2), 14500 + 6750 + 2);
    drive.Disc.Status = DISC_CLOSED;
    EXPECT_EQ(drive.GetB0Address(2), 0xFFFFFF);
    // Written at once and left open for more, the disc names its next session as one
    // written track at once does, without run-out blocks; closed, it names none.
    drive.Disc.Status = DISC_AT_ONCE;
    EXPECT_EQ(drive.GetB0Address(2), 14500 + 6750);
    EXPECT_EQ(drive.GetA2Address(2), 14500);
    drive.Disc.Status = DISC_AT_ONCE | DISC_CLOSED;
    EXPECT_EQ(drive.GetB0Address(2), -1);
}

TEST_F(LayoutTest, NextWritableAddress)
{
    EXPECT_EQ(drive.SetNextWritableAddress(), 14500 + 6750 + 2);
    drive.Disc.Status = DISC_SESSION_OPEN;
    EXPECT_EQ(drive.SetNextWritableAddress(), 14502);
    drive.Disc.Status = DISC_CLOSED;
    EXPECT_EQ(drive.SetNextWritableAddress(), -1);
    EXPECT_EQ(drive.GetNextWritableAddress(), -1);
    drive.Disc.Status = 0;
    drive.Disc.TrackCount = 0;
    drive.Disc.SetDiscName("Name");
    EXPECT_EQ(drive.SetNextWritableAddress(), -150);
    EXPECT_EQ(drive.Disc.DiscName(), "Name");
}

} // namespace
