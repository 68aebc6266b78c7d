// What the shared copy and build dialogs ask of mirel while it runs: the copy dialog
// takes mirel's icon out of the notification area while it shows and gives it back
// unless the disc window is open; the rack and the busy word are mirel's.
#include "mainform_fixture.h"

#include "forms/copydisc_form.h"
#include "forms/managerservices.h"
#include "mirel/mountdisc.h"
#include "platform/vcl/tray.h"

namespace {

using mireltest::MainForm_;

} // namespace

TEST_F(MainForm_, TheSharedDialogsAskTheRunningManager)
{
    EXPECT_EQ(Manager().DiscList(), &form->Discs());
    // The busy word is mirel's: a dialog's command waits while mirel's timer runs.
    ASSERT_TRUE(TakeCommandBusy(true, form->Timer));
    EXPECT_FALSE(TakeCommandBusy(true, form->Timer));
    ASSERT_TRUE(TakeCommandBusy(false, form->Timer));

    struct Case { const char* name; bool discWindow; };
    for (const Case& c : {Case{"hidden", false}, Case{"with the disc window", true}}) {
        form->ShowWindows(c.discWindow);
        EXPECT_EQ(Manager().DiscWindowOpen(), c.discWindow) << c.name;
        bool trayWhileShown = true;
        t->OnModal<TFormCopyDisc>([&](TFormCopyDisc& f) {
            trayWhileShown = !vcl::TrayIcons().empty();
            f.Close();
        });
        EXPECT_FALSE(form->CopyRealDisc(0)) << c.name;
        EXPECT_FALSE(trayWhileShown) << c.name;
        EXPECT_EQ(vcl::TrayIcons().size(), c.discWindow ? 0u : 1u) << c.name;
    }
    form->ShowWindows(false);
}
