// The multi-line radio button and check box: the caption wraps; behaviour is that
// of the plain controls.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QImage>

#include "platform/vcl/palette.h"
#include "rvl/gui/Tchkbx.h"
#include "rvl/gui/Trbtnx.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// Must be too wide for one line in the 160 pixel buttons below, or the wrapped control would have
// no reason to break it.
const char kLongCaption[] = "Do not show this dialog again when the disc is published";

// The number of separate bands of dark pixels right of the indicator: text lines.
int TextLines(QWidget* button)
{
    QImage image = button->grab().toImage();
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // Starts at x = 24 to leave out the indicator, whose dark outline would otherwise count as
        // text. A grey value below 110 is ink, and the row is left at its first dark pixel.
        for (int x = 24; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 110;
        // A band is counted where ink begins: rows of no, yes, yes, no, yes give 2. Lines without
        // a blank row between them would count as one.
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    return lines;
}

template <class Plain, class Wrapped>
void ExpectWrapping()
{
    // Built before the form and therefore destroyed after it.
    FormTest t;
    TForm form;
    auto* plain = new Plain(&form, "Plain", kLongCaption);
    auto* wrapped = new Wrapped(&form, "Wrapped", kLongCaption);
    plain->SetBounds(0, 0, 160, 60);
    wrapped->SetBounds(0, 60, 160, 60);
    // The plain control has the same caption and size, so a difference in the count comes from the
    // class alone.
    EXPECT_EQ(TextLines(plain), 1);
    EXPECT_GE(TextLines(wrapped), 2);
    // Tests the one bit; the other style bits may be anything.
    EXPECT_EQ(wrapped->ButtonStyle() & 0x2000u, 0x2000u);
    // At 2000 pixels the caption needs fewer lines than at 160, so the height asked for has to
    // shrink as the width grows.
    EXPECT_GT(wrapped->heightForWidth(160), wrapped->heightForWidth(2000));
    form.SetClientSize(170, 125);
    // The class name is part of the file name, so the two instantiations do not overwrite each
    // other's picture.
    EXPECT_TRUE(t.Grab(&form, halverd::test::BinaryDir() + "/multiline_" + wrapped->ClassName() + ".png"));
}

TEST(TRadioButtonX, CaptionWrapsWherePlainButtonShowsOneLine)
{
    ExpectWrapping<TRadioButton, TRadioButtonX>();
}

TEST(TCheckBoxX, CaptionWrapsWherePlainBoxShowsOneLine)
{
    ExpectWrapping<TCheckBox, TCheckBoxX>();
}

TEST(TRadioButtonX, CheckingAndGroupingAsTheRadioButton)
{
    FormTest t;
    TForm form;
    auto* a = new TRadioButtonX(&form, "RadioA", kLongCaption);
    auto* b = new TRadioButton(&form, "RadioB", "B");
    int clicks = 0;
    a->OnClick = [&](TObject*) { ++clicks; };
    t.Press(&form, "RadioA");
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(clicks, 1);
    b->SetChecked(true);
    // Checking b clears a without an OnClick from a.
    EXPECT_FALSE(a->Checked());   // one group with the plain button
    a->SetChecked(true);
    EXPECT_FALSE(b->Checked());
    // One event from the press and one from SetChecked(true); losing the check to b added none, or
    // this would be 3.
    EXPECT_EQ(clicks, 2);
}

TEST(TCheckBoxX, CheckedStateAndEventsAsTheCheckBox)
{
    FormTest t;
    TForm form;
    auto* box = new TCheckBoxX(&form, "CheckBoxAgain", kLongCaption);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    t.Check(&form, "CheckBoxAgain", true);
    EXPECT_TRUE(box->Checked());
    box->SetChecked(false);
    // Checking through the form and clearing from code raise one OnClick each.
    EXPECT_EQ(clicks, 2);
    box->SetEnabled(false);
    // A click on a disabled box is reported as a test failure. The macro catches that failure and
    // fails in turn if it does not come or lacks this text.
    EXPECT_NONFATAL_FAILURE(box->Click(), "is disabled");
}

TEST(MultiLineButtons, RegisterOnThePalettePageRvl)
{
    FormTest t;
    // Registration has to come before the lookups: both the palette page and CreateComponent work
    // from the class name as a string.
    Trbtnx::Register();
    Tchkbx::Register();
    auto classes = PaletteClasses("RVL");
    EXPECT_NE(std::find(classes.begin(), classes.end(), "TRadioButtonX"), classes.end());
    EXPECT_NE(std::find(classes.begin(), classes.end(), "TCheckBoxX"), classes.end());
    TForm form;
    EXPECT_NE(dynamic_cast<TCheckBoxX*>(CreateComponent("TCheckBoxX", &form)), nullptr);
}

} // namespace
