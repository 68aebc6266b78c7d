// The network media settings as the disc window and the tray menu run them: the
// catalogue takes the chosen folder, or none.
#include "mountdisc_fixture.h"

#include "mediainfo/mediainfo.h"
#include "mirel/netconfig.h"
#include "platform/vcl/tray.h"

namespace {

using halverd::test::HostOf;
using mireltest::MountDisc_;

} // namespace

TEST_F(MountDisc_, TheNetworkSettingsGiveTheCatalogueItsFolder)
{
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    std::filesystem::create_directories(HostOf("C:\\Shared"));
    t->OnModal<TFormNetConfig>([&](TFormNetConfig& f) {
        EXPECT_FALSE(w->isEnabled());
        f.EditMediainfo->SetText("C:\\Shared\\Media");
        f.ButtonOk->Click();
    });
    w->MenuSpecial->Click();
    w->MenuSpecialMediainfo->Click();
    EXPECT_TRUE(w->isEnabled());
    ASSERT_NE(form->MediaInfo(), nullptr);
    EXPECT_EQ(form->MediaInfo()->GetPath(), "C:\\Shared\\Media");
    EXPECT_TRUE(IsMediaInfoFolder("C:\\Shared\\Media"));

    // From the tray menu, an empty folder: no catalogue in use.
    t->OnModal<TFormNetConfig>([&](TFormNetConfig& f) {
        EXPECT_EQ(f.EditMediainfo->Text(), "C:\\Shared\\Media");
        f.EditMediainfo->SetText("");
        f.ButtonOk->Click();
    });
    form->ShowWindows(false);
    ASSERT_EQ(vcl::TrayIcons().size(), 1u);
    vcl::TrayIcons()[0]->RightClick();
    form->PopupMenu->Menu()->hide();
    ASSERT_TRUE(form->MenuNetConfig->Enabled());
    form->MenuNetConfig->Click();
    EXPECT_EQ(form->MediaInfo()->GetPath(), "");
    EXPECT_EQ(vcl::TrayIcons().size(), 1u);   // back in the tray
}
