// The disc chooser a writer asks for: offered the rack's discs for a drive, it mounts
// the chosen one and goes; a drive's pending disc is mounted without it; a drop adds a
// disc to its list; a drive that cannot record and a rack of blank discs give a box.
#include "mountdisc_fixture.h"

#include "common/modes.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/makeblank.h"
#include "mirel/selectdisc.h"
#include "platform/atoms.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/tray.h"
#include "scsi/drives.h"

namespace {

using mireltest::CustomModeOn;
using mireltest::MountDisc_;

void Offer(TFormMain* form, int drive) { form->HandleSuiteMessage(WM_MIREL_SELECTDISC, platform::WPARAM(drive) << 16, 0); }

void OfferNamed(TFormMain* form, int drive, const std::string& offer)
{
    form->HandleSuiteMessage(WM_MIREL_SELECTDISC, platform::WPARAM(drive) << 16, platform::GlobalAddAtom(offer.c_str()));
}

void WaitClosed()
{
    for (int i = 0; i < 50 && FormSelectDisc; ++i) WaitPumping(20);
}

} // namespace

TEST_F(MountDisc_, TheChooserMountsTheChosenDiscAndGoes)
{
    Disc("Alpha");
    Disc("ベータ");
    Offer(form, 1);
    ASSERT_NE(FormSelectDisc, nullptr);
    TFormSelectDisc* chooser = FormSelectDisc;
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->Caption(), "#1035");
    EXPECT_EQ(chooser->LabelPrompt->Caption(), "#1036");
    vcl::TListItems& items = chooser->ListViewDiscs->Items();
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items[1]->Caption(), "ベータ  (" + form->Discs().Get(1)->Folder() + ")");
    EXPECT_FALSE(chooser->ButtonOk->Enabled());
    // While it shows, mirel is out of the notification area.
    EXPECT_TRUE(vcl::TrayIcons().empty());

    // A disc dropped from the file manager joins the list, chosen.
    chooser->WMDropFiles({vcl::WindowsPath(DiscFolder("Gamma"))});
    ASSERT_EQ(items.Count(), 3);
    EXPECT_TRUE(items[2]->Selected());
    EXPECT_TRUE(chooser->ButtonOk->Enabled());
    chooser->resize(520, 260);
    EXPECT_TRUE(t->Grab(chooser, GrabPath("mirel-discchooser")));

    chooser->ListViewDiscs->SetSelected(items[1]);
    chooser->ButtonOk->Click();
    WaitClosed();
    EXPECT_EQ(FormSelectDisc, nullptr);
    EXPECT_EQ(Drive(1)->MountedDisc(), form->Discs().Get(1));
    EXPECT_FALSE(vcl::TrayIcons().empty());
    EXPECT_TRUE(t->Boxes().empty());
    EmptyDrives();
}

TEST_F(MountDisc_, APendingDiscIsMountedWithoutTheChooser)
{
    RVQuarn* alpha = Disc("Alpha");
    Drive(2)->PendingDisc = alpha;
    Offer(form, 2);
    WaitClosed();
    EXPECT_EQ(FormSelectDisc, nullptr);
    EXPECT_EQ(Drive(2)->MountedDisc(), alpha);
    EXPECT_TRUE(t->Boxes().empty());
    EmptyDrives();
}

TEST_F(MountDisc_, NothingToChooseForADriveThatCannotRecord)
{
    Blank("Leer");
    int plain = -1;
    for (int i = 0; i < form->Drives().Count() && plain < 0; ++i)
        if (!Drive(i)->Drive()->IsRecorder()) plain = i;
    if (plain < 0) GTEST_SKIP() << "every virtual drive records";
    t->AnswerBox(vcl::IDOK);
    Offer(form, plain);
    WaitClosed();
    EXPECT_EQ(FormSelectDisc, nullptr);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#977");
}

TEST_F(MountDisc_, TheTrayIconOpensTheWindowsUnlessAWriterRuns)
{
    form->ShowWindows(false);
    ASSERT_EQ(vcl::TrayIcons().size(), 1u);
    vcl::TTrayIcon* tray = vcl::TrayIcons()[0];
    // ostrel runs: the icon says so instead.
    platform::HANDLE ostrel = nullptr;
    ASSERT_FALSE(CreateNamedMutex(LangText(28), &ostrel));
    ASSERT_NE(ostrel, nullptr);
    t->AnswerBox(vcl::IDOK);
    t->AnswerBox(vcl::IDOK);
    tray->DblClick();
    tray->RightClick();
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[0].text, "#131");
    EXPECT_EQ(t->Boxes()[1].text, "#131");
    EXPECT_EQ(FormMountDisc, nullptr);
    platform::CloseHandle(ostrel);

    // The menu offers what is built, ostrel while it does not run.
    tray->RightClick();
    form->PopupMenu->Menu()->hide();
    EXPECT_TRUE(form->MenuOstrel->Enabled());
    EXPECT_TRUE(form->MenuPellixXfer->Enabled());
    EXPECT_TRUE(form->MenuNetConfig->Enabled());
    EXPECT_FALSE(form->MenuDebug->Visible());
    form->MenuHalverd->Click();
    ASSERT_NE(FormMountDisc, nullptr);
    EXPECT_TRUE(vcl::TrayIcons().empty());
    form->ShowWindows(false);
    ASSERT_EQ(vcl::TrayIcons().size(), 1u);
    vcl::TrayIcons()[0]->DblClick();
    EXPECT_NE(FormMountDisc, nullptr);
    EXPECT_EQ(t->Boxes().size(), 2u);
}

// The chooser makes a blank disc through the blank disc dialog; while it waits, a show
// request brings it forward instead of the disc window; a chooser that goes takes the
// writer's offer of a name with it, and in custom mode it goes by itself.
TEST_F(MountDisc_, TheChooserMakesABlankDiscAndTakesTheOfferWithIt)
{
    int recorder = -1;
    for (int i = 0; i < form->Drives().Count() && recorder < 0; ++i)
        if (Drive(i)->Drive()->IsRecorder()) recorder = i;
    ASSERT_GE(recorder, 0);
    Disc("Alpha");
    OfferNamed(form, recorder, "-|Offered|333311");
    ASSERT_NE(FormSelectDisc, nullptr);
    TFormSelectDisc* chooser = FormSelectDisc;
    EXPECT_TRUE(chooser->ButtonBlank->Enabled());
    form->ShowWindows(true);
    EXPECT_EQ(FormMountDisc, nullptr);
    EXPECT_EQ(FormSelectDisc, chooser);
    EXPECT_EQ(GetOwnRunStatus(), RUNSTATUS_ACTIVE);

    form->LastBlank() = {WinForm(roots_.scratch()), "", 0};
    t->OnModal<TFormMakeBlank>([&](TFormMakeBlank& f) {
        f.EditName->SetText("Fresh");
        f.ComboBoxSize->Pick(0);
        f.ButtonOk->Click();
    });
    chooser->ButtonBlank->Click();
    WaitClosed();
    EXPECT_EQ(FormSelectDisc, nullptr);
    ASSERT_NE(Drive(recorder)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(recorder)->MountedDisc()->DiscName(), "Fresh");
    EXPECT_EQ(Drive(recorder)->MountedDisc()->GetCdType(), 0x10000);
    EmptyDrives();

    // Cancelled, the chooser forgets the name offered with it.
    OfferNamed(form, recorder, "-|Offered|333311");
    ASSERT_NE(FormSelectDisc, nullptr);
    FormSelectDisc->ButtonCancel->Click();
    WaitClosed();
    EXPECT_EQ(FormSelectDisc, nullptr);
    ASSERT_TRUE(SetMirelRunStatus(RUNSTATUS_REQ_NEWDISC, recorder));
    form->ServeRunStatusRequest();
    ASSERT_NE(Drive(recorder)->MountedDisc(), nullptr);
    EXPECT_NE(Drive(recorder)->MountedDisc()->DiscName(), "Offered");
    EmptyDrives();

    // In custom mode it closes after ten seconds without a choice.
    CustomModeOn custom;
    Offer(form, recorder);
    ASSERT_NE(FormSelectDisc, nullptr);
    EXPECT_EQ(FormSelectDisc->Caption(), std::string("#1035 [") + static_cast<char>(Drive(recorder)->Drive()->Letter()) + ":]");
    EXPECT_TRUE(FormSelectDisc->ButtonDelete->Visible());
    for (int tick = 0; tick < 10; ++tick) FormSelectDisc->Timer->Fire();
    EXPECT_NE(FormSelectDisc, nullptr);
    FormSelectDisc->Timer->Fire();
    WaitClosed();
    EXPECT_EQ(FormSelectDisc, nullptr);
    EXPECT_TRUE(t->Boxes().empty());
}
