// The wizard driven as a user drives it, headless: its pages, an installation of the
// suite from an install source assembled from this build, the installed mirel run with
// a disc, and the uninstaller taking it all away again but what the user made.
#include "setup_fixture.h"

#include "platform/adapterstart.h"
#include "platform/atoms.h"
#include "platform/codepage.h"
#include "platform/daemon.h"
#include "platform/drives.h"
#include "platform/handle.h"
#include "platform/kernelobj.h"
#include "platform/profile.h"
#include "platform/roots.h"
#include "platform/services.h"
#include "platform/winmsg.h"
#include "rvl/rvpath.h"
#include "rvl/rvshlink.h"
#include "setup/main.h"
#include "support/image_disc.h"
#include "support/run_program.h"
#include "support/running_program.h"
#include "vcl/support/form_test.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <fstream>

using namespace setuptest;
using halverd::test::BinaryDir;
using halverd::test::FormTest;
using halverd::test::Running;
using halverd::test::WaitUntil;
using halverd::test::SourceDir;

namespace {

class Wizard_ : public SetupTest {
protected:
    // A source folder with a stand-in main program that notes its start, and a script.
    void SmallSource(const std::string& script)
    {
        ASSERT_TRUE(WriteFile(Host("source/mirel"), "#!/bin/sh\necho started >> \"" + Host("started") + "\"\n"));
        ::chmod(Host("source/mirel").c_str(), 0755);
        Source("setup", "the installer");
        Script(script);
    }
    static void Type(TEdit* edit, const std::string& text)
    {
        edit->SetText(text);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(edit, &release);
    }
    // From the welcome page to the folder page, with the owner's name typed.
    void WalkToFolder(TFormMain& form, const std::string& owner = "Ann")
    {
        form.Button2->Click();
        form.CheckBoxLicense->Click();
        form.Button2->Click();
        Type(form.EditOwner, owner);
        form.Button2->Click();
    }
    // On to the copying page, into the proposed folder.
    void WalkToInstall(TFormMain& form, const std::string& owner = "Ann")
    {
        WalkToFolder(form, owner);
        form.Button2->Click();
    }
    std::string InstallerIn(const std::string& folder) const { return Win(folder + "/setup"); }
    // The process a service's status file names.
    static int StatusOwner(const std::string& statusFile)
    {
        std::ifstream in(statusFile);
        long field = 0;
        for (int i = 0; i < 7 && in >> field;)
            if (++i == 7)
                return static_cast<int>(field);
        return 0;
    }
    // Gone, or ended and waiting to be collected.
    static bool Ended(int pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    }
    static platform::DWORD ServiceState(platform::SC_HANDLE service)
    {
        platform::SERVICE_STATUS status{};
        return platform::QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    }
    static bool PostAtomToMirel(std::uint32_t msg, const std::string& text)
    {
        platform::HWND window = platform::FindWindow("TFormDummy", "KAVRIN Virtual Disc");
        platform::ATOM atom = platform::GlobalAddAtom(text.c_str());
        return window && atom && platform::PostMessage(window, msg, 0, atom);
    }
    // A value of the status file the installed mirel keeps in its folder.
    std::string InstalledStatus(const std::string& section, const std::string& key) const
    {
        char value[300] = {};
        platform::GetPrivateProfileString(section.c_str(), key.c_str(), "<missing>", value, sizeof value,
                                          "C:\\Program Files\\KAVRIN\\Pirsel\\HALVERD.INI");
        return value;
    }

    FormTest t;
};

TEST_F(Wizard_, ThePagesFollowTheLicenceAndTheOwnersName)
{
    SmallSource("[Common]\nProductName=Pirsel\n");
    TFormMain form(nullptr, InstallerIn("source"), {});
    ASSERT_FALSE(form.EndsWithoutWindow());
    EXPECT_EQ(form.Caption(), "KAVRIN Installer");
    EXPECT_TRUE(form.PanelWellCome->Visible());
    EXPECT_FALSE(form.Button1->Enabled());
    EXPECT_EQ(form.Button2->Caption(), "Next >");
    EXPECT_EQ(form.EditInstallDirectory->Text(), "C:\\Program Files\\KAVRIN\\Pirsel");

    form.Button2->Click();
    EXPECT_TRUE(form.PanelLicense->Visible());
    EXPECT_FALSE(form.Button2->Enabled());
    form.CheckBoxLicense->Click();
    EXPECT_TRUE(form.Button2->Enabled());
    form.Button2->Click();
    EXPECT_TRUE(form.PanelUserData->Visible());
    EXPECT_TRUE(form.Button1->Enabled());
    EXPECT_FALSE(form.Button2->Enabled());   // no owner yet
    Type(form.EditOwner, "Ann");
    EXPECT_TRUE(form.Button2->Enabled());
    Type(form.EditOwner, "");
    EXPECT_FALSE(form.Button2->Enabled());
    // Back clears the licence box, so Next waits for it again.
    form.Button1->Click();
    EXPECT_TRUE(form.PanelLicense->Visible());
    EXPECT_FALSE(form.CheckBoxLicense->Checked());
    EXPECT_FALSE(form.Button2->Enabled());

    form.Button0->Click();
    EXPECT_TRUE(form.JapaneseMode());
    EXPECT_EQ(form.Button0->Caption(), "ENGLISH");
    EXPECT_EQ(form.Button2->Caption(), platform::Utf8ToAnsi("先へ >>"));

    // A chosen folder gets the application's name.
    form.CheckBoxLicense->Click();
    form.Button2->Click();
    Type(form.EditOwner, "Ann");
    form.Button2->Click();
    ASSERT_TRUE(form.PanelInstallDirectory->Visible());
    std::filesystem::create_directories(Host("choice"));
    t.AnswerFolder(Win("choice"));
    form.ButtonInstallDirectory->Click();
    EXPECT_EQ(form.EditInstallDirectory->Text(), Win("choice") + "\\Pirsel");
}

// The folder box takes a folder as a Linux user types it, and the programs go there.
TEST_F(Wizard_, AFolderTypedAsALinuxPathTakesTheInstallation)
{
    SmallSource("[MoveFiles]\naamirel\naasetup\n");
    std::filesystem::create_directories(Host("typed"));
    TFormMain form(nullptr, InstallerIn("source"), {});
    WalkToFolder(form);
    ASSERT_TRUE(form.PanelInstallDirectory->Visible());
    form.EditInstallDirectory->Clear();
    Type(form.EditInstallDirectory, Host("typed/Pirsel"));
    EXPECT_EQ(form.EditInstallDirectory->Text(), Win("typed/Pirsel"));
    form.Button2->Click();
    EXPECT_TRUE(form.PanelFinish->Visible());
    EXPECT_EQ(form.InstallFailure(), "");
    EXPECT_TRUE(std::filesystem::exists(Host("typed/Pirsel/mirel")));
}

TEST_F(Wizard_, TheEnglishWizardSpeaksEnglishOnEveryPage)
{
    SmallSource("[MoveFiles]\naamirel\naasetup\n");
    TFormMain form(nullptr, InstallerIn("source"), {});
    ASSERT_FALSE(form.JapaneseMode());
    const auto english = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }) &&
               text.find("This is") == std::string::npos && text.find("Befor") == std::string::npos;
    };
    for (const std::string& text :
         {form.Button0->Caption(), form.Button1->Caption(), form.Button2->Caption(), form.Button3->Caption(),
          form.LabelWelCome->Caption(), form.LabelLicenseTop->Caption(), form.CheckBoxLicense->Caption(),
          form.LabelUserData->Caption(), form.LabelCompanyName->Caption(), form.LabelUserName->Caption(),
          form.LabelInstallDirectory->Caption(), form.GroupBoxInstallDirectory->Caption(),
          form.ButtonInstallDirectory->Caption()})
        EXPECT_TRUE(english(text)) << text;
    EXPECT_EQ(form.Button1->Caption(), "< Back");
    WalkToInstall(form);
    ASSERT_TRUE(form.PanelFinish->Visible());
    EXPECT_TRUE(english(form.LabelFinish->Caption())) << form.LabelFinish->Caption();
    EXPECT_EQ(form.LabelFinish->Caption().rfind("The installation is complete.", 0), 0u);
}

// The licence agreement comes with the install source in both languages, the finish
// page asks for nothing more, and the uninstaller speaks the installation's language
// and says how it went.
TEST_F(Wizard_, TheLicenceComesWithTheSourceAndTheUninstallSpeaksTheInstallationsLanguage)
{
    SmallSource("[MoveFiles]\naamirel\naasetup\n");
    {
        TFormMain bare(nullptr, InstallerIn("source"), {});
        EXPECT_NE(bare.MemoLicense->Lines().Text().find("LICENCE.TXT"), std::string::npos)
            << "a missing agreement is named, not replaced";
    }
    for (const char* name : {"LICENCE.TXT", "LICENCE-JA.TXT"})
        ASSERT_TRUE(WriteFile(Host(std::string("source/") + name), ReadFile(SourceDir() + "/setup/" + name)));
    TFormMain form(nullptr, InstallerIn("source"), {});
    // The memo's lines, as their text gives them back.
    const auto crlf = [](const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    const std::string english = ReadFile(SourceDir() + "/setup/LICENCE.TXT");
    EXPECT_EQ(form.MemoLicense->Lines().Text(), crlf(english));
    EXPECT_EQ(english.find("may be used under the terms of its licence"), std::string::npos);
    EXPECT_NE(english.find("You may install the software"), std::string::npos);
    form.Button0->Click();
    ASSERT_TRUE(form.JapaneseMode());
    EXPECT_EQ(form.MemoLicense->Lines().Text(), crlf(platform::Utf8ToAnsi(ReadFile(SourceDir() + "/setup/LICENCE-JA.TXT"))));
    WalkToInstall(form);
    ASSERT_TRUE(form.PanelFinish->Visible());
    EXPECT_EQ(form.InstallFailure(), "");
    EXPECT_EQ(form.LabelFinish->Caption().find(platform::Utf8ToAnsi("続けて仮想ドライブをインストール")),
              std::string::npos);
    form.Button0->Click();
    EXPECT_EQ(form.LabelFinish->Caption().find("install them now"), std::string::npos);
    EXPECT_NE(form.LabelFinish->Caption().find("installed with the suite"), std::string::npos);
    form.Button0->Click();

    // The question's buttons are the toolkit's, in Japanese as the question is.
    std::string cancel;
    t.AnswerBoxAfter(IDOK, [&] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        cancel = box.button(QDialogButtonBox::Cancel)->text().toStdString();
    });
    t.AnswerBox(IDOK);
    EXPECT_TRUE(TFormMain(nullptr, "C:\\Program Files\\KAVRIN\\Pirsel\\_uninst", {}).EndsWithoutWindow());
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[0].text, platform::Utf8ToAnsi("Pirsel をこのコンピュータから削除しますか?"));
    EXPECT_EQ(cancel, "キャンセル");
    EXPECT_EQ(t.Boxes()[0].flags, static_cast<unsigned>(MB_OKCANCEL | MB_DEFBUTTON2));
    EXPECT_EQ(t.Boxes()[1].text, platform::Utf8ToAnsi("Pirsel を削除しました。"));
    EXPECT_FALSE(Exists(Installed("mirel")));
}

TEST_F(Wizard_, ASourceWithoutTheMainProgramOrAnOlderBuildShowsNoWizardAndDeletesNothing)
{
    Source("setup", "the installer");
    Script("[Common]\nProductName=Pirsel\n");
    EXPECT_TRUE(TFormMain(nullptr, InstallerIn("source"), {}).EndsWithoutWindow());

    // The same build installed: the sample disc goes over, the source folder stays.
    SmallSource("[Common]\nProductName=Pirsel\n");
    Source("DISC0001.QMU", "sample");
    RVRegistry2 base(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(base.CreateKey("\\SoftWare\\KAVRIN\\Halverd"));
    ASSERT_TRUE(base.WriteInt("BuildNumber", static_cast<int>(RVGetBuildNumber(nullptr))));
    ASSERT_TRUE(base.WriteString("InstallDirectory", "C:\\Installed"));
    std::filesystem::create_directories(Drive("Installed"));
    EXPECT_TRUE(TFormMain(nullptr, InstallerIn("source"), {}).EndsWithoutWindow());
    EXPECT_EQ(ReadFile(Drive("Installed/DISC0001.QMU")), "sample");
    EXPECT_EQ(RVRegistry(platform::HKEY_CURRENT_USER, "\\SoftWare\\KAVRIN\\Halverd").GetString("RunOnce").Str(),
              "-AutoInstall=C:\\Installed\\DISC0001.QMU");
    EXPECT_EQ(Tree(Host("source")), (std::set<std::string>{"mirel", "setup", "setup.txt"}));
    // The README tells whoever meets this what setup did instead.
    const std::string readme = ReadFile(halverd::test::SourceDir() + "/README.md");
    const std::size_t start = readme.find("- `setup`");
    ASSERT_NE(start, std::string::npos);
    const std::string part = readme.substr(start, readme.find("\n\n", start) - start);
    for (const char* word : {"same build or a newer one", "shows no window", "DISC0001.QMU", "A running mirel takes it in",
                             "otherwise mirel does so", "at every start", "_uninst"})
        EXPECT_NE(part.find(word), std::string::npos) << word << " in:\n" << part;
}

TEST_F(Wizard_, AFailedStepEndsOnTheFinishPageSayingSoAndCancelTakesAwayWhatWasPlaced)
{
    SmallSource("[MoveFiles]\naamirel\naasetup\naamissing\n[DeleteFiles]\nmirel\n_uninst\n");
    TFormMain form(nullptr, InstallerIn("source"), {});
    WalkToInstall(form);
    EXPECT_TRUE(form.PanelFinish->Visible());
    EXPECT_EQ(form.InstallFailure(), "missing: " + Win("source") + "\\missing");
    EXPECT_NE(form.LabelFinish->Caption().find("The installation failed."), std::string::npos);
    EXPECT_TRUE(form.Button3->Enabled());
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"_uninst", "mirel"}));
    ASSERT_TRUE(WriteFile(Installed("mine.txt"), "the user's"));
    t.AnswerBox(IDYES);
    form.Button3->Click();
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"mine.txt"}));
}

TEST_F(Wizard_, TheFinishPageStartsTheNewMainProgramAndNothingElse)
{
    SmallSource("[MoveFiles]\naamirel\naasetup\n");
    TFormMain form(nullptr, InstallerIn("source"), {});
    WalkToInstall(form);
    ASSERT_EQ(form.InstallFailure(), "");
    EXPECT_FALSE(form.Button3->Enabled());
    EXPECT_EQ(form.Button2->Caption(), "Close");
    form.Button2->Click();
    for (int i = 0; i < 500 && ReadFile(Host("started")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(Host("started")), "started\n");
    EXPECT_FALSE(form.Visible());
}

// The whole road: the suite installed from an install source made from this build,
// the installed mirel run with its adapter started from the registered driver and a
// disc read through it, and the uninstall.
TEST_F(Wizard_, TheSuiteInstallsRunsAndUninstallsLeavingOnlyWhatTheUserMade)
{
    const std::string source = Host("suite");
    ASSERT_EQ(std::system(("bash " + SourceDir() + "/scripts/make-install-source " + BinaryDir() + " " + source +
                           " > /dev/null")
                              .c_str()),
              0);
    const std::set<std::string> sourceFiles = Tree(source);
    {
        TFormMain form(nullptr, InstallerIn("suite"), {});
        ASSERT_FALSE(form.EndsWithoutWindow());
        WalkToInstall(form, "Ann <OWNER>");
        ASSERT_EQ(form.InstallFailure(), "");
        EXPECT_TRUE(form.PanelFinish->Visible());
    }
    EXPECT_EQ(Tree(Installed("")),
              (std::set<std::string>{"README.TXT", "_uninst", "mirel", "mirel.SOE", "ostrel", "ostrel.SOE", "lurven",
                                     "lurven.SOE", "pellix", "setup.txt", "sorvane", "trenco", "mirel.png",
                                     "ostrel.png", "lurven.png", "pellix.png", "trenco.png"}));
    EXPECT_EQ(ReadFile(Installed("_uninst")), ReadFile(BinaryDir() + "/bin/setup"));
    EXPECT_EQ(ReadFile(Drive("WINDOWS/SYSTEM32/DRIVERS/morvid")), ReadFile(BinaryDir() + "/bin/morvid"));
    // The install source stays whole: it installs again below.
    EXPECT_EQ(Tree(source), sourceFiles);

    const std::string folder = "C:\\Program Files\\KAVRIN\\Pirsel";
    RVRegistry machine(platform::HKEY_LOCAL_MACHINE, "\\Software\\KAVRIN\\Halverd");
    EXPECT_EQ(machine.GetString("InstallDirectory").Str(), folder);
    EXPECT_EQ(machine.GetString("Owner").Str(), "Ann <OWNER>");
    EXPECT_EQ(RVRegistry(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd").GetString("InstallDirectory").Str(),
              folder);
    EXPECT_EQ(RVRegistry(platform::HKEY_CLASSES_ROOT, "\\KavrinHalverdData\\Shell\\Open\\Command").GetString("").Str(),
              folder + "\\mirel \"%1\"");
    EXPECT_EQ(RVRegistry(platform::HKEY_CLASSES_ROOT, "\\.QMU").GetString("").Str(), "KavrinHalverdExportFile");
    EXPECT_EQ(RVRegistry(platform::HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")
                  .GetString("KAVRIN Virtual disc system")
                  .Str(),
              folder + "\\mirel -RunService");
    EXPECT_EQ(RVRegistry(platform::HKEY_LOCAL_MACHINE,
                         "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pirsel")
                  .GetString("UninstallString")
                  .Str(),
              "\"" + folder + "\\_uninst\"");
    EXPECT_EQ(RVRegistry(platform::HKEY_LOCAL_MACHINE, "\\System\\CurrentControlSet\\Services\\MORVID")
                  .GetString("ImagePath")
                  .Str(),
              "System32\\Drivers\\morvid");
    const std::string data = roots.scratch() + "/xdg";
    EXPECT_EQ(Tree(data + "/applications/Pirsel"),
              (std::set<std::string>{"Lurven.desktop", "Ostrel.desktop", "Pellix.desktop", "Pirsel.desktop", "README.desktop",
                                     "Trenco.desktop"}));
    // The entry that opens discs shows the main program's picture too.
    const std::string opener = ReadFile(data + "/applications/halverd-open.desktop");
    EXPECT_NE(opener.find("\nIcon=" + Installed("mirel.png") + "\n"), std::string::npos) << opener;
    // Each program's entry names its picture, which the desktop can show.
    for (const char* program : {"Pirsel", "Ostrel", "Lurven", "Pellix", "Trenco"}) {
        const std::string entry = ReadFile(data + "/applications/Pirsel/" + program + ".desktop");
        const std::size_t at = entry.find("\nIcon=");
        ASSERT_NE(at, std::string::npos) << program;
        const std::string icon = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
        EXPECT_EQ(icon.substr(icon.size() - 4), ".png") << icon;
        EXPECT_FALSE(QImage(QString::fromStdString(icon)).isNull()) << icon;
    }
    EXPECT_EQ(ReadFile(data + "/applications/Pirsel/README.desktop").find("\nIcon="), std::string::npos);
    EXPECT_TRUE(Exists(data + "/mime/packages/halverd.xml"));

    // The installed mirel, started as its menu entry starts it, brings up the adapter
    // from the installed driver; a disc opened with it (as the file type does) is read
    // through the virtual drive from here.
    {
        ScopedEnv noOverride("HALVERD_MORVID", nullptr);
        EXPECT_EQ(platform::AdapterDaemonPath(), Drive("WINDOWS/SYSTEM32/DRIVERS/morvid"));
        RVShellLinkData entry;
        ASSERT_TRUE(RVReadShellLinkFile(vcl::WindowsPath(data + "/applications/Pirsel/Pirsel.desktop").c_str(), entry));
        const std::string mirel = vcl::HostPath(entry.target);
        ASSERT_EQ(mirel, Installed("mirel"));
        const std::string disc = halverd::test::MakeImageDisc(roots.scratch(), "Alpha", BinaryDir() + "/bin/vdisc");
        Running running(mirel, {});
        ASSERT_TRUE(WaitUntil([&] { return InstalledStatus("Common", "DriveCount") == "3"; }, 60000));
        const platform::DWORD daemon = platform::FindDaemon("morvid");
        ASSERT_NE(daemon, 0u);
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(daemon) + "/exe"),
                  Drive("WINDOWS/SYSTEM32/DRIVERS/morvid"));
        // Made for the test as a writer makes one, the disc is handed to mirel as a
        // writer hands it, then opened with the installed program as the file type does.
        ASSERT_TRUE(PostAtomToMirel(7077, disc));
        // mirel's own steps wait on the adapter and the network for seconds; a loaded
        // machine adds to them. What the status file holds tells a failure's story.
        ASSERT_TRUE(WaitUntil([&] { return InstalledStatus("Disc0", "Name") == "Alpha"; }, 60000))
            << halverd::test::FileTail(Installed("HALVERD.INI")) << halverd::test::FileTail(roots.runtime() + "/morvid.log");
        EXPECT_EQ(halverd::test::RunProgram(mirel, {disc}).exitCode, 0);
        ASSERT_TRUE(WaitUntil([&] { return InstalledStatus("Drive0", "Name") == "Alpha"; }, 60000))
            << halverd::test::FileTail(Installed("HALVERD.INI")) << halverd::test::FileTail(roots.runtime() + "/morvid.log");
        const std::string iso = ReadFile(Host("Alpha.iso"));
        ASSERT_EQ(iso.size() % 2048, 0u);
        // mirel writes the drive's status as it hands the disc over, so the drive may
        // hold no disc yet for a moment.
        int code = -1;
        std::string out;
        ASSERT_TRUE(WaitUntil([&] {
            out = halverd::test::RunCapture("cd " + halverd::test::Quote(roots.scratch()) + " && " + BinaryDir() +
                                                "/bin/scsitool read D 0 " + std::to_string(iso.size() / 2048) +
                                                " back.iso 2>&1",
                                            &code);
            return code == 0;
        })) << out;
        EXPECT_TRUE(ReadFile(Host("back.iso")) == iso);

        EXPECT_EQ(halverd::test::RunProgram(mirel, {"-Exit"}).exitCode, 0);
        EXPECT_EQ(running.Wait(60000), 0);
        EXPECT_EQ(InstalledStatus("Common", "DriveCount"), "0");
        // The adapter stays, as a loaded driver does, until the uninstall stops it.
        EXPECT_EQ(platform::FindDaemon("morvid"), daemon);
    }
    // The media information service mirel installed serves on after it, from the
    // installed program.
    platform::SC_HANDLE manager = platform::OpenSCManager(nullptr, nullptr, platform::SC_MANAGER_CREATE_SERVICE);
    platform::SC_HANDLE service = platform::OpenService(manager, "sorvane", platform::SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(RVRegistry(platform::HKEY_LOCAL_MACHINE, "\\System\\CurrentControlSet\\Services\\sorvane")
                  .GetString("ImagePath")
                  .Str(),
              folder + "\\sorvane");
    EXPECT_EQ(ServiceState(service), platform::SERVICE_RUNNING);

    // The programs' own settings, as they keep them.
    for (const auto& [inMachine, key] : std::vector<std::pair<bool, const char*>>{{false, "\\Software\\KAVRIN\\Ostrel"},
                                                                               {false, "\\Software\\KAVRIN\\Lurven"},
                                                                               {false, "\\Software\\KAVRIN\\Pellix"},
                                                                               {true, "\\Software\\KAVRIN\\Pellix"}}) {
        RVRegistry2 settings(inMachine ? platform::HKEY_LOCAL_MACHINE : platform::HKEY_CURRENT_USER, "");
        ASSERT_TRUE(settings.CreateKey(key));
        ASSERT_TRUE(settings.WriteString("Kept", "yes"));
    }
    const platform::DWORD adapter = platform::FindDaemon("morvid");
    ASSERT_NE(adapter, 0u);
    const std::string services = platform::MachineRoot() + "/services";
    const int mediaService = StatusOwner(services + "/SORVANE.status");
    ASSERT_GT(mediaService, 0);

    // mirel keeps a copy of the exchange program beside the discs.
    ASSERT_TRUE(Exists(Drive("MIREL/porter/pellix")));

    ASSERT_TRUE(Exists(platform::DriveTablePath()));
    const platform::HANDLE held = platform::CreateMutex(false, "Held by me");
    ASSERT_NE(held, nullptr);
    // What the user made in the install folder stays; everything else goes.
    ASSERT_TRUE(WriteFile(Installed("scicons/mine.png"), "the user's"));
    t.AnswerBox(IDOK);
    t.AnswerBox(IDOK);
    EXPECT_TRUE(TFormMain(nullptr, folder + "\\_uninst", {}).EndsWithoutWindow());
    EXPECT_EQ(platform::FindDaemon("morvid"), 0u);
    EXPECT_TRUE(platform::DaemonImagePath(adapter).empty()) << "still runs";
    ASSERT_GE(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[t.Boxes().size() - 2].text, "Remove Pirsel from this computer?");
    EXPECT_EQ(t.Boxes().back().text, "Pirsel has been removed.");
    // The media information service has ended, and its status and log went after it.
    EXPECT_TRUE(Ended(mediaService));
    EXPECT_EQ(ServiceState(service), platform::SERVICE_STOPPED);
    EXPECT_EQ(Tree(services), std::set<std::string>{});
    platform::CloseServiceHandle(service);
    platform::CloseServiceHandle(manager);
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"scicons", "scicons/mine.png"}));
    EXPECT_EQ(Tree(Drive("WINDOWS")), std::set<std::string>{}) << "the driver's folders went with it";
    EXPECT_FALSE(RVRegistry(platform::HKEY_LOCAL_MACHINE, "\\System\\CurrentControlSet\\Services\\Cdrom").HasOpenKey());
    EXPECT_EQ(Tree(data), std::set<std::string>{});
    EXPECT_FALSE(Exists(Drive("MIREL")));
    // The platform's state files of the programs go; a lock a live process holds stays.
    EXPECT_EQ(Tree(platform::RuntimeRoot()), (std::set<std::string>{"mutex", "mutex/.guard", "mutex/Held%20by%20me",
                                                                     "mutex/Held%20by%20me.own"}));
    platform::CloseHandle(held);
    EXPECT_FALSE(Exists(platform::DriveTablePath()));
    EXPECT_FALSE(Exists(platform::DriveTablePath() + ".lock"));
    for (const char* key : {"\\Software\\KAVRIN\\Halverd", "\\SOFTWARE\\Classes\\.QMU", "\\SOFTWARE\\Classes\\.QMR",
                            "\\SOFTWARE\\Classes\\KavrinHalverdExportFile", "\\SOFTWARE\\Classes\\KavrinHalverdData",
                            "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\mirel",
                            "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pirsel",
                            "\\System\\CurrentControlSet\\Services\\MORVID",
                            "\\System\\CurrentControlSet\\Services\\sorvane"})
        EXPECT_FALSE(RVRegistry(platform::HKEY_LOCAL_MACHINE, key).HasOpenKey()) << key;
    EXPECT_FALSE(RVRegistry(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd").HasOpenKey());
    for (platform::HKEY hive : {platform::HKEY_CURRENT_USER, platform::HKEY_LOCAL_MACHINE}) {
        RVRegistry2 kavrin(hive, "");
        RVStrs left;
        if (kavrin.OpenKey("\\Software\\KAVRIN", false))
            kavrin.GetKeyNames(left);
        EXPECT_FALSE(RVRegistry(hive, "\\Software\\KAVRIN").HasOpenKey())
            << (left.Count() > 0 ? left[0] : "no key below");
    }

    // Without anything of the user's, no folder of the suite is left.
    std::filesystem::remove_all(Installed("scicons"));
    {
        TFormMain form(nullptr, InstallerIn("suite"), {});
        WalkToInstall(form);
        ASSERT_EQ(form.InstallFailure(), "");
    }
    t.AnswerBox(IDOK);
    t.AnswerBox(IDOK);
    EXPECT_TRUE(TFormMain(nullptr, folder + "\\_uninst", {}).EndsWithoutWindow());
    EXPECT_EQ(Tree(Drive("Program Files")), std::set<std::string>{});
    std::filesystem::remove(Drive("Program Files"));
    EXPECT_EQ(RVRegistry(platform::HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")
                  .GetDataSize("KAVRIN Virtual disc system"),
              -1);

    // Installed in a Linux folder, mirel keeps its status file in the machine's state
    // folder; that goes with the rest, and the user's disc beside the copy stays.
    std::filesystem::create_directories(Host("typed"));
    {
        TFormMain form(nullptr, InstallerIn("suite"), {});
        WalkToFolder(form);
        form.EditInstallDirectory->Clear();
        Type(form.EditInstallDirectory, Host("typed/Pirsel"));
        form.Button2->Click();
        ASSERT_EQ(form.InstallFailure(), "");
    }
    ASSERT_TRUE(WriteFile(Drive("MIREL/Mine/disc.txt"), "the user's"));
    {
        Running running(Host("typed/Pirsel/mirel"), {});
        ASSERT_TRUE(WaitUntil([&] { return Exists(Drive("Halverd/HALVERD.INI")); }, 60000));
        EXPECT_EQ(halverd::test::RunProgram(Host("typed/Pirsel/mirel"), {"-Exit"}).exitCode, 0);
        EXPECT_EQ(running.Wait(60000), 0);
    }
    ASSERT_TRUE(Exists(Drive("MIREL/porter/pellix")));
    t.AnswerBox(IDOK);
    t.AnswerBox(IDOK);
    EXPECT_TRUE(TFormMain(nullptr, Win("typed/Pirsel/_uninst"), {}).EndsWithoutWindow());
    EXPECT_EQ(Tree(Host("typed")), std::set<std::string>{});
    // Installed elsewhere, the suite made no program-files folder, nor left its driver's.
    EXPECT_FALSE(Exists(Drive("Program Files")));
    EXPECT_EQ(Tree(Drive("WINDOWS")), std::set<std::string>{});
    EXPECT_FALSE(Exists(Drive("Halverd")));
    EXPECT_EQ(Tree(Drive("MIREL")), (std::set<std::string>{"Mine", "Mine/disc.txt"}));
}

TEST_F(Wizard_, UninstallAnsweredWithCancelChangesNothing)
{
    ASSERT_TRUE(WriteFile(Installed("mirel"), "x"));
    RVRegistry2 base(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(base.CreateKey("\\SoftWare\\KAVRIN\\Halverd"));
    ASSERT_TRUE(base.WriteString("InstallDirectory", "C:\\Program Files\\KAVRIN\\Pirsel"));
    t.AnswerBox(IDCANCEL);
    EXPECT_TRUE(TFormMain(nullptr, "C:\\Program Files\\KAVRIN\\Pirsel\\_uninst", {}).EndsWithoutWindow());
    EXPECT_EQ(t.Boxes().at(0).flags, static_cast<unsigned>(MB_OKCANCEL | MB_DEFBUTTON2));
    EXPECT_EQ(Tree(Installed("")), std::set<std::string>{"mirel"});
    EXPECT_EQ(RVRegistry(platform::HKEY_LOCAL_MACHINE, "\\SoftWare\\KAVRIN\\Halverd").GetString("InstallDirectory").Str(),
              "C:\\Program Files\\KAVRIN\\Pirsel");
}

TEST_F(Wizard_, AnUninstallerCommandRunsSixTimesFromItsSeventeenthTickAndEnds)
{
    RVRegistry2 base(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(base.CreateKey("\\SoftWare\\KAVRIN\\Halverd"));
    ASSERT_TRUE(base.WriteString("InstallDirectory", "C:\\Program Files\\KAVRIN\\Pirsel"));
    ASSERT_TRUE(WriteFile(Installed("sub/deep/file"), "x"));
    {
        // A word that differs in case only is no command: the program waits and ends.
        TFormMain lower(nullptr, InstallerIn("source"), {"Deletetree", "C:\\Program Files\\KAVRIN\\Pirsel\\sub"});
        ASSERT_TRUE(lower.EndsWithoutWindow());
        ASSERT_TRUE(lower.Timer1->Enabled());
        t.Advance(30000);
        EXPECT_TRUE(Exists(Installed("sub/deep/file")));
        EXPECT_TRUE(Application->Terminated());
        Application->Reset();
    }

    TFormMain form(nullptr, InstallerIn("source"), {"DeleteTree", "C:\\Program Files\\KAVRIN\\Pirsel\\sub"});
    t.Advance(16000);
    EXPECT_TRUE(Exists(Installed("sub/deep/file")));
    t.Advance(1000);
    EXPECT_FALSE(Exists(Installed("sub")));
    ASSERT_TRUE(WriteFile(Installed("sub/again"), "x"));
    t.Advance(4000);
    EXPECT_FALSE(Exists(Installed("sub")));
    EXPECT_FALSE(Application->Terminated());
    ASSERT_TRUE(WriteFile(Installed("sub/late"), "x"));
    t.Advance(1000);
    EXPECT_FALSE(Exists(Installed("sub")));
    EXPECT_TRUE(Application->Terminated());
    Application->Reset();
}

} // namespace
