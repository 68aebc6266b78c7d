/*
 * Checks wildcard matching and directory listings through FindFirstFile, FindNextFile and
 * FindClose. Most listings go through List, which turns a pattern into a set of names, or hands
 * back the error when the search cannot start. Each listing test sets up its own TestRoots first,
 * then puts files on the host or through the Windows-form calls and reads them back by Windows
 * name. Names are compared as sets, so these tests say nothing about the order of entries.
 */
#include <gtest/gtest.h>

#include "fs_test_support.h"
#include "platform/fs.h"
#include "platform/fs_internal.h"
#include "platform/shares.h"

#include <algorithm>
#include <set>

using halverd::test::TestRoots;
using halverd::test::WriteFile;
using namespace platform;

namespace {

// An empty set means the search did not start. *error is written in that case only, so a caller
// must not read it after a listing that worked.
std::set<std::string> List(const std::string& pattern, DWORD* error = nullptr)
{
    std::set<std::string> names;
    FindData data;
    // Cleared so that the check after the loop cannot pass on a code left by an earlier search.
    SetLastError(0);
    HANDLE find = FindFirstFile(pattern, data);
    if (find == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    do
        names.insert(data.fileName);
    while (FindNextFile(find, data));
    // FindNextFile returns false both at the end and on a failure; only this code tells a complete
    // listing from one cut short.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return names;
}

TEST(Wildcards, FollowTheWindowsRules)
{
    // A "?" at the end or before a dot may match nothing, so "a?" takes "a" and "file?.txt" takes
    // "file.txt", while "a?c" refuses "ac". "*.*" needs no dot in the name, and "*." takes only
    // names without one. The last case pairs byte 0xE9 with 0xC9: case is ignored beyond ASCII
    // too.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } const cases[] = {
        {"*.*", "readme", true},       {"*.*", "a.b.c", true},        {"*", "noext", true},
        {"*.txt", "A.TXT", true},      {"*.txt", "a.txt.bak", false}, {"*.SO", "disc.so", true},
        {"a?c", "abc", true},          {"a?c", "ac", false},          {"a?", "a", true},
        {"file?.txt", "file.txt", true}, {"?", "ab", false},          {"*.", "noext", true},
        {"*.", "a.b", false},          {"abc.*", "abc", true},        {"abc.*", "ABC.def", true},
        {"*.t?t", "x.txt", true},      {"*a*", "BAnana", true},       {"b*", "abc", false},
        {"DISCINFO.QMR", "discinfo.qmr", true}, {"autorun.inf", "AUTORUN.INF", true},
        {"x*.vd", "x1.vd.old", false}, {"\xE9t\xE9*", "\xC9T\xC9.txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Listing, DotsFoldersAndPatterns)
{
    TestRoots roots("TESTPC");
    const std::string c = roots.machine() + "/c/";
    for (const char* f : {"d/Alpha.TXT", "d/beta.txt", "d/noext", "d/sub/inner.txt"})
        ASSERT_TRUE(WriteFile(c + f, "x"));

    EXPECT_EQ(List("C:\\d\\*.*"), (std::set<std::string>{".", "..", "Alpha.TXT", "beta.txt", "noext", "sub"}));
    EXPECT_EQ(List("c:\\D\\*.TXT"), (std::set<std::string>{"Alpha.TXT", "beta.txt"}));
    // The dots and the folder count as names without an extension, so they are listed beside
    // "noext".
    EXPECT_EQ(List("C:\\d\\*."), (std::set<std::string>{".", "..", "noext", "sub"}));
    EXPECT_EQ(List("C:\\d\\ALPHA.txt"), (std::set<std::string>{"Alpha.TXT"}));
    EXPECT_EQ(List("C:\\d\\sub"), (std::set<std::string>{"sub"}));
    // A drive root lists no dots.
    EXPECT_EQ(List("C:\\*"), (std::set<std::string>{"d"}));

    // Without a wildcard the last part names the folder itself, not its contents, so the one entry
    // carries the directory attribute.
    FindData data;
    HANDLE find = FindFirstFile("C:\\d\\sub", data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(data.attributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));

    DWORD error = 0;
    // An existing folder with no match gives ERROR_FILE_NOT_FOUND; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_TRUE(List("C:\\d\\*.bin", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(List("C:\\none\\*.*", &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindNextFile(reinterpret_cast<HANDLE>(std::intptr_t(12345)), data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Listing, SideRecordsNeverShow)
{
    TestRoots roots("TESTPC");
    // With the side record forced, the hidden attribute goes with a .dosattrib file in the host
    // folder. The listing must report the attribute but leave that file out.
    fsi::ForceSideRecord(true);
    ASSERT_TRUE(CreateDirectory("C:\\h"));
    ASSERT_TRUE(fstest::PutFile("C:\\h\\secret.txt", "s"));
    ASSERT_TRUE(SetFileAttributes("C:\\h\\secret.txt", FILE_ATTRIBUTE_HIDDEN));
    // The loop is written out here because List keeps names only and would drop the attributes.
    FindData data;
    HANDLE find = FindFirstFile("C:\\h\\*", data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::set<std::string> names;
    do {
        names.insert(data.fileName);
        if (std::string(data.fileName) == "secret.txt") {
            EXPECT_EQ(data.attributes, DWORD(FILE_ATTRIBUTE_HIDDEN));
        }
    } while (FindNextFile(find, data));
    FindClose(find);
    fsi::ForceSideRecord(false);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "secret.txt"}));
    EXPECT_TRUE(fstest::HostExists(roots.machine() + "/c/h/.dosattrib"));
}

TEST(Listing, NetworkPaths)
{
    TestRoots roots("TESTPC");
    ASSERT_TRUE(WriteFile(roots.machine() + "/c/pub/a.vd", "v"));
    // PUB is a published share that leads to C:\pub, while SERVER's share is just a folder under
    // net; both must list alike.
    ASSERT_EQ(NetShareAdd({"PUB", "C:\\pub", ""}), 0u);
    ASSERT_TRUE(WriteFile(roots.root() + "/net/SERVER/Share/b.vd", "w"));

    // The bare root of a share is no entry (53) while its listing works.
    DWORD error = 0;
    for (const char* root : {"\\\\TESTPC\\PUB", "\\\\testpc\\pub\\", "\\\\SERVER\\share"}) {
        EXPECT_TRUE(List(root, &error).empty()) << root;
        EXPECT_EQ(error, ERROR_BAD_NETPATH) << root;
    }
    EXPECT_EQ(List("\\\\TESTPC\\PUB\\*.*"), (std::set<std::string>{".", "..", "a.vd"}));
    EXPECT_EQ(List("\\\\server\\SHARE\\*.vd"), (std::set<std::string>{"b.vd"}));
    EXPECT_EQ(GetFileAttributes("\\\\TESTPC\\PUB"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    // An unknown computer and an unknown share on a known computer give different errors.
    EXPECT_TRUE(List("\\\\NOBODY\\share\\*.*", &error).empty());
    EXPECT_EQ(error, ERROR_BAD_NETPATH);
    EXPECT_TRUE(List("\\\\SERVER\\none\\*.*", &error).empty());
    EXPECT_EQ(error, ERROR_BAD_NET_NAME);
}

} // namespace
