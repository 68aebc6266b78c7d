// TFormMain in this process over the real adapter daemon: the road of a mount with
// its refusals, a disc another drive holds, a disc whose folder has gone, and the
// disc password.
#include "mainform_fixture.h"

#include "forms/formstack2.h"
#include "forms/program_wiring.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "mirel/mountdisc.h"
#include "mirel/netmedia.h"
#include "mirel/password.h"
#include "mediainfo/misserver.h"
#include "mirel/shortcuts.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/tray.h"
#include "rvl/rvpasshash.h"
#include "rvl/rvshlink.h"
#include "rvl/rvsys.h"
#include "virtual/export.h"
#include "platform/adapterstart.h"
#include "platform/atoms.h"
#include "platform/clock.h"
#include "platform/daemon.h"
#include "platform/handle.h"
#include "platform/kernelobj.h"
#include "platform/profile.h"
#include "rvl/rvregistry.h"
#include "scsi/drives.h"
#include "support/run_capture.h"
#include "support/scoped_env.h"
#include "vcl/support/form_test.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using halverd::test::HostOf;
using mireltest::MainForm_;

} // namespace

// One adapter serves the whole road: this process asks its device list once per
// adapter start.
TEST_F(MainForm_, TheRoadOfAMount)
{
    {
        SCOPED_TRACE("MountsAndEjectsWithTheStatusFile");
        RVQuarn* alpha = Disc("Alpha0");
        ASSERT_NE(alpha, nullptr);
        ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
        EXPECT_EQ(Status("Drive0", "Name"), "Alpha0");
        EXPECT_EQ(Status("Drive0", "Path"), alpha->Folder());
        EXPECT_EQ(Status("Disc0", "Name"), "Alpha0");
        // The disc the drive already holds: at once, nothing asked.
        EXPECT_TRUE(form->MountDisc(alpha, Drive(0)));
        EXPECT_TRUE(form->MountDisc(nullptr, Drive(0)));
        EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
        EXPECT_EQ(Status("Drive0", "Path"), "");
        EXPECT_EQ(Status("Drive0", "Status"), "<missing>");
        EXPECT_EQ(t->Boxes().size(), 0u);
        EmptyDrives();
    }
    {
        SCOPED_TRACE("ADiscAnotherDriveHoldsMovesOver");
        RVQuarn* alpha = Disc("Alpha1");
        ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
        ASSERT_TRUE(form->MountDisc(alpha, Drive(1)));
        EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
        EXPECT_EQ(Drive(1)->MountedDisc(), alpha);
        EXPECT_EQ(Status("Drive0", "Path"), "");
        EXPECT_EQ(Status("Drive1", "Name"), "Alpha1");
        EmptyDrives();
    }
    {
        SCOPED_TRACE("RefusalsLeaveTheDriveAsItWas");
        RVQuarn* alpha = Disc("Alpha2");
        RVQuarn* beta = Disc("Beta2");
        t->AnswerBox(vcl::IDOK);
        t->AnswerBox(vcl::IDOK);
        alpha->Version = 300;   // made by a newer program
        EXPECT_FALSE(form->MountDisc(alpha, Drive(0)));
        alpha->Version = 28;
        ASSERT_TRUE(form->MountDisc(beta, Drive(0)));
        ASSERT_TRUE(Drive(0)->Drive()->LoadEject(TRAY_LOAD_LOCK));   // a program keeps the disc in
        EXPECT_FALSE(form->MountDisc(alpha, Drive(0)));
        EXPECT_EQ(Drive(0)->MountedDisc(), beta);
        Drive(0)->Drive()->LoadEject(TRAY_ALLOW_REMOVAL);
        ASSERT_EQ(t->Boxes().size(), 2u);
        EXPECT_EQ(t->Boxes()[0].text, "#886");
        EXPECT_EQ(t->Boxes()[1].text, "#1139");
        EmptyDrives();
    }
    {
        SCOPED_TRACE("ADiscWhoseFolderHasGoneIsReportedNotMounted");
        RVQuarn* alpha = Disc("Alpha3");
        const std::string folder = alpha->Folder();
        std::filesystem::rename(folder, folder + " moved");
        EXPECT_FALSE(form->MountDisc(alpha, Drive(0)));
        EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
        // Handed over by a second start, it is named to the user.
        t->AnswerBox(vcl::IDOK);
        platform::ATOM atom = platform::GlobalAddAtom(folder.c_str());
        form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, atom);
        ASSERT_EQ(t->Boxes().size(), 3u);
        EXPECT_EQ(t->Boxes()[2].text, "#538 " + folder);
        EXPECT_EQ(Status("Drive0", "Path"), "");
        EmptyDrives();
    }
    {
        SCOPED_TRACE("APasswordIsAskedUnlessTheDriveHeldTheDiscAtTheLastEnd");
        RVQuarn* alpha = Disc("Alpha4");
        alpha->SetPassword("Secret7");
        t->OnModal<TFormPassword>([](TFormPassword& f) { f.ButtonCancel->Click(); });
        EXPECT_FALSE(form->MountDisc(alpha, Drive(0)));
        EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
        t->OnModal<TFormPassword>([](TFormPassword& f) {
            f.MaskEdit->Type("Secret7");
            f.ButtonOk->Click();
        });
        EXPECT_TRUE(form->MountDisc(alpha, Drive(0)));
        ASSERT_TRUE(form->MountDisc(nullptr, Drive(0)));
        Drive(0)->PendingDisc = alpha;
        EXPECT_TRUE(form->MountDisc(alpha, Drive(0)));
        EXPECT_EQ(t->ModalForms().size(), 2u);   // the two mounts that asked
        EmptyDrives();
    }
    {
        SCOPED_TRACE("RunStateRequestsAreServedAndTheStateRestored");
        ASSERT_TRUE(SetMirelRunStatus(RUNSTATUS_REQ_BLANKDISC, 2));
        form->ServeRunStatusRequest();
        ASSERT_NE(Drive(2)->MountedDisc(), nullptr);
        EXPECT_EQ(Drive(2)->MountedDisc()->GetCdType(), 0x10000);
        EXPECT_EQ(GetMirelRunStatus(), RUNSTATUS_BACKGROUND);
        // A drive that is not there: no blank disc is made for nobody.
        const int discs = form->Discs().Count();
        ASSERT_TRUE(SetMirelRunStatus(RUNSTATUS_REQ_NEWDISC, 7));
        form->ServeRunStatusRequest();
        EXPECT_EQ(form->Discs().Count(), discs);
        EXPECT_EQ(GetMirelRunStatus(), RUNSTATUS_BACKGROUND);
        EmptyDrives();
    }
    {
        SCOPED_TRACE("ADriveAnotherProgramWritesOnKeepsItsDisc");
        RVQuarn* alpha = Disc("Alpha6");
        RVQuarn* beta = Disc("Beta6");
        ASSERT_TRUE(form->MountDisc(beta, Drive(0)));
        // The recording lock a writer holds, under a handle of its own as another
        // program's would be.
        char name[64];
        std::snprintf(name, sizeof name, "KAVRIN LockDrive=%03X", Drive(0)->Drive()->DeviceId & 0xFFF);
        platform::HANDLE writer = platform::CreateMutex(true, name);
        ASSERT_NE(writer, nullptr);
        const std::size_t boxes = t->Boxes().size();
        for (int i = 0; i < 3; ++i) t->AnswerBox(vcl::IDOK);
        EXPECT_FALSE(form->MountDisc(alpha, Drive(0)));
        EXPECT_FALSE(form->MountDisc(nullptr, Drive(0)));
        // Nor does the disc move over to another drive.
        EXPECT_FALSE(form->MountDisc(beta, Drive(1)));
        EXPECT_EQ(Drive(0)->MountedDisc(), beta);
        EXPECT_EQ(Drive(1)->MountedDisc(), nullptr);
        ASSERT_EQ(t->Boxes().size(), boxes + 3);
        for (std::size_t i = boxes; i < boxes + 3; ++i) EXPECT_EQ(t->Boxes()[i].text, "#1139");
        platform::CloseHandle(writer);
        EXPECT_TRUE(form->MountDisc(beta, Drive(1)));
        EmptyDrives();
    }
}

// The media information server answers from mirel's rack and drives, and the texts
// other computers send come up as boxes, one after another.
TEST_F(MainForm_, TheServerReadsTheRackAndShowsTextsSent)
{
    EXPECT_EQ(TheMediainfoHost().Discs, &form->Discs());
    ASSERT_NE(MediainfoServer(), nullptr);
    RVQuarn* alpha = Disc("Alpha");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(1)));
    unsigned index = 99, letter = 0;
    ASSERT_TRUE(TheMediainfoHost().MountedDrive(alpha->Folder(), index, letter));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(letter, static_cast<unsigned>(Drive(1)->Drive()->Letter()));
    EmptyDrives();
    EXPECT_FALSE(TheMediainfoHost().MountedDrive(alpha->Folder(), index, letter));

    t->AnswerBox(vcl::IDOK);
    t->AnswerBox(vcl::IDOK);
    ASSERT_NE(MediainfoMessages(), nullptr);
    MediainfoMessages()->Add("*The disc is back");
    MediainfoMessages()->Add("!Leaving soon");
    for (int i = 0; i < 100 && t->Boxes().size() < 2; ++i) WaitPumping(50);
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[0].caption, "Media information server");
    EXPECT_EQ(t->Boxes()[0].text, "The disc is back");
    EXPECT_EQ(t->Boxes()[1].text, "Leaving soon");
}

// An export archive arriving by the new-disc notice goes onto the rack with a desktop
// shortcut to its header file, and the archive is gone; deleting the disc takes the
// shortcut and its icon away.
TEST_F(MainForm_, AnArchiveComesOnTheRackWithItsShortcut)
{
    halverd::test::ScopedEnv desktopEnv{"HALVERD_DESKTOP", (roots_.scratch() + "/Desktop").c_str()};
    const std::string desktop = vcl::HostPath(RVGetDesktopPath().CStr());
    std::filesystem::create_directories(desktop);
    RVQuarn* gamma = Disc("Gamma");
    const std::string archive = roots_.scratch() + "/Gamma.qmu";
    ArchiverRun run;
    ASSERT_EQ(ExportDisc(*gamma, archive, false, run), EXPORT_DONE) << run.Output;
    const int before = form->Discs().Count();

    form->HandleSuiteMessage(WM_MIREL_NEWDISC, 0, platform::GlobalAddAtom(vcl::WindowsPath(archive).c_str()));
    ASSERT_EQ(form->Discs().Count(), before + 1);
    RVQuarn* taken = form->Discs().Get(before);
    EXPECT_EQ(taken->DiscName(), "Gamma-2");   // the rack knows a Gamma already
    EXPECT_EQ(vcl::HostPath(taken->Folder()), HostOf("C:\\Halverd\\Gamma-2"));
    RVShellLinkData link;
    ASSERT_TRUE(RVReadShellLinkFile((std::string(RVGetDesktopPath().CStr()) + "\\Gamma-2.desktop").c_str(), link));
    EXPECT_EQ(link.target, taken->HeaderPath());
    EXPECT_TRUE(std::filesystem::exists(vcl::HostPath(link.iconFile))) << link.iconFile;
    EXPECT_FALSE(std::filesystem::exists(archive));

    // A second shortcut to the same disc takes the next free name.
    ASSERT_TRUE(CreateDiscShortcut(taken));
    EXPECT_TRUE(std::filesystem::exists(desktop + "/Gamma-2-2.desktop"));

    ASSERT_TRUE(form->DeleteDisc(taken));
    EXPECT_FALSE(std::filesystem::exists(desktop + "/Gamma-2.desktop"));
    EXPECT_FALSE(std::filesystem::exists(desktop + "/Gamma-2-2.desktop"));
    EXPECT_FALSE(std::filesystem::exists(vcl::HostPath(link.iconFile)));
}

// A second start hands over a disc folder the rack does not know: it goes onto the
// rack and into the first free drive; what cannot be done is said in a box.
TEST_F(MainForm_, ASecondStartsNewDiscGoesOntoTheRackAndIntoAFreeDrive)
{
    RVQuarn* alpha = Disc("Alpha");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
    const std::string delta = DiscFolder("Delta");
    form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, platform::GlobalAddAtom(delta.c_str()));
    RVQuarn* taken = form->Discs().FindByPath(delta, nullptr);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->DiscName(), "Delta");
    EXPECT_EQ(Drive(0)->MountedDisc(), alpha);
    EXPECT_EQ(Drive(1)->MountedDisc(), taken);
    EXPECT_EQ(Status("Drive1", "Name"), "Delta");
    EXPECT_TRUE(t->Boxes().empty());
    // The disc window shows it and stands in for the tray icon.
    ASSERT_NE(FormMountDisc, nullptr);
    EXPECT_TRUE(vcl::TrayIcons().empty());
    EXPECT_FALSE(FormMountDisc->MenuHelpTopic->Visible());
    // The network media window is a window of its own, not held above the disc window.
    ASSERT_NE(FormNetMedia, nullptr);
    EXPECT_EQ(FormNetMedia->parentWidget(), nullptr);

    const std::string plain = roots_.scratch() + "/plain";
    std::filesystem::create_directories(plain);
    t->AnswerBox(vcl::IDOK);
    form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, platform::GlobalAddAtom(plain.c_str()));
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1571 " + plain);

    ASSERT_TRUE(form->MountDisc(Disc("Gamma"), Drive(2)));
    const std::string epsilon = DiscFolder("Epsilon");
    t->AnswerBox(vcl::IDOK);
    form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, platform::GlobalAddAtom(epsilon.c_str()));
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[1].text, "#1572");
    EXPECT_NE(form->Discs().FindByPath(epsilon, nullptr), nullptr);
    form->ShowWindows(false);
    EmptyDrives();
}

// A command that waits (the window's refresh, say) lets messages through: a second
// start's disc that comes then goes into a drive once the command has ended, not lost.
TEST_F(MainForm_, ADiscAskedForWhileACommandWaitsGoesInWhenItEnds)
{
    RVQuarn* alpha = Disc("Alpha");
    form->ShowWindows(true);   // the disc window is up, as after a plain start
    ASSERT_NE(FormMountDisc, nullptr);
    vcl::TObject* refresh = FormMountDisc->MenuViewUpdate;
    ASSERT_TRUE(SetCommandBusy(true, refresh));
    form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, platform::GlobalAddAtom(alpha->Folder().c_str()));
    EXPECT_EQ(Drive(0)->MountedDisc(), nullptr) << "nothing goes in while the command runs";
    SetCommandBusy(false, refresh);
    // The next second of the main timer hands the request on.
    Tick();
    for (int i = 0; i < 100 && Drive(0)->MountedDisc() != alpha; ++i) WaitPumping(50);
    EXPECT_EQ(Drive(0)->MountedDisc(), alpha);
    EXPECT_EQ(Status("Drive0", "Name"), "Alpha");
    EXPECT_TRUE(t->Boxes().empty());
    form->ShowWindows(false);
    EmptyDrives();
}

// An end asked for (mirel -Exit, the session's end) while a command waits with the
// disc window open does not take the window away under the command: it comes after.
TEST_F(MainForm_, AnEndAskedForWhileACommandWaitsComesAfterIt)
{
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    vcl::TObject* refresh = FormMountDisc->MenuViewUpdate;
    ASSERT_TRUE(SetCommandBusy(true, refresh));
    form->HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
    EXPECT_NE(FormMountDisc, nullptr) << "the window the command runs in stays";
    EXPECT_EQ(form->ModalResult(), 0);
    SetCommandBusy(false, refresh);
    Tick();
    for (int i = 0; i < 100 && form->ModalResult() == 0; ++i) WaitPumping(50);
    EXPECT_NE(form->ModalResult(), 0) << "the end came once the command was over";
    EXPECT_EQ(FormMountDisc, nullptr);
}

// mirel -Exit while a mount from the disc window asks for the disc's password: the
// question closes unanswered, the mount is given up, and the end that follows takes out
// the disc mirel put in.
TEST_F(MainForm_, AnEndWhileADiscPasswordIsAskedClosesTheQuestionAndTakesOutMirelsDisc)
{
    RVQuarn* alpha = Disc("Alpha");
    RVQuarn* beta = Disc("Beta");
    beta->SetPassword("Secret7");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
    const std::string letter(1, static_cast<char>(Drive(0)->Drive()->Letter()));
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    bool asked = false;
    t->OnModal<TFormPassword>([&](TFormPassword&) {
        asked = true;
        form->HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0);
    });
    ASSERT_TRUE(FormMountDisc->SelectDiscAt(beta->Folder()));
    FormMountDisc->MenuOperationMountClick(FormMountDisc->MenuOperationMount);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Drive(1)->MountedDisc(), nullptr);
    EXPECT_TRUE(t->Boxes().empty());
    ASSERT_TRUE(vcl::Application->Terminated()) << "the end waits for nobody";
    // What the program does once its loop has ended.
    delete form;
    form = nullptr;
    int code = -1;
    const std::string listed = mireltest::RunCapture(std::string(VDRIVECTL_PATH) + " list 2>&1", &code);
    const std::size_t at = listed.find(letter + ": ");
    ASSERT_NE(at, std::string::npos) << listed;
    EXPECT_NE(listed.substr(at, listed.find('\n', at) - at).find(" empty"), std::string::npos) << listed;
}

// With every drive full, Mount in the disc window and a second start naming a disc of
// the rack say why the disc does not go in.
TEST_F(MainForm_, WithEveryDriveFullMountSaysSo)
{
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(form->MountDisc(Disc("Disc" + std::to_string(i)), Drive(i)));
    RVQuarn* delta = Disc("Delta");
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    ASSERT_TRUE(FormMountDisc->SelectDiscAt(delta->Folder()));
    t->AnswerBox(vcl::IDOK);
    FormMountDisc->MenuOperationMountClick(FormMountDisc->MenuOperationMount);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1597");
    form->ShowWindows(false);
    t->AnswerBox(vcl::IDOK);
    form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, platform::GlobalAddAtom(delta->Folder().c_str()));
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[1].text, "#1597");
    EXPECT_EQ(form->Drives().FindByDisc(delta), nullptr);
    form->ShowWindows(false);
    EmptyDrives();
}

// A password kept from an earlier session is only a hash: the right password still
// opens the disc, a wrong one is refused, and a cancelled question is no failure.
TEST_F(MainForm_, ADiscPasswordKeptAsAHashStillOpensTheDisc)
{
    RVQuarn* alpha = Disc("Alpha");
    alpha->SetStoredPassword(RvHashPassword("Secret7"));
    ASSERT_TRUE(alpha->Password().empty());
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    t->OnModal<TFormPassword>([](TFormPassword& f) { f.ButtonCancel->Click(); });
    ASSERT_TRUE(FormMountDisc->SelectDiscAt(alpha->Folder()));
    FormMountDisc->MenuOperationMountClick(FormMountDisc->MenuOperationMount);
    EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
    EXPECT_TRUE(t->Boxes().empty());   // the user's choice, not "could not be mounted"
    t->AnswerBox(vcl::IDOK);
    t->OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("secret7");
        f.ButtonOk->Click();
        f.MaskEdit->SetText("");
        f.MaskEdit->Type("Secret7");
        f.ButtonOk->Click();
    });
    FormMountDisc->MenuOperationMountClick(FormMountDisc->MenuOperationMount);
    EXPECT_EQ(Drive(0)->MountedDisc(), alpha);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1026");
    form->ShowWindows(false);
    EmptyDrives();
}

// The tray host may start after mirel, or start again: the icon follows it.
TEST_F(MainForm_, TheTrayIconFollowsATrayHostThatComesLater)
{
    bool host = false;
    vcl::SetTrayHostProbe([&host] { return host; });
    struct Restore {
        ~Restore() { vcl::SetTrayHostProbe(nullptr); }
    } restore;
    form->EnterTaskTray(true);
    ASSERT_EQ(vcl::TrayIcons().size(), 1u);
    vcl::TTrayIcon* icon = vcl::TrayIcons()[0];
    EXPECT_FALSE(icon->OnDesktop());
    form->Timer->SetTag(1);
    form->Timer->SetEnabled(true);
    form->TimerTimer(form->Timer);
    EXPECT_FALSE(icon->OnDesktop());
    host = true;
    form->TimerTimer(form->Timer);   // an even tick leaves the tray alone
    EXPECT_FALSE(icon->OnDesktop());
    form->TimerTimer(form->Timer);
    form->Timer->SetEnabled(false);
    EXPECT_TRUE(icon->OnDesktop());
    EXPECT_TRUE(icon->Visible());
    form->EnterTaskTray(false);
}

// The exchange program travels with the discs: copied into the default disc folder's
// "porter" folder, renewed only when the program beside mirel is newer.
TEST_F(MainForm_, TheExchangeProgramIsCopiedBesideTheDiscs)
{
    const std::string programs = roots_.scratch() + "/programs";
    std::filesystem::create_directories(programs);
    halverd::test::WriteFile(programs + "/pellix", "exchange v1");
    halverd::test::WriteFile(programs + "/mirel", "");
    const std::string testProgram = ProgramPath();
    SetProgramPath(vcl::WindowsPath(programs + "/mirel"));
    const std::string discs = roots_.scratch() + "/discs-home";
    std::filesystem::create_directories(discs);
    form->SetDefaultDiscFolder(vcl::WindowsPath(discs));

    form->CopyExchangeProgram();
    EXPECT_EQ(halverd::test::ReadFile(discs + "/porter/pellix"), "exchange v1");
    // A copy as new as the program stays; a newer program replaces it.
    halverd::test::WriteFile(discs + "/porter/pellix", "kept");
    std::filesystem::last_write_time(programs + "/pellix",
                                     std::filesystem::last_write_time(discs + "/porter/pellix") - std::chrono::hours(1));
    form->CopyExchangeProgram();
    EXPECT_EQ(halverd::test::ReadFile(discs + "/porter/pellix"), "kept");
    halverd::test::WriteFile(programs + "/pellix", "exchange v2");
    std::filesystem::last_write_time(programs + "/pellix",
                                     std::filesystem::last_write_time(discs + "/porter/pellix") + std::chrono::hours(1));
    form->CopyExchangeProgram();
    EXPECT_EQ(halverd::test::ReadFile(discs + "/porter/pellix"), "exchange v2");
    SetProgramPath(testProgram);
}

namespace {

// The same over the NT adapter (morvid), the default platform.
class MainFormNt_ : public MainForm_ {
protected:
    MainFormNt_() : nt_("HALVERD_PLATFORM", nullptr) {}
    halverd::test::ScopedEnv nt_;
};

} // namespace

// Right after an eject the drive takes the next disc, whether a user's command or a
// second start brings it.
TEST_F(MainFormNt_, ADiscGoesIntoADriveRightAfterAnEject)
{
    ASSERT_FALSE(RVIsWin9x());
    RVQuarn* alpha = Disc("Alpha");
    RVQuarn* beta = Disc("Beta");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
    ASSERT_TRUE(form->MountDisc(nullptr, Drive(0)));
    EXPECT_TRUE(form->MountDisc(beta, Drive(0))) << std::hex << beta->LastError();
    EXPECT_EQ(Drive(0)->MountedDisc(), beta);
    ASSERT_TRUE(form->MountDisc(nullptr, Drive(0)));
    form->HandleSuiteMessage(WM_MIREL_OPENFILE, 0, platform::GlobalAddAtom(alpha->Folder().c_str()));
    EXPECT_EQ(Drive(0)->MountedDisc(), alpha);
    EXPECT_TRUE(t->Boxes().empty());
    EmptyDrives();
}

// The window's font: the user's, else on a Japanese system showing the English texts
// the font those texts name; otherwise the one the window has.
TEST_F(MainForm_, EnglishTextsOnAJapaneseSystemTakeTheirOwnFont)
{
    const QString before = form->font().family();
    ASSERT_NE(before, "#179");
    const bool english = EnglishTexts;
    struct Case { const char* language; bool english; const char* setting; QString family; };
    for (const Case& c : {Case{"ja", true, nullptr, "#179"}, Case{"ja", false, nullptr, before},
                          Case{"en", true, nullptr, before}, Case{"ja", true, "Chosen Sans", "Chosen Sans"}}) {
        SCOPED_TRACE(std::string(c.language) + (c.english ? " english" : " own") + (c.setting ? " set" : ""));
        halverd::test::ScopedEnv language("HALVERD_LANGUAGE", c.language);
        EnglishTexts = c.english;
        if (c.setting) WriteSettingString("FontName", c.setting);
        form->setFont(QFont(before));
        form->ChooseFont();
        EXPECT_EQ(form->font().family(), c.family);
    }
    EnglishTexts = english;
}
