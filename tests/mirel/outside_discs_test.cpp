// The virtual drives as other programs use them beside mirel: the disc window shows
// the disc each drive's record holds, whoever put it in, and follows another
// program's loads and ejects at the next tick; mirel takes out only the discs it put
// in or the user chose to replace. A remembered disc whose drive another program
// filled waits for that drive and goes back once it is free. A lowered drive count
// says which discs have no drive to go back to, and a drive that went leaves no letter
// or mount folder behind.
// A mounted disc renamed stays in its drive under its new folder.
#include "mountdisc_fixture.h"

#include "common/signal.h"
#include "mirel/dproperties.h"
#include "mirel/vdcfg.h"
#include "platform/atoms.h"
#include "platform/msgbox.h"
#include "platform/vcl/paths.h"
#include "scsi/aspicommands.h"
#include "scsi/drives.h"

#include <cstring>

namespace {

using mireltest::MountDisc_;
using mireltest::Quote;
using mireltest::RunCapture;

class OutsideDiscs_ : public MountDisc_ {
protected:
    // vdrivectl, run as another program on this computer would run it.
    std::string Ctl(const std::string& args)
    {
        int code = -1;
        const std::string out = RunCapture(std::string(VDRIVECTL_PATH) + " " + args + " 2>&1", &code);
        EXPECT_EQ(code, 0) << args << ": " << out;
        return out;
    }
    std::string Letter(int i)
    {
        if (form) letters_[i] = static_cast<char>(Drive(i)->Drive()->Letter());
        return std::string(1, letters_[i]);
    }
    std::string Caption(int i) { return FormMountDisc->ListViewDrive->Items()[i]->Caption(); }
    std::string Shown(int i, const std::string& name) { return "(" + Letter(i) + ":)  " + name; }
    // The line vdrivectl lists for the drive: "E: 1 001 loaded /folder".
    std::string Listed(int i)
    {
        const std::string out = Ctl("list");
        std::size_t at = out.find(Letter(i) + ": ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    }
    char letters_[4] = {};   // kept for after mirel's end
};

TEST_F(OutsideDiscs_, TheDrivePaneShowsAndFollowsDiscsOtherProgramsLoad)
{
    RVQuarn* alpha = Disc("Alpha");
    RVQuarn* beta = Disc("Beta");
    const std::string delta = DiscFolder("Delta");   // not on the rack
    // A second start right after another program filled the first drive: its disc
    // goes into a free drive, not over the other one.
    Ctl("mount " + Letter(0) + " " + Quote(delta));
    form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, platform::GlobalAddAtom(beta->Folder().c_str()));
    EXPECT_EQ(Drive(1)->MountedDisc(), beta);
    EXPECT_NE(Listed(0).find(" loaded " + delta), std::string::npos) << Listed(0);

    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    EXPECT_EQ(Caption(0), Shown(0, "Delta"));
    EXPECT_EQ(Caption(1), Shown(1, "Beta"));
    EXPECT_EQ(Status("Drive0", "Name"), "Delta");

    // A rack disc another program loads shows in the pane and in the rack's drive
    // column at the next tick, and stays after a refresh.
    Ctl("mount " + Letter(2) + " " + Quote(alpha->Folder()));
    Tick();
    EXPECT_EQ(Caption(2), Shown(2, "Alpha"));
    EXPECT_EQ(Drive(2)->MountedDisc(), alpha);
    vcl::TListItems& rack = FormMountDisc->ListViewDisc->Items();
    for (int i = 0; i < rack.Count(); ++i) {
        if (FormMountDisc->DiscOfItem(rack[i]) != alpha) continue;
        EXPECT_EQ(Column(rack[i], 3), Letter(2) + ":");
    }
    FormMountDisc->MenuViewUpdateClick(FormMountDisc->MenuViewUpdate);
    EXPECT_EQ(Caption(0), Shown(0, "Delta"));
    EXPECT_EQ(Caption(2), Shown(2, "Alpha"));

    // Taken out by another program, mirel's disc or not: empty at the next tick.
    Ctl("eject " + Letter(2));
    Ctl("eject " + Letter(1));
    Tick();
    EXPECT_EQ(Drive(2)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(1)->MountedDisc(), nullptr);
    EXPECT_EQ(Caption(2).find("Alpha"), std::string::npos) << Caption(2);
    EXPECT_EQ(Caption(1).find("Beta"), std::string::npos) << Caption(1);

    // mirel's end takes out its own discs only.
    ASSERT_TRUE(form->MountDisc(beta, Drive(1)));
    form->ShowWindows(false);
    delete form;
    form = nullptr;
    EXPECT_NE(Listed(0).find(" loaded " + delta), std::string::npos) << Listed(0);
    EXPECT_NE(Listed(1).find(" empty"), std::string::npos) << Listed(1);
    Ctl("eject " + Letter(0));
}

// At the next start the remembered discs go back, but a drive another program filled
// meanwhile keeps its disc, and the box names, once, the disc waiting for it. The disc
// stays remembered through an end and goes back at the start after the drive is free.
TEST_F(OutsideDiscs_, ARememberedDiscWhoseDriveAnotherProgramFilledIsNamedAndGoesBackOnceItIsFree)
{
    ASSERT_TRUE(form->MountDisc(Disc("Alpha"), Drive(0)));
    ASSERT_TRUE(form->MountDisc(Disc("Beta"), Drive(1)));
    const std::string first = Letter(0), second = Letter(1);
    auto restart = [this] {
        delete form;
        form = new TFormMain({"-RunService"});
        form->Timer->SetEnabled(false);
    };
    delete form;
    form = nullptr;
    Ctl("mount " + second + " " + Quote(DiscFolder("Delta")));
    form = new TFormMain({"-RunService"});
    form->Timer->SetEnabled(false);
    const std::size_t before = t->Boxes().size();
    t->AnswerBox(platform::IDOK);
    for (int i = 0; i < 3; ++i) Tick();
    ASSERT_NE(Drive(0)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(0)->MountedDisc()->DiscName(), "Alpha");
    ASSERT_NE(Drive(1)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(1)->MountedDisc()->DiscName(), "Delta");
    ASSERT_EQ(t->Boxes().size(), before + 1);
    EXPECT_EQ(t->Boxes()[before].text, "#1596 " + second + ": Beta");

    // Ended with the other disc in, which stays; taken out by its program; a new start.
    restart();
    EXPECT_NE(Listed(1).find(" loaded "), std::string::npos) << Listed(1);
    Ctl("eject " + second);
    restart();
    Tick();
    ASSERT_NE(Drive(1)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(1)->MountedDisc()->DiscName(), "Beta");
    EXPECT_TRUE(Drive(1)->LoadedHere());
    EXPECT_EQ(t->Boxes().size(), before + 1);
    EmptyDrives();
}

// A restart of the adapter (a new drive count) takes out every disc. Another program's
// disc goes back as that program's, the disc waiting behind it stays remembered, and
// mirel's own disc goes back as mirel's: its end takes out only its own.
TEST_F(OutsideDiscs_, AnAdapterRestartKeepsAnotherProgramsDiscTheirsAndTheWaitingDiscRemembered)
{
    RVQuarn* beta = Disc("Beta");
    ASSERT_TRUE(form->MountDisc(beta, Drive(1)));
    const std::string first = Letter(0), second = Letter(1);
    delete form;
    form = nullptr;
    Ctl("mount " + second + " " + Quote(DiscFolder("Delta")));
    form = new TFormMain({"-RunService"});
    form->Timer->SetEnabled(false);
    ASSERT_TRUE(form->MountDisc(Disc("Alpha"), Drive(0)));
    t->AnswerBox(platform::IDOK);   // Beta waits for its drive
    for (int i = 0; i < 2; ++i) Tick();
    ASSERT_NE(Drive(1)->PendingDisc, nullptr);
    const std::string betaFolder = Drive(1)->PendingDisc->Folder();

    form->RestartAdapter();
    for (int i = 0; i < 2; ++i) Tick();
    ASSERT_NE(Drive(0)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(0)->MountedDisc()->DiscName(), "Alpha");
    EXPECT_TRUE(Drive(0)->LoadedHere());
    ASSERT_NE(Drive(1)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(1)->MountedDisc()->DiscName(), "Delta");
    EXPECT_FALSE(Drive(1)->LoadedHere());
    ASSERT_NE(Drive(1)->PendingDisc, nullptr);
    EXPECT_EQ(Drive(1)->PendingDisc->Folder(), betaFolder);

    delete form;
    form = nullptr;
    EXPECT_NE(Listed(0).find(" empty"), std::string::npos) << Listed(0);
    EXPECT_NE(Listed(1).find(" loaded "), std::string::npos) << Listed(1);
    std::string remembered;
    EXPECT_TRUE(ReadSettingStringF("Drive%d", 1, remembered));
    EXPECT_EQ(remembered, betaFolder);
    Ctl("eject " + second);
}

// A disc mirel put in and an end could not take out (the program was killed) is in the
// drive it remembered at the next start: it is mirel's own, and its end takes it out.
TEST_F(OutsideDiscs_, ARememberedDiscStillInItsDriveIsMirelsOwnAtTheNextStart)
{
    ASSERT_TRUE(form->MountDisc(Disc("Alpha"), Drive(0)));
    const std::string folder = vcl::HostPath(Drive(0)->MountedDisc()->Folder());
    const std::string first = Letter(0);
    delete form;
    form = nullptr;
    // As the killed program left it: the disc in its drive, remembered for it.
    Ctl("mount " + first + " " + Quote(folder));
    form = new TFormMain({"-RunService"});
    form->Timer->SetEnabled(false);
    Tick();
    ASSERT_NE(Drive(0)->MountedDisc(), nullptr);
    EXPECT_TRUE(Drive(0)->LoadedHere());
    delete form;
    form = nullptr;
    EXPECT_NE(Listed(0).find(" empty"), std::string::npos) << Listed(0);
}

// Four drives lowered to two and raised to three: the box names the disc that has no
// drive to go back to, and the fourth drive leaves neither its letter nor its folder.
TEST_F(OutsideDiscs_, ADriveThatGoesSaysWhichDiscsCannotGoBackAndLeavesNothing)
{
    SKIP_WITHOUT_CD_FILE_SYSTEM();
    // The 9x adapter's entry, where its drive count is kept.
    RVRegistry2 adapter(platform::HKEY_LOCAL_MACHINE, nullptr);
    ASSERT_TRUE(adapter.OpenKey(platform::HKEY_LOCAL_MACHINE, "\\Enum\\Root\\SCSIAdapter\\0000", true));
    adapter.WriteString("Mfg", "KAVRIN Virtual Drive Adapter");
    adapter.WriteString("AdapterSettings", "DriveCount=3 AssignMode=0");
    auto setCount = [&](int count) {
        t->OnModal<TFormConfig>([count](TFormConfig& f) {
            while (f.UpDownCount->Position() < count) f.UpDownCount->Click(vcl::btNext);
            while (f.UpDownCount->Position() > count) f.UpDownCount->Click(vcl::btPrev);
            f.ButtonOk->Click();
        });
        t->AnswerBox(platform::IDYES);
        EXPECT_EQ(RunDriveSettings(nullptr), vcl::mrOk);
    };
    setCount(4);
    ASSERT_EQ(form->Drives().Count(), 4);
    const char fourth = Letter(3)[0];
    ASSERT_TRUE(form->MountDisc(Disc("Alpha"), Drive(0)));
    ASSERT_TRUE(form->MountDisc(DiscWith("Gamma", {{"readme.txt", "on Gamma\n"}}), Drive(3)));
    Mounted(Drive(3), "readme.txt");
    const std::size_t before = t->Boxes().size();

    setCount(2);
    ASSERT_EQ(t->Boxes().size(), before + 1);
    EXPECT_EQ(t->Boxes()[before].text, "#951 4 2\n\n#953 " + std::string(1, fourth) + ": Gamma");
    setCount(3);
    ASSERT_EQ(form->Drives().Count(), 3);
    ASSERT_EQ(t->Boxes().size(), before + 2);
    EXPECT_EQ(t->Boxes()[before + 1].text, "#951 2 3");

    const std::string folder = CdFileSystem::DriveFolder(fourth);
    platform::DriveEntry row;
    EXPECT_FALSE(platform::LookupDrive(fourth, row)) << row.folder;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(platform::LookupDrive(Letter(i)[0], row)) << Letter(i);
    EmptyDrives();
}

TEST_F(OutsideDiscs_, AMountedDiscRenamedInPropertiesStaysInItsDrive)
{
    RVQuarn* alpha = Disc("Alpha");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
    mireltest::CustomModeOn custom;   // the properties command shows in custom mode
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    TFormMountDisc* w = FormMountDisc;
    w->ListViewDrive->SetSelected(w->ListViewDrive->Items()[0]);
    w->SetActiveControl(w->ListViewDrive);
    w->MenuView->Click();
    t->OnModal<TFormDProperties>([](TFormDProperties& f) {
        f.EditName->SetText("Omega");
        f.ButtonOk->Click();
    });
    w->MenuViewShowProperties->Click();
    ASSERT_EQ(alpha->DiscName(), "Omega");
    const std::string moved = vcl::HostPath(alpha->Folder());
    ASSERT_TRUE(std::filesystem::exists(moved)) << moved;

    // The adapter reads the disc from where it is now.
    EXPECT_NE(Listed(0).find(" loaded " + moved), std::string::npos) << Listed(0);
    EXPECT_TRUE(ReadsIso(Drive(0)));
    Tick();
    EXPECT_EQ(Drive(0)->MountedDisc(), alpha);
    EXPECT_EQ(Caption(0), Shown(0, "Omega"));
    form->ShowWindows(false);
    EmptyDrives();
}

} // namespace
