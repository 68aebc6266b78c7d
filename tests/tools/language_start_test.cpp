// Every program and tool of the suite starts on a Japanese system, whether the system
// says so through HALVERD_LANGUAGE or through its locale: a program that has only its
// English texts uses them and shows its first window, a tool gives its answer.
#include "tool_fixture.h"

#include "platform/daemon.h"
#include "platform/winmsg.h"
#include "support/running_program.h"
#include "support/scoped_env.h"

#include <csignal>

using namespace tooltest;
using halverd::test::Running;
using halverd::test::ScopedEnv;
using halverd::test::WaitUntil;

namespace {

// How a start shows itself: a window other programs find (class and title), the exit
// code and a text of its output (none at all: nullptr) with a file it leaves in the
// working folder, or a daemon running until it is asked to end, up under its name once
// it serves.
struct Start {
    const char* program;
    std::vector<std::string> args;
    const char* windowClass = nullptr;
    const char* windowTitle = nullptr;
    int exitCode = 0;
    const char* says = nullptr;
    bool runs = false;
    const char* makes = nullptr;
    const char* daemon = nullptr;
};

const std::vector<Start>& Starts()
{
    static const std::vector<Start> starts = {
        {OSTREL_PROGRAM, {}, "TFormDummy", "KAVRIN Ostrel #0"},
        {LURVEN_PROGRAM, {}, "TFormDummy", "KAVRIN Lurven"},
        {PELLIX_PROGRAM, {}, "TFormMain", "Nolvaro"},
        // mirel's answer to -Exit comes once its texts and its own mutex are in place.
        // With no copy running there is nothing to end: a quiet success.
        {MIREL_PROGRAM, {"-Exit"}, nullptr, nullptr, 0, nullptr},
        {TRENCO_PROGRAM, {}, "TForm1", "イメージファイル変換ツール"},
        // Started from the build, beside mirel, with nothing installed: the wizard.
        {SETUP_PROGRAM, {}, "TFormMain", "KAVRIN Installer"},
        // The service and the adapter daemons, started by hand.
        {SORVANE_PROGRAM, {}, nullptr, nullptr, 39, "service control manager"},
        {MORVID_PROGRAM, {}, nullptr, nullptr, 0, nullptr, true, nullptr, "morvid"},
        {GAVLIN_PROGRAM, {}, nullptr, nullptr, 0, nullptr, true, nullptr, "gavlin"},
        {PROGRAM_ICONS_PROGRAM, {"."}, nullptr, nullptr, 0, nullptr, false, "mirel.png"},
        {MKIMAGE_PROGRAM, {"src", "disc.iso"}, nullptr, nullptr, 0, "done: ", false, "disc.iso"},
        {VDISC_PROGRAM, {"image", "Disc", "disc.iso"}, nullptr, nullptr, 0, "Folder=", false, "Disc"},
        {CDREC_PROGRAM, {"info", "X:"}, nullptr, nullptr, 1, "no such drive"},
        {MEDIAINFO_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: mediainfo"},
        {VDRIVECTL_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: vdrivectl"},
        {SCSITOOL_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: scsitool"},
        {VDRIVE_SCSI_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: vdrive-scsi"},
        {REGTOOL_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: regtool"},
        {NETSHARE_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: netshare"},
        {LANGC_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: langc"},
        {EXCHANGE_SERVER_PROGRAM, {"--help"}, nullptr, nullptr, 0, "usage: exchange-server"},
    };
    return starts;
}

class LanguageStart : public ToolTest {
protected:
    // Asked to end, it ends by itself.
    static void End(Running& program)
    {
        program.Signal(SIGTERM);
        const int code = program.Wait(15000);
        if (code < 0) {
            program.Signal(SIGKILL);
            ADD_FAILURE() << "it did not end when asked";
        } else {
            EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << "it ended with " << code;
        }
    }
    // Started as a user starts it: up once its window is there, then asked to end.
    void ExpectWindow(const Start& s)
    {
        Running program(s.program, s.args);
        EXPECT_TRUE(WaitUntil([&] { return platform::FindWindow(s.windowClass, s.windowTitle) != nullptr; }, 30000))
            << "no window \"" << s.windowTitle << "\"";
        End(program);
    }
    void ExpectRunning(const Start& s)
    {
        Running program(s.program, s.args);
        if (s.daemon) {
            EXPECT_TRUE(WaitUntil([&] { return platform::FindDaemon(s.daemon) != 0 || !program.Alive(); }, 30000));
        }
        EXPECT_EQ(program.Wait(s.daemon ? 0 : 1000), -1) << "it ended at once";
        if (s.daemon) {
            EXPECT_NE(platform::FindDaemon(s.daemon), 0u) << "it does not serve";
        }
        End(program);
    }
    void ExpectAnswer(const Start& s)
    {
        // Bounded: a start that stops at a box nobody can see ends all the same.
        std::vector<std::string> bounded{"-s", "KILL", "60", s.program};
        bounded.insert(bounded.end(), s.args.begin(), s.args.end());
        const ProgramRun run = Run("/usr/bin/timeout", bounded);
        EXPECT_EQ(run.exitCode, s.exitCode) << run.out << run.err;
        if (s.says) {
            EXPECT_NE((run.out + run.err).find(s.says), std::string::npos) << run.out << run.err;
        } else {
            // The toolkit's own notice of the session it runs in is no answer of the program's.
            std::string said = run.out + run.err;
            for (std::size_t at; (at = said.find("QStandardPaths: ")) != std::string::npos;)
                said.erase(at, said.find('\n', at) - at + 1);
            EXPECT_EQ(said, "");
        }
        if (s.makes) {
            EXPECT_TRUE(std::filesystem::exists(At(s.makes))) << s.makes;
        }
        EXPECT_EQ(run.err.find("File not found"), std::string::npos) << run.err;
    }
};

TEST_F(LanguageStart, EveryProgramAndToolStartsOnAJapaneseSystem)
{
    struct Round {
        const char* name;
        const char* language;   // HALVERD_LANGUAGE, or none
        const char* locale;     // LANG
    } rounds[] = {{"HALVERD_LANGUAGE=ja", "ja", "C"}, {"LANG=ja_JP.UTF-8", nullptr, "ja_JP.UTF-8"}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            std::filesystem::remove_all(entry.path());
        ASSERT_TRUE(WriteFile(At("src/readme.txt"), "a disc\n"));
        ScopedEnv language("HALVERD_LANGUAGE", r.language);
        ScopedEnv locale("LANG", r.locale);
        ScopedEnv all("LC_ALL", nullptr);
        for (const Start& s : Starts()) {
            SCOPED_TRACE(s.program);
            halverd::test::TestRoots fresh;
            if (s.windowClass)
                ExpectWindow(s);
            else if (s.runs)
                ExpectRunning(s);
            else
                ExpectAnswer(s);
            // An adapter a program started for itself ends with the program's roots.
            for (const char* daemon : {"morvid", "gavlin"})
                if (platform::DWORD pid = platform::FindDaemon(daemon))
                    platform::StopDaemon(pid, 15000);
        }
    }
}

} // namespace
