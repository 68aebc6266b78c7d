// The driver's state: one per frame, current while it lives, its drives with it.
#include "drive_fixture.h"

#include "driver/firm.h"
#include "driver/testport.h"

using namespace driver;
using namespace drivetest;

namespace {

// Uses /proc/self/fd, so the descriptor count works only where that Linux folder exists.
class StateTest : public DriveTest {
protected:
    // The iterator's own descriptor is in the count at each call alike, so only a comparison of
    // two counts says anything.
    static std::size_t OpenFiles()
    {
        auto fds = std::filesystem::directory_iterator("/proc/self/fd");
        return static_cast<std::size_t>(std::distance(fds, std::filesystem::directory_iterator()));
    }
};

TEST_F(StateTest, AStateMadeOnTopIsCurrentUntilItEndsAndTakesItsDrivesAlong)
{
    EXPECT_EQ(&State(), &state);
    std::string folder = MakeDataDisc(dir + "/Alpha");
    // Counted after the disc folder is made and before the inner state exists, so a difference at
    // the end can only come from what the block left open.
    std::size_t openFiles = OpenFiles();
    {
        DriverState inner;
        EXPECT_EQ(&State(), &inner);
        // A fresh state has the defaults, whatever the one below holds.
        state.DriveCount = 7;
        state.PrintfEnabled = 1;
        EXPECT_EQ(inner.DriveCount, 3);
        EXPECT_EQ(inner.AssignMode, 0);
        EXPECT_EQ(inner.PrintfEnabled, -1);
        EXPECT_FALSE(inner.Win9x);
        TestPort port;
        ASSERT_TRUE(port.LoadDisc(folder));
        EXPECT_NE(inner.Drives[0], nullptr);
        // The port was made while the inner state was current, so the disc mounted there and not
        // in the outer state.
        EXPECT_EQ(state.Drives[0], nullptr);
    }
    EXPECT_EQ(&State(), &state);
    EXPECT_EQ(state.DriveCount, 7);
    EXPECT_EQ(OpenFiles(), openFiles) << "the inner state's drive closed its disc";
}

TEST_F(StateTest, TheTraceSwitchesAndOutputAreTheCurrentStatesOwn)
{
    CaptureTrace();
    state.PrintfEnabled = 1;
    {
        DriverState inner;
        // The result is the length of the text, five letters and the newline, though nothing
        // reaches the trace.
        EXPECT_EQ(driver::TracePrintf("quiet\n"), 6);
        EXPECT_EQ(trace, "");
    }
    driver::TracePrintf("loud\n");
    EXPECT_EQ(trace, "     loud\n");
}

} // namespace
