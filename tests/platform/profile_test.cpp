/*
 * Checks reading and writing of INI files through the Windows profile calls. The fixture keeps two
 * names for one file: the host path, for looking at the raw bytes, and the Windows path, which the
 * profile calls take. Get and List wrap the reading call and return exactly the characters it
 * reports, so cut results can be compared directly. The last test runs several writing processes
 * against a reader, to show that no update is lost and no half-written file is seen.
 */
#include "platform/profile.h"

#include "platform/fs.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace platform;
using halverd::test::Child;
using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

struct ProfileTest : ::testing::Test {
    TestRoots roots;
    // Built from roots, so it has to be declared after it.
    std::string host = roots.scratch() + "/prof.ini";
    std::string win;

    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(roots.scratch() + "/.keep", ""));
        ASSERT_TRUE(HostToWinPath(host, win));
    }
    std::string Get(const char* section, const char* key, const char* def = "<none>", DWORD size = 256)
    {
        // The filler byte makes trouble visible: if the call reported more characters than it
        // wrote, 0x7F would appear in the result.
        std::vector<char> buffer(size + 1, '\x7f');
        const DWORD n = GetPrivateProfileString(section, key, def, buffer.data(), size, win.c_str());
        return std::string(buffer.data(), n);
    }
    // A double-NUL list as one text with "|" between the names.
    std::string List(const char* section, DWORD size = 1024, DWORD* count = nullptr)
    {
        // A null key asks for the key names of a section, and a null section for the names of all
        // sections.
        std::vector<char> buffer(size, '\x7f');
        const DWORD n = GetPrivateProfileString(section, nullptr, "", buffer.data(), size, win.c_str());
        if (count)
            *count = n;
        // The reported length counts the NUL after each name but not the one that closes the list,
        // so a complete list ends in a single "|".
        std::string out(buffer.data(), n);
        for (char& c : out)
            if (c == '\0')
                c = '|';
        return out;
    }
    std::vector<std::string> FolderEntries()
    {
        std::vector<std::string> names;
        DIR* dir = opendir(roots.scratch().c_str());
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
        return names;
    }
};

TEST_F(ProfileTest, WritesCreateTheFileWithCrLfLines)
{
    EXPECT_TRUE(WritePrivateProfileString("Common", "Name", "Disc one", win.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Common", "Count", "3", win.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Drive0", "DriveLetter", "E", win.c_str()));
    // The match ignores case, so this replaces the first key in its place. The key takes the new
    // spelling, NAME, while the section heading stays "Common".
    EXPECT_TRUE(WritePrivateProfileString("common", "NAME", "Disc two", win.c_str()));
    EXPECT_EQ(ReadFile(host), "[Common]\r\nNAME=Disc two\r\nCount=3\r\n\r\n[Drive0]\r\nDriveLetter=E\r\n");
    EXPECT_EQ(Get("COMMON", "name"), "Disc two");
    // Only the file itself is left in its folder.
    std::vector<std::string> entries = FolderEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{".keep", "prof.ini"}));
}

TEST_F(ProfileTest, ReadingTrimsUnquotesAndTakesAnyLineEnd)
{
    // Each piece tries one rule: text before the first section is ignored, blanks around names and
    // values go, and a lone carriage return ends a line. Quotes are removed only as a pair, so
    // Key3 keeps its single one.
    std::string text("\xEF junk\r\n[ Sec ]\n  Key1 =  \"quoted value\"  \r"
                     "Key2='single'\r\nKey3=\"half\nKey4\n; Key5=comment\r\n"
                     "key1=second\r\n[sec]\r\nKey6=later section\r\n"
                     "[Bin]\r\nB=\x01\x02\xff");
    // The zero byte is added separately because building a string from a literal stops there. The
    // value of B ends at it, before "tail".
    text += '\0';
    text += "tail\r\n";
    ASSERT_TRUE(WriteFile(host, text));
    EXPECT_EQ(Get("sec", "KEY1"), "quoted value");
    EXPECT_EQ(Get("sec", "key2"), "single");
    EXPECT_EQ(Get("sec", "Key3"), "\"half");
    EXPECT_EQ(Get("sec", "Key4"), "");
    EXPECT_EQ(Get("sec", "Key5"), "<none>");
    EXPECT_EQ(Get("sec", "Key6"), "<none>");   // the first section of the name wins
    EXPECT_EQ(Get("Bin", "B"), "\x01\x02\xff");
    // Key4 is listed although it has no "=", and the repeated key1 appears again even though
    // reading finds only the first.
    EXPECT_EQ(List("sec"), "Key1|Key2|Key3|Key4|key1|");
    EXPECT_EQ(List(nullptr), "Sec|sec|Bin|");
}

TEST_F(ProfileTest, DefaultsAndCutTexts)
{
    EXPECT_EQ(Get("S", "K", "def  "), "def");   // missing file: the default, trailing blanks gone
    EXPECT_EQ(Get("S", "K", nullptr), "");
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "abcdefgh", win.c_str()));
    // Size 5 leaves room for four characters and the closing NUL. A default is cut the same way,
    // as the next line shows.
    EXPECT_EQ(Get("S", "K", "", 5), "abcd");
    EXPECT_EQ(Get("S", "Other", "0123456789", 4), "012");
    ASSERT_TRUE(WritePrivateProfileString("S", "Second", "x", win.c_str()));
    DWORD n = 0;
    // The full list would be "K", NUL, "Second", NUL. Of the 6 places two go to closing NULs,
    // which leaves the 4 characters counted below.
    EXPECT_EQ(List("S", 6, &n), "K|Se");
    EXPECT_EQ(n, 4u);
}

TEST_F(ProfileTest, DeletingKeysAndSections)
{
    ASSERT_TRUE(WritePrivateProfileString("A", "k1", "1", win.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("A", "k2", "2", win.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("B", "k", "3", win.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("a", "K1", nullptr, win.c_str()));
    EXPECT_EQ(Get("A", "k1"), "<none>");
    EXPECT_EQ(Get("A", "k2"), "2");
    // A null key removes the whole section, including k2, which was still in it.
    EXPECT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, win.c_str()));
    EXPECT_EQ(ReadFile(host), "[B]\r\nk=3\r\n");
    // With nothing named there is nothing to change, and the call still succeeds.
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, win.c_str()));
    // Deleting from a file that does not exist creates nothing.
    const std::string other = win + "2";
    EXPECT_TRUE(WritePrivateProfileString("A", "k", nullptr, other.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, other.c_str()));
    EXPECT_EQ(ReadFile(host + "2"), "");
    // ReadFile gives an empty text here, which an empty file would give too; stat shows that there
    // is no file at all.
    struct stat st;
    EXPECT_NE(stat((host + "2").c_str(), &st), 0);
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAlone)
{
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "1", win.c_str()));
    const std::string before = ReadFile(host);
    // A line break would add a section of its own.
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "x\r\n[Evil]\r\nk=v", win.c_str()));
    // A line break is refused in the section name just as in the value.
    EXPECT_FALSE(WritePrivateProfileString("A\n[B]", "k", "v", win.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(SetFileAttributes(win, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "2", win.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(host), before);
    // No folder: no file anywhere else either.
    const std::string lost = win + "\\..\\missing\\x.ini";
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", lost.c_str()));
}

TEST_F(ProfileTest, HiddenMarkSurvivesARewrite)
{
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "1", win.c_str()));
    ASSERT_TRUE(SetFileAttributes(win, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "2", win.c_str()));
    // A rewrite that puts a new file in place of the old one has to carry the mark over.
    EXPECT_NE(GetFileAttributes(win) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

HALVERD_CHILD(ProfileWriter)
{
    // args: file, writer number, count
    for (int i = 0; i < std::stoi(args[2]); ++i) {
        // The writer number keeps the keys of different processes apart, such as w1_0 and w2_0, so
        // no write replaces another.
        const std::string key = "w" + args[1] + "_" + std::to_string(i);
        if (!WritePrivateProfileString("Shared", key.c_str(), "some value that makes the file longer",
                                       args[0].c_str()))
            return 1;
    }
    return 0;
}

TEST_F(ProfileTest, WritersInSeveralProcessesLoseNothingAndReadersSeeWholeFiles)
{
    // The marker is there before any writer starts and no writer touches it, so a read that misses
    // it must have seen an incomplete file.
    ASSERT_TRUE(WritePrivateProfileString("Marker", "End", "yes", win.c_str()));
    std::vector<Child> writers;
    for (int w = 0; w < 3; ++w)
        writers.push_back(Child::Start("ProfileWriter", {win, std::to_string(w), "40"}));
    int torn = 0;
    for (int i = 0; i < 200; ++i)
        if (Get("Marker", "End") != "yes")
            ++torn;
    for (Child& child : writers)
        EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(torn, 0);
    DWORD n = 0;
    const std::string keys = List("Shared", 65536, &n);
    // Each key contributes one "|", and three writers with 40 keys make 120. An update lost
    // between processes would lower the count.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), '|'), 120);
}

} // namespace
