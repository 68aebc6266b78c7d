/*
 * Stores form placements, list-view layouts and dialog folders in the settings and checks what
 * comes back. A test either saves through a form and restores into a new one of the same name, or
 * writes the raw bytes itself to present values that a form would not save. The name links both
 * sides, since the value names are built from it. The restore functions correct what they read
 * against the form's border style, the screen and the instance number, and fall back to a default
 * when the stored value is missing or has the wrong size.
 */
#include "common/support/settings_fixture.h"

#include "forms/formplacement.h"
#include "common/signal.h"
#include "forms/viewsettings.h"
#include "platform/vcl/vcl.h"
#include "vcl/support/form_test.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>

using namespace halverd::test;

namespace {

class Placement_ : public SettingsTest {
protected:
    // Writes the encoded placement directly under the form's name, past the saving code and its
    // rules. A failed assertion in here ends only this helper and not the test that called it.
    void StoreRaw(const char* name, const FormPlacement& p)
    {
        auto bytes = p.Encode();
        ASSERT_TRUE(WriteSettingBinary(name, bytes.data(), FormPlacement::Size));
    }
};

// A form named as the settings know it.
class TFormSample : public TForm {
public:
    explicit TFormSample(const char* name, TBorderStyle style = bsSizeable) : TForm(nullptr)
    {
        SetName(name);
        SetBorderStyle(style);
        // Tests that expect a stored size to be ignored look for these 300 x 200 pixels.
        resize(300, 200);
    }
};

TEST(FormPlacementBytes, FieldsAtTheirOffsets)
{
    FormPlacement p;
    p.WindowState = 2;
    p.BorderStyle = 3;
    p.Top = -5;
    p.Left = 0x01020304;
    p.Height = 480;
    p.Width = 640;
    auto b = p.Encode();
    // State and border style take one byte each and two reserved bytes follow. Then come top,
    // left, height and width as 32-bit numbers, lowest byte first: -5 is FB FF FF FF, 480 is E0 01
    // 00 00 and 640 is 80 02 00 00.
    const unsigned char expected[20] = {2, 3, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 0xE0, 1, 0, 0, 0x80, 2, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data(), expected, 20));
    FormPlacement q;
    unsigned char reserved[20];
    std::memcpy(reserved, expected, 20);
    reserved[2] = 0x55;   // reserved bytes are ignored
    ASSERT_TRUE(q.Decode(reserved, 20));
    // Encoding again gives the original bytes, so the changed reserved byte was not carried along.
    EXPECT_EQ(q.Encode(), b);
    EXPECT_FALSE(q.Decode(reserved, 19));
}

TEST_F(Placement_, RoundTripThroughTheSettingsKey)
{
    FormTest t;
    {
        TFormSample form("FormOne");
        form.SetBounds(40, 30, 320, 240);
        ASSERT_TRUE(SaveFormPlacement(&form));
        form.SetBounds(1, 2, 100, 100);
        // The same form name is used under a subkey with other bounds; the restores below show
        // that the two values do not overwrite each other.
        ASSERT_TRUE(SaveFormPlacementIn("Forms", &form));
    }
    TFormSample again("FormOne");
    ASSERT_TRUE(RestoreFormPlacement(&again));
    EXPECT_EQ(again.Left(), 40);
    EXPECT_EQ(again.Top(), 30);
    EXPECT_EQ(again.Width(), 320);
    EXPECT_EQ(again.Height(), 240);
    // The position must be poDesigned for the restored bounds to hold; another setting could place
    // the form anew when it is shown.
    EXPECT_EQ(again.Position(), poDesigned);
    ASSERT_TRUE(RestoreFormPlacementIn("Forms", &again));
    EXPECT_EQ(again.Left(), 1);
    EXPECT_EQ(again.Width(), 100);
}

// A window on the screen has a frame: it comes back where it was, not moved by it.
TEST_F(Placement_, AShownWindowComesBackWhereItWasAtEachStart)
{
    FormTest t;
    // Each round restores what the round before saved from a shown window. An error by the width
    // of the frame would add up from start to start and move the window away from 40, 30.
    for (int start = 0; start < 3; ++start) {
        TFormSample form("FormShown");
        if (start == 0)
            form.SetBounds(40, 30, 320, 240);
        else
            ASSERT_TRUE(RestoreFormPlacement(&form));
        form.Show();
        // The window must really be on the screen before it is measured, because only then does it
        // have a frame.
        QApplication::processEvents();
        EXPECT_EQ(form.Left(), 40) << "start " << start;
        EXPECT_EQ(form.Top(), 30) << "start " << start;
        EXPECT_EQ(form.Width(), 320) << "start " << start;
        ASSERT_TRUE(SaveFormPlacement(&form));
    }
}

TEST_F(Placement_, MissingOrWrongSizedValuesGiveTheDefault)
{
    FormTest t;
    // Twelve bytes are not a full placement of 20, so this value is treated just like one that was
    // never stored.
    const unsigned char wrong[12] = {};
    ASSERT_TRUE(WriteSettingBinary("FormTwo", wrong, sizeof wrong));
    for (const char* name : {"FormTwo", "FormNeverStored"}) {
        TFormSample form(name);
        EXPECT_FALSE(RestoreFormPlacement(&form)) << name;
        // The default is two thirds of the screen, centred: on a screen 1200 wide the form gets a
        // width of 800 and a left edge of 200.
        EXPECT_EQ(form.Width(), ScreenWidth() * 2 / 3);
        EXPECT_EQ(form.Height(), ScreenHeight() * 2 / 3);
        EXPECT_EQ(form.Left(), (ScreenWidth() - form.Width()) / 2);
        EXPECT_EQ(form.Top(), (ScreenHeight() - form.Height()) / 2);
    }
}

TEST_F(Placement_, DialogsKeepTheirSizeAndAreCentredForAnotherStyle)
{
    FormTest t;
    FormPlacement stored;
    stored.BorderStyle = bsDialog;
    stored.Left = 70;
    stored.Top = 80;
    stored.Width = 900;
    stored.Height = 900;
    StoreRaw("FormDialog", stored);
    TFormSample same("FormDialog", bsDialog);
    ASSERT_TRUE(RestoreFormPlacement(&same));
    EXPECT_EQ(same.Left(), 70);
    EXPECT_EQ(same.Top(), 80);
    EXPECT_EQ(same.Width(), 300);   // a fixed dialog keeps its own size

    // The stored border style now differs from that of the form, so the stored place is dropped as
    // well. The form is centred with its own size, and the restore still succeeds.
    stored.BorderStyle = bsSizeable;
    StoreRaw("FormDialog", stored);
    TFormSample other("FormDialog", bsSingle);
    ASSERT_TRUE(RestoreFormPlacement(&other));
    EXPECT_EQ(other.Left(), (ScreenWidth() - 300) / 2);
    EXPECT_EQ(other.Top(), (ScreenHeight() - 200) / 2);
}

TEST_F(Placement_, SizesShrinkToTheScreenOnlyInTheNormalState)
{
    FormTest t;
    FormPlacement big;
    big.Left = 5;
    big.Top = 6;
    // Larger than any screen the test runs on, so the cut to the screen size must take effect
    // whatever that size is.
    big.Width = ScreenWidth() + 500;
    big.Height = ScreenHeight() + 500;
    StoreRaw("FormBig", big);
    TFormSample normal("FormBig");
    ASSERT_TRUE(RestoreFormPlacement(&normal));
    EXPECT_EQ(normal.Width(), ScreenWidth());
    EXPECT_EQ(normal.Height(), ScreenHeight());
    EXPECT_EQ(normal.WindowState(), wsNormal);

    // For a maximised form only the state is taken over. Its own 300 x 200 stay as the size,
    // neither the stored one nor the screen's.
    big.WindowState = wsMaximized;
    StoreRaw("FormBig", big);
    TFormSample maximised("FormBig");
    ASSERT_TRUE(RestoreFormPlacement(&maximised));
    EXPECT_EQ(maximised.WindowState(), wsMaximized);
    EXPECT_EQ(maximised.Width(), 300);   // the stored size is not applied
}

// A place stored above, left of or past the screen (a window dragged there, a screen
// that has since shrunk) comes back inside the usable area, title bar reachable.
TEST_F(Placement_, AStoredPlaceOffTheScreenComesBackOnIt)
{
    FormTest t;
    // QRect::right() is the last column inside the area, hence the + 1 below. For an area 800 wide
    // from 0 it is 799, and a form of 300 pushed back from the right edge starts at 799 + 1 - 300
    // = 500. The bottom edge works the same way.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int left, top, wantLeft, wantTop;
    } cases[] = {{100, -20, 100, area.top()},
                 {-400, 50, area.left(), 50},
                 {area.right() + 10, area.bottom() + 10, area.right() + 1 - 300, area.bottom() + 1 - 200}};
    for (const auto& c : cases) {
        FormPlacement stored;
        stored.Left = c.left;
        stored.Top = c.top;
        stored.Width = 300;
        stored.Height = 200;
        StoreRaw("FormAway", stored);
        TFormSample form("FormAway");
        ASSERT_TRUE(RestoreFormPlacement(&form));
        EXPECT_EQ(form.Left(), c.wantLeft) << c.left << "," << c.top;
        EXPECT_EQ(form.Top(), c.wantTop) << c.left << "," << c.top;
    }
}

TEST_F(Placement_, LaterInstancesAreOffsetAndStoreNothing)
{
    FormTest t;
    FormPlacement stored;
    stored.Left = 100;
    stored.Top = 50;
    stored.Width = 300;
    stored.Height = 200;
    StoreRaw("FormInst", stored);
    // The second instance puts its form 40 pixels further right and down than stored, so that it
    // does not cover the first: 100 becomes 140 and 50 becomes 90.
    InstanceNumber = 2;
    TFormSample form("FormInst");
    ASSERT_TRUE(RestoreFormPlacement(&form));
    EXPECT_EQ(form.Left(), 140);
    EXPECT_EQ(form.Top(), 90);
    form.SetBounds(0, 0, 10, 10);
    EXPECT_FALSE(SaveFormPlacement(&form));
    // Back to 0 before the last restore, which then reads the place without an offset. Left is
    // still 100, so the refused save changed nothing.
    InstanceNumber = 0;
    TFormSample check("FormInst");
    ASSERT_TRUE(RestoreFormPlacement(&check));
    EXPECT_EQ(check.Left(), 100);
}

// ---- List-view layouts and dialog folders -------------------------------------------

class TFormList : public TForm {
public:
    TFormList() : TForm(nullptr)
    {
        SetName("FormList");
        ListView1 = new TListView(this, "ListView1");
        ListView1->SetViewStyle(vsReport);
        // Three columns and two items make a layout of 3 + 2 * 2 = 7 numbers, the size the round
        // trip below relies on.
        for (int w : {120, 60, 40}) ListView1->Columns().Add()->SetWidth(w);
        ListView1->Items().Add()->SetCaption("one");
        ListView1->Items().Add()->SetCaption("two");
    }
    TListView* ListView1;
};

TEST_F(Placement_, ListViewLayoutRoundTrip)
{
    FormTest t;
    {
        TFormList form;
        form.ListView1->Columns()[0]->SetWidth(150);
        form.ListView1->Columns()[1]->SetWidth(3);      // restored as 8
        form.ListView1->Columns()[2]->SetWidth(99999);  // restored as the screen width
        form.ListView1->SetViewStyle(vsReport);
        // The prefix, the form's name and the view's name together form the value name, followed
        // by "Style" for the style and by the style's own name for the widths and positions.
        ASSERT_TRUE(SaveListViewLayout(nullptr, "Main", form.ListView1));
    }
    EXPECT_EQ(ReadSettingInt("MainFormListListView1Style", -1), vsReport);
    unsigned char data[64];
    EXPECT_EQ(ReadSettingBinary("MainFormListListView1Report", data, sizeof data), 4 * (3 + 2 * 2));

    TFormList form;
    // The new form starts in another style, so vsReport afterwards can only come from the stored
    // value.
    form.ListView1->SetViewStyle(vsIcon);
    ASSERT_TRUE(RestoreListViewLayout(nullptr, "Main", form.ListView1, true));
    EXPECT_EQ(form.ListView1->ViewStyle(), vsReport);
    EXPECT_EQ(form.ListView1->Columns()[0]->Width(), 150);
    EXPECT_EQ(form.ListView1->Columns()[1]->Width(), 8);
    EXPECT_EQ(form.ListView1->Columns()[2]->Width(), ScreenWidth());

    // A layout with fewer widths than the view now has columns is not applied.
    form.ListView1->Columns().Add()->SetWidth(33);
    // A width that is not stored anywhere, so a first column changed to 10 by the short layout
    // would be noticed.
    form.ListView1->Columns()[0]->SetWidth(77);
    const std::int32_t two[2] = {10, 20};
    ASSERT_TRUE(WriteSettingBinary("MainFormListListView1Report", two, sizeof two));
    EXPECT_FALSE(RestoreListViewLayout(nullptr, "Main", form.ListView1, false));
    EXPECT_EQ(form.ListView1->Columns()[0]->Width(), 77);
    EXPECT_FALSE(RestoreListViewLayout("NoSuchSubkey", "Main", form.ListView1, false));
}

TEST_F(Placement_, DialogFoldersAreKeptOnlyWhenTheyExist)
{
    FormTest t;
    // Only this folder is made. The file name below leads through a missing folder "gone", so
    // saving has to step up to the nearest folder that exists.
    ASSERT_TRUE(MakeFolder("C:\\Images\\Old"));
    TOpenDialog open;
    open.FileName = "C:\\Images\\Old\\gone\\disc.iso";
    EXPECT_TRUE(SaveInitialDir("Image", &open));
    RVStr stored;
    ASSERT_TRUE(ReadSettingString("ImageInitialDir", stored));
    EXPECT_STREQ(stored.CStr(), "C:\\Images\\Old");
    TOpenDialog next;
    RestoreInitialDir("Image", &next);
    EXPECT_EQ(next.InitialDir, "C:\\Images\\Old");

    open.FileName = "Q:\\vanished\\disc.iso";   // a drive that is gone: an empty text
    SaveInitialDir("Image", &open);
    ASSERT_TRUE(ReadSettingString("ImageInitialDir", stored));
    EXPECT_STREQ(stored.CStr(), "");
    TOpenDialog none;
    RestoreInitialDir("Image", &none);
    EXPECT_EQ(none.InitialDir, "");

    TSaveDialog save;
    // A file in the root of a drive gives the folder with its backslash, "C:\", and not the bare
    // drive.
    save.FileName = "C:\\new.iso";
    SaveInitialDir("Out", &save);
    ASSERT_TRUE(ReadSettingString("OutInitialDir", stored));
    EXPECT_STREQ(stored.CStr(), "C:\\");
    TSaveDialog saveNext;
    RestoreInitialDir("Out", &saveNext);
    EXPECT_EQ(saveNext.InitialDir, "C:\\");
    // Save dialogs differ from open dialogs here: a folder that is gone leaves the earlier value
    // standing, where an open dialog replaces it with an empty text.
    save.FileName = "Q:\\x\\y.iso";
    SaveInitialDir("Out", &save);                // not a folder: nothing stored
    ASSERT_TRUE(ReadSettingString("OutInitialDir", stored));
    EXPECT_STREQ(stored.CStr(), "C:\\");

    // Written directly to the settings, so that the restore meets a drive without a backslash.
    ASSERT_TRUE(WriteSettingString("BareInitialDir", "C:"));
    TOpenDialog bare;
    RestoreInitialDir("Bare", &bare);             // a bare drive is not taken by open dialogs
    EXPECT_EQ(bare.InitialDir, "");
}

} // namespace
