// The icon picker, driven as a user drives it: the icons of a file are listed, the one
// picked comes back, and a library of more than three icons is remembered.
#include "forms/selecticon_form.h"
#include "common/settings.h"
#include "disc_form_fixture.h"
#include "icon_library.h"
#include "support/win_path.h"

#include <QImage>

namespace {

using disc_form_test::IconColour;
using disc_form_test::WriteIconLibrary;
using halverd::test::Win;

// Each test gets two freshly written icon libraries, one of five icons and one of two, on either
// side of the limit of three above which a library is remembered.
class SelectIconForm : public disc_form_test::DiscFormTest {
protected:
    void SetUp() override
    {
        DiscFormTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // missing library.
        ASSERT_TRUE(WriteIconLibrary(library, 5));
        ASSERT_TRUE(WriteIconLibrary(small, 2));
    }
    // The colour in the middle of an icon's picture.
    static QRgb Colour(const QIcon& icon) { return icon.pixmap(32, 32).toImage().pixel(16, 16); }

    // Host paths: the library writer takes them as they are, while the form gets and shows them
    // through Win().
    std::string library = roots.scratch() + "/library.ico";
    std::string small = roots.scratch() + "/small.ico";
};

TEST_F(SelectIconForm, ListsTheIconsOfAFileAndGivesBackThePickedOne)
{
    struct Case { const char* name; int pick; bool ok; };
    for (const Case& c : {Case{"picked with OK", 3, true}, Case{"a double click", 1, true}, Case{"cancelled", 2, false}}) {
        // The handler must be in place before Execute, which returns only once the form has been
        // closed.
        t.OnModal<TFormSelectIcon>([&](TFormSelectIcon& f) {
            EXPECT_EQ(f.Caption(), "#1016");
            EXPECT_EQ(f.EditFile->Text(), Win(library));
            ASSERT_EQ(f.ListViewIcons->Items().Count(), 5);
            EXPECT_FALSE(f.ButtonOk->Enabled());
            vcl::TListItem* item = f.ListViewIcons->Items()[c.pick];
            // A double click picks the icon and closes the form by itself, so OK is not pressed in
            // this case.
            if (std::string(c.name) == "a double click") {
                f.ListViewIcons->DblClickItem(item);
                return;
            }
            f.ListViewIcons->ClickItem(item);
            EXPECT_TRUE(f.ButtonOk->Enabled());
            t.Press(&f, c.ok ? "ButtonOk" : "ButtonCancel");
        });
        TFormSelectIcon form;
        std::unique_ptr<QIcon> icon = form.Execute(Win(library));
        ASSERT_EQ(icon != nullptr, c.ok) << c.name;
        if (icon) {
            // Icon n of the library is painted in IconColour(n), so the middle pixel tells which
            // one came back: pick 3 must give IconColour(3).
            EXPECT_EQ(Colour(*icon), IconColour(c.pick)) << c.name;
        }
    }
    // A file given by the caller is not remembered as the library.
    RVStr remembered;
    ReadSettingString("IconListFile", remembered);
    EXPECT_EQ(std::string(remembered.CStr()), "");
}

TEST_F(SelectIconForm, ALibraryOfMoreThanThreeIconsIsOfferedNextTime)
{
    struct Case { const char* name; std::string browsed; std::string remembered; };
    // The small library goes first, while the setting is still empty: two icons are not more than
    // three, so nothing is stored, but five are, and that path is.
    for (const Case& c : {Case{"two icons", small, ""}, Case{"five icons", library, Win(library)}}) {
        t.AnswerFile(Win(c.browsed));
        t.OnModal<TFormSelectIcon>([&](TFormSelectIcon& f) {
            t.Press(&f, "ButtonBrowse");
            EXPECT_EQ(f.EditFile->Text(), Win(c.browsed));
            f.ListViewIcons->ClickItem(f.ListViewIcons->Items()[1]);
            t.Press(&f, "ButtonOk");
        });
        TFormSelectIcon form;
        EXPECT_NE(form.Execute(), nullptr) << c.name;
        RVStr remembered;
        ReadSettingString("IconListFile", remembered);
        EXPECT_EQ(std::string(remembered.CStr()), c.remembered) << c.name;
    }
    EXPECT_EQ(t.FileDialogs()[0].title, "#1019");
    EXPECT_EQ(t.FileDialogs()[0].filter, "#1020");
    // Nothing is browsed this time: the form opens with the stored library already listed.
    t.OnModal<TFormSelectIcon>([&](TFormSelectIcon& f) {
        EXPECT_EQ(f.EditFile->Text(), Win(library));
        EXPECT_EQ(f.ListViewIcons->Items().Count(), 5);
        t.Press(&f, "ButtonCancel");
    });
    TFormSelectIcon form;
    EXPECT_EQ(form.Execute(), nullptr);
}

} // namespace
