// The write dialog's own clock and lamp: the estimate a recorder's step gets from the
// project, the gauge and its text by the time the step has taken of it, and the LED
// that blinks while a step runs and then shows how it ended.
#include "common/langtext.h"
#include "common/modes.h"
#include "lurven/pictures.h"
#include "lurven/writedisc.h"
#include "lurven_fixture.h"
#include "platform/clock.h"
#include "scsi/drivelist.h"

#include <gtest/gtest.h>

namespace {

using halverd::test::LurvenTest;

class WriteGaugeTest : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        Start();
        Form().Reset();
    }
    static TFormWriteDisc& Form() { return *FormWriteDisc; }
};

// Without a drive the recorder counts as a single-speed one; the virtual recorder
// itself gets no estimate (its gauge follows the blocks it has written).
TEST_F(WriteGaugeTest, TheEstimateComesFromTheBlocksTracksSessionAndDisc)
{
    struct Case {
        int blocks, tracks, nextSession;
        bool erasable, highCapacity;
        int seconds;
    };
    const Case cases[] = {
        {45000, 1, 1, false, false, 973},   // ten minutes of data on a blank disc: lead-in and -out, closing
        {45000, 1, 2, true, false, 807},    // appended to a disc of one session, erasable: a shorter lead-in
        {30000, 3, 1, false, false, 783},   // three audio tracks: each adds its own time
        {0, 0, 1, false, false, 355},       // closing the session alone
        {600000, 1, 1, false, true, 1224},  // a high-capacity disc is written at seven times at least
    };
    ASSERT_EQ(CurrentDrive, nullptr);
    for (const Case& c : cases) {
        Form().NextSession = c.nextSession;
        Form().Erasable = c.erasable;
        Form().HighCapacity = c.highCapacity;
        EXPECT_EQ(Form().EstimateSeconds(c.blocks, c.tracks, 1), c.seconds) << c.blocks << " blocks";
    }
}

TEST_F(WriteGaugeTest, TheGaugeShowsTheShareOfTheEstimateThatHasPassed)
{
    TFormWriteDisc& f = Form();
    f.Estimate = 600;
    f.StartTime = platform::WallClockSeconds();
    f.TimerGauge->SetEnabled(true);
    t_.Advance(150000);
    EXPECT_EQ(f.ProgressBar->Position(), 25);
    EXPECT_EQ(f.LabelGauge->Caption(), LangTextF(157, 25));

    // The custom mode also tells the minutes left; a block percent is averaged in.
    CustomMode = true;
    f.BlockPercent = 75;
    t_.Advance(30000);
    EXPECT_EQ(f.ProgressBar->Position(), (30 + 75) / 2);
    EXPECT_EQ(f.LabelGauge->Caption(), LangTextF(388, 52, 7.0));
    CustomMode = false;
    f.BlockPercent = 0;

    // Past its estimate a running step asks for patience instead of passing 100%.
    t_.Advance(600000);
    EXPECT_EQ(f.ProgressBar->Position(), 100);
    EXPECT_EQ(f.LabelGauge->Caption(), LangText(135));
    f.TimerGauge->SetEnabled(false);
    f.TimerGaugeTimer(nullptr);
    EXPECT_EQ(f.LabelGauge->Caption(), LangTextF(157, 100));
}

TEST_F(WriteGaugeTest, TheLedBlinksWhileAStepRunsAndThenShowsHowItEnded)
{
    TFormWriteDisc& f = Form();
    EXPECT_EQ(f.LedPicture, kLedLit);
    EXPECT_FALSE(f.ImageLed->pixmap().isNull());
    EXPECT_FALSE(f.TimerBlink->Enabled());
    EXPECT_EQ(f.TimerBlink->Interval(), 400u);

    // A step that runs blinks between the lit and the dark picture; its end stops it.
    f.TimerBlink->SetEnabled(true);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        t_.Advance(400);
        seen.push_back(f.LedPicture);
    }
    EXPECT_EQ(seen, (std::vector<int>{kLedDark, kLedLit, kLedDark, kLedLit}));
    f.SetLed(false);
    EXPECT_FALSE(f.TimerBlink->Enabled());
    EXPECT_EQ(f.LedPicture, kLedFailed);
    t_.Advance(2000);
    EXPECT_EQ(f.LedPicture, kLedFailed);
    f.Reset();
    EXPECT_EQ(f.LedPicture, kLedLit);
}

} // namespace
