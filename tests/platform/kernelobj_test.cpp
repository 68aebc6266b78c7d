/*
 * Checks named mutexes, shared memory and the file names that stand for them under the runtime
 * root, through calls shaped like the Windows ones. Tests that need a second process start a
 * HALVERD_CHILD by name, wait for the line it prints, and then act, so the child has made its
 * object before the parent looks. A child either exits with a code that tells how far it got, or
 * idles until the parent kills it to imitate a crash. Last-error values are read straight after
 * the call they belong to, since a later call may replace them.
 */
#include <gtest/gtest.h>

#include "platform/kernelobj.h"
#include "platform/kernelobj_files.h"
#include "platform/roots.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using halverd::test::Child;

namespace {

// A folder that cannot be opened gives an empty set, the same as an empty folder. Hidden files are
// included, which is how the tests see ".guard".
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    // 0xFFFF lies above the largest masked mode, 0777, so a failed stat can never match an
    // expected mode.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

// pause returns after a signal handler has run, so the loop keeps the process, and the handles it
// holds, until a signal ends it.
void Idle()
{
    for (;;)
        pause();
}

} // namespace

// ---- children -----------------------------------------------------------------

HALVERD_CHILD(HoldMutex)
{
    // The mutex is owned from the start only when the second argument is "owned"; a lone name
    // creates it unowned. The printed error lets the parent tell a new mutex ("held 0") from one
    // that already existed.
    HANDLE h = CreateMutex(args.size() > 1 && args[1] == "owned", args[0].c_str());
    std::printf("%s %u\n", h ? "held" : "failed", GetLastError());
    Idle();
    return 0;
}

// Exit code 1 means the name already existed and 0 means this process created it, so the parent
// can ask what an outside process sees.
HALVERD_CHILD(CreateAndCloseMutex)
{
    HANDLE h = CreateMutex(true, args[0].c_str());
    // The error is saved before CloseHandle, which may set one of its own.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(h);
    return existed ? 1 : 0;
}

// Creates the mapping, writes a greeting, then waits for the parent's answer in byte 100.
HALVERD_CHILD(ShareMemory)
{
    HANDLE h = CreateFileMapping(1028, args[0].c_str());
    // The child has to be the creator: meeting an existing object would make the zero check below
    // meaningless. Each exit code from 2 to 5 marks one stage that failed.
    if (!h || GetLastError() == ERROR_ALREADY_EXISTS)
        return 2;
    // The view is volatile because the parent changes byte 100 from another process, and the
    // waiting loop must read it again each time.
    auto* view = static_cast<volatile char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0));
    if (!view)
        return 3;
    // New shared memory has to start as zeros over its whole length, so this runs before anything
    // is written.
    for (int i = 0; i < 1028; ++i)
        if (view[i] != 0)
            return 4;
    const char hello[] = "written by the child";
    // sizeof counts the closing NUL, so 21 bytes are copied, 0 to 20. The parent can then read a C
    // string, and byte 100 stays zero for its answer.
    for (std::size_t i = 0; i < sizeof hello; ++i)
        view[i] = hello[i];
    std::printf("ready\n");
    // Waits at most about 10 seconds, 1000 rounds of 10 ms, so a parent that fails early does not
    // leave this child running for good.
    for (int i = 0; i < 1000 && view[100] == 0; ++i)
        usleep(10000);
    return view[100] == 'A' ? 0 : 5;
}

HALVERD_CHILD(HoldMapping)
{
    HANDLE h = CreateFileMapping(4096, args[0].c_str());
    auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0));
    // Filling every byte before "ready" means that any memory left over after the kill would show
    // up as 0x5A.
    std::memset(view, 0x5A, 4096);
    std::printf("ready\n");
    Idle();
    return 0;
}

// ---- names ----------------------------------------------------------------------

TEST(ObjectNames, EncodeIntoOneSafeFileName)
{
    // Letters, digits, "_" and "-" stay as they are; the other bytes here become "%" and two
    // upper-case hex digits. The percent sign is encoded too, so "100%" gives "100%25" and a name
    // that already looks encoded cannot meet another one's file. Dots are encoded wherever they
    // stand, which disarms "." and "..".
    struct Case {
        std::string name;
        std::string file;
    } cases[] = {
        {"KAVRIN Orvel Locked process.", "KAVRIN%20Orvel%20Locked%20process%2E"},
        {"KAVRIN AttachDrive=01A", "KAVRIN%20AttachDrive%3D01A"},
        {"Ostrel #3", "Ostrel%20%233"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
        {"a\\b", "a%5Cb"},
        {"100%", "100%25"},
        {"\x82\xa0", "%82%A0"},
        {"plain_Name-1", "plain_Name-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kobj::EncodeName(c.name), c.file) << c.name;
}

TEST(ObjectNames, LongNamesStayShortAndDistinct)
{
    // The two names differ only in their 300th character, so cutting them to the limit would give
    // both the same file. The slashes test the limit from another side: at three characters each
    // they would need 900.
    std::string a(300, 'x'), b(300, 'x');
    b.back() = 'y';
    std::string slashes(300, '/');
    for (const auto& name : {a, b, slashes}) {
        std::string file = kobj::EncodeName(name);
        EXPECT_LE(file.size(), 200u);
        EXPECT_EQ(file.find('/'), std::string::npos);
        // No leading dot means an encoded name cannot be "." or "..", nor meet the folder's own
        // ".guard" file.
        EXPECT_NE(file[0], '.');
    }
    EXPECT_NE(kobj::EncodeName(a), kobj::EncodeName(b));
    EXPECT_EQ(kobj::EncodeName(a), kobj::EncodeName(a));
}

// ---- mutexes --------------------------------------------------------------------

TEST(NamedMutex, SecondCreateReportsAlreadyExistsAndLastCloseRemovesIt)
{
    HANDLE first = CreateMutex(true, "KAVRIN Orvel Locked process.");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutex(true, "KAVRIN Orvel Locked process.");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Both handles refer to one mutex but are separate, so each needs its own CloseHandle.
    EXPECT_NE(first, second);

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(MutexExists("KAVRIN Orvel Locked process."));   // the second handle keeps it
    EXPECT_TRUE(CloseHandle(second));
    // This also shows that the earlier MutexExists call left no hold on the mutex.
    EXPECT_FALSE(MutexExists("KAVRIN Orvel Locked process."));
    EXPECT_EQ(OpenMutex("KAVRIN Orvel Locked process."), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A handle value that was already closed is refused rather than closed twice.
    EXPECT_FALSE(CloseHandle(second));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(NamedMutex, NamesAreCaseSensitiveAndUnnamedOnesArePrivate)
{
    HANDLE upper = CreateMutex(true, "Mirel");
    HANDLE lower = CreateMutex(true, "mirel");
    // This is the error of the second create: "mirel" does not meet "Mirel".
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE a = CreateMutex(true, "");
    HANDLE b = CreateMutex(true, "");
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);   // an empty name never exists already
    // Opening needs a name to look for, so an empty one is a bad parameter and not a missing
    // object, even while two unnamed mutexes are open.
    EXPECT_EQ(OpenMutex(""), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    for (HANDLE h : {upper, lower, a, b})
        EXPECT_TRUE(CloseHandle(h));
}

TEST(NamedMutex, HeldByAChildUntilItIsKilled)
{
    const std::string name = "KAVRIN AttachDrive=010";
    auto child = Child::Start("HoldMutex", {name});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "held 0");

    // Asking for first ownership does not stop the call from returning a handle to the child's
    // mutex.
    HANDLE mine = CreateMutex(true, name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Closing this handle must not take the name away, because the child still holds the mutex.
    EXPECT_TRUE(CloseHandle(mine));
    EXPECT_TRUE(MutexExists(name.c_str()));

    // SIGKILL leaves the child no chance to clean up, so its hold on the name has to end with the
    // process itself. Wait makes sure it is gone before the name is checked.
    child.Kill(SIGKILL);
    child.Wait();
    EXPECT_FALSE(MutexExists(name.c_str()));
    mine = CreateMutex(true, name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(mine);
}

TEST(NamedMutex, AnOpenedHandleOutlivesTheCreator)
{
    const std::string name = "Ostrel #0";
    auto child = Child::Start("HoldMutex", {name});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    // From here the parent holds the mutex as well, so killing its creator must not end it.
    HANDLE opened = OpenMutex(name.c_str());
    ASSERT_NE(opened, nullptr);
    child.Kill(SIGKILL);
    child.Wait();
    EXPECT_TRUE(MutexExists(name.c_str()));
    EXPECT_EQ(Child::Start("CreateAndCloseMutex", {name}).Wait(), 1);   // still there
    CloseHandle(opened);
    // With the parent's handle closed no holder is left, so the same child now creates the mutex
    // afresh and exits with 0.
    EXPECT_EQ(Child::Start("CreateAndCloseMutex", {name}).Wait(), 0);
}

TEST(NamedMutex, OddNamesStayInsideTheFolder)
{
    // The exact folder listings below need a runtime root with nothing else in it.
    halverd::test::TestRoots roots;
    // The last two names share their first 400 characters, so both exceed the file name limit and
    // still have to end up in different files.
    const std::string names[] = {"..", ".", "../escape", "a/b/c", "/abs", "#=. x", std::string(400, 'L'),
                                 std::string(400, 'L') + "2"};
    std::vector<HANDLE> handles;
    for (const auto& name : names) {
        HANDLE h = CreateMutex(true, name.c_str());
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << name;   // all distinct
        handles.push_back(h);
    }
    for (const auto& name : names)
        EXPECT_TRUE(MutexExists(name.c_str())) << name;
    const std::string root = RuntimeRoot();
    // A name such as "../escape" taken literally would leave a second entry beside the mutex
    // folder.
    EXPECT_EQ(Entries(root), (std::set<std::string>{"mutex"}));
    EXPECT_EQ(ModeOf(root + "/mutex"), 0700u);
    for (const auto& file : Entries(root + "/mutex")) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link could not pass as a regular file.
        ASSERT_EQ(lstat((root + "/mutex/" + file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
        EXPECT_LE(file.size(), 210u);
    }
    for (HANDLE h : handles)
        CloseHandle(h);
    // Only the guard is left once every handle is closed.
    EXPECT_EQ(Entries(root + "/mutex"), (std::set<std::string>{".guard"}));
}

TEST(NamedMutex, AFolderOpenToOthersIsClosedAgain)
{
    halverd::test::TestRoots roots;
    const std::string folder = RuntimeRoot() + "/mutex";
    ASSERT_TRUE(EnsureDirectory(folder, 0777));
    // The mode given at creation may be narrowed by the umask; chmod sets the wide mode outright,
    // so the test really starts from an open folder.
    chmod(folder.c_str(), 0777);
    HANDLE h = CreateMutex(false, "x");
    ASSERT_NE(h, nullptr);
    // Creating the mutex tightens a folder that was already there, not just one it makes itself.
    EXPECT_EQ(ModeOf(folder), 0700u);
    CloseHandle(h);
}

TEST(NamedMutex, WaitAndReleaseFollowThreadOwnership)
{
    HANDLE h = CreateMutex(true, "owned");
    ASSERT_NE(h, nullptr);
    // The creating thread owns the mutex once already, so this wait makes it twice. Two releases
    // succeed below and the third fails with ERROR_NOT_OWNER.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);   // recursive
    DWORD other = 0;
    bool otherRelease = true;
    // Ownership belongs to a thread, so a second thread of the same process can neither take nor
    // release the mutex. The zero timeout makes its wait return at once, and join completes before
    // the results are read.
    std::thread([&] {
        other = WaitForSingleObject(h, 0);
        otherRelease = ReleaseMutex(h);
    }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    std::thread([&] {
        other = WaitForSingleObject(h, 0);
        // Releasing before the thread ends keeps the mutex from being left behind by its owner.
        ReleaseMutex(h);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    CloseHandle(h);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
}

TEST(NamedMutex, OwnershipAcrossProcessesAndAbandonment)
{
    auto child = Child::Start("HoldMutex", {"writer lock", "owned"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "held 0");
    HANDLE h = CreateMutex(true, "writer lock");   // existed: not owned by us
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(h));
    // The child owns the mutex while it idles, so the full 50 ms pass without success.
    EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
    child.Kill(SIGKILL);
    child.Wait();
    // WAIT_ABANDONED reports that the owner died without releasing, but it also hands over
    // ownership, which is why the release below succeeds.
    EXPECT_EQ(WaitForSingleObject(h, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);   // released properly: not abandoned
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
}

// ---- shared memory ----------------------------------------------------------------

TEST(FileMapping, WrittenByOneProcessReadByAnother)
{
    const std::string name = "KavrinVirtualDriveInformation0";
    auto child = Child::Start("ShareMemory", {name});
    std::string line;
    // The "ready" line comes after the greeting is written, so the view cannot be read too early.
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "ready");

    HANDLE h = OpenFileMapping(FILE_MAP_WRITE, name.c_str());
    ASSERT_NE(h, nullptr);
    auto* view = static_cast<volatile char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(const_cast<const char*>(view), "written by the child");
    // This byte ends the child's waiting loop; any other non-zero value would make it exit with 5.
    view[100] = 'A';
    EXPECT_EQ(child.Wait(), 0);

    // A second creator meets the existing object, its size argument ignored.
    HANDLE again = CreateFileMapping(65536 * 4, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Offset 65536 would fit in the 262144 bytes asked for, but the object keeps the 1028 bytes
    // the child gave it, so the view is refused.
    EXPECT_EQ(MapViewOfFile(again, FILE_MAP_READ, 65536, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(UnmapViewOfFile(const_cast<char*>(view)));
    CloseHandle(again);
    CloseHandle(h);
}

TEST(FileMapping, GoesWithTheLastUserAndComesBackZeroed)
{
    HANDLE h = CreateFileMapping(1028, "info");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 1028));
    ASSERT_NE(view, nullptr);
    std::memset(view, 0x77, 1028);
    CloseHandle(h);
    // The view alone keeps the memory.
    HANDLE opened = OpenFileMapping(FILE_MAP_READ, "info");
    ASSERT_NE(opened, nullptr);
    auto* read = static_cast<const char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0));
    ASSERT_NE(read, nullptr);
    // Byte 1027 is the last one, so a length of 0 has mapped the whole object.
    EXPECT_EQ(read[1027], 0x77);
    // The handle was opened for reading only, and a view cannot ask for more than its handle
    // allows.
    EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    UnmapViewOfFile(read);
    CloseHandle(opened);
    // This is the last use of the memory: both handles and the read view are already gone, so the
    // name disappears with it.
    UnmapViewOfFile(view);
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, "info"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // The same name now starts a new object, and the 0x77 bytes must not come back at either end.
    h = CreateFileMapping(1028, "info");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0));
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[1027], 0);
    UnmapViewOfFile(view);
    CloseHandle(h);
}

TEST(FileMapping, AKilledHoldersMemoryIsReplacedByFreshZeros)
{
    auto child = Child::Start("HoldMapping", {"crash"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    child.Kill(SIGKILL);
    child.Wait();
    HANDLE h = CreateFileMapping(4096, "crash");
    ASSERT_NE(h, nullptr);
    // ERROR_SUCCESS shows that whatever the dead child left does not count as an existing object.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* view = static_cast<const char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[4095], 0);
    UnmapViewOfFile(view);
    CloseHandle(h);
}

TEST(FileMapping, RejectsBadArguments)
{
    EXPECT_EQ(CreateFileMapping(0, "zero"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, "never made"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The size is two units of 65536 bytes. Offset 4096 fails because it is not a multiple of that
    // unit, while offset 65536 maps the second half.
    HANDLE h = CreateFileMapping(65536 * 2, "../../sized");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 4096, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
    void* second = MapViewOfFile(h, FILE_MAP_READ, 65536, 0);
    EXPECT_NE(second, nullptr);
    // One byte more than the object holds is refused instead of being cut to fit.
    EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 65536 * 2 + 1), nullptr);
    // The address of a local variable was never returned by MapViewOfFile, so there is no view to
    // remove.
    EXPECT_FALSE(UnmapViewOfFile(&h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    // A valid handle of the wrong kind is treated like an invalid one.
    HANDLE mutex = CreateMutex(false, "not a mapping");
    EXPECT_EQ(MapViewOfFile(mutex, FILE_MAP_READ, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Only this entry is looked for, since the folder is not private to this test and may hold
    // other files.
    EXPECT_EQ(Entries(RuntimeRoot() + "/mapping").count("%2E%2E%2F%2E%2E%2Fsized"), 1u);
    UnmapViewOfFile(second);
    CloseHandle(mutex);
    CloseHandle(h);
}

TEST(FileMapping, UnnamedMappingsShareBetweenViews)
{
    HANDLE h = CreateFileMapping(100, nullptr);
    ASSERT_NE(h, nullptr);
    // Two views of one handle have to show the same memory, so a write through the first is read
    // through the second.
    auto* a = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0));
    auto* b = static_cast<char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0));
    a[5] = 9;
    EXPECT_EQ(b[5], 9);
    UnmapViewOfFile(a);
    UnmapViewOfFile(b);
    CloseHandle(h);
}
