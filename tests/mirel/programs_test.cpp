// The writers and the exchange program started from mirel as the real programs beside
// it: ostrel takes the screen from the disc window (mirel hides once ostrel shows
// itself), pellix starts beside it; the refusals while the other writer runs, and a
// program that is not installed.
#include "mountdisc_fixture.h"

#include "common/modes.h"
#include "common/runstatus.h"
#include "common/signal.h"
#include "mirel/programs.h"
#include "platform/clock.h"
#include "platform/vcl/paths.h"
#include "support/slow_clock.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using mireltest::MountDisc_;
namespace fs = std::filesystem;

class Programs_ : public MountDisc_ {
protected:
    void SetUp() override
    {
        MountDisc_::SetUp();
        testProgram_ = ProgramPath();
        SetProgramPath(vcl::WindowsPath(MIREL_PATH));
    }
    void TearDown() override
    {
        SetProgramPath(testProgram_);
        for (const char* name : {"ostrel", "pellix"}) KillStarted(name);
        MountDisc_::TearDown();
    }
    // The pids of the test's own copies of a program (found by their roots).
    std::vector<int> Started(const std::string& name)
    {
        std::vector<int> pids;
        const fs::path program = fs::path(MIREL_PATH).parent_path() / name;
        const std::string home = "HALVERD_HOME=" + roots_.home() + '\0';
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code error;
            if (fs::read_symlink(entry.path() / "exe", error) != program) continue;
            std::ifstream in(entry.path() / "environ");
            std::stringstream env;
            env << in.rdbuf();
            if (env.str().find(home) != std::string::npos) pids.push_back(std::stoi(entry.path().filename().string()));
        }
        return pids;
    }
    // Ends the program as a stop signal does, pumping mirel's messages meanwhile.
    bool Stop(const std::string& name)
    {
        for (int pid : Started(name)) ::kill(pid, SIGTERM);
        for (int i = 0; i < 300 && !Started(name).empty(); ++i) WaitPumping(100);
        return Started(name).empty();
    }
    void KillStarted(const std::string& name)
    {
        for (int pid : Started(name)) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << name << " still ran at the end of the test";
        }
    }
    std::string testProgram_;
};

} // namespace

TEST_F(Programs_, OstrelTakesTheScreenFromTheDiscWindow)
{
    // mirel's wait for the writer to show itself (15 s) holds while a loaded machine
    // starts the writer slowly.
    halverd::test::ScopedSlowClock slow(4);
    form->ShowWindows(true);
    ASSERT_NE(FormMountDisc, nullptr);
    FormMountDisc->SpdBtnWriter->Click();
    EXPECT_TRUE(t->Boxes().empty());
    EXPECT_EQ(GetOstrelRunStatus() & 0xFFFF, RUNSTATUS_ACTIVE)
        << "ostrel runs " << Started("ostrel").size() << " times; mirel's state " << GetMirelRunStatus();
    ASSERT_NE(FindOstrelWindow(0), nullptr);
    // mirel hides its windows once ostrel has shown itself.
    for (int i = 0; i < 100 && FormMountDisc; ++i) WaitPumping(20);
    EXPECT_EQ(FormMountDisc, nullptr);
    EXPECT_EQ(OwnRunState(), RUNSTATUS_BACKGROUND);

    // Started again while it runs, ostrel is not started twice.
    EXPECT_TRUE(form->StartOstrel(""));
    EXPECT_EQ(FindOstrelWindow(1), nullptr);
    EXPECT_EQ(Started("ostrel").size(), 1u);
    // Its end brings mirel's windows back.
    EXPECT_TRUE(Stop("ostrel"));
    for (int i = 0; i < 100 && !FormMountDisc; ++i) WaitPumping(20);
    EXPECT_NE(FormMountDisc, nullptr);
    EXPECT_EQ(OwnRunState(), RUNSTATUS_ACTIVE);
    form->ShowWindows(false);
}

TEST_F(Programs_, PellixStartsBesideMirelOnce)
{
    halverd::test::ScopedSlowClock slow(4);
    ASSERT_EQ(FindPellixWindow(), nullptr);
    EXPECT_TRUE(form->StartPellix(""));
    const platform::HWND pellix = FindPellixWindow();
    ASSERT_NE(pellix, nullptr);
    EXPECT_TRUE(form->StartPellix(""));
    EXPECT_EQ(FindPellixWindow(), pellix);
    EXPECT_EQ(OwnRunState(), RUNSTATUS_BACKGROUND);
    EXPECT_EQ(Started("pellix").size(), 1u);
    EXPECT_TRUE(Stop("pellix"));
}

TEST_F(Programs_, TheWritersRefuseEachOtherAndAMissingOneIsSaidSo)
{
    // lurven "runs": ostrel is refused.
    RVRegistry2 lurven(platform::HKEY_CURRENT_USER, nullptr);
    ASSERT_TRUE(lurven.OpenKey(platform::HKEY_CURRENT_USER, LangText(23), true));
    ASSERT_TRUE(WriteRunStatus(LangText(23), RUNSTATUS_ACTIVE));
    t->AnswerBox(vcl::IDOK);
    EXPECT_FALSE(form->StartOstrel(""));
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1054");
    ASSERT_TRUE(WriteRunStatus(LangText(23), RUNSTATUS_STOPPED));

    // Where lurven is not installed beside mirel, its start says so.
    SetProgramPath(testProgram_);
    std::string path;
    ASSERT_FALSE(FindLurvenProgram(path));
    t->AnswerBox(vcl::IDOK);
    EXPECT_FALSE(form->StartLurven(""));
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[1].text, "#901");
    EXPECT_EQ(OwnRunState(), RUNSTATUS_BACKGROUND);
}

// A writer that started and was closed again before mirel saw it in front did start:
// no box says it could not be.
TEST_F(Programs_, AWriterClosedSoonAfterItsStartIsNoFailure)
{
    const std::string folder = roots_.scratch() + "/programs";
    fs::create_directories(folder);
    const std::string lurven = folder + "/lurven";
    const std::string key = "'HKCU\\Software\\KAVRIN\\Lurven'";
    halverd::test::WriteFile(lurven, std::string("#!/bin/sh\n") + REGTOOL_PATH + " set " + key + " RunStatus dword 18\n" +
                                         "sleep 0.5\n" + REGTOOL_PATH + " set " + key + " RunStatus dword 0\n");
    fs::permissions(lurven, fs::perms::owner_all);
    halverd::test::WriteFile(folder + "/mirel", "");
    RVRegistry2 key23(platform::HKEY_CURRENT_USER, nullptr);
    ASSERT_TRUE(key23.OpenKey(platform::HKEY_CURRENT_USER, LangText(23), true));
    SetProgramPath(vcl::WindowsPath(folder + "/mirel"));
    EXPECT_TRUE(form->StartLurven(""));
    EXPECT_TRUE(t->Boxes().empty());
}

// A writer that started but never said it runs within the wait (it ended at once, or
// still asks its first questions) did start too.
TEST_F(Programs_, AWriterThatStartedWithoutShowingItselfIsNoFailure)
{
    const std::string folder = roots_.scratch() + "/programs";
    fs::create_directories(folder);
    const std::string lurven = folder + "/lurven";
    halverd::test::WriteFile(folder + "/mirel", "");
    RVRegistry2 key23(platform::HKEY_CURRENT_USER, nullptr);
    ASSERT_TRUE(key23.OpenKey(platform::HKEY_CURRENT_USER, LangText(23), true));
    SetProgramPath(vcl::WindowsPath(folder + "/mirel"));
    platform::ScopedManualClock clock;   // the whole wait passes at once
    for (const char* body : {"exit 0\n", "sleep 0.3\n"}) {
        SCOPED_TRACE(body);
        halverd::test::WriteFile(lurven, std::string("#!/bin/sh\n") + body);
        fs::permissions(lurven, fs::perms::owner_all);
        EXPECT_TRUE(form->StartLurven(""));
        EXPECT_TRUE(t->Boxes().empty());
    }
}

TEST(ProgramCommandLine, CarriesTheModesAndTheArgument)
{
    struct Case {
        bool onMirel, development, custom;
        const char* argument;
        const char* expected;
    } cases[] = {
        {false, false, false, "", "Z:\\bin\\ostrel"},
        {true, false, false, "", "Z:\\bin\\ostrel -OnMirel"},
        {true, true, true, "Mode=Copy", "Z:\\bin\\ostrel -OnMirel -Development -Custom Mode=Copy"},
        {false, false, true, "Mode=Copy SrcDrive=0100", "Z:\\bin\\ostrel -Custom Mode=Copy SrcDrive=0100"},
    };
    for (const Case& c : cases) {
        DevelopmentMode = c.development;
        CustomMode = c.custom;
        EXPECT_EQ(ProgramCommandLine("Z:\\bin\\ostrel", c.onMirel, c.argument), c.expected);
    }
    DevelopmentMode = CustomMode = false;
    EXPECT_EQ(ProgramCommandLine("Z:\\my programs\\ostrel", false, ""), "\"Z:\\my programs\\ostrel\"");
}
