// Speed buttons, up-down arrows, bevels and radio groups.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// Both buttons share group index 1, so pressing one releases the other. A down button is released
// by its own press only once AllowAllUp is on. Each press starts from the state the last one left,
// so the order of the steps matters.
TEST(SpeedButton, GroupKeepsOneDownAndAllowAllUpLetsItGo)
{
    FormTest t;
    TForm form;
    auto* large = new TSpeedButton(&form, "SpeedButtonLarge", "Large");
    auto* small = new TSpeedButton(&form, "SpeedButtonSmall", "Small");
    large->SetGroupIndex(1);
    small->SetGroupIndex(1);
    int clicks = 0;
    small->OnClick = [&](TObject*) { ++clicks; };
    t.Press(&form, "SpeedButtonLarge");
    EXPECT_TRUE(large->Down());
    t.Press(&form, "SpeedButtonSmall");
    EXPECT_TRUE(small->Down());
    EXPECT_FALSE(large->Down());
    t.Press(&form, "SpeedButtonSmall");   // a down button stays down
    EXPECT_TRUE(small->Down());
    small->SetAllowAllUp(true);
    t.Press(&form, "SpeedButtonSmall");
    EXPECT_FALSE(small->Down());
    // All three presses of small count, even the second, which left it down: OnClick follows the
    // press, not a change of state.
    EXPECT_EQ(clicks, 3);
    small->SetEnabled(false);
    EXPECT_NONFATAL_FAILURE(t.Press(&form, "SpeedButtonSmall"), "it is disabled");
}

TEST(UpDown, StepsWithinLimitsWrapsAndShowsInItsEdit)
{
    FormTest t;
    TForm form;
    auto* edit = new TEdit(&form, "EditSpeed");
    auto* arrows = new TUpDown(&form, "UpDownSpeed");
    arrows->SetMin(0);
    arrows->SetMax(511);
    arrows->SetAssociate(edit);
    // Starting at 510 lets the first btNext reach 511 and makes the second run into the limit.
    arrows->SetPosition(510);
    std::vector<TUDBtnType> pressed;
    arrows->OnClick = [&](TObject*, TUDBtnType b) { pressed.push_back(b); };
    arrows->Click(btNext);
    arrows->Click(btNext);
    EXPECT_EQ(arrows->Position(), 511);
    EXPECT_EQ(edit->Text(), "511");
    arrows->SetWrap(true);
    // With wrap on, a step up from 511 goes round to Min, which is 0.
    arrows->Click(btNext);
    EXPECT_EQ(arrows->Position(), 0);
    // Clearing allow vetoes the step before the position changes, so btPrev leaves it at 0
    // although wrap is still on.
    arrows->OnChanging = [](TObject*, bool& allow) { allow = false; };
    arrows->Click(btPrev);
    EXPECT_EQ(arrows->Position(), 0);
    // The click stopped at the limit and the vetoed one are reported as well.
    EXPECT_EQ(pressed.size(), 4u);
    // A position set from code is clamped to the range, not wrapped, even with wrap on.
    arrows->SetPosition(9999);
    EXPECT_EQ(arrows->Position(), 511);
}

TEST(RadioGroup, ItemIndexFollowsTheCheckedButton)
{
    FormTest t;
    TForm form;
    auto* group = new TRadioGroup(&form, "RadioGroupMode", "Mode");
    group->SetItems({"Copy", "Move"});
    int clicks = 0;
    group->OnClick = [&](TObject*) { ++clicks; };
    EXPECT_EQ(group->ItemIndex(), -1);
    group->SetItemIndex(1);
    EXPECT_EQ(group->ItemIndex(), 1);
    group->Buttons(0)->Click();
    EXPECT_EQ(group->ItemIndex(), 0);
    // The count covers both changes of index: SetItemIndex(1) and the click on button 0.
    EXPECT_EQ(clicks, 2);
    group->SetItemIndex(-1);
    EXPECT_EQ(group->ItemIndex(), -1);
    auto* bevel = new TBevel(&form, "BevelLine");
    bevel->SetShape(bsTopLine);
    EXPECT_EQ(bevel->frameShape(), QFrame::HLine);
}

} // namespace
