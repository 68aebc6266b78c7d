// The network media window between two simulated computers: PCA publishes a disc
// through its window; this computer finds PCA's media information folder through the
// network settings dialog, lists the disc, puts it on the rack, mounts it in its own
// adapter's drive and reads it block for block. A third computer is refused the disc
// while this one holds its one use; a wrong password is refused; PCA withdraws and
// restores the disc and this computer's window follows.
#include "mountdisc_fixture.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/regvalues.h"
#include "common/settings.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "mirel/mediafolder.h"
#include "mirel/mmdconfig.h"
#include "mirel/netconfig.h"
#include "mirel/netmedia.h"
#include "mirel/password.h"
#include "platform/msgbox.h"
#include "platform/shares.h"
#include "platform/vcl/application.h"
#include "scsi/aspicommands.h"
#include "support/child_process.h"
#include "support/sim_network.h"
#include "vcl/support/form_test.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using halverd::test::Child;
using halverd::test::SimNetwork;
using mireltest::MountDisc_;

namespace {

constexpr const char* kPassword = "Road42";
constexpr const char* kNewPassword = "Lane17";

// The Windows form of a host path: Z: stands for the host's root on every computer.
std::string WinOf(std::string host)
{
    std::replace(host.begin(), host.end(), '/', '\\');
    return "Z:" + host;
}

// Acts as another computer in a child process: its name, machine, user data and the
// test language file of this computer's program (args: name, machine, program).
void BecomeComputer(const std::vector<std::string>& args)
{
    setenv("HALVERD_COMPUTERNAME", args.at(0).c_str(), 1);
    setenv("HALVERD_MACHINE", args.at(1).c_str(), 1);
    setenv("HALVERD_HOME", (args.at(1) + "/home").c_str(), 1);
    setenv("HALVERD_RUNTIME", (args.at(1) + "/run").c_str(), 1);
    std::filesystem::create_directories(args.at(1) + "/home");
    ResetLanguage();
    SetProgramPath(args.at(2));
    SettingsKeyText = 22;
    RVSetProgramSettingsKey(LangText(22));
    platform::HKEY key = nullptr;
    platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, common::KeyPath(LangText(22)).c_str(), platform::KEY_WRITE,
                             &key);
    platform::RegCloseKey(key);
}

// The forms of a computer in a child process: a form stack, and real-time waits, as
// the protocol waits in real time.
void StartForms()
{
    platform::SetClockSource(nullptr);
    vcl::SetClockTimers(false);
    TheFormStack = new RVFormStack2;
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The next command file the test writes into the folder (1, 2, ...).
std::string NextCommand(const std::string& folder, int& n)
{
    const std::string file = folder + "/" + std::to_string(++n);
    for (;;) {
        std::ifstream in(file);
        std::string command;
        if (in >> command) return command;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Publishes the disc through the network media window with "Ask for a password"
// ticked (and a use limit of one), and says how many entries the window then lists.
void PublishWithPassword(halverd::test::FormTest& t, TFormNetMedia& window, RVQuarn& disc, bool limitOne)
{
    t.OnModal<TFormMmdConfig>([limitOne](TFormMmdConfig& f) {
        if (limitOne) {
            if (!f.CheckBoxAccessLimit->Checked()) f.CheckBoxAccessLimit->Click();
            for (int i = 0; i < 3; ++i) f.UpDownAccessLimit->Click(vcl::btPrev);
        }
        if (!f.CheckBoxPassword->Checked()) f.CheckBoxPassword->Click();
        f.MaskEditPassword->Type(kPassword);
        f.ButtonOk->Click();
    });
    t.OnModal<TFormPassword>([](TFormPassword& f) {   // the new password, typed again
        f.MaskEdit->Type(kPassword);
        f.ButtonOk->Click();
    });
    RVMediaItem* entry = window.PublishDisc(disc);
    window.UpdateDisc();
    Say(std::string(entry ? "published " : "refused ") + std::to_string(window.ListViewMediaItem->Items().Count()));
}

} // namespace

// PCA: shares its media information folder MI and its disc folder DISCS, serves the
// media information protocol, publishes the disc Road through its network media window
// with a use limit of one and a password, then withdraws and restores it on command.
// args: name, machine, program, disc folder (host), command folder.
HALVERD_CHILD(PublishingComputer)
{
    BecomeComputer(args);
    halverd::test::FormTest t;
    StartForms();
    const std::string net = platform::NetworkRoot() + "/" + args.at(0);
    std::filesystem::create_directories(net + "/MI");
    WriteFirstCatalogue(WinOf(net + "/MI"), args.at(0), "MI", "Media of " + args.at(0));
    platform::NetShareAdd({"MI", WinOf(net + "/MI"), "", 0});
    platform::NetShareAdd({"DISCS", WinOf(net + "/DISCS"), "", 0});
    RVMediaInfo catalogue;
    const bool found = catalogue.SetPath("\\\\" + args.at(0) + "\\MI") && catalogue.Load();
    TThreadMediainfoServer server;
    server.SlotWaitMs = 2000;
    server.Resume();
    if (!found || !server.Start()) {
        Say("failed");
        return 1;
    }
    TFormNetMedia window(nullptr);
    RVQuarn disc;
    if (!disc.Load(WinOf(args.at(3)))) {
        Say("no disc");
        return 1;
    }
    PublishWithPassword(t, window, disc, true);
    int n = 0;
    for (;;) {
        const std::string command = NextCommand(args.at(4), n);
        if (command == "withdraw") {
            window.ListViewMediaItem->SetSelected(window.ListViewMediaItem->Items()[0]);
            // An owner withdrawing a protected disc may be asked its password.
            t.OnModal<TFormPassword>([](TFormPassword& f) {
                f.MaskEdit->Type(kPassword);
                f.ButtonOk->Click();
            });
            window.MenuEditDeleteClick(window.MenuEditDelete);
            Say("withdrawn " + std::to_string(window.ListViewMediaItem->Items().Count()));
        } else if (command == "restore") {
            window.MenuEditUndoClick(window.MenuEditUndo);
            Say("restored " + std::to_string(window.ListViewMediaItem->Items().Count()));
        } else {
            break;
        }
    }
    server.Stop();
    delete TheFormStack;
    TheFormStack = nullptr;
    return 0;
}

// A third computer that wants the disc's one use: takes it and gives it back at once.
// args: name, machine, program, folder, entry id.
HALVERD_CHILD(SecondUser)
{
    BecomeComputer(args);
    RVMediaInfo catalogue;
    RVMediaItem* item = catalogue.SetPath(args.at(3)) && catalogue.Load() ? catalogue.FindById(args.at(4)) : nullptr;
    if (!item) {
        Say("missing");
        return 1;
    }
    const bool taken = catalogue.AcquireItem(item);
    char line[64];
    std::snprintf(line, sizeof line, "%s %X", taken ? "admitted" : "refused", taken ? 0 : catalogue.LastError());
    if (taken) catalogue.ReleaseItem(item);
    Say(line);
    return 0;
}

// PC1 as the README sets it up, with roots of its own: the test has shared its disc
// folder C:\MIREL as MEDIA with the share tool and linked it under the network. It
// takes the folder the network media settings propose, opens the network media
// window, publishes the disc C:\MIREL\Road there asking for a password, and serves
// until told to quit. args: name, machine, program, command folder.
HALVERD_CHILD(ReadmePublisher)
{
    BecomeComputer(args);
    halverd::test::FormTest t;
    StartForms();
    RVMediaInfo catalogue;
    TThreadMediainfoServer server;
    server.SlotWaitMs = 2000;
    server.Resume();
    if (!server.Start()) {
        Say("failed");
        return 1;
    }
    std::string folder;
    t.OnModal<TFormNetConfig>([&folder](TFormNetConfig& f) {
        folder = f.EditMediainfo->Text();
        f.ButtonOk->Click();
    });
    {
        TFormNetConfig settings(nullptr);
        if (!settings.Execute() || !catalogue.Load(folder)) {
            Say("no folder " + folder);
            return 1;
        }
    }
    TFormNetMedia window(nullptr);
    window.Open();
    RVQuarn disc;
    if (!window.isVisible() || !disc.Load("C:\\MIREL\\Road")) {
        Say("no window or disc in " + folder);
        return 1;
    }
    PublishWithPassword(t, window, disc, false);
    int n = 0;
    while (NextCommand(args.at(3), n) == "repassword") {
        // File > Publish Settings: the owner proves the password and sets a new one.
        window.ListViewMediaItem->SetSelected(window.ListViewMediaItem->Items()[0]);
        t.OnModal<TFormPassword>([](TFormPassword& f) {
            f.MaskEdit->Type(kPassword);
            f.ButtonOk->Click();
        });
        t.OnModal<TFormMmdConfig>([](TFormMmdConfig& f) {
            f.MaskEditPassword->SetText("");
            f.MaskEditPassword->Type(kNewPassword);
            f.ButtonOk->Click();
        });
        t.OnModal<TFormPassword>([](TFormPassword& f) {   // the new password, typed again
            f.MaskEdit->Type(kNewPassword);
            f.ButtonOk->Click();
        });
        window.MenuFile->Click();
        window.MenuFilePermit->Click();
        RVMediaInfo saved;
        RVMediaItem* item = saved.Load(folder) ? saved.FindById("Road@" + args.at(0)) : nullptr;
        Say(item && item->CheckPassword(kNewPassword) && !item->CheckPassword(kPassword) ? "repassworded" : "unchanged");
    }
    server.Stop();
    delete TheFormStack;
    TheFormStack = nullptr;
    return 0;
}

namespace {

class NetMediaRoad_ : public mireltest::MountDisc_ {
protected:
    // The network's folders exist before the adapter starts, so that it reaches them.
    SimNetwork net{roots_, {"TESTPC", "PCA", "PCC", "PC1"}};

    // Writes the next command for the publishing computer and reads its answer.
    std::string Tell(Child& pca, const std::string& command)
    {
        halverd::test::WriteFile(commands + "/" + std::to_string(++sent), command + "\n");
        std::string line;
        EXPECT_TRUE(pca.ReadLine(line, 30000)) << command;
        return line;
    }
    std::string Program() const { return WinOf(halverd::test::HostOf(kProgram)); }
    // An ISO image of files that differ block by block, as a virtual disc folder.
    void MakeRoadDisc(std::string& iso, const std::string& folder)
    {
        const std::string src = roots_.scratch() + "/road files";
        std::filesystem::create_directories(src);
        std::string bytes;
        for (unsigned i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7919u + i / 2048) & 0xFF);
        halverd::test::WriteFile(src + "/data.bin", bytes);
        halverd::test::WriteFile(src + "/readme.txt", "published by PCA\n");
        iso = roots_.scratch() + "/road.iso";
        int code = -1;
        std::string out = halverd::test::RunCapture("xorriso -as mkisofs -quiet -V ROAD -o " + halverd::test::Quote(iso) + " " + halverd::test::Quote(src) + " 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
        out = halverd::test::RunCapture(std::string(VDISC_PATH) + " image " + halverd::test::Quote(folder) + " " + halverd::test::Quote(iso) + " 2>&1", &code);
        EXPECT_EQ(code, 0) << out;
    }
    std::string SecondUser()
    {
        Child pcc = Child::Start("SecondUser", {"PCC", net.machine("PCC"), Program(), "\\\\PCA\\MI", "Road@PCA"});
        std::string line;
        EXPECT_TRUE(pcc.ReadLine(line, 30000));
        pcc.Wait();
        return line;
    }
    // PC1's disc on the rack and in the first drive, mounted with its password.
    void MountPc1Disc(std::optional<Child>& pc1, std::string& iso, RVQuarn*& road)
    {
        ASSERT_NO_FATAL_FAILURE(RackPc1Disc(pc1, iso, road));
        t->OnModal<TFormPassword>([](TFormPassword& f) {
            f.MaskEdit->Type(kPassword);
            f.ButtonOk->Click();
        });
        ASSERT_TRUE(form->MountDisc(road, Drive(0)));
    }
    // The README's "Two computers on one machine" up to PC1's disc on this computer's
    // rack, the disc window open (steps 1 to 3 and Put on the Rack).
    void RackPc1Disc(std::optional<Child>& pc1, std::string& iso, RVQuarn*& road)
    {
        // Step 1, with PC1's variables.
        const std::string pc1Root = net.machine("PC1");
        const std::string discs = pc1Root + "/c/MIREL";
        std::filesystem::create_directories(discs);
        int code = -1;
        const std::string out = halverd::test::RunCapture(
            "HALVERD_COMPUTERNAME=PC1 HALVERD_HOME=" + halverd::test::Quote(pc1Root + "/home") +
                " HALVERD_MACHINE=" + halverd::test::Quote(pc1Root) + " HALVERD_RUNTIME=" +
                halverd::test::Quote(pc1Root + "/run") + " " + NETSHARE_PATH + " add MEDIA " +
                halverd::test::Quote(discs) + " 2>&1",
            &code);
        ASSERT_EQ(code, 0) << out;
        std::filesystem::create_directory_symlink(discs, net.net() + "/PC1/MEDIA");

        // Step 2: PC1 publishes the disc Road of its disc folder.
        MakeRoadDisc(iso, discs + "/Road");
        std::filesystem::create_directories(commands);
        pc1.emplace(Child::Start("ReadmePublisher", {"PC1", pc1Root, Program(), commands}));
        std::string line;
        ASSERT_TRUE(pc1->ReadLine(line, 60000));
        ASSERT_EQ(line, "published 1");

        // Step 3: Tools > Network Media Settings proposes PC1's folder, inside its share.
        form->ShowWindows(true);
        TFormMountDisc* w = FormMountDisc;
        ASSERT_NE(w, nullptr);
        t->OnModal<TFormNetConfig>([](TFormNetConfig& f) {
            EXPECT_EQ(f.EditMediainfo->Text(), "\\\\PC1\\MEDIA\\#1160");
            f.ButtonOk->Click();
        });
        w->MenuSpecial->Click();
        w->MenuSpecialMediainfo->Click();
        EXPECT_EQ(form->MediaInfo()->GetPath(), "\\\\PC1\\MEDIA\\#1160");

        // Network > Network Media lists the disc; Edit > Put on the Rack.
        w->PopupMenuMediaInfo1->Click();
        ASSERT_TRUE(FormNetMedia->isVisible());
        vcl::TListItems& rows = FormNetMedia->ListViewMediaItem->Items();
        ASSERT_EQ(rows.Count(), 1);
        EXPECT_EQ(rows[0]->Caption(), "Road@PC1");
        FormNetMedia->ListViewMediaItem->SetSelected(rows[0]);
        FormNetMedia->MenuEdit->Click();
        FormNetMedia->MenuEditMountRack->Click();
        road = form->Discs().FindByPath("\\\\PC1\\MEDIA\\Road", "PC1");
        ASSERT_NE(road, nullptr);
    }
    std::string commands = roots_.scratch() + "/commands";
    int sent = 0;
};

// The blocks of the disc in the drive, read through the SCSI layer as any program
// reads them.
std::string ReadBack(RVQuarnd* drive, int blocks)
{
    if (!drive->Drive()->IsReady(10)) return "not ready";
    std::string out(static_cast<std::size_t>(blocks) * 2048, '\0');
    for (int lba = 0; lba < blocks; lba += 16) {
        const int n = std::min(16, blocks - lba);
        if (AspiReadData(drive->Drive()->DeviceId, lba, n, &out[static_cast<std::size_t>(lba) * 2048]) != 0)
            return "unreadable at " + std::to_string(lba);
    }
    return out;
}

} // namespace

TEST_F(NetMediaRoad_, AnotherComputersDiscIsFoundListedMountedAndReadWithinItsOwnersRules)
{
    std::string iso;
    const std::string folder = net.net() + "/PCA/DISCS/Road";
    MakeRoadDisc(iso, folder);
    std::filesystem::create_directories(commands);
    Child pca = Child::Start("PublishingComputer", {"PCA", net.machine("PCA"), Program(), folder, commands});
    std::string line;
    ASSERT_TRUE(pca.ReadLine(line, 60000));
    ASSERT_EQ(line, "published 1");

    // The disc window opens the network media window; no folder is chosen yet, so the
    // network settings ask the computers of the network.
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    ASSERT_NE(FormNetMedia, nullptr);
    EXPECT_FALSE(FormNetMedia->isVisible());
    t->AnswerBox(vcl::IDYES);
    t->OnModal<TFormNetConfig>([](TFormNetConfig& f) {
        f.ComboBox->Pick("PCA");
        EXPECT_EQ(f.EditMediainfo->Text(), "\\\\PCA\\MI");
        f.ButtonOk->Click();
    });
    FormMountDisc->MenuOperationOpenMifClick(FormMountDisc->MenuOperationOpenMif);
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#995");
    ASSERT_TRUE(FormNetMedia->isVisible());
    vcl::TListItems& rows = FormNetMedia->ListViewMediaItem->Items();
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]->Caption(), "Road@PCA");
    EXPECT_EQ(Column(rows[0], 0), "0 / 1");
    EXPECT_EQ(Column(rows[0], 1), "#495");
    EXPECT_EQ(Column(rows[0], 4), "\\\\PCA\\DISCS\\Road");
    EXPECT_EQ(FormNetMedia->StatusBar->SimpleText(), "#1575");
    EXPECT_TRUE(t->Grab(FormNetMedia, GrabPath("mirel-netmedia")));

    // Put on the rack from the window, then mounted: a wrong password is refused.
    FormNetMedia->ListViewMediaItem->SetSelected(rows[0]);
    FormNetMedia->MenuEditMountRackClick(FormNetMedia->MenuEditMountRack);
    RVQuarn* road = form->Discs().FindByPath("\\\\PCA\\DISCS\\Road", "PCA");
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->Owner(), "PCA");
    t->OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("Wrong1");
        f.ButtonOk->Click();
        if (f.ModalResult() == vcl::mrNone) f.ButtonCancel->Click();
    });
    t->AnswerBox(vcl::IDOK);   // the password box says it was wrong
    EXPECT_FALSE(form->MountDisc(road, Drive(0)));
    EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
    t->OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type(kPassword);
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(form->MountDisc(road, Drive(0)));

    // Block for block the disc PCA published.
    const std::string source = halverd::test::ReadFile(iso);
    ASSERT_EQ(source.size() % 2048, 0u);
    const std::string read = ReadBack(Drive(0), static_cast<int>(source.size() / 2048));
    EXPECT_TRUE(read == source) << read.substr(0, 40);

    // The disc's one use is this computer's: a third computer is refused, and admitted
    // once this computer ejects it.
    FormNetMedia->MenuViewUpdateClick(nullptr);
    EXPECT_EQ(Column(rows[0], 0), "1 / 1");
    EXPECT_EQ(SecondUser(), "refused 800D");
    ASSERT_TRUE(form->MountDisc(nullptr, Drive(0)));
    EXPECT_EQ(SecondUser(), "admitted 0");

    // PCA withdraws the disc and this window no longer lists it; restored, it is back.
    EXPECT_EQ(Tell(pca, "withdraw"), "withdrawn 0");
    FormNetMedia->MenuViewUpdateClick(nullptr);
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(Tell(pca, "restore"), "restored 1");
    FormNetMedia->MenuViewUpdateClick(nullptr);
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]->Caption(), "Road@PCA");
    halverd::test::WriteFile(commands + "/" + std::to_string(++sent), "quit\n");
    EXPECT_EQ(pca.Wait(), 0);
}

// The README's "Two computers on one machine", step by step. PC1, a process with roots
// of its own, has its disc folder shared with the share tool and linked under the
// network, and publishes a disc with a password; this computer plays PC2: it takes
// the folder its network media settings propose, puts PC1's disc on its rack from
// the network media window and mounts it with the password, which PC1 checks.
TEST_F(NetMediaRoad_, TheReadmesTwoComputersPublishAndMountADiscWithItsPassword)
{
    std::optional<Child> pc1;
    std::string iso;
    RVQuarn* road = nullptr;
    ASSERT_NO_FATAL_FAILURE(RackPc1Disc(pc1, iso, road));
    TFormMountDisc* w = FormMountDisc;

    // Operation > Mount, with the password typed.
    ASSERT_TRUE(w->SelectDiscAt(road->Folder()));
    t->OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type(kPassword);
        f.ButtonOk->Click();
    });
    w->MenuOperation->Click();
    w->MenuOperationMount->Click();
    EXPECT_TRUE(t->Boxes().empty()) << t->Boxes().front().text;
    ASSERT_EQ(Drive(0)->MountedDisc(), road);
    const std::string source = halverd::test::ReadFile(iso);
    EXPECT_TRUE(ReadBack(Drive(0), static_cast<int>(source.size() / 2048)) == source);
    halverd::test::WriteFile(commands + "/1", "quit\n");
    EXPECT_EQ(pc1->Wait(), 0);
}

// PC1's disc comes back at this computer's next start only through its owner's check:
// the password it was mounted with goes back to PC1, which admits it until it sets a
// new one; then the start asks for the password, naming the disc and its drive, and
// PC1 refuses the old one.
TEST_F(NetMediaRoad_, AnotherComputersRememberedDiscComesBackOnlyWithThePasswordItsOwnerAccepts)
{
    std::optional<Child> pc1;
    std::string iso;
    RVQuarn* road = nullptr;
    ASSERT_NO_FATAL_FAILURE(MountPc1Disc(pc1, iso, road));
    const std::string folder = road->Folder();
    const std::string letter(1, static_cast<char>(Drive(0)->Drive()->Letter()));
    auto restart = [this] {
        form->ShowWindows(false);
        delete form;
        form = new TFormMain({"-RunService"});
        form->Timer->SetEnabled(false);
        Tick();
    };

    // The owner keeps its password: the disc is back with no question.
    restart();
    ASSERT_NE(Drive(0)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(0)->MountedDisc()->Folder(), folder);

    // File > Publish Settings on PC1 sets a new password.
    ASSERT_EQ(Tell(*pc1, "repassword"), "repassworded");
    std::string title;
    t->OnModal<TFormPassword>([&title](TFormPassword& f) {
        title = f.LabelTitle->Caption();
        f.MaskEdit->Type(kPassword);
        f.ButtonOk->Click();   // PC1 refuses the old one
        f.MaskEdit->Type(kNewPassword);
        f.ButtonOk->Click();
    });
    t->AnswerBox(vcl::IDOK);
    const std::size_t before = t->Boxes().size();
    restart();
    EXPECT_EQ(title, "#1800 Road " + letter);
    ASSERT_EQ(t->Boxes().size(), before + 1);
    EXPECT_EQ(t->Boxes()[before].text, "#1026");
    ASSERT_NE(Drive(0)->MountedDisc(), nullptr);
    EXPECT_EQ(Drive(0)->MountedDisc()->Folder(), folder);
    const std::string source = halverd::test::ReadFile(iso);
    EXPECT_TRUE(ReadBack(Drive(0), static_cast<int>(source.size() / 2048)) == source);
    form->MountDisc(nullptr, Drive(0));
    halverd::test::WriteFile(commands + "/" + std::to_string(++sent), "quit\n");
    EXPECT_EQ(pc1->Wait(), 0);
}

// With PC1's media information service ended, its owner does not answer: the start
// says so, once, without a password question, and the disc waits, still remembered;
// the right password typed meanwhile is said as unchecked, not as wrong.
TEST_F(NetMediaRoad_, ARememberedDiscWhoseOwnerDoesNotAnswerWaitsForIt)
{
    std::optional<Child> pc1;
    std::string iso;
    RVQuarn* road = nullptr;
    ASSERT_NO_FATAL_FAILURE(MountPc1Disc(pc1, iso, road));
    const std::string folder = road->Folder();
    const std::string letter(1, static_cast<char>(Drive(0)->Drive()->Letter()));
    form->ShowWindows(false);
    delete form;
    form = nullptr;
    halverd::test::WriteFile(commands + "/" + std::to_string(++sent), "quit\n");
    ASSERT_EQ(pc1->Wait(), 0);

    t->AnswerBox(vcl::IDOK);
    const std::size_t before = t->Boxes().size();
    form = new TFormMain({"-RunService"});
    form->Timer->SetEnabled(false);
    for (int i = 0; i < 3; ++i) Tick();
    ASSERT_EQ(t->Boxes().size(), before + 1);
    EXPECT_EQ(t->Boxes()[before].text, "#2040 Road " + letter);
    EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
    ASSERT_NE(Drive(0)->PendingDisc, nullptr);
    EXPECT_EQ(Drive(0)->PendingDisc->Folder(), folder);

    // The password typed for it in another drive cannot be checked either.
    t->OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type(kPassword);
        f.ButtonOk->Click();
        f.ButtonCancel->Click();
    });
    t->AnswerBox(vcl::IDOK);
    EXPECT_FALSE(form->MountDisc(Drive(0)->PendingDisc, Drive(1)));
    ASSERT_EQ(t->Boxes().size(), before + 2);
    EXPECT_EQ(t->Boxes()[before + 1].text, "#2041 Road");

    delete form;
    form = nullptr;
    std::string remembered;
    EXPECT_TRUE(ReadSettingStringF("Drive%d", 0, remembered));
    EXPECT_EQ(remembered, folder);
}

namespace {

// This computer's own catalogue in C:\MI, shared as MI and chosen, the windows shown.
void ShowOwnSharedCatalogue(TFormMain& form)
{
    std::filesystem::create_directories(halverd::test::HostOf("C:\\MI"));
    ASSERT_TRUE(WriteFirstCatalogue("C:\\MI", "TESTPC", "MI", "Shared"));
    ASSERT_EQ(platform::NetShareAdd({"MI", "C:\\MI", "", 0}), 0u);
    ASSERT_TRUE(form.MediaInfo()->SetPath("\\\\TESTPC\\MI"));
    form.ShowWindows(true);
}

} // namespace

// This computer publishes a disc of its rack through the disc window's command while
// the network media window shows its own folder.
TEST_F(MountDisc_, TheDiscWindowPublishesADiscOfTheRackIntoTheShownFolder)
{
    RVQuarn* alpha = Disc("Alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(platform::NetShareAdd({"DISCS", WinForm(roots_.scratch() + "/discs"), "", 0}), 0u);
    ASSERT_NO_FATAL_FAILURE(ShowOwnSharedCatalogue(*form));
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);

    // Publishing is offered once the network media window shows.
    w->ListViewDisc->SetSelected(w->ListViewDisc->Items()[0]);
    w->MenuOperation->Click();
    EXPECT_FALSE(w->MenuOperationRegistMif->Enabled());
    EXPECT_TRUE(w->MenuOperationOpenMif->Enabled());
    w->MenuOperationOpenMif->Click();
    ASSERT_TRUE(FormNetMedia->isVisible());
    EXPECT_EQ(FormNetMedia->ListViewMediaItem->Items().Count(), 0);
    w->ListViewDisc->SetSelected(w->ListViewDisc->Items()[0]);
    w->MenuOperation->Click();
    ASSERT_TRUE(w->MenuOperationRegistMif->Enabled());
    t->OnModal<TFormMmdConfig>([](TFormMmdConfig& f) { f.ButtonOk->Click(); });
    w->MenuOperationRegistMif->Click();
    vcl::TListItems& rows = FormNetMedia->ListViewMediaItem->Items();
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows[0]->Caption(), "Alpha@TESTPC");
    EXPECT_EQ(Column(rows[0], 0), "#824");
    EXPECT_EQ(Column(rows[0], 4), "\\\\TESTPC\\DISCS\\Alpha");
    EXPECT_EQ(alpha->MediaInfo(), std::vector<std::string>{"\\\\TESTPC\\MI"});
    EXPECT_TRUE(w->IsPublished(alpha));
}

// A folder slow to answer (another computer holds its lock for a while) still opens a
// window that takes the keys: the timer, running while the disc window waits for the
// open, must not leave it disabled with nothing focused.
TEST_F(MountDisc_, TheNetworkMediaWindowOfASlowFolderOpensReadyForTheKeys)
{
    ASSERT_NO_FATAL_FAILURE(ShowOwnSharedCatalogue(*form));
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);

    const std::filesystem::path lock = halverd::test::HostOf("C:\\MI") + "/" + MEDIAINFO_LOCK;
    std::filesystem::create_directory(lock);
    std::thread other([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        std::filesystem::remove(lock);
    });
    w->MenuOperation->Click();
    w->MenuOperationOpenMif->Click();
    other.join();
    ASSERT_TRUE(FormNetMedia->isVisible());
    EXPECT_TRUE(FormNetMedia->isEnabled());
    EXPECT_EQ(FormNetMedia->ActiveControl(), FormNetMedia->ListViewMediaItem);
    EXPECT_TRUE(w->isEnabled());
}

namespace {

// A numbered text of a language source as a user reads it on a menu: without its
// accelerator mark and the dots of a dialog's command.
std::string MenuWords(const std::string& source, int n)
{
    std::istringstream lines(halverd::test::ReadFile(halverd::test::SourceDir() + "/lang/" + source));
    const std::string head = std::to_string(n) + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(head, 0) != 0) continue;
        std::string words = line.substr(head.size());
        words.erase(std::remove(words.begin(), words.end(), '&'), words.end());
        if (words.size() > 3 && words.compare(words.size() - 3, 3, "...") == 0) words.resize(words.size() - 3);
        return words;
    }
    return "text " + std::to_string(n) + " missing";
}

// The README's two computers say how a disc gets into the disc folder, that starting
// mirel with it mounts it, where Network Media and Publish are, the password's second
// question and why mediainfo asks under a name of its own.
TEST(Readme, TheTwoComputersStepsNameWhatTheUserMeets)
{
    const std::string readme = halverd::test::ReadFile(halverd::test::SourceDir() + "/README.md");
    const std::size_t start = readme.find("### Two computers on one machine");
    ASSERT_NE(start, std::string::npos);
    const std::string part = readme.substr(start, readme.find("\n## ", start) - start);
    const std::string tool = halverd::test::ReadFile(halverd::test::SourceDir() + "/tools/mediainfo/mediainfo.cpp");
    const std::string inUse = "the media information slot of this computer is in use";
    ASSERT_NE(tool.find("\"" + inUse + "\""), std::string::npos);
    for (const std::string& words :
         {std::string("vdisc image"), "Tools > " + MenuWords("mirel.txt", 464), std::string("first free drive, `D:`"),
          MenuWords("mirel.txt", 392) + " on the menu of the " + MenuWords("mirel.txt", 389) + " button",
          "Operation > " + MenuWords("mirel.txt", 456), "Operation > " + MenuWords("mirel.txt", 455),
          "\"" + MenuWords("mirel.txt", 1024) + "\"", "\"" + inUse + "\""})
        EXPECT_NE(part.find(words), std::string::npos) << words << " in:\n" << part;
    // The disc window's menu bar has no Network menu.
    EXPECT_EQ(part.find("Network >"), std::string::npos) << part;
}

} // namespace
