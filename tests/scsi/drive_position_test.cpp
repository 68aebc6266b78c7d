// Where the next track and session go, the recording mode, and the reset between
// a test pass and the real pass.
#include <gtest/gtest.h>

#include "recorder_device.h"

namespace {

using namespace recordertest;

// Checks where a drive object expects the next track and session to go, and what its recording
// mode and reset send to a recorder. Blank and Appendable script the backend's disc and track
// answers, and a test then builds an RVDrive and compares its addresses with them. The mode page
// is checked through the bytes the device last received. One test moves from the blank to the
// open-session state with the same drive object, so Reset has to fetch the position afresh.
class PositionTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        device.Accept(0x1B);     // tray
        device.Accept(0x1E);
    }
    void Blank()
    {
        backend.SetDiscInfo({.status = 0});
        // In READ TRACK INFORMATION, 255 stands for the track not yet written, which is where the
        // next write goes.
        backend.SetTrack(255, {.track = 1, .blank = true, .nextWritable = 0, .freeBlocks = 359849});
    }
    // Two tracks written, the session still open.
    void Appendable()
    {
        backend.SetDiscInfo({.status = 1, .lastSession = 1, .lastTrack = 3});
        backend.SetTrack(255, {.track = 3, .blank = true, .nextWritable = 20000, .freeBlocks = 339849});
    }
};

} // namespace

TEST_F(PositionTest, BlankDisc)
{
    Blank();
    RVDrive drive(kRecorder);
    int track = 0, address = 0;
    ASSERT_TRUE(drive.GetWritePosition(track, address));
    EXPECT_EQ(track, 1);
    // The write position includes the 150-block pre-gap: 0 - 150 = -150, while GetNextTrackAddress
    // gives the writable address 0 itself.
    EXPECT_EQ(address, -150);
    EXPECT_EQ(drive.GetNextTrackAddress(), 0);
    EXPECT_EQ(drive.GetNextSessionAddress(), 0);
}

TEST_F(PositionTest, OpenSession)
{
    Appendable();
    RVDrive drive(kRecorder);
    int track = 0, address = 0;
    ASSERT_TRUE(drive.GetWritePosition(track, address));
    EXPECT_EQ(track, 3);
    EXPECT_EQ(address, 20000 - 150);
    EXPECT_EQ(drive.GetNextTrackAddress(), 20000);
    // The session is still open, so no address for a following one exists yet and -1 is returned.
    EXPECT_EQ(drive.GetNextSessionAddress(), -1);
}

TEST_F(PositionTest, NoPositionWithoutADisc)
{
    device.SetImage({});
    RVDrive drive(kRecorder);
    int track = 0, address = 0;
    EXPECT_FALSE(drive.GetWritePosition(track, address));
    // Even a failed call overwrites both zeros, with the values of an empty disc.
    EXPECT_EQ(track, 1);
    EXPECT_EQ(address, -150);
}

TEST_F(PositionTest, RecordingModeSetsBlockModeTestWriteAndPage)
{
    RVDrive drive(kRecorder);
    drive.CloseDisc = 1;
    ASSERT_TRUE(drive.SetRecordingMode(0x08, true, 2352));
    EXPECT_EQ(drive.BlockMode, 0x08);
    EXPECT_EQ(drive.BlockSize, 2352);
    EXPECT_EQ(drive.TestWrite, 1);
    auto page = WrittenPage05();
    ASSERT_FALSE(page.empty());
    // 0x10 is the test-write bit and 0x01 the track-at-once write type.
    EXPECT_EQ(page[2], 0x11);
    EXPECT_EQ(page[3], 0x40);
    EXPECT_EQ(page[4], 0);
}

TEST_F(PositionTest, ResetKeepsTheSettingsAndReadsThePositionAgain)
{
    Blank();
    RVDrive drive(kRecorder);
    drive.BlockMode = 0x10;
    ASSERT_TRUE(drive.SetWriteType(2));
    ASSERT_TRUE(drive.SetTestWrite(true));
    // Stale values on purpose: finding 0 and 1 after the reset shows that they were read again.
    drive.NextAddress = 5000;
    drive.NextTrack = 4;
    backend.SetBuffer(1000, 1000);
    // Drops the commands sent so far, so that the counts below cover Reset alone.
    backend.ClearJournal();
    EXPECT_TRUE(drive.Reset(false));
    EXPECT_EQ(drive.WriteType, 2);
    EXPECT_EQ(drive.TestWrite, 1);
    EXPECT_EQ(drive.NextAddress, 0);
    EXPECT_EQ(drive.NextTrack, 1);
    EXPECT_EQ(drive.NextSession, 1);
    auto sheets = backend.Commands(0x5D);
    ASSERT_EQ(sheets.size(), 1u);
    // The reset sends one SEND CUE SHEET without any data, then one SYNCHRONIZE CACHE (0x35).
    EXPECT_TRUE(sheets[0].data.empty());
    EXPECT_EQ(backend.Commands(0x35).size(), 1u);
    auto page = WrittenPage05();
    EXPECT_EQ(page[2] & 0x1F, 0x12);           // session at once, test write

    Appendable();
    clock->Advance(5000);
    ASSERT_TRUE(drive.SetWriteType(0));
    EXPECT_TRUE(drive.Reset(true));
    EXPECT_EQ(drive.NextAddress, 20000);
    EXPECT_EQ(drive.NextTrack, 3);
    EXPECT_GE(device.Count(0x1B), 2);           // out and in again
}

TEST_F(PositionTest, ResetWithoutADisc)
{
    device.SetImage({});
    RVDrive drive(kRecorder);
    drive.NextAddress = 777;
    EXPECT_TRUE(drive.Reset(false));
    // Without a disc Reset still succeeds, and 777 gives way to the same -150 that
    // GetWritePosition falls back to.
    EXPECT_EQ(drive.NextAddress, -150);
    EXPECT_EQ(drive.NextTrack, 1);
}
