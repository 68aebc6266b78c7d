// List-view layouts and form placements kept in a registry key the caller opened.
#include "forms/formplacement.h"
#include "forms/listviewlayout.h"
#include "platform/byteorder.h"
#include "platform/vcl/vcl.h"
#include "rvl/rvregistry.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

#include <cstdint>
#include <vector>

using namespace halverd::test;

namespace {

class LayoutStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout and placement functions take a key that is already open, so it is created
        // before each test.
        ASSERT_TRUE(key_.CreateKey("\\Software\\KAVRIN\\Pellix"));
        form_.SetName("FormMain");
        // The view is a child of the form's client area and goes with it; the tests do not delete
        // it.
        view_ = new TListView(form_.ClientArea(), "ListView1");
        for (int width : {100, 60, 200, 40})
            view_->Columns().Add()->SetWidth(width);
        view_->SetViewStyle(vsReport);
    }
    void StoreWidths(const char* name, const std::vector<std::int32_t>& numbers)
    {
        // Each number takes four bytes, lowest first, so six widths make a value of 24 bytes. The
        // cast to unsigned keeps the bit pattern of a negative number.
        std::vector<std::uint8_t> bytes(numbers.size() * 4);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            platform::PutLe32(bytes.data() + 4 * i, static_cast<std::uint32_t>(numbers[i]));
        key_.WriteBinary(name, bytes.data(), static_cast<int>(bytes.size()));
    }
    std::vector<int> Widths()
    {
        std::vector<int> widths;
        for (int i = 0; i < view_->Columns().Count(); ++i)
            widths.push_back(view_->Columns()[i]->Width());
        return widths;
    }

    // Declared ahead of the key and the form, so the test roots are in place before either is made
    // and outlast both.
    TestRoots roots_;
    FormTest t_;
    RVRegistry2 key_{platform::HKEY_CURRENT_USER, ""};
    TForm form_;
    TListView* view_ = nullptr;
};

TEST_F(LayoutStore, EachViewStyleHasItsOwnValueOfWidthsThenItemPositions)
{
    view_->Items().Add()->SetCaption("one");
    view_->Items().Add()->SetCaption("two");
    ASSERT_TRUE(SaveListViewLayout(key_, view_));
    // Four column widths and two coordinates for each of the two items make 8 numbers, or 32
    // bytes. A size of -1 below means there is no such value.
    EXPECT_EQ(key_.GetDataSize("ListView1-Report"), (4 + 2 * 2) * 4);
    EXPECT_EQ(key_.GetDataSize("ListView1-Icon"), -1);

    // The columns are set to a width that was not saved, so any restored width shows. In icon
    // style nothing is stored and they stay at 30, even though a report value exists.
    for (int i = 0; i < 4; ++i)
        view_->Columns()[i]->SetWidth(30);
    view_->SetViewStyle(vsIcon);
    EXPECT_FALSE(RestoreListViewLayout(key_, view_));
    EXPECT_EQ(Widths(), (std::vector<int>{30, 30, 30, 30}));
    view_->SetViewStyle(vsReport);
    EXPECT_TRUE(RestoreListViewLayout(key_, view_));
    EXPECT_EQ(Widths(), (std::vector<int>{100, 60, 200, 40}));
}

TEST_F(LayoutStore, WidthsAreKeptOnScreenAndShortValuesAreIgnored)
{
    // A width of 3 is raised to 8 and 99999 is cut to the screen width. The numbers after the
    // fourth are no column widths and do not disturb the result.
    StoreWidths("Data-Report", {3, 99999, 50, 70, 10, 20});
    ASSERT_TRUE(ReadListViewLayout(key_, "Data", view_));
    EXPECT_EQ(Widths(), (std::vector<int>{8, ScreenWidth(), 50, 70}));

    // Three widths for four columns are refused as a whole: the first three columns are not
    // changed either.
    StoreWidths("Short-Report", {11, 12, 13});
    EXPECT_FALSE(ReadListViewLayout(key_, "Short", view_));
    EXPECT_EQ(Widths(), (std::vector<int>{8, ScreenWidth(), 50, 70}));
}

TEST_F(LayoutStore, APlacementOfAnotherSizeGivesTheDefault)
{
    EXPECT_FALSE(RestoreFormPlacement(key_, &form_));
    FormPlacement fallback;
    // Without a form this gives the default placement, the yardstick for what the failed restore
    // did to the form.
    fallback.FromForm(nullptr);
    FormPlacement now;
    now.FromForm(&form_);
    EXPECT_EQ(now.Width, fallback.Width);

    // One byte short of the full record, which is enough for the value to be refused.
    const std::uint8_t odd[19] = {};
    key_.WriteBinary("FormMain", odd, sizeof odd);
    EXPECT_FALSE(RestoreFormPlacement(key_, &form_));

    ASSERT_TRUE(SaveFormPlacement(key_, &form_));
    EXPECT_EQ(key_.GetDataSize("FormMain"), FormPlacement::Size);
    EXPECT_TRUE(RestoreFormPlacement(key_, &form_));
}

} // namespace
