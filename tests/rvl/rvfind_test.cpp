/*
 * Exercises directory listings, single-file queries, tree walks, the tree check and tree deletion
 * on real files under the fixture's C:\t folder. Entries are made through Windows-form paths where
 * these suffice, and through Host and system calls where a test needs links, pipes, odd names or
 * names differing only in case. The walks and the deletion are held to one rule, that a link is
 * not followed out of the tree. The check reports through two channels, the path in its string
 * argument and the reason in the platform's last error, which is therefore read straight after the
 * call.
 */
#include "rvl/rvfind.h"
#include "rvl/rvtreecheck.h"

#include "local_time.h"
#include "rvfs_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using rvfstest::Host;
using rvfstest::HostExists;
using rvfstest::MakeDir;
using rvfstest::Put;
using Listing = rvfstest::Fixture;

// Keeps the list's own order, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> Names(const RVList<FindFileData>& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.emplace_back(list.Item(i)->fileName);
    return names;
}

// Sets access and write time alike, in local time with no fraction of a second. The function
// returns void because ASSERT_EQ needs that, and a failure leaves only this helper, not the
// calling test.
void SetLocalWriteTime(const std::string& win, int year, int month, int day, int hour, int minute, int second)
{
    const time_t t = LocalTime(year, month, day, hour, minute, second);
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(Host(win).c_str(), times), 0);
}

TEST_F(Listing, FileNameEnumSortsIgnoringCaseThenByBytes)
{
    // Through the host: the Windows-form calls would find "a" for "A".
    for (const char* name : {"b", "a", "A"})
        ASSERT_TRUE(halverd::test::WriteFile(Host("C:\\t") + "/" + name, name));
    RVFileNameEnum list("C:\\t", "*.*");
    // "A" and "a" are equal when case is ignored, so the byte values decide: 0x41 comes before
    // 0x61.
    EXPECT_EQ(Names(list), (std::vector<std::string>{".", "..", "A", "a", "b"}));
    EXPECT_STREQ(list.Folder(), "C:\\t\\");
    ASSERT_NE(list.Find("B"), nullptr);
    // Find compares only the last part of a path, so a different folder in front does not matter,
    // nor does case.
    EXPECT_STREQ(list.Find("C:\\x\\B")->fileName, "b");
    EXPECT_EQ(list.Find("c"), nullptr);
    EXPECT_TRUE(list.Item(0)->IsDotEntry());
    EXPECT_FALSE(list.Item(2)->IsDotEntry());

    RVFileNameEnum only("C:\\t", "A*");
    EXPECT_EQ(Names(only), (std::vector<std::string>{"A", "a"}));
    RVFileNameEnum none("C:\\t\\missing", "*.*");
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(Listing, AllocatedSizesRoundEachFileUp)
{
    MakeDir("C:\\t\\s");
    Put("C:\\t\\s\\one", std::string(1, 'x'));
    Put("C:\\t\\s\\two", std::string(4096, 'x'));
    Put("C:\\t\\s\\three", std::string(4097, 'x'));
    RVFileNameEnum list("C:\\t\\s", "*.*");
    // With units of 4096 bytes, 1 byte takes one unit, 4096 exactly one and 4097 two, 16384 in
    // all. The dot entries add nothing.
    EXPECT_EQ(list.AllocatedSize64(4096), 4096u + 4096u + 8192u);
    EXPECT_EQ(list.AllocatedSize(4096), 16384u);
    // A unit of zero means no rounding: the plain sizes are added up.
    EXPECT_EQ(list.AllocatedSize64(0), 1u + 4096u + 4097u);
}

TEST_F(Listing, OverLongPatternListsNothing)
{
    // The folder has 255 characters; with a backslash and the 11 of the pattern the path comes to
    // 267, past the Windows limit of 260. It must be refused as a whole, since a shortened pattern
    // could match something else.
    const std::string folder = "C:\\t\\" + std::string(250, 'f');
    RVFileNameEnum list(folder.c_str(), "0123456789*");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILENAME_EXCED_RANGE);
    RVFindFile find;
    EXPECT_FALSE(find.Find(folder.c_str(), "0123456789*"));
}

TEST_F(Listing, FindFileCursorAndNextFile)
{
    MakeDir("C:\\t\\B-dir");
    Put("C:\\t\\c.txt", "c");
    Put("C:\\t\\a.txt", "a");
    RVFindFile find("C:\\t", "*.*");
    EXPECT_EQ(Names(find), (std::vector<std::string>{".", "..", "a.txt", "B-dir", "c.txt"}));
    EXPECT_EQ(find.Directory(), "C:\\t\\");
    FindFileData entry;
    // NextFile passes over folders: the dot entries are skipped, and so is B-dir, which sorts
    // between the two files.
    EXPECT_TRUE(find.NextFile(&entry));
    EXPECT_STREQ(entry.fileName, "a.txt");
    EXPECT_TRUE(find.NextFile(&entry));
    EXPECT_STREQ(entry.fileName, "c.txt");
    EXPECT_STREQ(find.Current()->fileName, "c.txt");
    EXPECT_FALSE(find.NextFile(&entry));
    EXPECT_FALSE(find.GetAt(5, &entry));
    // Index 3 is B-dir, counted from zero with the dot entries included. The Next after it gives
    // c.txt, the last entry, and then there is nothing left.
    EXPECT_EQ(find.At(3)->IsDirectory(), true);
    EXPECT_STREQ(find.Next()->fileName, "c.txt");
    EXPECT_EQ(find.Next(), nullptr);

    RVFindFile pattern;
    // Folder and pattern may also come as one string, and the pattern ignores case.
    EXPECT_TRUE(pattern.Find("C:\\t\\*.TXT"));
    EXPECT_EQ(pattern.Count(), 2);
    pattern.Reset();
    EXPECT_EQ(pattern.Count(), 0);
    EXPECT_EQ(pattern.Current(), nullptr);
}

TEST_F(Listing, DerivedFieldsOfTheWriteTime)
{
    Put("C:\\t\\dated.bin", "x");
    SetLocalWriteTime("C:\\t\\dated.bin", 2001, 12, 12, 10, 20, 31);
    FindFileData entry("C:\\t\\dated.bin");
    EXPECT_EQ(entry.year, 2001);
    EXPECT_EQ(entry.month, 12);
    EXPECT_EQ(entry.day, 12);
    EXPECT_EQ(entry.hour, 10);
    EXPECT_EQ(entry.minute, 20);
    EXPECT_EQ(entry.second, 31);
    // Year since 1980, month and day are packed as 21 * 512 + 12 * 32 + 12 = 11148, which is
    // 0x2B8C.
    EXPECT_EQ(entry.dosDate, 0x2B8C);
    // Hour, minute and half the seconds give 10 * 2048 + 20 * 32 + 15 = 21135, or 0x528F. The odd
    // second 31 is lost here, though the separate field keeps it.
    EXPECT_EQ(entry.dosTime, 0x528F);
    struct tm fields {};
    // The C library counts years from 1900 and months from zero, so 101 and 11 stand for December
    // 2001.
    fields.tm_year = 101, fields.tm_mon = 11, fields.tm_mday = 12;
    fields.tm_hour = 10, fields.tm_min = 20, fields.tm_sec = 31, fields.tm_isdst = -1;
    EXPECT_EQ(entry.writeTime, mktime(&fields));
    // The name may hold a wildcard. When nothing matches, the time is 0.
    EXPECT_EQ(RVGetFileTime("C:\\t\\DATED.*"), entry.writeTime);
    EXPECT_EQ(RVGetFileTime("C:\\t\\none"), 0);
    // A name that fits the 8.3 form is its own short name, in capitals; for a longer one none is
    // made up and the field stays empty.
    EXPECT_STREQ(entry.alternateFileName, "DATED.BIN");

    Put("C:\\t\\a much longer name.text", "x");
    FindFileData longName("C:\\t\\a much longer name.text");
    EXPECT_STREQ(longName.alternateFileName, "");
    FindFileData missing("C:\\t\\nothing");
    // A failed lookup leaves an empty entry, so an empty name is how a caller can tell.
    EXPECT_EQ(missing.fileName[0], '\0');
    EXPECT_EQ(missing.dosDate, 0);
}

TEST_F(Listing, FileSizesOfSixtyFourBits)
{
    const std::string host = Host("C:\\t\\big.img");
    int fd = open(host.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file to 5 GiB without writing any data, so that file systems with sparse files
    // need hardly any space for it.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    close(fd);
    EXPECT_EQ(RVGetFileSize64("C:\\t\\big.img"), 5ull << 30);
    // Without a place for the high half the size cannot be expressed, and the largest 32-bit value
    // stands in for it. With one, 5 GiB splits into a high half of 1 and a low half of 0x40000000.
    EXPECT_EQ(RVGetFileSize("C:\\t\\big.img"), 0xFFFFFFFFu);
    DWORD high = 0;
    EXPECT_EQ(RVGetFileSize("C:\\t\\BIG.IMG", &high), 0x40000000u);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(RVGetFileSize("C:\\t\\none", &high), 0u);
    // The high half is reset on failure, so the 1 from the call before does not linger.
    EXPECT_EQ(high, 0u);
    // A folder has no file size.
    EXPECT_EQ(RVGetFileSize64("C:\\t"), 0u);
}

TEST_F(Listing, FindFirstHonoursTheMask)
{
    MakeDir("C:\\t\\d1");
    FindFileData entry;
    // A folder is returned only when the mask admits it. With a mask of 0 the same pattern finds
    // nothing now, and further down passes over d1 to reach d2.txt.
    EXPECT_FALSE(RVFindFirst("C:\\t\\d*", &entry, 0));
    EXPECT_TRUE(RVFindFirst("C:\\t\\d*", &entry, RV_ATTR_FOLDER));
    EXPECT_TRUE(RVFindFirstDirectory("C:\\t\\D*", &entry));
    EXPECT_STREQ(entry.fileName, "d1");
    Put("C:\\t\\d2.txt", "x");
    EXPECT_TRUE(RVFindFirst("C:\\t\\d*", &entry, 0));
    EXPECT_STREQ(entry.fileName, "d2.txt");
}

TEST_F(Listing, TreeWalksStayInTheTreeAndSkipDotFolders)
{
    MakeDir("C:\\t\\r");
    MakeDir("C:\\t\\r\\b");
    MakeDir("C:\\t\\r\\a");
    MakeDir("C:\\t\\r\\a\\deep");
    MakeDir("C:\\t\\r\\.cache");
    Put("C:\\t\\r\\a\\deep\\f1", "12345");
    Put("C:\\t\\r\\b\\f2", "123");
    Put("C:\\t\\r\\.cache\\hidden", "1234567");
    MakeDir("C:\\t\\outside");
    Put("C:\\t\\outside\\big", std::string(1000, 'o'));
    // The link leads out of the tree to a file of 1000 bytes. A walk that followed it would push
    // the byte total past the bound checked below.
    ASSERT_EQ(symlink(Host("C:\\t\\outside").c_str(), Host("C:\\t\\r\\b\\link").c_str()), 0);

    RVPaths list;
    EXPECT_TRUE(RVListSubdirectories("C:\\t\\r", list));
    std::vector<std::string> paths;
    for (int i = 0; i < list.Count(); ++i)
        paths.push_back(list.Item(i)->Str());
    // The start folder comes first, a parent stands before its children, and siblings are sorted
    // although b was made before a. Neither the dot folder nor the link appears.
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\t\\r", "C:\\t\\r\\a", "C:\\t\\r\\a\\deep", "C:\\t\\r\\b"}));

    DWORD folders = 0, files = 0;
    std::uint64_t bytes = 0;
    EXPECT_TRUE(RVGetTreeInfo("C:\\t\\r", &folders, &files, &bytes));
    // a, deep, b, .cache; f1, f2 and the link (a file of its own size).
    EXPECT_EQ(folders, 4u);
    // The dot folder counts as a folder, but the file inside it is not counted, or there would be
    // four files here.
    EXPECT_EQ(files, 3u);
    EXPECT_LT(bytes, 1000u);
    // f1 and f2 give 5 + 3 = 8 bytes; the link's own size comes on top and depends on the length
    // of its target path, so only bounds are checked.
    EXPECT_GE(bytes, 8u);
    // A path naming a file counts as a tree of that one file, and the totals of the call before
    // are replaced, not added to.
    EXPECT_TRUE(RVGetTreeInfo("C:\\t\\r\\b\\f2", &folders, &files, &bytes));
    EXPECT_EQ(folders, 0u);
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(RVGetTreeBytes("C:\\t\\r\\a"), 5u);
    EXPECT_FALSE(RVGetTreeInfo("C:\\t\\none", &folders, &files, &bytes));
    EXPECT_EQ(files, 0u);
}

// The walks reach every folder the path limit lets them list: a file of 259 bytes in a
// folder of 257 counts. What lies beyond the limit, or has a name the code page cannot
// hold, is what the tree check names, with why.
TEST_F(Listing, TreeWalksReachThePathLimitAndTheCheckNamesWhatLiesBeyond)
{
    std::string deepest = "C:\\t\\fit\\" + std::string(80, 'a') + "\\" + std::string(80, 'b');
    // The path so far has 9 + 80 + 1 + 80 = 170 characters; a backslash and 86 more make 257. With
    // "/x" the file's path then has 259, the longest that still fits.
    deepest += "\\" + std::string(256 - deepest.size(), 'c');
    ASSERT_EQ(deepest.size(), 257u);
    ASSERT_TRUE(halverd::test::WriteFile(Host(deepest) + "/x", "12345"));
    DWORD folders = 0, files = 0;
    std::uint64_t bytes = 0;
    EXPECT_TRUE(RVGetTreeInfo("C:\\t\\fit", &folders, &files, &bytes));
    // The three folders are the long names below fit; the start folder itself is not counted.
    EXPECT_EQ(std::make_tuple(folders, files, bytes), std::make_tuple(DWORD(3), DWORD(1), std::uint64_t(5)));
    // Filled beforehand to show that a successful check clears the string.
    std::string bad = "left over";
    EXPECT_TRUE(RVCheckTree("C:\\t\\fit", bad));
    EXPECT_EQ(bad, "");

    struct Case {
        const char* what;
        std::string made;   // the entry made through the host, and a file in it when a folder
        bool folder;
        std::string bad;
        DWORD why;
    };
    // The file comes to 257 + 1 + 2 = 260 characters, one too many. The folder has 259, but
    // listing it needs a backslash and a pattern behind the name, which no longer fit. The byte E9
    // alone is not valid UTF-8, so the reported path shows a question mark in its place.
    const Case cases[] = {
        {"a file of 260 bytes", Host(deepest) + "/xy", false, deepest + "\\xy", platform::ERROR_FILENAME_EXCED_RANGE},
        {"a folder of 259 bytes, which cannot be listed", Host(deepest) + "/d", true, deepest + "\\d",
         platform::ERROR_FILENAME_EXCED_RANGE},
        {"a Latin-1 name", Host("C:\\t\\fit") + "/caf\xE9.txt", false, "C:\\t\\fit\\caf?.txt",
         platform::ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder is made by writing a file inside it, as WriteFile creates the folders on the
        // way.
        ASSERT_TRUE(halverd::test::WriteFile(c.folder ? c.made + "/e" : c.made, "1"));
        EXPECT_FALSE(RVCheckTree("C:\\t\\fit", bad));
        EXPECT_EQ(platform::GetLastError(), c.why);
        EXPECT_EQ(bad, c.bad);
        // Removed before the next case, so that the check can only stumble over the entry that
        // case has made.
        std::filesystem::remove_all(c.made);
    }
    EXPECT_TRUE(RVCheckTree("C:\\t\\fit", bad)) << bad;
}

// What is neither a file nor a folder cannot be put on a disc, and opening a pipe
// would wait for its writer: the check names each as what it is, not as a bad link.
TEST_F(Listing, TreeCheckNamesWhatIsNeitherFileNorFolderAsWhatItIs)
{
    MakeDir("C:\\t\\odd");
    Put("C:\\t\\odd\\plain.txt", "p");
    std::string bad;
    ASSERT_TRUE(RVCheckTree("C:\\t\\odd", bad)) << bad;
    // Only the socket case binds this descriptor. It is closed after the loop, and the lambda may
    // hold a reference to it because it runs only within this test.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct Case {
        const char* name;
        std::function<bool(const std::string& host)> make;
        platform::OtherKind kind;
    };
    const Case cases[] = {
        {"pipe", [](const std::string& host) { return ::mkfifo(host.c_str(), 0600) == 0; }, platform::OtherKind::Pipe},
        {"socket",
         [&](const std::string& host) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The address was zeroed and one byte is held back, so the copied name stays
             // terminated.
             std::strncpy(address.sun_path, host.c_str(), sizeof address.sun_path - 1);
             // Tested before bind, which would otherwise create a socket under a cut-off name when
             // the host path is too long for the address.
             return host.size() < sizeof address.sun_path &&
                    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         },
         platform::OtherKind::Socket},
        {"device", [](const std::string& host) { return ::symlink("/dev/null", host.c_str()) == 0; },
         platform::OtherKind::Device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string win = std::string("C:\\t\\odd\\") + c.name;
        ASSERT_TRUE(c.make(Host(win)));
        EXPECT_EQ(RVFileProblem(win), platform::ERROR_BAD_FILE_TYPE);
        EXPECT_EQ(RVOtherKindOf(win), c.kind);
        EXPECT_FALSE(RVCheckTree("C:\\t\\odd", bad));
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_BAD_FILE_TYPE);
        EXPECT_EQ(bad, win);
        // Named itself, it is refused the same.
        EXPECT_FALSE(RVCheckTree(win.c_str(), bad));
        EXPECT_EQ(bad, win);
        ::unlink(Host(win).c_str());
    }
    ::close(listening);
    // The ordinary file has no problem and no other kind, and the tree passes once the odd entries
    // are gone.
    EXPECT_EQ(RVFileProblem("C:\\t\\odd\\plain.txt"), 0u);
    EXPECT_EQ(RVOtherKindOf("C:\\t\\odd\\plain.txt"), platform::OtherKind::None);
    EXPECT_TRUE(RVCheckTree("C:\\t\\odd", bad)) << bad;
}

// A file the user may not read is named as such, not as missing or as a bad link. The
// superuser reads everything, so there the check runs in a child whose real user (the
// one access checks ask about) is nobody.
TEST_F(Listing, TreeCheckNamesAFileTheUserMayNotRead)
{
    MakeDir("C:\\t\\locked");
    Put("C:\\t\\locked\\open.txt", "o");
    Put("C:\\t\\locked\\closed.txt", "c");
    ASSERT_EQ(::chmod(Host("C:\\t\\locked\\closed.txt").c_str(), 0), 0);
    // The result is a number, not a test assertion, because a forked child can hand its outcome to
    // the parent only through its exit status.
    const auto check = []() -> int {
        std::string bad;
        if (RVFileProblem("C:\\t\\locked\\open.txt") != 0)
            return 10;
        if (RVFileProblem("C:\\t\\locked\\closed.txt") != platform::ERROR_ACCESS_DENIED)
            return 11;
        if (RVCheckTree("C:\\t\\locked", bad) || platform::GetLastError() != platform::ERROR_ACCESS_DENIED)
            return 12;
        return bad == "C:\\t\\locked\\closed.txt" ? 0 : 13;
    };
    // An ordinary user is refused by the file's mode itself, so the check can run in this process.
    if (::geteuid() != 0) {
        EXPECT_EQ(check(), 0);
        return;
    }
    // Nobody must be able to reach the files, as a user reaches his own: the test's
    // folders below the temporary folder are opened for passing through.
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path temporary = tmp && *tmp ? tmp : "/tmp";
    std::vector<std::string> folders;
    // Climbs from the tested folder up to the temporary one, collecting what lies between. The
    // root has no relative part, which ends the loop if the temporary folder is not met on the
    // way.
    for (std::filesystem::path at = Host("C:\\t\\locked"); at.has_relative_path() && at != temporary;
         at = at.parent_path())
        folders.push_back(at.string());
    // Confirms that the climb ended at the temporary folder. Without this the child could change
    // the modes of system folders further up.
    ASSERT_TRUE(!folders.empty() && std::filesystem::path(folders.back()).parent_path() == temporary)
        << "the test's folders lie outside " << temporary;
    const pid_t child = ::fork();
    if (child == 0) {
        // The modes are changed while the real user is still the superuser, ahead of the switch in
        // the next step.
        for (const std::string& folder : folders)
            ::chmod(folder.c_str(), 0755);
        ::_exit(::setreuid(65534, 0) == 0 ? check() : 20);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this has to hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: a readable file refused, 11: the closed one taken, 12: the tree "
                                         "taken or another reason, 13: another path named, 20: no user change";
}

TEST_F(Listing, DeleteTreeStopsAtReadOnlyFilesUnlessCleared)
{
    MakeDir("C:\\t\\r");
    MakeDir("C:\\t\\r\\sub");
    Put("C:\\t\\r\\sub\\locked", "x");
    Put("C:\\t\\r\\plain", "y");
    ASSERT_TRUE(RVSetFileAttributes("C:\\t\\r\\sub\\locked", platform::FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(RVGetFileAttributes("C:\\t\\r\\sub\\locked") & platform::FILE_ATTRIBUTE_READONLY, 0u);
    // Without leave to clear the attribute, the read-only file makes the deletion fail and is
    // still there afterwards. The second call, with true, clears it and removes the whole tree.
    EXPECT_FALSE(RVDeleteTree("C:\\t\\r", false));
    EXPECT_TRUE(HostExists("C:\\t\\r\\sub\\locked"));
    EXPECT_TRUE(RVDeleteTree("C:\\t\\r", true));
    EXPECT_FALSE(HostExists("C:\\t\\r"));
    EXPECT_EQ(RVGetFileAttributes("C:\\t\\r"), platform::INVALID_FILE_ATTRIBUTES);
}

TEST_F(Listing, DeleteTreeRemovesLinksAndKeepsTheirTargets)
{
    MakeDir("C:\\t\\keep");
    Put("C:\\t\\keep\\precious", "p");
    Put("C:\\t\\keepfile", "k");
    MakeDir("C:\\t\\r");
    ASSERT_EQ(symlink(Host("C:\\t\\keep").c_str(), Host("C:\\t\\r\\dirlink").c_str()), 0);
    ASSERT_EQ(symlink(Host("C:\\t\\keepfile").c_str(), Host("C:\\t\\r\\filelink").c_str()), 0);
    // The target is read-only and the deletion below may clear that attribute, so a call that
    // worked through the link would be noticed: the target must still be read-only at the end.
    ASSERT_TRUE(RVSetFileAttributes("C:\\t\\keepfile", platform::FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(RVDeleteTree("C:\\t\\r", true));
    EXPECT_FALSE(HostExists("C:\\t\\r"));
    EXPECT_TRUE(HostExists("C:\\t\\keep\\precious"));
    EXPECT_NE(RVGetFileAttributes("C:\\t\\keepfile") & platform::FILE_ATTRIBUTE_READONLY, 0u);

    // A link named as the tree itself goes; the folder it points to stays.
    ASSERT_EQ(symlink(Host("C:\\t\\keep").c_str(), Host("C:\\t\\toplink").c_str()), 0);
    EXPECT_TRUE(RVDeleteTree("C:\\t\\toplink", true));
    EXPECT_FALSE(HostExists("C:\\t\\toplink"));
    EXPECT_TRUE(HostExists("C:\\t\\keep\\precious"));
}

TEST_F(Listing, DeleteTreeOfAFileOrNothing)
{
    Put("C:\\t\\single", "s");
    // A tree may be a single file, found whatever the case of its name. A missing path, an empty
    // one and null each return false.
    EXPECT_TRUE(RVDeleteTree("C:\\T\\SINGLE", false));
    EXPECT_FALSE(HostExists("C:\\t\\single"));
    EXPECT_FALSE(RVDeleteTree("C:\\t\\missing", true));
    EXPECT_FALSE(RVDeleteTree("", true));
    EXPECT_FALSE(RVDeleteTree(nullptr, true));
}

} // namespace
