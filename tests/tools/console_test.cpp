// What a person at a terminal sees: progress with its total and percentage, drawn in
// place, and nothing of it where the output is not a terminal; suite text in the
// terminal's character set.
#include "tool_fixture.h"

#include "support/scoped_env.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tooltest;

namespace {

// Runs program on a new terminal and returns all it wrote there; its exit code in code.
std::string RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, int& code)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(folder.c_str()) == 0)
            ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The terminal reports an error once the program and its terminal are gone.
    while (pid > 0 && (n = ::read(master, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    code = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (master >= 0)
        ::close(master);
    return text;
}

} // namespace

TEST_F(ToolTest, ProgressShowsTheTotalAndPercentageOnlyOnATerminal)
{
    ASSERT_TRUE(WriteFile(At("src/a.txt"), "a\n"));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"--min-blocks", "1000", "src", "big.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "Disc", "big.iso"}).exitCode, 0);

    int code = -1;
    const std::string seen = RunOnTerminal(VDISC_PROGRAM, {"read", "Disc", "0", "1000", "a.bin"}, work.path(), code);
    EXPECT_EQ(code, 0) << seen;
    EXPECT_NE(seen.find("\rReading: 256 of 1000 blocks (25%)"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rReading: 1000 of 1000 blocks (100%)\r\n"), std::string::npos) << seen;

    const ProgramRun piped = Run(VDISC_PROGRAM, {"read", "Disc", "0", "1000", "b.bin"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, "");
    EXPECT_TRUE(ReadFile(At("a.bin")) == ReadFile(At("b.bin")));
}

TEST_F(ToolTest, SuiteTextReachesTheTerminalInItsCharacterSet)
{
    // Names in the Western code page, on a terminal without a locale (UTF-8).
    halverd::test::ScopedEnv codePage("HALVERD_CODEPAGE", "1252");
    halverd::test::ScopedEnv locale("LC_ALL", "C");
    ASSERT_TRUE(WriteFile(At("x/\xC3\x9C" "ber.txt"), "a"));
    ASSERT_TRUE(WriteFile(At("y/\xC3\x9C" "ber.txt"), "b"));
    const ProgramRun run = Run(MKIMAGE_PROGRAM, {"x/\xC3\x9C" "ber.txt", "y/\xC3\x9C" "ber.txt", "o.iso"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "mkimage: The file \"\xC3\x9C" "ber.txt\" is in the root twice.\n");
}
