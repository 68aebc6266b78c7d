// The network settings dialog over simulated computers: the computers found by the
// media information protocol, a computer asked for its folder, a new media
// information folder made with its catalogue (read back with Python's INI reader),
// and the choice stored for mirel and for the media information service.
#include "dialog_fixture.h"

#include "common/langtext.h"
#include "common/settings.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "mirel/netconfig.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/shares.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvregistry.h"
#include "support/child_process.h"
#include "support/run_capture.h"
#include "support/sim_network.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using halverd::test::Child;
using halverd::test::SimNetwork;

namespace {

// This computer's media information folder lies below the network root, shared as MI.
std::string ShareMediaFolder(const std::string& network, const std::string& computer)
{
    const std::string host = network + "/" + computer + "/MI";
    std::filesystem::create_directories(host);
    halverd::test::WriteFile(host + "/" + MEDIAINFO_CATALOGUE, "[CONFIG]\r\nOwner=" + computer + "\r\nName=MI\r\n");
    std::string win;
    platform::HostToWinPath(host, win);
    platform::NetShareAdd({"MI", win, "", 0});
    return "\\\\" + computer + "\\MI";
}

std::string MachineCopy(const char* name)
{
    RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, nullptr);
    std::string value;
    if (machine.OpenKeyFormat("%s\\Users\\%s", LangText(22), RvGetUserName())) machine.ReadString(name, value);
    return value;
}

bool HasSetting(const char* name)
{
    RVStr value;
    return ReadSettingString(name, value);
}

std::string Setting(const char* name)
{
    RVStr value;
    ReadSettingString(name, value);
    return value.CStr();
}

class NetConfig_ : public mireltest::MirelDialogTest {
protected:
    void SetUp() override
    {
        MirelDialogTest::SetUp();
        if (HasFatalFailure()) return;
        CreateKey(22);
    }
};

} // namespace

// Another computer of the network: serves its media information folder until killed.
// Its program (args[2]) has the test's language file beside it.
HALVERD_CHILD(MediaComputer)
{
    setenv("HALVERD_COMPUTERNAME", args.at(0).c_str(), 1);
    setenv("HALVERD_MACHINE", args.at(1).c_str(), 1);
    SetProgramPath(args.at(2));
    RVMediaInfo catalogue;
    const bool found = catalogue.SetPath(ShareMediaFolder(platform::NetworkRoot(), args.at(0)));
    TThreadMediainfoServer server;
    server.SlotWaitMs = 2000;
    server.Resume();
    std::printf("%s\n", found && server.Start() ? "serving" : "failed");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return 0;
}

TEST_F(NetConfig_, FindsTheComputersAndTakesTheFolderAChosenOneNames)
{
    SimNetwork net(roots_, {"TESTPC", "PC2"});
    // The protocol waits for replies in real time.
    platform::SetClockSource(nullptr);
    const std::string folder = "\\\\PC2\\MI";
    // Through Z:, the host's root, which the other computer's drive table has too.
    std::string program = "Z:" + halverd::test::HostOf(kProgram);
    std::replace(program.begin(), program.end(), '/', '\\');
    Child pc2 = Child::Start("MediaComputer", {"PC2", net.machine("PC2"), program});
    std::string line;
    ASSERT_TRUE(pc2.ReadLine(line, 20000));
    ASSERT_EQ(line, "serving");
    TThreadMediainfoServer server;
    server.SlotWaitMs = 2000;
    server.Resume();
    ASSERT_TRUE(server.Start());

    TFormNetConfig form(nullptr);
    EXPECT_FALSE(form.ButtonOk->Enabled());
    t.OnModal<TFormNetConfig>([&](TFormNetConfig& f) {
        EXPECT_EQ(f.Caption(), "#987");
        EXPECT_EQ(f.ComboBox->Items().Count(), 2);
        EXPECT_EQ(f.ComboBox->Items().Get(0), "TESTPC");   // this computer first
        // Nobody chose a folder yet: the folder the network answered, and its computer.
        EXPECT_EQ(f.EditMediainfo->Text(), folder);
        EXPECT_EQ(f.ComboBox->Text(), "PC2");
        EXPECT_EQ(f.EditMediainfoWeb->Text(), "#1161");
        f.ComboBox->Pick("TESTPC");   // which has none: the default folder
        EXPECT_EQ(f.EditMediainfo->Text(), "C:\\MIREL\\#1160");
        f.ComboBox->Pick("PC2");
        EXPECT_EQ(f.EditMediainfo->Text(), folder);
        EXPECT_TRUE(t.Grab(&f, GrabPath("mirel-netconfig")));
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(form.Execute());
    EXPECT_EQ(form.EditMediainfo->Text(), folder);
    EXPECT_EQ(Setting("MediaInfoPath"), folder);
    EXPECT_EQ(MachineCopy("MediaInfoPath"), folder);
    EXPECT_EQ(MachineCopy("LocalMediaInformation"), "");   // it is not on this computer
    EXPECT_FALSE(HasSetting("MediaInfoWeb"));   // not edited
    server.Stop();
}

TEST_F(NetConfig_, ATypedFolderBecomesANewMediaInformationFolder)
{
    ASSERT_TRUE(halverd::test::WriteFile(halverd::test::HostOf("C:\\Shared\\keep.txt"), "x"));
    struct Case { std::string typed, made; bool ok; };
    for (const Case& c : {Case{"C:\\Missing\\Deeper", "", false}, Case{"C:\\Shared\\Media", "C:\\Shared\\Media", true},
                          Case{"C:\\Shared", "C:\\Shared\\#1160", true}}) {
        SCOPED_TRACE(c.typed);
        TFormNetConfig form(nullptr);
        form.EditMediainfo->SetText(c.typed);
        if (!c.ok) t.AnswerBox(platform::IDOK);
        t.OnModal<TFormNetConfig>([&](TFormNetConfig& f) {
            EXPECT_EQ(f.EditMediainfo->Text(), c.typed);   // what the caller put there stays
            f.EditMediainfoWeb->SetText("");
            f.EditMediainfoWeb->Type("https://media.example/");
            f.ButtonOk->Click();
            if (!c.ok) {
                EXPECT_EQ(f.ModalResult(), vcl::mrNone);
                f.ButtonCancel->Click();
            }
        });
        EXPECT_EQ(form.Execute(), c.ok);
        if (!c.ok) {
            ASSERT_FALSE(t.Boxes().empty());
            EXPECT_EQ(t.Boxes().back().text, "#902 C:\\Missing\\Deeper");
            EXPECT_FALSE(std::filesystem::exists(halverd::test::HostOf("C:\\Missing")));
            continue;
        }
        EXPECT_EQ(form.EditMediainfo->Text(), c.made);
        EXPECT_TRUE(IsMediaInfoFolder(c.made));
        // Python's INI reader sees the catalogue as the other computers will.
        const std::string ini = halverd::test::HostOf(c.made + "\\" + MEDIAINFO_CATALOGUE);
        const std::string read = halverd::test::RunCapture(
            "python3 -c " +
            halverd::test::Quote("import configparser,sys\nc=configparser.ConfigParser()\nc.optionxform=str\n"
                                 "c.read(sys.argv[1])\nprint(c['CONFIG']['Owner'],c['CONFIG']['Name'],"
                                 "c['CONFIG']['Comment'],sep='|')") +
            " " + halverd::test::Quote(ini));
        EXPECT_EQ(read, "TESTPC|" + c.made.substr(c.made.rfind('\\') + 1) + "|#823\n");
        EXPECT_EQ(Setting("MediaInfoPath"), c.made);
        EXPECT_EQ(Setting("LocalMediaInformation"), c.made);
        EXPECT_EQ(MachineCopy("LocalMediaInformation"), c.made);
        EXPECT_EQ(Setting("MediaInfoWeb"), "https://media.example/");
    }
}

// Another computer's share without a catalogue is refused, never written into: that
// computer keeps its own media information folder.
TEST_F(NetConfig_, AnotherComputersFolderIsNeverMadeIntoACatalogue)
{
    SimNetwork net(roots_, {"TESTPC", "PC2"});
    const std::string host = platform::NetworkRoot() + "/PC2/MI";
    std::filesystem::create_directories(host);
    TFormNetConfig form(nullptr);
    form.EditMediainfo->SetText("\\\\PC2\\MI");
    t.AnswerBox(platform::IDOK);
    t.OnModal<TFormNetConfig>([&](TFormNetConfig& f) {
        f.ButtonOk->Click();
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(form.Execute());
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#1003");
    EXPECT_TRUE(std::filesystem::is_empty(host));
    EXPECT_FALSE(HasSetting("MediaInfoPath"));
}

TEST_F(NetConfig_, AnEmptyFolderMeansNoneAndForgetsTheLocalOne)
{
    WriteSettingString("LocalMediaInformation", "C:\\Old");
    WriteSettingString("MediaInfoWeb", "https://old.example/");
    TFormNetConfig form(nullptr);
    form.RadioGroupBrowsMode->SetItemIndex(1);   // old mode: the network enumeration
    t.OnModal<TFormNetConfig>([&](TFormNetConfig& f) {
        // Without servers in the enumeration only this computer is listed.
        ASSERT_EQ(f.ComboBox->Items().Count(), 1);
        f.ComboBox->Pick(0);
        f.EditMediainfo->SetText("");
        f.EditMediainfoWeb->SetText("");   // the user empties the address: it is deleted
        f.EditMediainfoWeb->SetModified(true);
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(form.Execute());
    EXPECT_EQ(form.EditMediainfo->Text(), "");
    EXPECT_EQ(Setting("LocalMediaInformation"), "");
    EXPECT_FALSE(HasSetting("MediaInfoWeb"));
}

TEST_F(NetConfig_, TheSmallerBrowseModeIsRemembered)
{
    {
        TFormNetConfig form(nullptr);
        EXPECT_EQ(form.RadioGroupBrowsMode->ItemIndex(), 0);
        form.RadioGroupBrowsMode->Buttons(1)->Click();   // old mode chosen, never searched
    }
    EXPECT_EQ(ReadSettingInt("ComputerBrowsMode", -1), 0);
}

// A computer whose server does not answer: choosing it shows the share that holds its
// media information folder, and OK takes that folder with its own catalogue, writing
// nothing there.
TEST_F(NetConfig_, AChosenComputerShowsItsSharedMediaFolderWithoutItsServer)
{
    SimNetwork net(roots_, {"TESTPC", "PC2"});
    platform::SetClockSource(nullptr);   // the unanswered question waits in real time
    const std::string pc2 = platform::NetworkRoot() + "/PC2";
    std::filesystem::create_directories(pc2 + "/Docs");
    std::filesystem::create_directories(pc2 + "/Media");
    const std::string catalogue = "[CONFIG]\r\nOwner=PC2\r\nName=Media\r\n";
    ASSERT_TRUE(halverd::test::WriteFile(pc2 + "/Media/" + MEDIAINFO_CATALOGUE, catalogue));
    TFormNetConfig form(nullptr);
    form.RadioGroupBrowsMode->SetItemIndex(1);   // the network enumeration lists PC2
    t.OnModal<TFormNetConfig>([&](TFormNetConfig& f) {
        ASSERT_GE(f.ComboBox->Items().Count(), 2);
        f.ComboBox->Pick("PC2");
        EXPECT_EQ(f.EditMediainfo->Text(), "\\\\PC2\\Media");
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(form.Execute());
    EXPECT_EQ(Setting("MediaInfoPath"), "\\\\PC2\\Media");
    EXPECT_EQ(Setting("LocalMediaInformation"), "");
    EXPECT_EQ(halverd::test::ReadFile(pc2 + "/Media/" + MEDIAINFO_CATALOGUE), catalogue);
    EXPECT_TRUE(std::filesystem::is_empty(pc2 + "/Docs"));
    RVMediaInfo used;
    ASSERT_TRUE(used.Load(form.EditMediainfo->Text()));
    EXPECT_EQ(used.Owner(), "PC2");
    EXPECT_EQ(used.GetPath(), "\\\\PC2\\Media");
}

// With the shipped texts and no address stored, the web page box holds no made-up
// address: the default text names none.
TEST_F(NetConfig_, WithoutAStoredAddressTheWebPageBoxIsEmpty)
{
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/mirel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
    TFormNetConfig form(nullptr);
    EXPECT_EQ(form.EditMediainfoWeb->Text(), "");
}
