// The erase thread against a scripted recorder: BLANK goes only to the drive the
// user confirmed and only for a rewritable disc; "long write in progress" counts as
// accepted; the thread then waits until the drive reports the disc again.
#include "scsi/recorder_device.h"

#include "recording/thblank.h"

namespace {

using namespace recordertest;

class BlankTest : public RecorderTest {};

TEST_F(BlankTest, BlankGoesOnlyToTheConfirmedDriveAndARewritableDisc)
{
    struct Case {
        const char* name;
        bool erasable;
        bool confirmed;          // the drive given is the one the user confirmed
        int type;
        std::uint32_t sense;     // BLANK's answer, 0: accepted
        int state;
        std::size_t blanks;      // BLANK commands sent
    } cases[] = {
        {"quick erase", true, true, BLANK_QUICK, 0, ERASE_FINISHED, 1},
        {"full erase", true, true, BLANK_FULL, 0, ERASE_FINISHED, 1},
        {"long write in progress", true, true, BLANK_QUICK, 0x020408, ERASE_FINISHED, 1},
        {"refused", true, true, BLANK_FULL, 0x052400, ERASE_FAILED, 1},
        {"not rewritable", false, true, BLANK_QUICK, 0, ERASE_FAILED, 0},
        {"another drive than the confirmed one", true, false, BLANK_QUICK, 0, ERASE_FAILED, 0},
    };
    device.Accept(0xA1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVDrive drive(kRecorder);
        backend.SetDiscInfo({.status = 2, .lastSession = 3, .erasable = c.erasable});
        if (c.sense)
            device.QueueSense(0xA1, c.sense);
        backend.ClearJournal();
        TThreadBlank t;
        t.Drive = &drive;
        t.ConfirmedDeviceId = c.confirmed ? kRecorder : kRecorder + 1;
        t.BlankType = c.type;
        const std::int64_t start = platform::WallClockSeconds();
        t.Resume();
        ASSERT_TRUE(t.WaitDone(60000));
        EXPECT_TRUE(t.Done);
        EXPECT_EQ(t.EraseState, c.state);
        const auto blanks = backend.Commands(0xA1);
        ASSERT_EQ(blanks.size(), c.blanks);
        if (!blanks.empty()) {
            EXPECT_EQ(blanks[0].cdb[1], c.type) << "quick erase sets the immediate bit";
            EXPECT_EQ(platform::GetBe32(blanks[0].cdb.data() + 2), 0u);
        }
        if (c.state == ERASE_FINISHED) {
            EXPECT_GE(platform::WallClockSeconds() - start, 30) << "the drive is left alone 30 s at least";
        }
    }
}

TEST_F(BlankTest, ACancelledEraseStopsWaitingForTheDrive)
{
    device.Accept(0xA1);
    RVDrive drive(kRecorder);
    backend.SetDiscInfo({.status = 2, .lastSession = 3, .erasable = true});
    TThreadBlank t;
    t.Drive = &drive;
    t.ConfirmedDeviceId = kRecorder;
    t.TimeOut = 4800;
    t.Terminate();
    t.Resume();
    ASSERT_TRUE(t.WaitDone(60000));
    EXPECT_EQ(t.EraseState, ERASE_CANCELLED);
    EXPECT_EQ(backend.Commands(0xA1).size(), 1u) << "a cancel only ends the waiting; the drive goes on";
}

} // namespace
