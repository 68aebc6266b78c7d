// A second start hands its file to the running copy's main window, or only shows it.
#include "main_window_fixture.h"

using namespace pellixtest;

namespace {

TEST_F(MainWindow, ASecondStartHandsItsFileToTheRunningCopy)
{
    TFormMain& first = Open();
    first.TabSheetSend->SetTabVisible(true);
    ASSERT_TRUE(halverd::test::WriteFile(roots_.scratch() + "/disc.qmu", "qmu"));
    const std::string file = roots_.scratch() + "/disc.qmu";

    TFormMain second(nullptr, {file});
    EXPECT_TRUE(second.HandedOver());
    // The second copy already counts as handed over; the first one's window is checked only after
    // pending messages are pumped.
    t_.Pump();
    EXPECT_EQ(first.PageControl->ActivePage(), first.TabSheetSend);
    ASSERT_FALSE(first.ExportFile().empty());
    // Nine characters are a backslash plus the eight of disc.qmu; the path arrives with
    // backslashes, unlike file.
    EXPECT_EQ(first.ExportFile().substr(first.ExportFile().size() - 9), "\\disc.qmu");
    EXPECT_TRUE(first.isVisible());

    // With -Multi a start keeps its file, although the first copy is still open.
    TFormMain multi(nullptr, {"-Multi", file});
    EXPECT_FALSE(multi.HandedOver());
}

TEST_F(MainWindow, ASecondStartWithoutAFileOnlyShowsTheRunningCopy)
{
    TFormMain& first = Open();
    // Hidden here, so its showing below comes from the second start.
    EXPECT_FALSE(first.isVisible());
    TFormMain second(nullptr, {"/no/such/file"});
    EXPECT_TRUE(second.HandedOver());
    t_.Pump();
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(first.ExportFile().empty());
}

} // namespace
