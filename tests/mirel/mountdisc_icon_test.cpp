// A disc's icon changed from the disc window in custom mode: the icon picked from an
// icon library becomes the icon file in the disc's folder and the disc's icon.
#include "mountdisc_fixture.h"

#include "forms/selecticon_form.h"
#include "forms/icon_library.h"
#include "platform/vcl/paths.h"

#include <QImage>

namespace {

using mireltest::CustomModeOn;
using mireltest::MountDisc_;

} // namespace

TEST_F(MountDisc_, ADiscTakesTheIconPickedForIt)
{
    CustomModeOn custom;
    const std::string library = roots_.scratch() + "/library.ico";
    ASSERT_TRUE(disc_form_test::WriteIconLibrary(library, 4));
    RVQuarn* alpha = Disc("Alpha");
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    TFormMountDisc* w = FormMountDisc;
    w->ListViewDisc->SetSelected(w->ListViewDisc->Items()[0]);
    w->PopupMenuRight->Popup(0, 0);
    w->PopupMenuRight->Menu()->hide();
    ASSERT_TRUE(w->pMenuRightChangeIcon->Visible());
    ASSERT_TRUE(w->pMenuRightChangeIcon->Enabled());

    // Cancelled, the disc keeps the icon of its kind.
    t->OnModal<TFormSelectIcon>([&](TFormSelectIcon& f) { t->Press(&f, "ButtonCancel"); });
    w->pMenuRightChangeIcon->Click();
    EXPECT_TRUE(alpha->Icon().File.empty());

    t->OnModal<TFormSelectIcon>([&](TFormSelectIcon& f) {
        f.EditFile->SetText(vcl::WindowsPath(library));
        ASSERT_EQ(f.LoadIcons(), 4);
        f.ListViewIcons->ClickItem(f.ListViewIcons->Items()[2]);
        t->Press(&f, "ButtonOk");
    });
    w->pMenuRightChangeIcon->Click();
    const std::string file = vcl::HostPath(alpha->Folder()) + "/DISCINFO.ICO";
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString(file), "ICO"));
    EXPECT_EQ(picture.pixel(16, 16), disc_form_test::IconColour(2));
    EXPECT_EQ(vcl::HostPath(alpha->Icon().File), file);
    EXPECT_TRUE(t->Boxes().empty());
    form->ShowWindows(false);
}
