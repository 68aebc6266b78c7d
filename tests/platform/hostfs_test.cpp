// Host-path file calls: the guarantees callers rely on (no link followed where asked,
// create-new, no replace on rename, whole replacement) on real files.
#include <gtest/gtest.h>

#include "platform/hostfs.h"
#include "support/child_process.h"
#include "support/test_roots.h"
#include "support/unmarked_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;
using namespace platform;
namespace hostfs = platform::hostfs;

namespace {

// Uses lstat, so for a link the mode is the link's own, not its target's. The mask drops the file
// type and keeps the permission, set-id and sticky bits. A path that can't be read gives 0, which
// fails the comparisons with 0600, 0640, 0644 and 0700 below.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Takes its argument by value, so the caller's vector keeps its order. Folder listings come in no
// promised order, so both sides of a comparison go through here unless the expected list is
// already written in order.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Holds a shared reader lock on a file until killed.
HALVERD_CHILD(HoldSharedLock)
{
    hostfs::File file;
    // Exit code 2 means the lock was never taken; the parent then gets no "held" line and its test
    // stops there.
    if (!file.Open(args[0], hostfs::kRead) || !file.TakeSharedLock())
        return 2;
    std::printf("held\n");
    // Output to a pipe is buffered in full, so without the flush the line would stay in this
    // process while the parent waits for it.
    std::fflush(stdout);
    // pause returns after a handled signal, so the loop keeps the process, and with it the open
    // file and its lock, alive until it is killed.
    for (;;)
        ::pause();
}

TEST(HostFs, InfoFollowsLinksOnlyWhenAsked)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "sub/file", "12345"));
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);

    hostfs::EntryInfo info;
    // The same path is asked about twice: following the link reports the folder it leads to, not
    // following reports the link itself and no folder. The link and directory flags are thus not
    // both set for a link to a folder.
    ASSERT_TRUE(hostfs::GetInfo(dir / "link", info));
    EXPECT_TRUE(info.directory);
    EXPECT_FALSE(info.link);
    ASSERT_TRUE(hostfs::GetLinkInfo(dir / "link", info));
    EXPECT_TRUE(info.link);
    EXPECT_FALSE(info.directory);

    ASSERT_TRUE(hostfs::GetInfo(dir / "sub/file", info));
    EXPECT_TRUE(info.regular);
    EXPECT_EQ(info.size, 5u);
    EXPECT_TRUE(info.ownerWritable);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "sub/file").c_str(), &st), 0);
    EXPECT_EQ(info.writeSeconds, st.st_mtim.tv_sec);
    EXPECT_EQ(info.writeNanoseconds, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));

    // A missing last name, a link whose target is gone and an empty path give
    // ERROR_FILE_NOT_FOUND. Using a regular file as a folder, as in "sub/file/below", gives
    // ERROR_PATH_NOT_FOUND instead.
    const std::pair<std::string, DWORD> missing[] = {
        {dir / "none", ERROR_FILE_NOT_FOUND},
        {dir / "dangling", ERROR_FILE_NOT_FOUND},
        {dir / "sub/file/below", ERROR_PATH_NOT_FOUND},
        {"", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& [path, error] : missing) {
        // Three of the four rows expect the same code, so a value left by the row before could
        // pass for this one's if it weren't cleared.
        SetLastError(0);
        EXPECT_FALSE(hostfs::GetInfo(path, info)) << path;
        EXPECT_EQ(GetLastError(), error) << path;
    }
    // The link itself exists even though its target doesn't, so the call that failed with
    // following succeeds without it.
    EXPECT_TRUE(hostfs::GetLinkInfo(dir / "dangling", info));
    EXPECT_TRUE(info.link);
}

TEST(HostFs, OpenKeepsCreateNewAndNoFollow)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "target", "original"));
    ASSERT_TRUE(WriteFile(dir / "old", "to be emptied"));
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    using hostfs::kCreateAlways, hostfs::kCreateNew, hostfs::kNoFollow, hostfs::kOwnerOnly, hostfs::kRead,
        hostfs::kWrite;
    struct Case {
        const char* what;
        std::string path;
        unsigned flags;
        bool opens;
        DWORD error;
    };
    // The error column counts only where opens is false. Create-new refuses a link as it does a
    // file, without looking at what the link leads to. No-follow on an existing link gives
    // ERROR_PATH_NOT_FOUND, while a missing parent folder gives ERROR_FILE_NOT_FOUND, the same
    // code as a missing file.
    const Case cases[] = {
        {"create new over a file", dir / "target", kWrite | kCreateNew, false, ERROR_FILE_EXISTS},
        {"create new over a link", dir / "link", kWrite | kCreateNew | kNoFollow, false, ERROR_FILE_EXISTS},
        {"no follow on a link", dir / "link", kRead | kWrite | kNoFollow, false, ERROR_PATH_NOT_FOUND},
        {"missing without create", dir / "none", kRead, false, ERROR_FILE_NOT_FOUND},
        {"empty name", "", kRead, false, ERROR_FILE_NOT_FOUND},
        {"no follow on a file", dir / "target", kRead | kNoFollow, true, 0},
        {"a link followed", dir / "link", kRead, true, 0},
        {"create new", dir / "new", kWrite | kCreateNew | kNoFollow, true, 0},
        {"create always over a file", dir / "old", kWrite | kCreateAlways, true, 0},
        {"create always", dir / "fresh", kWrite | kCreateAlways, true, 0},
        {"create always in a missing folder", dir / "none/x", kWrite | kCreateAlways, false, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // A new object for each row, so IsOpen tells of this row's Open alone and a refused open
        // is seen to leave the object closed.
        hostfs::File file;
        SetLastError(0);
        EXPECT_EQ(file.Open(c.path, c.flags), c.opens) << c.what;
        EXPECT_EQ(file.IsOpen(), c.opens) << c.what;
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    // Three refused opens and two read-only ones touched "target", directly or through the link,
    // and none may have emptied it. "old" was opened with create-always and closed without a
    // write, so it must now be empty.
    EXPECT_EQ(ReadFile(dir / "target"), "original");
    EXPECT_EQ(ReadFile(dir / "old"), "");
    // The process umask may clear group and other bits, so only the owner's read and write bits
    // are checked here. With kOwnerOnly the whole mode is fixed, and the check below compares all
    // of it.
    EXPECT_EQ(ModeOf(dir / "new") & 0600, 0600u);
    EXPECT_EQ(ModeOf(dir / "fresh") & 0600, 0600u);

    hostfs::File own;
    ASSERT_TRUE(own.Open(dir / "own", kWrite | kCreateNew | kOwnerOnly));
    EXPECT_EQ(ModeOf(dir / "own"), 0600u);
}

TEST(HostFs, PositionedReadsAndWrites)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "f", "0123456789"));
    hostfs::File file;
    ASSERT_TRUE(file.Open(dir / "f", hostfs::kRead | hostfs::kWrite));
    // The file goes from 0123456789 to 0123ab6789: a write at an offset replaces bytes in place
    // and moves nothing after them.
    ASSERT_TRUE(file.WriteAt(4, "ab", 2));
    ASSERT_TRUE(file.WriteAt(12, "Z", 1));   // beyond the end: the gap reads as zeros

    char buffer[16] = {};
    std::size_t got = 0;
    // Asking for 16 bytes from offset 2 of a 13-byte file succeeds with got = 11: a short read at
    // the end is no error for ReadAt. The expected string is given its length of 11 because the
    // literal holds zero bytes that would otherwise end it early.
    ASSERT_TRUE(file.ReadAt(2, buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, got), std::string("23ab6789\0\0Z", 11));
    // Offset 8 plus 5 bytes ends exactly at the size of 13, so this succeeds. One byte more would
    // need offset 13, and ReadExact fails with ERROR_HANDLE_EOF where ReadAt would return what
    // there is.
    EXPECT_TRUE(file.ReadExact(8, buffer, 5));
    SetLastError(0);
    EXPECT_FALSE(file.ReadExact(8, buffer, 6));
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);

    hostfs::EntryInfo info;
    ASSERT_TRUE(file.GetInfo(info));
    EXPECT_EQ(info.size, 13u);

    // A file opened for reading only refuses writes; a closed one refuses everything.
    hostfs::File reader;
    ASSERT_TRUE(reader.Open(dir / "f", hostfs::kRead));
    EXPECT_FALSE(reader.WriteAt(0, "x", 1));
    reader.Close();
    EXPECT_FALSE(reader.ReadAt(0, buffer, 1, got));
    EXPECT_FALSE(reader.GetInfo(info));
    // The first byte is still '0', so the refused write of "x" at offset 0 changed nothing.
    EXPECT_EQ(ReadFile(dir / "f")[0], '0');

    // Moving hands the open file over: the source reports itself closed, and the new object reads
    // through the handle without opening the path again.
    hostfs::File moved(std::move(file));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(moved.ReadExact(0, buffer, 1));
}

TEST(HostFs, AppendingKeepsWhatIsThereAndFlushes)
{
    TempDir dir;
    {
        // The inner scope closes this handle before the next two open the file, so they start with
        // "one\n" already on disk.
        hostfs::File log;
        ASSERT_TRUE(log.Open(dir / "log", hostfs::kWrite | hostfs::kAppend));   // made when missing
        ASSERT_TRUE(log.Append("one\n", 4));
        ASSERT_TRUE(log.Flush());
    }
    hostfs::File first, second;
    ASSERT_TRUE(first.Open(dir / "log", hostfs::kWrite | hostfs::kAppend));
    ASSERT_TRUE(second.Open(dir / "log", hostfs::kWrite | hostfs::kAppend));
    // Both handles were opened when the file held 4 bytes. Each append must go to the end as it is
    // at the time of the write: "two\n" fills bytes 4 to 7, so "three\n" has to start at 8. A
    // handle that kept its own position from opening would write over "two\n".
    ASSERT_TRUE(first.Append("two\n", 4));
    ASSERT_TRUE(second.Append("three\n", 6));
    ASSERT_TRUE(first.Append("four\n", 5));
    EXPECT_TRUE(second.Flush());
    EXPECT_EQ(ReadFile(dir / "log"), "one\ntwo\nthree\nfour\n");
    // Flushing a folder makes the names in it durable, which flushing a file's contents alone
    // doesn't promise. A folder that doesn't exist is reported as a failure.
    EXPECT_TRUE(hostfs::FlushFolder(dir.path()));
    EXPECT_FALSE(hostfs::FlushFolder(dir / "missing"));
    hostfs::File closed;
    EXPECT_FALSE(closed.Append("x", 1));
    EXPECT_FALSE(closed.Flush());
}

TEST(HostFs, ReaderLocksAreSeenByOtherHandlesAndProcesses)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "header", "h"));
    hostfs::File probe;
    ASSERT_TRUE(probe.Open(dir / "header", hostfs::kRead));
    EXPECT_FALSE(probe.OthersHoldLock());
    {
        hostfs::File reader;
        // This second handle is in the same process as the probe. Locks owned by the process would
        // not show up here, so the lock has to belong to the open file. Leaving the scope closes
        // the handle and lets the lock go.
        ASSERT_TRUE(reader.Open(dir / "header", hostfs::kRead));
        ASSERT_TRUE(reader.TakeSharedLock());
        EXPECT_TRUE(probe.OthersHoldLock());
    }
    EXPECT_FALSE(probe.OthersHoldLock());

    auto child = halverd::test::Child::Start("HoldSharedLock", {dir / "header"});
    std::string line;
    // The line arrives only after the child has its lock, so this read is what orders the two
    // processes. Without it the probe could look too early.
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "held");
    EXPECT_TRUE(probe.OthersHoldLock());
    child.Kill();
    // Kill only sends the signal. The lock goes when the process has really ended, so the wait
    // must come before the last probe.
    child.Wait();
    EXPECT_FALSE(probe.OthersHoldLock());
}

TEST(HostFs, FoldersFilesAndRenames)
{
    TempDir dir;
    ASSERT_TRUE(hostfs::CreateFolder(dir / "a"));
    SetLastError(0);
    EXPECT_FALSE(hostfs::CreateFolder(dir / "a"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // No reset of the last error is needed here: the code expected now differs from the one the
    // failed call above left.
    EXPECT_FALSE(hostfs::CreateFolder(dir / "none/b"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The second argument asks for a folder for the owner alone, checked as exactly 0700.
    ASSERT_TRUE(hostfs::CreateFolder(dir / "private", true));
    EXPECT_EQ(ModeOf(dir / "private"), 0700u);

    // Never onto something already there, not even an empty folder.
    ASSERT_TRUE(hostfs::CreateFolder(dir / "empty"));
    ASSERT_TRUE(WriteFile(dir / "a/inside", "x"));
    SetLastError(0);
    // A plain POSIX rename would put a folder over an empty one, so the empty destination is the
    // case that shows the no-replace rule is really kept. The source must come through the refusal
    // with its contents.
    EXPECT_FALSE(hostfs::RenameNoReplace(dir / "a", dir / "empty"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(dir / "a/inside"), "x");
    EXPECT_FALSE(hostfs::RenameNoReplace(dir / "none", dir / "other"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(hostfs::RenameNoReplace(dir / "a", dir / "b"));
    EXPECT_EQ(ReadFile(dir / "b/inside"), "x");

    std::vector<std::string> names;
    ASSERT_TRUE(hostfs::ListFolder(dir.path(), names));
    EXPECT_EQ(Sorted(names), (std::vector<std::string> {"b", "empty", "private"}));
    // The vector still holds three names from the call before. A failed listing must clear it, so
    // a caller can't take old names for new ones.
    EXPECT_FALSE(hostfs::ListFolder(dir / "none", names));
    EXPECT_TRUE(names.empty());

    SetLastError(0);
    EXPECT_FALSE(hostfs::RemoveFolder(dir / "b"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // Starts from 0444 so that the change shows: only the owner's write bit is added, giving 0644,
    // and the read bits stay.
    ASSERT_EQ(::chmod((dir / "b/inside").c_str(), 0444), 0);
    ASSERT_TRUE(hostfs::AllowOwnerWrite(dir / "b/inside"));
    EXPECT_EQ(ModeOf(dir / "b/inside"), 0644u);
    ASSERT_TRUE(hostfs::RemoveFile(dir / "b/inside"));
    EXPECT_FALSE(hostfs::RemoveFile(dir / "b/inside"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Works only now that "inside" is gone; the same call failed with ERROR_DIR_NOT_EMPTY above.
    EXPECT_TRUE(hostfs::RemoveFolder(dir / "b"));

    // A link is removed as a link, its target stays.
    ASSERT_TRUE(WriteFile(dir / "target", "t"));
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_TRUE(hostfs::RemoveFile(dir / "link"));
    EXPECT_EQ(ReadFile(dir / "target"), "t");
}

TEST(HostFs, ReplaceFileIsWholeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "list.txt", "old contents"));
    ASSERT_TRUE(hostfs::ReplaceFile(dir / "list.txt", "new"));
    EXPECT_EQ(ReadFile(dir / "list.txt"), "new");
    // Creates a file that wasn't there, with contents large enough to show that nothing is cut
    // short.
    ASSERT_TRUE(hostfs::ReplaceFile(dir / "fresh.txt", std::string(100000, 'q')));
    EXPECT_EQ(ReadFile(dir / "fresh.txt"), std::string(100000, 'q'));

    EXPECT_FALSE(hostfs::ReplaceFile(dir / "none/list.txt", "x"));
    EXPECT_FALSE(hostfs::ReplaceFile("", "x"));
    std::vector<std::string> names;
    ASSERT_TRUE(hostfs::ListFolder(dir.path(), names));
    // One listing covers the two replacements that worked and the two that failed: anything
    // temporary left in the folder would appear as an extra name.
    EXPECT_EQ(Sorted(names), (std::vector<std::string> {"fresh.txt", "list.txt"}));

    // A folder in the way fails and stays; the temporary file goes again.
    ASSERT_TRUE(hostfs::CreateFolder(dir / "busy"));
    ASSERT_TRUE(WriteFile(dir / "busy/keep", "k"));
    EXPECT_FALSE(hostfs::ReplaceFile(dir / "busy", "x"));
    EXPECT_EQ(ReadFile(dir / "busy/keep"), "k");
    ASSERT_TRUE(hostfs::ListFolder(dir.path(), names));
    // The three entries are "fresh.txt", "list.txt" and "busy"; a fourth would be a temporary file
    // left by the failed replace.
    EXPECT_EQ(names.size(), 3u);

    // A link stays a link, its file replaced with its mode kept.
    ASSERT_TRUE(hostfs::CreateFolder(dir / "kept"));
    ASSERT_TRUE(WriteFile(dir / "kept/users.lst", "old"));
    ASSERT_EQ(::chmod((dir / "kept/users.lst").c_str(), 0640), 0);
    // The link's text is relative, so it resolves against the folder holding the link, not the
    // working folder. ReplaceFile has to do the same to reach "kept/users.lst".
    ASSERT_EQ(::symlink("kept/users.lst", (dir / "users.lst").c_str()), 0);
    ASSERT_TRUE(hostfs::ReplaceFile(dir / "users.lst", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "users.lst"));
    EXPECT_EQ(ReadFile(dir / "kept/users.lst"), "new");
    EXPECT_EQ(ModeOf(dir / "kept/users.lst"), 0640u);

    // What a killed run left beside the file goes at the next replace; the user's file
    // of such a name stays.
    {
        // Stands in for a killed run: HoldAsMade marks the file and holds it, and the end of the
        // scope drops the hold. What remains is marked but held by nobody, which is what the next
        // replace may clear.
        hostfs::FolderHold left;
        ASSERT_TRUE(WriteFile(dir / ".list.txt.a1b2c3", "half"));
        ASSERT_TRUE(hostfs::HoldAsMade(dir / ".list.txt.a1b2c3", left));
    }
    // Has the same form of name as the leftover above but no mark, so the name alone must not be
    // enough to delete it.
    ASSERT_TRUE(WriteFile(dir / ".list.txt.mine01", "the user's"));
    ASSERT_TRUE(hostfs::ReplaceFile(dir / "list.txt", "newer"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".list.txt.a1b2c3"));
    EXPECT_EQ(ReadFile(dir / ".list.txt.mine01"), "the user's");
    EXPECT_EQ(ReadFile(dir / "list.txt"), "newer");
}

TEST(HostFs, WorkMadeBesideTakesItsPlaceInOneStep)
{
    TempDir dir;
    std::string staging;
    hostfs::FolderHold hold;
    // "out.iso" need not exist yet; its name only decides where the new folder goes and how its
    // name begins.
    ASSERT_TRUE(hostfs::CreateFolderBeside(dir / "out.iso", staging, hold));
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test, here and in the name filters below.
    EXPECT_EQ(staging.rfind(dir / ".out.iso.", 0), 0u) << staging;
    EXPECT_EQ(ModeOf(staging), 0700u);
    EXPECT_FALSE(hostfs::CreateFolderBeside(dir / "none/out.iso", staging, hold));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // staging and hold were both passed to the failed call above, so the rest of the test works
    // with a folder from a new call.
    ASSERT_TRUE(hostfs::CreateFolderBeside(dir / "out.iso", staging, hold));

    // A file replaces a file.
    ASSERT_TRUE(WriteFile(dir / "out.iso", "old"));
    ASSERT_TRUE(WriteFile(staging + "/out.iso", "new"));
    ASSERT_TRUE(hostfs::MoveIntoPlace(staging + "/out.iso", dir / "out.iso"));
    EXPECT_EQ(ReadFile(dir / "out.iso"), "new");

    // A folder takes the place of an empty one, and is exchanged with a full one.
    ASSERT_TRUE(WriteFile(staging + "/Disc/HEADER", "new disc"));
    ASSERT_TRUE(hostfs::CreateFolder(dir / "Disc"));
    ASSERT_TRUE(hostfs::MoveIntoPlace(staging + "/Disc", dir / "Disc"));
    EXPECT_EQ(ReadFile(dir / "Disc/HEADER"), "new disc");
    // The move above took the whole "Disc" folder out of staging, so this write makes a new one
    // there. The destination is now a full folder, which sets up the exchange.
    ASSERT_TRUE(WriteFile(staging + "/Disc/HEADER", "newer disc"));
    ASSERT_TRUE(hostfs::MoveIntoPlace(staging + "/Disc", dir / "Disc"));
    EXPECT_EQ(ReadFile(dir / "Disc/HEADER"), "newer disc");
    // After the exchange the previous contents sit in staging under the same name. Nothing of the
    // old folder is lost in the move; getting rid of it is left to whoever clears staging.
    EXPECT_EQ(ReadFile(staging + "/Disc/HEADER"), "new disc");

    // A file never takes the place of a folder.
    ASSERT_TRUE(WriteFile(staging + "/Disc2", "file"));
    EXPECT_FALSE(hostfs::MoveIntoPlace(staging + "/Disc2", dir / "Disc"));
    EXPECT_FALSE(hostfs::MoveIntoPlace(staging + "/missing", dir / "x"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A new output takes a place that is free or an empty folder; anything else there,
// such as what another run put there meanwhile, stays as it is.
TEST(HostFs, ANewOutputNeverTakesAPlaceThatIsTaken)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "taken/HEADER", "the other run's"));
    ASSERT_TRUE(WriteFile(dir / "file", "a file"));
    ASSERT_TRUE(hostfs::CreateFolder(dir / "empty"));
    // The link leads to a folder, yet counts as taken itself: it must be neither followed nor
    // replaced.
    ASSERT_EQ(::symlink("taken", (dir / "link").c_str()), 0);
    const struct {
        const char* place;
        bool taken;
    } cases[] = {{"free", false}, {"empty", false}, {"taken", true}, {"file", true}, {"link", true}};
    for (const auto& c : cases) {
        // Each pass needs its own source: a move that worked has taken "made" away, and one that
        // was refused has it removed below.
        ASSERT_TRUE(WriteFile(dir / "made/HEADER", "new"));
        EXPECT_EQ(hostfs::MoveIntoNewPlace(dir / "made", dir / c.place), !c.taken) << c.place;
        if (c.taken) {
            EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << c.place;
            std::filesystem::remove_all(dir / "made");
        } else {
            EXPECT_EQ(ReadFile(dir / c.place + "/HEADER"), "new") << c.place;
        }
    }
    EXPECT_EQ(ReadFile(dir / "taken/HEADER"), "the other run's");
    EXPECT_EQ(ReadFile(dir / "file"), "a file");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
}

// Marks a file as made by this run, and ends.
HALVERD_CHILD(MarkForThisRun)
{
    // The process ends right after marking, which turns the file into one whose run is over. The
    // exit code tells the parent whether the mark was set at all.
    return hostfs::MarkAsMadeByThisRun(args[0]) ? 0 : 2;
}

// A file a run made and marked as its own goes once that run has ended, however; one
// of a run still going stays, and so does a copy of either.
TEST(HostFs, WhatARunMarkedGoesOnceTheRunHasEnded)
{
    TempDir dir;
    // RemoveAbandoned is given this filter, so only names starting with "RVL" are candidates; the
    // mark then decides among them.
    const auto named = [](const std::string& name) { return name.rfind("RVL", 0) == 0; };
    ASSERT_TRUE(WriteFile(dir / "RVL1.TMP", "left by a run that ended"));
    ASSERT_TRUE(WriteFile(dir / "RVL2.TMP", "this run's"));
    auto child = halverd::test::Child::Start("MarkForThisRun", {dir / "RVL1.TMP"});
    // The child must have ended before the clearing below, or its file would still count as
    // belonging to a run in progress.
    ASSERT_EQ(child.Wait(), 0);
    ASSERT_TRUE(hostfs::MarkAsMadeByThisRun(dir / "RVL2.TMP"));
    // cp -a brings extended attributes along, so each copy carries its original's mark data while
    // being a different file. Of the four files only "RVL1.TMP" is both the marked file itself and
    // from an ended run.
    for (const char* name : {"RVL1.TMP", "RVL2.TMP"})
        ASSERT_EQ(std::system(("cp -a " + dir / name + " " + dir / name + ".copy").c_str()), 0);
    hostfs::RemoveAbandoned(dir.path(), named);
    EXPECT_EQ(Sorted([&] {
                  std::vector<std::string> names;
                  hostfs::ListFolder(dir.path(), names);
                  return names;
              }()),
              Sorted({"RVL1.TMP.copy", "RVL2.TMP", "RVL2.TMP.copy"}));
}

// What a killed run left beside an output goes; a folder still held, and anything
// the suite did not mark as its own (a user's private folder of such a name
// included), stays.
TEST(HostFs, FoldersKilledRunsLeftBesideAnOutputAreTakenAway)
{
    TempDir dir;
    std::string left, held;
    {
        // The hold ends with this scope while the folder and its contents stay, which is the state
        // a killed run leaves behind.
        hostfs::FolderHold gone;
        ASSERT_TRUE(hostfs::CreateFolderBeside(dir / "out.iso", left, gone));
        ASSERT_TRUE(WriteFile(left + "/out.iso.000", "part"));
    }
    hostfs::FolderHold hold;
    ASSERT_TRUE(hostfs::CreateFolderBeside(dir / "out.iso", held, hold));
    ASSERT_TRUE(WriteFile(held + "/out.iso", "being made"));
    std::string other;
    hostfs::FolderHold otherHold;
    ASSERT_TRUE(hostfs::CreateFolderBeside(dir / "other.iso", other, otherHold));
    // Marked and no longer held, so it could be cleared, but it was made for "other.iso". Clearing
    // beside "out.iso" must leave it alone.
    otherHold.Release();
    // Names close to those of real leftovers: endings of two and seven characters, one with a
    // hyphen, and plain six-character ones. None of these entries is marked, so all must stay.
    const std::vector<std::string> kept = {".out.iso.user01", ".out.iso.ab",     ".out.iso.abcdefg", ".out.iso.ab-def",
                                           ".out.iso.file00", ".out.iso.backup", ".out.iso.old123"};
    ASSERT_TRUE(WriteFile(dir / ".out.iso.user01/mine", "the user's"));
    ASSERT_TRUE(::chmod((dir / ".out.iso.user01").c_str(), 0755) == 0);
    // Private folders of the user's, for the owner alone as a left one is.
    for (const char* name : {".out.iso.backup", ".out.iso.old123"}) {
        ASSERT_TRUE(hostfs::CreateFolder(dir / name, true));
        ASSERT_TRUE(WriteFile(dir / name + "/notes.txt", "keep"));
    }
    for (const char* name : {".out.iso.ab", ".out.iso.abcdefg", ".out.iso.ab-def"})
        ASSERT_TRUE(hostfs::CreateFolder(dir / name, true));
    ASSERT_TRUE(WriteFile(dir / ".out.iso.file00", "a file"));
    // Points at a folder that is marked and unheld. A check that followed the link would find a
    // mark and might delete the link or the folder behind it; both are expected to remain.
    ASSERT_EQ(::symlink(other.c_str(), (dir / ".out.iso.link00").c_str()), 0);

    hostfs::RemoveAbandonedBeside(dir / "out.iso");
    std::vector<std::string> names;
    ASSERT_TRUE(hostfs::ListFolder(dir.path(), names));
    std::vector<std::string> expected = kept;
    // held and other are full paths, while ListFolder gives bare names, so only the part after the
    // last slash is compared. left is missing from the list because it is the one entry that
    // should be gone.
    for (const std::string& path : {held, other})
        expected.push_back(path.substr(path.rfind('/') + 1));
    expected.push_back(".out.iso.link00");
    EXPECT_EQ(Sorted(names), Sorted(expected));
    EXPECT_EQ(ReadFile(held + "/out.iso"), "being made");
    EXPECT_EQ(ReadFile(dir / ".out.iso.user01/mine"), "the user's");
    EXPECT_EQ(ReadFile(dir / ".out.iso.backup/notes.txt"), "keep");

    // Making the next folder clears what killed runs left, whichever output made it.
    hold.Release();
    std::string next;
    hostfs::FolderHold nextHold;
    ASSERT_TRUE(hostfs::CreateFolderBeside(dir / "out.iso", next, nextHold));
    EXPECT_FALSE(std::filesystem::exists(held));
    EXPECT_EQ(ReadFile(dir / ".out.iso.old123/notes.txt"), "keep");

    // A file made and marked goes once unheld; one of the same name never marked stays.
    const auto receiving = [](const std::string& name) { return name.rfind("~part", 0) == 0; };
    ASSERT_TRUE(WriteFile(dir / "~part1", "left"));
    ASSERT_TRUE(WriteFile(dir / "~part2", "the user's"));
    ASSERT_TRUE(WriteFile(dir / "~part3", "being received"));
    {
        hostfs::FolderHold left;
        ASSERT_TRUE(hostfs::HoldAsMade(dir / "~part1", left));
    }
    hostfs::FolderHold receivingHold;
    ASSERT_TRUE(hostfs::HoldAsMade(dir / "~part3", receivingHold));
    // A copy brings the mark along, yet names another file.
    ASSERT_EQ(std::system(("cp -a " + dir / "~part1" + " " + dir / "~part4").c_str()), 0);
    hostfs::RemoveAbandoned(dir.path(), receiving);
    EXPECT_FALSE(std::filesystem::exists(dir / "~part1"));
    EXPECT_EQ(ReadFile(dir / "~part2"), "the user's");
    EXPECT_EQ(ReadFile(dir / "~part3"), "being received");
    EXPECT_EQ(ReadFile(dir / "~part4"), "left");
}

// Where the file system keeps no mark, nothing beside an output is proved a killed
// run's: all of it stays, and what nothing holds is named, for the user to judge. A
// folder still being made is not named; where marks are kept, what a killed run left
// goes and a user's own entry of such a name stays unnamed.
TEST(HostFs, WhatNoMarkCanProveStaysAndIsNamed)
{
    halverd::test::UnmarkedFolder ram;
    if (!ram.Missing().empty())
        GTEST_SKIP() << ram.Missing();
    TempDir disk;
    // The same steps run on a folder that keeps no marks and on one that does; marked picks the
    // expected result for each.
    for (const std::string& dir : {ram.path(), disk.path()}) {
        SCOPED_TRACE(dir);
        const bool marked = dir == disk.path();
        std::string left, held;
        {
            hostfs::FolderHold gone;
            ASSERT_TRUE(hostfs::CreateFolderBeside(dir + "/out.iso", left, gone));
            ASSERT_TRUE(WriteFile(left + "/out.iso", "part"));
        }
        hostfs::FolderHold hold;
        // Starts with an entry that doesn't belong, to show that the call replaces the list and
        // doesn't add to it: on the marked disk the result must be empty.
        std::vector<std::string> unproven = {"stale"};
        // On the disk this call removes left and has nothing to name. Without marks it can't prove
        // where left came from, so it keeps the folder and names it. held, being made by this
        // call, isn't named.
        ASSERT_TRUE(hostfs::CreateFolderBeside(dir + "/out.iso", held, hold, &unproven));
        EXPECT_EQ(unproven, marked ? std::vector<std::string>{} : std::vector<std::string>{left});
        ASSERT_TRUE(hostfs::CreateFolder(dir + "/.out.iso.backup", true));
        ASSERT_TRUE(WriteFile(dir + "/.out.iso.file00", "the user's"));
        const std::vector<std::string> named = hostfs::RemoveAbandonedBeside(dir + "/out.iso");
        // Without marks, three entries are named: the backup folder, the file and left. With
        // marks, left is already gone and the other two are plainly not the suite's, so nothing is
        // named.
        std::vector<std::string> unheld = {dir + "/.out.iso.backup", dir + "/.out.iso.file00"};
        if (!marked)
            unheld.push_back(left);
        EXPECT_EQ(Sorted(named), marked ? std::vector<std::string>{} : Sorted(unheld));
        std::vector<std::string> names;
        ASSERT_TRUE(hostfs::ListFolder(dir, names));
        for (std::string& n : names)
            n = dir + "/" + n;
        // Added only after the check of the named entries: a held folder must still be in the
        // listing but must not be among those named.
        unheld.push_back(held);
        EXPECT_EQ(Sorted(names), Sorted(unheld));
    }
}

// The mark proves the very entry it was put on: a user's copy of a killed run's folder
// (its attributes brought along) restored onto the freed inode number, and a marked
// entry renamed, are not what the suite made, and stay.
TEST(HostFs, AMarkIsNotCarriedByACopyOrARename)
{
    TempDir dir;
    TempDir keep;
    const auto left = [](const std::string& name) { return name.rfind(".out.iso.", 0) == 0; };
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_TRUE(hostfs::CreateFolder(dir / ".out.iso.renam1"));
    {
        hostfs::FolderHold gone;
        ASSERT_TRUE(hostfs::HoldAsMade(dir / ".out.iso.renam1", gone));
    }
    // Both names pass the filter, so if the renamed entry stays, it is because its mark no longer
    // fits it.
    std::rename((dir / ".out.iso.renam1").c_str(), (dir / ".out.iso.renam2").c_str());
    bool reused = false;
    // Whether a freed inode number is handed out again at once is up to the file system, so the
    // setup is tried up to 20 times until the copy gets it.
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
        std::string made;
        {
            hostfs::FolderHold gone;
            ASSERT_TRUE(hostfs::CreateFolderBeside(dir / "out.iso", made, gone));
            ASSERT_TRUE(WriteFile(made + "/out.iso", "left"));
        }
        // Has to be read before the clearing below, which deletes the folder and frees the number.
        const ino_t freed = inode(made);
        // The copy is kept in another folder so that the clearing can't reach it, and is brought
        // back only once the original is gone.
        ASSERT_EQ(std::system(("cp -a --preserve=all " + made + " " + keep / "saved").c_str()), 0);
        hostfs::RemoveAbandoned(dir.path(), left);
        ASSERT_FALSE(std::filesystem::exists(made));
        ASSERT_EQ(std::system(("cp -a --preserve=all " + keep / "saved" + " " + dir / ".out.iso.mine01").c_str()), 0);
        // Copying a folder onto an existing one puts it inside, so the saved copy, and below it a
        // copy with the wrong number, are removed before the next attempt.
        std::filesystem::remove_all(keep / "saved");
        reused = inode(dir / ".out.iso.mine01") == freed;
        if (!reused)
            std::filesystem::remove_all(dir / ".out.iso.mine01");
    }
    // The deciding pass: the copy now has the original's attributes and inode number, so neither
    // of these alone can be taken as proof that the suite made it.
    hostfs::RemoveAbandoned(dir.path(), left);
    EXPECT_TRUE(std::filesystem::exists(dir / ".out.iso.renam2"));
    if (!reused)
        GTEST_SKIP() << "the file system gave no freed inode number to the copy";
    EXPECT_EQ(ReadFile(dir / ".out.iso.mine01/out.iso"), "left");
}

TEST(HostFs, TreesAreRemovedWithoutFollowingLinks)
{
    TempDir outside;
    ASSERT_TRUE(WriteFile(outside / "kept", "k"));
    std::string temp;
    ASSERT_TRUE(hostfs::CreateTempFolder("hostfs-tree-", temp));
    EXPECT_EQ(ModeOf(temp), 0700u);
    // "/hostfs-tree-" is 13 characters long, so starting 19 from the end leaves a suffix of
    // exactly 6.
    EXPECT_EQ(temp.rfind("/hostfs-tree-"), temp.size() - 19);
    std::string again;
    ASSERT_TRUE(hostfs::CreateTempFolder("hostfs-tree-", again));
    EXPECT_NE(again, temp);
    ASSERT_TRUE(hostfs::RemoveTree(again));

    ASSERT_TRUE(WriteFile(temp + "/a/b/c.txt", "c"));
    ASSERT_TRUE(WriteFile(temp + "/top.txt", "t"));
    // Puts a way out of the tree inside it. RemoveTree must delete the link itself; going through
    // it would take "kept" as well.
    ASSERT_EQ(::symlink(outside.path().c_str(), (temp + "/a/out").c_str()), 0);
    ASSERT_TRUE(hostfs::RemoveTree(temp));
    hostfs::EntryInfo info;
    EXPECT_FALSE(hostfs::GetLinkInfo(temp, info));
    EXPECT_EQ(ReadFile(outside / "kept"), "k");
    // A single file, and nothing at all.
    ASSERT_TRUE(WriteFile(outside / "single", "s"));
    EXPECT_TRUE(hostfs::RemoveTree(outside / "single"));
    // Removing what isn't there is a failure with a code of its own, not a silent success.
    EXPECT_FALSE(hostfs::RemoveTree(outside / "single"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(HostFs, AccessAsTheCallerHasIt)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "run", "#!/bin/sh\n"));
    ::chmod((dir / "run").c_str(), 0700);
    ASSERT_TRUE(WriteFile(dir / "text", "t"));
    ::chmod((dir / "text").c_str(), 0600);
    using hostfs::kMayRead, hostfs::kMayRun, hostfs::kMayWrite;
    EXPECT_TRUE(hostfs::CheckAccess(dir / "run", kMayRun));
    EXPECT_TRUE(hostfs::CheckAccess(dir / "text", kMayRead | kMayWrite));
    // On a folder the execute bit means permission to enter it, so kMayRun applies here too.
    EXPECT_TRUE(hostfs::CheckAccess(dir.path(), kMayRead | kMayRun));
    // With no rights asked for, the call tests only whether the path exists.
    EXPECT_TRUE(hostfs::CheckAccess(dir / "text", 0));
    EXPECT_FALSE(hostfs::CheckAccess(dir / "none", 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(hostfs::CheckAccess("", kMayRead));
    // Without an execute bit a file runs for nobody, root included.
    EXPECT_FALSE(hostfs::CheckAccess(dir / "text", kMayRun));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(HostFs, FreeBytesAndWorkingFolder)
{
    TempDir dir;
    std::uint64_t free = 0;
    EXPECT_TRUE(hostfs::GetFreeBytes(dir.path(), free));
    EXPECT_GT(free, 0u);
    EXPECT_FALSE(hostfs::GetFreeBytes(dir / "none", free));
    // The value was above zero after the first call, so this shows that a failure resets it and a
    // caller can't read an old figure.
    EXPECT_EQ(free, 0u);

    std::string before, now;
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that run after this one.
    ASSERT_TRUE(hostfs::GetWorkingFolder(before));
    ASSERT_TRUE(hostfs::SetWorkingFolder(dir.path()));
    ASSERT_TRUE(hostfs::GetWorkingFolder(now));
    char real[4096];
    // The system reports the working folder with links resolved, and the temporary folder's path
    // may lead through one, so the resolved form is compared.
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(now, real);
    EXPECT_FALSE(hostfs::SetWorkingFolder(dir / "none"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(hostfs::SetWorkingFolder(before));
}
