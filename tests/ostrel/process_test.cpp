// ostrel as a real process: it starts on the virtual recorder of the adapter, opens the
// project named on its command line, takes over the file of a second start, ends on
// SIGTERM with its settings stored, also while its start-up waits for the user, and on
// either end message another program posts to its hidden window; a seventeenth start
// is refused with its message.
#include "common/langtext.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/settings.h"
#include "common/utility.h"
#include "common/signal.h"
#include "ostrel/startup.h"
#include "ostrel_fixture.h"
#include "platform/kernelobj.h"
#include "platform/winmsg.h"
#include "support/child_process.h"
#include "support/run_capture.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using halverd::test::Child;
using halverd::test::CommonTest;
using halverd::test::HostOf;
using halverd::test::RunCapture;
using halverd::test::RunProgram;
using halverd::test::WriteFile;

// Answers every box with OK and prints its text, so the refusal shows in the output.
class PrintedBoxes : public vcl::MessageBoxService {
public:
    int Show(const vcl::MessageBoxRequest& request) override
    {
        std::printf("BOX %s\n", request.text.c_str());
        std::fflush(stdout);
        return 1;
    }
};

HALVERD_CHILD(StartOstrel)
{
    static PrintedBoxes boxes;
    vcl::SetMessageBoxService(&boxes);
    SetProgramPath("C:\\Suite\\bin\\ostrel.EXE");
    std::vector<std::string> words{"ostrel"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int code = OstrelMain(int(words.size()), argv.data());
    std::printf("EXIT %d\n", code);
    return code;
}

// Makes the temporary files a write does, an image's and a track's (its number in the
// name, filled by its reader afterwards), and ends without taking them away, as a
// killed run does.
HALVERD_CHILD(LeaveTempFile)
{
    FindStartupTempDirectory();
    char name[260] = {}, track[260] = {};
    if (!MakeTempFileName(name, 0) || !MakeTempFileName(track, 3))
        return 1;
    std::printf("%s\n%s\n", HostOf(name).c_str(), HostOf(track).c_str());
    return 0;
}

class ProcessTest : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        InstallTestLang();
        LoadLanguage();
    }
    void TearDown() override
    {
        for (platform::HANDLE h : held_) platform::CloseHandle(h);
        if (daemon_) Ctl("stop");
        CommonTest::TearDown();
    }
    static int Ctl(const std::string& command)
    {
        int code = -1;
        RunCapture(std::string("HALVERD_MORVID=") + MORVID_PATH + " " + VDRIVECTL_PATH + " " + command + " 2>&1", &code);
        return code;
    }
    void StartAdapter()
    {
        ASSERT_EQ(Ctl("start"), 0);
        daemon_ = true;
    }
    void Hold(const std::string& name)
    {
        platform::HANDLE h = nullptr;
        ASSERT_FALSE(CreateNamedMutex(name.c_str(), &h));
        held_.push_back(h);
    }
    static pid_t Spawn(const std::vector<std::string>& args)
    {
        std::vector<std::string> words{OSTREL_PATH};
        words.insert(words.end(), args.begin(), args.end());
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execv(OSTREL_PATH, argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static int WaitExit(pid_t pid, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    // Instance 0 has its signalling window.
    static bool WaitWindow(int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            if (FindOstrelWindow(0))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    static bool WaitState(RUNSTATUS state, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            if (GetOstrelRunStatus() == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string Project(const std::string& name, const std::string& body)
    {
        const std::string host = roots_.scratch() + "/" + name;
        EXPECT_TRUE(WriteFile(host, "[CONFIG]\r\n" + body));
        return host;
    }
    static std::string Win(const std::string& host)
    {
        std::string win = "Z:" + host;   // the drive table's default for the host's root
        for (char& c : win)
            if (c == '/') c = '\\';
        return win;
    }

    std::vector<platform::HANDLE> held_;
    bool daemon_ = false;
};

TEST_F(ProcessTest, OpensItsProjectAndTakesOverTheFileOfASecondStart)
{
    StartAdapter();
    const std::string first = Project("first.QMP", "ProjectMode=Data\r\nVolumeName=FIRST\r\n");
    const std::string second = Project("second.QMP", "ProjectMode=Audio\r\nWriteType=2\r\n");
    const pid_t pid = Spawn({first, "Mode=Data"});
    ASSERT_TRUE(WaitWindow(30)) << "instance 0 did not come up";
    // On a first start the state is stored once the program's settings key exists,
    // which the start-up makes a moment after its window.
    EXPECT_TRUE(WaitState(RUNSTATUS_ACTIVE, 10)) << GetOstrelRunStatus();

    // Started while instance 0 still shows its logo: it waits for the end of that
    // start-up and hands the file over then.
    const auto handOver = RunProgram(OSTREL_PATH, {second});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.err;
    EXPECT_FALSE(platform::MutexExists("KAVRIN Ostrel startup"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 20), 0);
    char value[300];
    ReadSettingString("ProjectFile", value, sizeof value, "");
    EXPECT_EQ(std::string(value), Win(second)) << "instance 0 opened the handed-over file";
    ReadSettingString("ProjectMode", value, sizeof value, "");
    EXPECT_EQ(std::string(value), "Audio");
    EXPECT_EQ(ReadSettingInt("RunFlag", -1), 0) << "an orderly end clears the run flag";
    EXPECT_EQ(GetOstrelRunStatus(), RUNSTATUS_STOPPED);
    EXPECT_FALSE(platform::MutexExists(LangText(28)));
}

TEST_F(ProcessTest, ASeventeenthStartIsRefused)
{
    Hold(LangText(28));
    for (int n = 0; n < 16; ++n) Hold(OstrelWindowTitle(n));
    auto child = Child::Start("StartOstrel");
    std::string line, output;
    while (child.ReadLine(line, 20000)) output += line + "\n";
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_NE(output.find("BOX #868"), std::string::npos) << output;
}

TEST_F(ProcessTest, WithoutARecorderTheStartEndsWithItsMessage)
{
    auto child = Child::Start("StartOstrel", {"Mode=Data"});
    std::string line, output;
    while (child.ReadLine(line, 30000)) output += line + "\n";
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NE(output.find("BOX #1043"), std::string::npos) << output;
    EXPECT_FALSE(platform::MutexExists(LangText(28)));
}

TEST_F(ProcessTest, AStopRequestDuringTheRecorderChoiceEndsItCleanly)
{
    StartAdapter();
    WriteSettingInt("FormSelectDriveShow", 1);
    const pid_t pid = Spawn({"Mode=Data"});
    ASSERT_TRUE(WaitWindow(30)) << "instance 0 did not come up";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // the dialog waits for the user
    EXPECT_TRUE(platform::MutexExists("KAVRIN Ostrel startup")) << "still in its start-up";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 20), 0);
    EXPECT_FALSE(platform::MutexExists(LangText(28)));
}

// Another program ends ostrel through its hidden window with either end message: each
// ends it in order. A run that does not end is killed once the wait is over.
TEST_F(ProcessTest, EitherEndMessageAtItsHiddenWindowEndsIt)
{
    StartAdapter();
    for (const platform::UINT message : {platform::WM_QUERYENDSESSION, platform::WM_QUIT}) {
        SCOPED_TRACE(message);
        const pid_t pid = Spawn({"Mode=Data"});
        const bool up = WaitWindow(30) && WaitState(RUNSTATUS_ACTIVE, 10);
        EXPECT_TRUE(up) << "instance 0 did not come up";
        const platform::HWND hidden = up ? FindOstrelWindow(0) : nullptr;
        EXPECT_TRUE(hidden && platform::PostMessage(hidden, message, 0, 0));
        EXPECT_EQ(WaitExit(pid, 20), 0) << "ostrel did not end";
        EXPECT_EQ(GetOstrelRunStatus(), RUNSTATUS_STOPPED);
        EXPECT_FALSE(platform::MutexExists(LangText(28)));
    }
}

// A start takes away the temporary files that runs which ended left, and nothing else:
// neither a file of a run still going nor a user's file of such a name.
TEST_F(ProcessTest, AStartClearsTheTemporaryFilesKilledRunsLeft)
{
    StartAdapter();
    auto child = Child::Start("LeaveTempFile");
    std::string left, leftTrack;
    ASSERT_TRUE(child.ReadLine(left, 20000));
    ASSERT_TRUE(child.ReadLine(leftTrack, 20000));
    ASSERT_EQ(child.Wait(), 0);
    ASSERT_TRUE(WriteFile(left, std::string(100000, 'i')));
    ASSERT_TRUE(WriteFile(leftTrack, std::string(100000, 't')));   // as the reader fills it
    FindStartupTempDirectory();
    char living[260] = {};
    ASSERT_TRUE(MakeTempFileName(living, 0));
    const std::string folder = left.substr(0, left.rfind('/') + 1);
    ASSERT_TRUE(WriteFile(folder + "RVLBEEF.TMP", "the user's"));
    ASSERT_EQ(std::system(("cp -a " + left + " " + folder + "RVLF00D.TMP").c_str()), 0);

    const pid_t pid = Spawn({"Mode=Data"});
    ASSERT_TRUE(WaitWindow(30)) << "instance 0 did not come up";
    EXPECT_TRUE(WaitState(RUNSTATUS_ACTIVE, 10)) << GetOstrelRunStatus();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 20), 0);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_FALSE(std::filesystem::exists(leftTrack)) << "a track's temporary file is the run's as well";
    EXPECT_TRUE(std::filesystem::exists(HostOf(living)));
    EXPECT_TRUE(std::filesystem::exists(folder + "RVLBEEF.TMP"));
    EXPECT_TRUE(std::filesystem::exists(folder + "RVLF00D.TMP")) << "a copy is not the file the run made";
    std::filesystem::remove(HostOf(living));
}

} // namespace
