// The close-session thread against a scripted recorder: which tries it makes when the
// drive refuses, with which block mode and close-disc flag.
#include "scsi/recorder_device.h"

#include "recording/thvrcd.h"

namespace {

using namespace recordertest;

// Runs the close-session thread on a drive whose CLOSE SESSION commands are refused a set number
// of times, then compares the commands sent, the result and the drive settings left behind. A null
// drive must still let the wait finish.
class CloseSessionTest : public RecorderTest {};

TEST_F(CloseSessionTest, RefusalsAreRetriedByTheirSenseAndTheFreeBlocks)
{
    struct Case {
        const char* name;
        // With sense 0x052400 this decides the retry: 20000 free blocks end after one try, 10000
        // bring a second with the close-disc flag set.
        int free;
        std::uint32_t sense;
        int refusals;
        int tries;           // CLOSE SESSION commands sent
        bool result;
        int blockMode;       // the drive's block mode afterwards, 0: unchanged
        bool closeDisc;
    } cases[] = {
        {"illegal mode three times", 359849, 0x056400, 3, 4, true, 0x20, false},
        {"illegal mode always", 359849, 0x056400, 4, 4, false, 0x20, false},
        {"other sense, much room left", 20000, 0x052400, 1, 1, false, 0, false},
        {"other sense, little room left", 10000, 0x052400, 1, 2, true, 0, true},
        {"cannot append", 20000, 0x053009, 1, 2, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVDrive drive(kRecorder);
        ASSERT_TRUE(drive.SetBlockMode(0x10, -1));
        drive.SetCloseDisc(false);
        backend.SetDiscInfo({.status = 1, .lastSession = 1, .leadOutLimit = c.free});
        backend.SetTrack(255, {.track = 1, .blank = true, .nextWritable = 0, .freeBlocks = c.free});
        // Keep refusals no higher than tries, or unused ones stay queued for the next case.
        device.QueueSense(0x5B, c.sense, c.refusals);
        // The backend outlives each case, so earlier CLOSE SESSION commands would be counted too.
        backend.ClearJournal();
        TThreadCloseSession t(&drive, 1);
        ASSERT_TRUE(t.WaitDone(60000));
        EXPECT_EQ(t.Result, c.result);
        EXPECT_EQ(backend.Commands(0x5B).size(), static_cast<std::size_t>(c.tries));
        EXPECT_EQ(drive.BlockMode, c.blockMode ? c.blockMode : 0x10);
        EXPECT_EQ(drive.CloseDisc != 0, c.closeDisc);
        // A retry that succeeds leaves no sense code, even after three refusals.
        EXPECT_EQ(t.SenseCode, c.result ? 0u : c.sense);
    }
}

TEST_F(CloseSessionTest, WithoutADriveNothingIsTried)
{
    backend.ClearJournal();
    // No Resume is needed: the wait follows construction directly.
    TThreadCloseSession none(nullptr, 1);
    ASSERT_TRUE(none.WaitDone(10000));
    EXPECT_FALSE(none.Result);
    EXPECT_TRUE(backend.Commands(0x5B).empty());
}

} // namespace
