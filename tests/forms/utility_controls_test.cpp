/*
 * Checks that a combo box entry is picked by the number its text starts with: 8 matches "8x" and
 * "08 (again)" and selects the later, index 3, while 32 clears the selection.
 */
#include "forms/utility_controls.h"
#include "platform/vcl/vcl.h"
#include "vcl/support/form_test.h"

#include <string>
#include <vector>

using halverd::test::FormTest;

namespace {

TEST(UtilityControls, SelectComboByNumberTakesTheLastMatch)
{
    FormTest t;
    TComboBox combo(nullptr, "Combo");
    combo.Items().Assign(std::vector<std::string>{"4x", "8x", "Max", "08 (again)", "16x"});
    EXPECT_TRUE(SelectComboByNumber(&combo, 8));
    EXPECT_EQ(combo.ItemIndex(), 3);
    EXPECT_TRUE(SelectComboByNumber(&combo, 16));
    EXPECT_EQ(combo.ItemIndex(), 4);
    EXPECT_FALSE(SelectComboByNumber(&combo, 32));
    EXPECT_EQ(combo.ItemIndex(), -1);
}

} // namespace
