// Starting programs and documents, and the Windows command-line rules.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/process.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/shell.h"
#include "support/test_roots.h"

using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

// The strings are C++ literals, so a backslash or quote in the command line is written with one
// more backslash in front.
struct SplitCase {
    const char* line;
    std::vector<std::string> args;
};

TEST(CommandLine, SplitsAsTheCRuntimeDoes)
{
    // Backslashes count as escapes only in front of a quote. In p a\\"b c" the pair before the
    // quote gives one backslash and leaves the quote to open a quoted part, so the argument is a\b
    // c with its blank kept.
    const SplitCase cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -OnMirel", {"C:\\Program Files\\x.exe", "-OnMirel"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\b", {"p", "a\\\\b"}},                 // backslashes not before a quote stay
        {"p a\\\"b", {"p", "a\"b"}},                   // \" is a quote
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},           // \\" is a backslash and a quote mark
        {"p \"a\"\"b\"", {"p", "a\"b"}},               // "" inside quotes is a quote
        {"p \"\"", {"p", ""}},
        {"C:\\dir\\prog.exe Mode=Copy SrcDrive=0103", {"C:\\dir\\prog.exe", "Mode=Copy", "SrcDrive=0103"}},
        {"\"C:\\a\\\" b", {"C:\\a\\", "b"}},            // the program name takes no escapes
    };
    for (const SplitCase& c : cases) EXPECT_EQ(vcl::SplitCommandLine(c.line), c.args) << c.line;
    // Blanks alone give no arguments at all, unlike the "" in the table, which gives one empty
    // argument.
    EXPECT_TRUE(vcl::SplitCommandLine("   ").empty());
}

TEST(CommandLine, QuotedArgumentsComeBackUnchanged)
{
    // The hard values are those where quoting must add something: a trailing backslash would
    // otherwise escape the closing quote, and the empty string would vanish from the line.
    for (const std::string arg : {"plain", "with space", "quote\"inside", "trail\\", "both \\\" and \\", "", "C:\\dir\\"}) {
        // The argument stands second because the program name in front is split by other rules,
        // without escapes.
        std::string line = "p " + vcl::QuoteArgument(arg);
        auto args = vcl::SplitCommandLine(line);
        ASSERT_EQ(args.size(), 2u) << line;
        EXPECT_EQ(args[1], arg) << line;
    }
    std::string rest;
    // Leading blanks and the program's quotes are dropped. The rest starts at the first argument
    // and keeps its own quotes, so it can still be split later.
    EXPECT_EQ(vcl::CommandLineProgram("  \"C:\\x y\\p.exe\"  -a \"b c\"", rest), "C:\\x y\\p.exe");
    EXPECT_EQ(rest, "-a \"b c\"");
}

// Waits up to about 5 seconds (500 times 10 ms) for a program that the test has no process id for.
// It waits for content, not for the file, because the shell creates the file before echo writes to
// it.
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        if (!ReadFile(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ShellStart, RunsAProgramWithItsArgumentsInTheFolder)
{
    TempDir dir;
    std::string script = dir / "show.sh";
    // The script puts each argument in brackets, so wrong splitting shows, and writes to a
    // relative name, so out.txt lands in the right place only if the start folder was used.
    ASSERT_TRUE(WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > out.txt\npwd >> out.txt\n"));
    chmod(script.c_str(), 0755);
    int pid = 0;
    // As with ShellExecute, a result above 32 means success. Asking for the process id leaves the
    // child to the caller, who waits for it below.
    ASSERT_GT(vcl::ShellStart("open", script, "one \"two words\" a\\\"q", dir.path(), vcl::SW_SHOWMINIMIZED, &pid), 32);
    ASSERT_GT(pid, 0);
    int status = 0;
    // After this the script has ended and out.txt is complete, so no polling is needed.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "[one][two words][a\"q]" + dir.path() + "\n");
}

TEST(ShellStart, DetachedStartAndCommandLine)
{
    TempDir dir;
    std::string script = dir / "touch.sh";
    ASSERT_TRUE(WriteFile(script, "#!/bin/sh\necho \"$1\" > \"$2\"\n"));
    chmod(script.c_str(), 0755);
    // No process id is asked for here, so the only sign of the script's end is the file it writes.
    ASSERT_GT(vcl::StartCommandLine(vcl::QuoteArgument(script) + " hello " + vcl::QuoteArgument(dir / "o.txt"), vcl::SW_SHOWNORMAL), 32);
    EXPECT_TRUE(WaitForFile(dir / "o.txt"));
    EXPECT_EQ(ReadFile(dir / "o.txt"), "hello\n");
    // The same program named in Windows form, as the suite names it.
    std::remove((dir / "o.txt").c_str());
    // The second character is the colon after a drive letter, which shows that the path really was
    // converted before it is used to start the script.
    std::string winScript = vcl::WindowsPath(script);
    ASSERT_EQ(winScript[1], ':');
    ASSERT_GT(vcl::ShellStart("open", winScript, "again " + vcl::QuoteArgument(dir / "o.txt"), vcl::WindowsPath(dir.path()), vcl::SW_SHOWNORMAL), 32);
    EXPECT_TRUE(WaitForFile(dir / "o.txt"));
    EXPECT_EQ(ReadFile(dir / "o.txt"), "again\n");
    // A program without extension named as the suite names its own programs ("x.EXE").
    std::string bare = dir / "touch";
    ASSERT_TRUE(WriteFile(bare, ReadFile(script)));
    chmod(bare.c_str(), 0755);
    // No file of this name exists: the one on disk is "touch". The start has to find it without
    // the ".EXE".
    const std::string winExe = vcl::WindowsPath(bare) + ".EXE";
    // The file of the previous start must go, or WaitForFile would return at once on the old
    // content.
    std::remove((dir / "o.txt").c_str());
    ASSERT_GT(vcl::StartCommandLine(vcl::QuoteArgument(winExe) + " exe " + vcl::QuoteArgument(dir / "o.txt"), vcl::SW_SHOWNORMAL), 32);
    EXPECT_TRUE(WaitForFile(dir / "o.txt"));
    EXPECT_EQ(ReadFile(dir / "o.txt"), "exe\n");
    platform::Process process;
    ASSERT_TRUE(process.Start(winExe));
    EXPECT_EQ(process.Wait(10000), 0u);
}

TEST(ShellStart, DocumentsGoToTheDesktopOpener)
{
    TempDir dir;
    TempDir bin;
    std::string opener = bin / "xdg-open";
    ASSERT_TRUE(WriteFile(opener, "#!/bin/sh\necho \"$1\" > \"" + dir / "opened.txt" + "\"\n"));
    chmod(opener.c_str(), 0755);
    std::string document = dir / "readme.txt";
    ASSERT_TRUE(WriteFile(document, "text"));
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
    EXPECT_GT(vcl::ShellStart("open", document, "", "", vcl::SW_SHOWNORMAL), 32);
    EXPECT_TRUE(WaitForFile(dir / "opened.txt"));
    EXPECT_EQ(ReadFile(dir / "opened.txt"), document + "\n");
    std::remove((dir / "opened.txt").c_str());
    EXPECT_GT(vcl::ShellStart("open", "http://example.invalid/x", "", "", vcl::SW_SHOWNORMAL), 32);
    EXPECT_TRUE(WaitForFile(dir / "opened.txt"));
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(ShellStart, FailuresGiveTheShellCodes)
{
    TempDir dir;
    EXPECT_EQ(vcl::ShellStart("open", dir / "missing.exe", "", "", vcl::SW_SHOWNORMAL), vcl::SE_ERR_FNF);
    // The program exists and only the folder is missing, so the code must name the path and not
    // the file.
    EXPECT_EQ(vcl::ShellStart("open", "/bin/sh", "-c true", dir / "nofolder", vcl::SW_SHOWNORMAL), vcl::SE_ERR_PNF);
    EXPECT_EQ(vcl::ShellStart("open", "", "", "", vcl::SW_SHOWNORMAL), vcl::SE_ERR_FNF);
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The temporary folder is the whole PATH and holds no xdg-open yet. The loop below then writes
    // one into it.
    setenv("PATH", dir.path().c_str(), 1);   // no opener
    ASSERT_TRUE(WriteFile(dir / "doc.txt", "x"));
    EXPECT_EQ(vcl::ShellStart("open", dir / "doc.txt", "", "", vcl::SW_SHOWNORMAL), vcl::SE_ERR_NOASSOC);
    // An opener that finds no program for the document, or whose program fails.
    const std::string opener = dir / "xdg-open";
    // Pairs of the opener's exit code and the shell code expected for it. The start must therefore
    // wait for the opener's result instead of reporting success once it runs.
    for (const auto& [code, result] : {std::pair{3, int(vcl::SE_ERR_ASSOCINCOMPLETE)}, std::pair{4, int(vcl::SE_ERR_DDEFAIL)},
                                       std::pair{2, int(vcl::SE_ERR_FNF)}}) {
        ASSERT_TRUE(WriteFile(opener, "#!/bin/sh\nexit " + std::to_string(code) + "\n"));
        chmod(opener.c_str(), 0755);
        EXPECT_EQ(vcl::ShellStart("open", dir / "doc.txt", "", "", vcl::SW_SHOWNORMAL), result) << code;
    }
    setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
