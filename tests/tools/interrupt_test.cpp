// An output is made whole under a temporary name: a tool stopped by a signal, or
// refused more file space, leaves neither a part of it nor its temporary folder, and
// an output that was there before stays as it was.
#include "support/unmarked_folder.h"
#include "tool_fixture.h"

#include <chrono>
#include <csignal>
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tooltest;

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kBigFile = 1ull << 30;   // sparse: read fast, written for seconds

// Starts program in folder with its streams into files beside, and a file size limit
// when one is given.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
            const std::string& errPath, rlim_t fileLimit = RLIM_INFINITY)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(err, 2);
        const rlimit limit{fileLimit, fileLimit};
        if (::chdir(folder.c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// How the process ended: 128 + signal, or its exit code.
int Reap(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// True once a file in a hidden temporary folder of folder has data in it.
bool Writing(const std::string& folder)
{
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.path().string().find("/.") != std::string::npos && e.is_regular_file(ec) && e.file_size(ec) > 0)
            return true;
    return false;
}

// True once a file below folder holds more than a header's worth of data.
bool Growing(const std::string& folder)
{
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && e.file_size(ec) > (1u << 20))
            return true;
    return false;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class InterruptTest : public ToolTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(At("src/a.txt"), "a\n"));
        std::ofstream(At("big.bin")).close();
        fs::resize_file(At("big.bin"), kBigFile);
        ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "old.iso"}).exitCode, 0);
        old = ReadFile(At("old.iso"));
        ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "Old disc", "old.iso"}).exitCode, 0);
        oldDisc = Names(At("Old disc"));
    }

    // Starts the work, waits until it writes (into a temporary folder, or into the
    // folder named), and sends the signal.
    int Interrupt(const std::string& program, const std::vector<std::string>& args, int signal,
                  const std::string& into = "")
    {
        return InterruptWhen(program, args, signal,
                             [&] { return into.empty() ? Writing(work.path()) : Growing(At(into)); });
    }
    int InterruptWhen(const std::string& program, const std::vector<std::string>& args, int signal,
                      const std::function<bool()>& writing)
    {
        const pid_t pid = Start(program, args, work.path(), errFile.path() + "/err");
        for (int waited = 0; waited < 20000 && !writing(); waited += 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(writing()) << "the tool never began to write";
        ::kill(pid, signal);
        return Reap(pid);
    }

    void ExpectOnlyTheOldFiles()
    {
        std::vector<std::string> expected{"Old disc", "big.bin", "old.iso", "src", "src/a.txt"};
        for (const std::string& name : oldDisc)
            expected.push_back("Old disc/" + name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(work.path()), expected);
        EXPECT_TRUE(ReadFile(At("old.iso")) == old) << "the old image changed";
    }

    std::string old;
    std::vector<std::string> oldDisc;
    halverd::test::TempDir errFile{"halverd-tool-err"};
};

} // namespace

TEST_F(InterruptTest, AnInterruptedImageLeavesNothingAndTheOldImageWhole)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EQ(Interrupt(MKIMAGE_PROGRAM, {"big.bin", "new.iso"}, signal), 128 + signal);
        ExpectOnlyTheOldFiles();
        EXPECT_EQ(Interrupt(MKIMAGE_PROGRAM, {"big.bin", "old.iso"}, signal), 128 + signal);
        ExpectOnlyTheOldFiles();
    }
}

TEST_F(InterruptTest, AnInterruptedDiscOrReadLeavesNothing)
{
    fs::rename(At("big.bin"), At("big.iso"));
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"image", "New disc", "big.iso"}, SIGINT), 128 + SIGINT);
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"image", "--force", "Old disc", "big.iso"}, SIGTERM), 128 + SIGTERM);
    fs::rename(At("big.iso"), At("big.bin"));
    ExpectOnlyTheOldFiles();
}

TEST_F(InterruptTest, AnInterruptedSplitImageLeavesNothingAndAKilledOneIsClearedByTheNextRun)
{
    EXPECT_EQ(Interrupt(MKIMAGE_PROGRAM, {"--split", "2000000", "big.bin", "new.iso"}, SIGINT), 128 + SIGINT);
    ExpectOnlyTheOldFiles();
    // A killed run takes nothing away; the next run into the same place does.
    EXPECT_EQ(Interrupt(MKIMAGE_PROGRAM, {"--split", "2000000", "big.bin", "new.iso"}, SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(Writing(work.path()));
    // A private folder of the user's named as a left one is, for the owner alone, stays.
    fs::create_directory(At(".new.iso.backup"));
    fs::permissions(At(".new.iso.backup"), fs::perms::owner_all);
    std::ofstream(At(".new.iso.backup/notes.txt")) << "keep\n";
    const ProgramRun run = Run(MKIMAGE_PROGRAM, {"--split", "2000000", "src", "new.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Where marks are kept, the user's folder is theirs beyond doubt: nothing is said of it.
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(fs::remove(At("new.iso.000")));
    EXPECT_EQ(ReadFile(At(".new.iso.backup/notes.txt")), "keep\n");
    fs::remove_all(At(".new.iso.backup"));
    ExpectOnlyTheOldFiles();
}

TEST_F(InterruptTest, AnInterruptedExportLeavesNothingAndTheOldArchiveWhole)
{
    ASSERT_EQ(Run(VDISC_PROGRAM, {"export", "Old disc", "old.qmu"}).exitCode, 0);
    const std::string archive = ReadFile(At("old.qmu"));
    // A large file of the disc keeps the archiver busy.
    fs::create_hard_link(At("big.bin"), At("Old disc/big.bin"));
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"export", "--force", "Old disc", "old.qmu"}, SIGINT), 128 + SIGINT);
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"export", "Old disc", "new.qmu"}, SIGTERM), 128 + SIGTERM);
    EXPECT_TRUE(ReadFile(At("old.qmu")) == archive) << "the old archive changed";
    fs::remove(At("Old disc/big.bin"));
    fs::remove(At("old.qmu"));
    ExpectOnlyTheOldFiles();
}

TEST_F(InterruptTest, AnImageThatOutgrowsTheFileSizeLimitFailsAndLeavesNothing)
{
    for (const char* output : {"new.iso", "old.iso"}) {
        const std::string err = errFile.path() + "/err";
        const pid_t pid = Start(MKIMAGE_PROGRAM, {"big.bin", output}, work.path(), err, 4 << 20);
        EXPECT_EQ(Reap(pid), 1);
        EXPECT_EQ(ReadFile(err), std::string("mkimage: ") + output +
                                     ": cannot be written whole: the disk is full or the file would grow past "
                                     "the size allowed\n");
        ExpectOnlyTheOldFiles();
    }
}

TEST_F(InterruptTest, AnInterruptedImportLeavesNothing)
{
    // A large file of the disc keeps the archiver busy unpacking.
    std::ofstream(At("Old disc/big.bin")).close();
    fs::resize_file(At("Old disc/big.bin"), kBigFile / 8);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"export", "Old disc", "big.qmu"}).exitCode, 0);
    fs::remove(At("Old disc/big.bin"));
    fs::create_directories(At("in"));
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"import", "big.qmu", "in"}, SIGINT), 128 + SIGINT);
    EXPECT_TRUE(Names(At("in")).empty());
    fs::remove(At("in"));
    fs::remove(At("big.qmu"));
    ExpectOnlyTheOldFiles();
}

TEST_F(InterruptTest, AnInterruptedCopyFromADriveLeavesNothing)
{
    std::ofstream(At("mid.bin")).close();
    fs::resize_file(At("mid.bin"), kBigFile / 8);
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"mid.bin", "big.iso"}).exitCode, 0);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"image", "Big disc", "big.iso"}).exitCode, 0);
    fs::remove(At("big.iso"));
    fs::remove(At("mid.bin"));
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"start"}).exitCode, 0);
    ASSERT_EQ(Run(VDRIVECTL_PROGRAM, {"mount", "D", "Big disc"}).exitCode, 0);
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"copy-from", "D", "Copy"}, SIGTERM), 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(At("Copy")));
    // Killed, it leaves nothing under the folder's name, and the next copy there is whole.
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"copy-from", "D", "Copy"}, SIGKILL), 128 + SIGKILL);
    EXPECT_FALSE(fs::exists(At("Copy")));
    const ProgramRun again = Run(VDISC_PROGRAM, {"copy-from", "D", "Copy"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Run(VDISC_PROGRAM, {"info", "Copy"}).exitCode, 0);
    fs::remove_all(At("Copy"));
    Run(VDRIVECTL_PROGRAM, {"stop"});
    fs::remove_all(At("Big disc"));
    ExpectOnlyTheOldFiles();
}

// A copy of a disc killed part way leaves nothing under the disc's name: the next copy
// there is made whole, and clears what the killed one left.
TEST_F(InterruptTest, AKilledDiscCopyLeavesNothingUnderItsNameAndTheNextOneIsWhole)
{
    // A large file of the disc keeps the copy busy.
    fs::create_hard_link(At("big.bin"), At("Old disc/big.bin"));
    fs::create_directories(At("copies"));
    EXPECT_EQ(Interrupt(VDISC_PROGRAM, {"copy", "Old disc", "copies"}, SIGKILL, "copies"), 128 + SIGKILL);
    EXPECT_FALSE(fs::exists(At("copies/Old disc")));
    fs::remove(At("Old disc/big.bin"));
    const ProgramRun again = Run(VDISC_PROGRAM, {"copy", "Old disc", "copies"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Names(At("copies/Old disc")), oldDisc);
    EXPECT_EQ(Names(At("copies")).size(), oldDisc.size() + 1);
    fs::remove_all(At("copies"));
    ExpectOnlyTheOldFiles();
}

// Where the file system keeps no mark (no extended attributes, no creation times),
// nothing tells what a killed run left from a user's own entry of its name: the next
// run keeps it and says where it is and why, and still puts its output in place whole,
// new and then in place of the one there.
TEST_F(InterruptTest, WhatAKilledRunLeftIsKeptAndToldWhereNoMarkCanProveIt)
{
    halverd::test::UnmarkedFolder ram;
    if (!ram.Missing().empty())
        GTEST_SKIP() << ram.Missing();
    const struct {
        const char* program;
        std::vector<std::string> killed;   // writes long enough to be killed
        std::vector<std::string> whole;
        const char* output;
        const char* like;   // what the same work made in the working folder
    } cases[] = {
        {MKIMAGE_PROGRAM, {At("big.bin"), "new.iso"}, {At("src"), "new.iso"}, "new.iso", "old.iso"},
        {VDISC_PROGRAM, {"image", "New disc", At("big.bin")}, {"image", "--force", "New disc", At("old.iso")}, "New disc",
         "Old disc"},
    };
    const auto top = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Files by name and size, hidden ones and those in folders included; named as
    // they are below path, which the namespace's root reaches but no canonical path does.
    const auto shape = [](const std::string& path) {
        std::vector<std::string> files;
        if (fs::is_regular_file(path))
            files.push_back(std::to_string(fs::file_size(path)));
        else
            for (const auto& e : fs::recursive_directory_iterator(path))
                if (e.is_regular_file())
                    files.push_back(e.path().string().substr(path.size()) + " " + std::to_string(e.file_size()));
        std::sort(files.begin(), files.end());
        return files;
    };
    for (const auto& c : cases) {
        const std::string name = fs::path(c.program).filename().string();
        SCOPED_TRACE(name);
        const auto killed = ram.Inside(c.program, c.killed);
        EXPECT_EQ(InterruptWhen(killed.program, killed.args, SIGKILL, [&] { return Writing(ram.path()); }),
                  128 + SIGKILL);
        const std::vector<std::string> left = top(ram.path());
        ASSERT_EQ(left.size(), 1u);
        ASSERT_EQ(left[0].rfind("." + std::string(c.output) + ".", 0), 0u) << left[0];
        const std::vector<std::string> leftShape = shape(ram / left[0]);
        for (int run = 0; run < 2; ++run) {
            const auto whole = ram.Inside(c.program, c.whole);
            const ProgramRun made = RunProgram(whole.program, whole.args, work.path());
            EXPECT_EQ(made.exitCode, 0) << made.err;
            EXPECT_EQ(made.err, name + ": " + left[0] +
                                    ": may have been left by a killed run; it stays, as its file system keeps no mark "
                                    "that could prove where it came from (no extended attributes or no creation "
                                    "times); remove it if you do not need it\n");
            EXPECT_EQ(top(ram.path()), (std::vector<std::string>{left[0], c.output}));
            EXPECT_EQ(shape(ram / c.output), shape(At(c.like)));
        }
        EXPECT_EQ(shape(ram / left[0]), leftShape) << "what the killed run left changed";
        fs::remove_all(ram / left[0]);
        fs::remove_all(ram / c.output);
    }
    ExpectOnlyTheOldFiles();
}

// The disc commands that make their output beside its place without the tools'
// staged output (a copy, an export) tell what they keep there the same way, where no
// mark can prove a killed run left it.
TEST_F(InterruptTest, EveryDiscCommandTellsWhatNoMarkCanProve)
{
    halverd::test::UnmarkedFolder ram;
    if (!ram.Missing().empty())
        GTEST_SKIP() << ram.Missing();
    const struct {
        std::vector<std::string> args;
        std::string left;   // beside the output, as a killed run leaves it
        // Whether the command gets to its end: ramfs tells no free room, so an export,
        // which asks for room once its place beside the output is made, is refused
        // after it has told.
        bool ends;
    } cases[] = {
        {{"copy", At("Old disc"), "copies"}, "copies/.Old disc.Tb5nRc", true},
        {{"export", At("Old disc"), "x.qmu"}, ".x.qmu.Kq3vZt", false},
    };
    fs::create_directories(ram / "copies");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        fs::create_directories(ram / c.left);
        halverd::test::WriteFile(ram / (c.left + "/part"), "what the killed run wrote");
        const auto whole = ram.Inside(VDISC_PROGRAM, c.args);
        const ProgramRun made = RunProgram(whole.program, whole.args, work.path());
        EXPECT_EQ(made.exitCode, c.ends ? 0 : 1) << made.err;
        const std::string told = c.left + ": may have been left by a killed run; it stays, as its file system keeps "
                                          "no mark that could prove where it came from (no extended attributes or "
                                          "no creation times); remove it if you do not need it\n";
        // The first line names the entry by the path it has beside the output.
        const std::string first = made.err.substr(0, made.err.find('\n') + 1);
        EXPECT_EQ(first.rfind("vdisc: ", 0), 0u) << made.err;
        EXPECT_TRUE(first.size() >= told.size() && first.compare(first.size() - told.size(), told.size(), told) == 0)
            << made.err;
        if (c.ends) {
            EXPECT_EQ(made.err, first);
        }
        EXPECT_EQ(ReadFile(ram / (c.left + "/part")), "what the killed run wrote");
    }
    ExpectOnlyTheOldFiles();
}

// Two runs on one output: the place is taken once. A run that finds it taken when its
// work is whole refuses and leaves the other run's disc as it is; an import takes the
// next free name instead.
TEST_F(InterruptTest, TwoRunsOnOneOutputNeverReplaceEachOther)
{
    std::ofstream(At("mid.iso")).close();
    fs::resize_file(At("mid.iso"), kBigFile / 16);
    const std::string err = errFile.path() + "/err";
    struct Case {
        std::vector<std::string> slow, quick;
        const char* made;       // what the quick run makes
        const char* slowMade;   // what the slow one makes after it, or null when it refuses
    };
    ASSERT_EQ(Run(VDISC_PROGRAM, {"export", "Old disc", "old.qmu"}).exitCode, 0);
    std::ofstream(At("Old disc/big.bin")).close();
    fs::resize_file(At("Old disc/big.bin"), kBigFile / 16);
    ASSERT_EQ(Run(VDISC_PROGRAM, {"export", "Old disc", "big.qmu"}).exitCode, 0);
    fs::remove(At("Old disc/big.bin"));
    fs::create_directories(At("in"));
    const Case cases[] = {{{"image", "New disc", "mid.iso"}, {"image", "New disc", "old.iso"}, "New disc", nullptr},
                          {{"import", "big.qmu", "in"}, {"import", "old.qmu", "in"}, "in/Old disc", "in/Old disc-2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slow[0]);
        const pid_t slow = Start(VDISC_PROGRAM, c.slow, work.path(), err);
        for (int waited = 0; waited < 20000 && !Writing(work.path()); waited += 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(Writing(work.path())) << "the first run never began to write";
        ::kill(slow, SIGSTOP);
        const ProgramRun quick = Run(VDISC_PROGRAM, c.quick);
        EXPECT_EQ(quick.exitCode, 0) << quick.err;
        const auto made = Names(At(c.made));
        ::kill(slow, SIGCONT);
        EXPECT_EQ(Reap(slow), c.slowMade ? 0 : 1) << ReadFile(err);
        EXPECT_EQ(Names(At(c.made)), made) << "the disc the other run made was replaced";
        if (c.slowMade)
            EXPECT_TRUE(fs::exists(At(c.slowMade)));
        else
            EXPECT_EQ(ReadFile(err), "vdisc: New disc: was made by another run meanwhile; what that run made stays, "
                                     "and this run's disc was not put in its place\n");
    }
    fs::remove_all(At("New disc"));
    fs::remove_all(At("in"));
    for (const char* file : {"old.qmu", "big.qmu", "mid.iso"})
        fs::remove(At(file));
    ExpectOnlyTheOldFiles();

    // Blank discs are made at once: of two made together, one takes the place, and
    // the disc that stays is the one its run reported.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const pid_t first = Start(VDISC_PROGRAM, {"blank", "Blank", "5000"}, work.path(), err);
        const ProgramRun second = Run(VDISC_PROGRAM, {"blank", "Blank"});
        const int firstCode = Reap(first);
        EXPECT_EQ((firstCode == 0) + (second.exitCode == 0), 1) << ReadFile(err) << second.err;
        const ProgramRun info = Run(VDISC_PROGRAM, {"info", "Blank"});
        EXPECT_NE(info.out.find(firstCode == 0 ? "Capacity=5000\n" : "Capacity=358400\n"), std::string::npos)
            << info.out;
        fs::remove_all(At("Blank"));
    }
}
