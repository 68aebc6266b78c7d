// Starting programs as CreateProcess does: a detached program with its streams set
// as a service's, a child the caller collects, and the reasons a start fails.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/test_roots.h"

#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

// A detached program cannot be waited for, so its output file is polled for up to about 10
// seconds. The whole content has to match, which also rules out extra text.
bool WaitForText(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 1000; ++i) {
        if (ReadFile(path) == text)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(StartProgram, DetachedWithItsErrorsAppendedToTheLog)
{
    TempDir dir;
    // Text already in the log shows whether the program's errors are appended or replace it.
    ASSERT_TRUE(WriteFile(dir / "log", "before\n"));
    // Reads its (empty) input, writes to output and error, and says when it is done.
    std::string script = "read line; echo \"in=[$line]\"; echo out; echo err >&2; echo \"$0 $1\" > '" +
                         dir / "done" + "'";
    platform::ProgramStart how;
    how.detached = true;
    how.errorLog = dir / "log";
    // After -c and the script, sh takes the next arguments as $0 and $1, hence "named first" in
    // the done file.
    ASSERT_TRUE(platform::StartProgram("sh", {"sh", "-c", script, "named", "first"}, how));
    ASSERT_TRUE(WaitForText(dir / "done", "named first\n"));
    // The log gains "err" but not "out", so only the error stream goes there.
    EXPECT_TRUE(WaitForText(dir / "log", "before\nerr\n")) << ReadFile(dir / "log");
}

TEST(StartProgram, AChildInItsFolderThatTheCallerCollects)
{
    TempDir dir;
    platform::ProgramStart how;
    how.directory = dir.path();
    how.errorLog = dir / "new.log";
    int pid = 0;
    // The path to run and the name the program sees as its own are given separately. The relative
    // file "here" lands in how.directory, and exit code 3 is one a failed start would hardly
    // produce by chance.
    ASSERT_TRUE(platform::StartProgram("/bin/sh", {"sh", "-c", "pwd > here; echo x >&2; exit 3"}, how, &pid));
    ASSERT_GT(pid, 0);
    int status = 0;
    // The program is a direct child, so waitpid can collect it. Its files are complete once this
    // returns.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(ReadFile(dir / "here"), dir.path() + "\n");
    // A log made for it is the owner's alone.
    EXPECT_EQ(ReadFile(dir / "new.log"), "x\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(StartProgram, FailuresGiveTheReason)
{
    TempDir dir;
    // The file exists but, with mode 0644, has no execute bit, so the start is denied rather than
    // not found.
    ASSERT_TRUE(WriteFile(dir / "plain.txt", "not a program"));
    ::chmod((dir / "plain.txt").c_str(), 0644);
    struct Case {
        const char* name;
        std::string program;
        std::string directory;
        platform::DWORD error;
    } cases[] = {
        {"missing program", dir / "missing", "", platform::ERROR_FILE_NOT_FOUND},
        {"name on no PATH folder", "halverd-no-such-program", "", platform::ERROR_FILE_NOT_FOUND},
        {"not runnable", dir / "plain.txt", "", platform::ERROR_ACCESS_DENIED},
        {"missing folder", "/bin/sh", dir / "nofolder", platform::ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // A detached start has to report the same reasons, although the caller does not collect
        // the program itself.
        for (bool detached : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (detached ? " detached" : ""));
            platform::ProgramStart how;
            how.directory = c.directory;
            how.detached = detached;
            int pid = 0;
            EXPECT_FALSE(platform::StartProgram(c.program, {c.program}, how, &pid));
            EXPECT_EQ(platform::GetLastError(), c.error);
            // A failed start leaves the caller's pid as it was.
            EXPECT_EQ(pid, 0);
        }
    }
}

} // namespace
