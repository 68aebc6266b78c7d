// Waiting for a ready drive: the short wait, mirel asked for a disc for a virtual
// drive, and the window that waits until the disc comes or the user cancels.
#include "forms/drivehooks.h"
#include "forms/waitready_form.h"
#include "forms/writerservices.h"
#include "common/regvalues.h"
#include "common/runstatus.h"
#include "drive_form_fixture.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

using namespace drivetest;

// Tests WaitReady on drives with and without a disc, from the immediate answer to the window that
// waits for the user. The fixture installs the drive hooks, makes mirel look as if it were running
// and counts the calls of EnableMainte. WaitReady blocks, so a step meant for its window is queued
// beforehand and runs while the window handles messages. After the return the tests check the
// result, the clock, the request left in mirel's run state, and in some cases that the stops are
// balanced.
class WaitReadyForm : public DriveFormTest {
protected:
    void SetUp() override
    {
        DriveFormTest::SetUp();
        InstallDriveHooks();
        Writer().EnableMainte = [this](bool on) { stops += on ? -1 : 1; return stops == 0; };
        // mirel runs: its run state takes requests.
        platform::HKEY key = nullptr;
        // The key comes first, so that the run state has a place to be written; 0 means success.
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, common::KeyPath(LangText(22)).c_str(),
                                           platform::KEY_WRITE, &key),
                  0);
        platform::RegCloseKey(key);
        ASSERT_TRUE(WriteRunStatus(LangText(22), RUNSTATUS_ACTIVE));
        MakeKeeper();
    }
    void TearDown() override
    {
        // The hooks and the services go before the base fixture is taken down, since the lambda
        // set above uses this object's counter.
        RemoveDriveHooks();
        Writer() = WriterServices{};
        DriveFormTest::TearDown();
    }
    // Runs step at the window's next message pass.
    static void WhenPumped(std::function<void()> step)
    {
        // A queued call returns at once and runs only when events are processed. A direct one
        // would run here, before the window exists.
        QMetaObject::invokeMethod(QCoreApplication::instance(), step, Qt::QueuedConnection);
    }
    static void PressCancel()
    {
        WhenPumped([] {
            ASSERT_NE(FormWaitReady, nullptr);
            EXPECT_TRUE(FormWaitReady->isVisible());
            EXPECT_EQ(FormWaitReady->LabelMessage->Caption(), "#38");
            FormWaitReady->Button->Click();
        });
    }

    int stops = 0;
};

} // namespace

TEST_F(WaitReadyForm, AReadableDiscNeedsNoWindow)
{
    Page2A reader;
    // With no write bits the slave is not a recorder, and the keeper is made anew so that the
    // drive is read with this page.
    reader.writes = 0;
    slave.SetModePage(0x2A, reader.Bytes());
    keeper.reset();
    MakeKeeper();
    ASSERT_FALSE(ById(kSlave)->IsRecorder());
    const std::uint64_t before = t.Clock().TickMs();
    EXPECT_TRUE(ById(kSlave)->WaitReady(30));
    // The test clock stands still unless something waits, so equality shows that no time was spent
    // at all.
    EXPECT_EQ(t.Clock().TickMs(), before);
    EXPECT_EQ(FormWaitReady, nullptr);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(GetMirelRunStatus(), RUNSTATUS_ACTIVE);
}

// The drive's number comes from its INQUIRY data, whatever its address.
TEST_F(WaitReadyForm, AnEmptyVirtualDriveAsksMirelAndTheUserMayCancel)
{
    virtualOther.SetImage({});
    // The 5 set here returns in the upper half of the run state: 5 << 16 is 0x50000, joined with
    // the request code.
    virtualOther.SetInquiryByte(44, 5);
    keeper.reset();
    MakeKeeper();
    RVDrive* drive = ById(kVirtualOther);
    ASSERT_NE(drive, nullptr);
    const std::uint64_t before = t.Clock().TickMs();
    PressCancel();
    EXPECT_FALSE(drive->WaitReady(60));
    EXPECT_LT(t.Clock().TickMs() - before, 60000u);
    EXPECT_EQ(GetMirelRunStatus(), RUNSTATUS_REQ_SELECTDISC | 5u << 16);
    EXPECT_EQ(stops, 0);
}

TEST_F(WaitReadyForm, TheCopyTargetInCustomModeAsksForABlankDisc)
{
    virtualRecorder.SetImage({});
    keeper.reset();
    MakeKeeper();
    RVDrive* drive = ById(kVirtualRecorder);
    ASSERT_NE(drive, nullptr);
    CurrentDrive = drive;
    CustomMode = true;
    Writer().ProjectKind = [] { return 0x10000000; };
    PressCancel();
    // Even a wait of 0 seconds brings up the window, which the queued cancel relies on.
    EXPECT_FALSE(drive->WaitReady(0));
    EXPECT_EQ(GetMirelRunStatus(), RUNSTATUS_REQ_BLANKDISC);
}

TEST_F(WaitReadyForm, ADiscPutInWhileTheWindowWaitsEndsTheWait)
{
    virtualOther.SetImage({});
    keeper.reset();
    MakeKeeper();
    RVDrive* drive = ById(kVirtualOther);
    // The step may use the locals by reference because it runs inside the WaitReady call below,
    // while they are still alive.
    WhenPumped([&] {
        ASSERT_NE(FormWaitReady, nullptr);
        EXPECT_TRUE(t.Grab(FormWaitReady, GrabPath("FormWaitReady")));
        virtualOther.SetImage(halverd::test::PatternImage(8));
    });
    EXPECT_TRUE(drive->WaitReady(3));
    EXPECT_EQ(FormWaitReady, nullptr);
}
