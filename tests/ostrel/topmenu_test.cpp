// The project kind chooser: the offered kind's row, each row's kind, the double click
// on a description, and a cancel that leaves the remembered kind alone.
#include "ostrel/topmenu.h"

#include "ostrel/formmain.h"
#include "ostrel_fixture.h"

#include <gtest/gtest.h>

namespace {

using halverd::test::OstrelTest;

class TopMenuTest : public OstrelTest {};

TEST_F(TopMenuTest, EachRowChoosesItsKindAndIsRemembered)
{
    const struct { std::int32_t kind; const char* radio; const char* name; } rows[] = {
        {KIND_DATA, "RadioButton1", "Data"}, {KIND_AUDIO, "RadioButton2", "Audio"},
        {KIND_MIXED, "RadioButton3", "Mix"}, {KIND_EXTRA, "RadioButton4", "Extra"},
        {KIND_COPY, "RadioButton5", "Copy"}};
    for (const auto& row : rows) {
        TFormTopMenu chooser(nullptr);
        t_.OnModal<TFormTopMenu>([&](TFormTopMenu& f) {
            EXPECT_EQ(f.Caption(), "#349");
            t_.Check(&f, row.radio, true);
            t_.Press(&f, "ButtonOk");
        });
        EXPECT_EQ(chooser.Execute(KIND_DATA), row.kind);
        EXPECT_EQ(Setting("ProjectMode"), row.name);
    }
}

TEST_F(TopMenuTest, TheOfferedKindIsChecked)
{
    const struct { std::int32_t offered; int row; } cases[] = {
        {KIND_DATA, 0}, {0, 0}, {7, 0}, {KIND_AUDIO, 1}, {KIND_MIXED, 2}, {KIND_EXTRA, 3}, {KIND_COPY, 4}};
    for (const auto& c : cases) {
        TFormTopMenu chooser(nullptr);
        t_.OnModal<TFormTopMenu>([&](TFormTopMenu& f) {
            TRadioButtonX* radios[] = {f.RadioButton1, f.RadioButton2, f.RadioButton3, f.RadioButton4, f.RadioButton5};
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(radios[i]->Checked(), i == c.row) << "offered " << c.offered << " row " << i;
            t_.Press(&f, "ButtonClose");
        });
        EXPECT_EQ(chooser.Execute(c.offered), 0);
    }
    EXPECT_EQ(Setting("ProjectMode"), "") << "a cancel keeps the remembered kind";
}

TEST_F(TopMenuTest, ADoubleClickOnADescriptionChoosesItsRow)
{
    TFormTopMenu chooser(nullptr);
    t_.OnModal<TFormTopMenu>([&](TFormTopMenu& f) {
        f.Label2->OnClick(f.Label2);
        EXPECT_TRUE(f.RadioButton2->Checked());
        f.Label4->OnDblClick(f.Label4);
    });
    EXPECT_EQ(chooser.Execute(KIND_DATA), KIND_EXTRA);
    EXPECT_EQ(Setting("ProjectMode"), "Extra");
}

} // namespace
