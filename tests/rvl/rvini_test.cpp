/*
 * Drives RVIniCtrl through a whole ini file's life: choosing a file and section, writing and
 * reading values of several kinds, and deleting by name or pattern. The fixture gives each test
 * its own scratch folder, and the control creates set.ini there on the first write. Most checks
 * write through the control and read back through it. The test of odd bytes instead works on the
 * file directly, so that it sees what the control really left on disk.
 */
#include "rvl/rvregistry.h"

#include "platform/fs.h"
#include "support/test_roots.h"

#include "local_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

using halverd::test::ReadFile;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

struct IniTest : ::testing::Test {
    TestRoots roots;
    std::string folder;   // Windows form, no final backslash
    // Built from roots, so roots has to stay declared above it. host and win name the same file,
    // one for direct access to its bytes and one for the control.
    std::string host = roots.scratch() + "/set.ini";
    std::string win;

    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(roots.scratch() + "/.keep", ""));
        ASSERT_TRUE(platform::HostToWinPath(roots.scratch(), folder));
        win = folder + "\\set.ini";
    }
};

TEST_F(IniTest, SelectPicksFilesAndSections)
{
    RVIniCtrl ini;
    EXPECT_FALSE(ini.Select("Common"));   // no file yet
    EXPECT_FALSE(ini.Close());
    // A program's extension is swapped for .ini, while another extension such as .cfg is kept as
    // given.
    ASSERT_TRUE(ini.Select("C:\\Prog\\PROG.EXE"));
    EXPECT_STREQ(ini.FileName().CStr(), "C:\\Prog\\PROG.ini");
    ASSERT_TRUE(ini.Select("C:\\My.Dir\\data.cfg"));
    EXPECT_STREQ(ini.FileName().CStr(), "C:\\My.Dir\\data.cfg");
    // The doubled backslash inside the path shrinks to one, but the leading pair that marks a
    // network path stays.
    ASSERT_TRUE(ini.Select("\\\\SRV\\share\\\\x.ini"));
    EXPECT_STREQ(ini.FileName().CStr(), "\\\\SRV\\share\\x.ini");
    // The formatted text "Drive3" holds no path, so it picks a section and leaves the file alone.
    EXPECT_TRUE(ini.SelectFormat("Drive%d", 3));
    EXPECT_STREQ(ini.GetSection(), "Drive3");
    EXPECT_TRUE(ini.Select("C:\\other.ini"));
    EXPECT_STREQ(ini.GetSection(), "");   // a new file empties the section
    // A formatted path of over 300 characters is refused, and the file selected before it stays
    // selected.
    const std::string tooLong(300, 'a');
    EXPECT_FALSE(ini.SelectFormat("C:\\%s.ini", tooLong.c_str()));
    EXPECT_STREQ(ini.FileName().CStr(), "C:\\other.ini");
    EXPECT_TRUE(ini.Close());
    EXPECT_TRUE(ini.FileName().IsEmpty());
}

TEST_F(IniTest, MissingAndEmptyValuesDifferWhateverTheBufferSize)
{
    RVIniCtrl ini(win.c_str());
    ASSERT_TRUE(ini.Select("Common"));
    ASSERT_TRUE(ini.WriteString("Empty", ""));
    ASSERT_TRUE(ini.WriteString("Name", "Alpha"));
    // Size 1 has room for the terminator only, so "Alpha" reads as "" and still returns true; size
    // 2 gives "A". The result therefore tells whether the key exists, not whether the value
    // fitted. The "junk" put in beforehand shows that a missing key empties the buffer too.
    for (int size : {1, 2, 8, 31, 32, 33, 100, 4096}) {
        char buffer[4096];
        std::strcpy(buffer, "junk");
        EXPECT_FALSE(ini.GetStr("Missing", buffer, size)) << size;
        EXPECT_STREQ(buffer, "") << size;
        std::strcpy(buffer, "junk");
        EXPECT_TRUE(ini.GetStr("Empty", buffer, size)) << size;
        EXPECT_STREQ(buffer, "") << size;
        EXPECT_TRUE(ini.GetStr("Name", buffer, size)) << size;
        EXPECT_EQ(std::string(buffer), std::string("Alpha").substr(0, size - 1)) << size;
    }
    RVStr value("old");
    EXPECT_FALSE(ini.GetStr("Missing", value));
    EXPECT_TRUE(ini.GetStr("Name", value));
    EXPECT_STREQ(value.CStr(), "Alpha");
    char buffer[8];
    // An empty or null section and an empty key are refused rather than taken as the current ones.
    EXPECT_FALSE(ini.GetStr("", "Name", buffer, sizeof buffer));
    EXPECT_FALSE(ini.WriteString("", "v"));
    EXPECT_FALSE(ini.WriteString(nullptr, "Name", "v"));
}

TEST_F(IniTest, IntegersAndDeletes)
{
    RVIniCtrl ini(win.c_str());
    ini.Select("S");
    EXPECT_TRUE(ini.WriteInt("Count", -12));
    EXPECT_EQ(ini.ReadInt("Count", 5), -12);
    EXPECT_EQ(ini.ReadInt("None", 5), 5);
    // The three-argument form writes to section T without making it current; the key list of S
    // read below does not hold K.
    EXPECT_TRUE(ini.WriteInt("T", "K", 7));
    // The key was never written, yet deleting it counts as success.
    EXPECT_TRUE(ini.WriteString("Gone", nullptr));   // a null value deletes
    for (const char* key : {"Drive0", "drive1", "MyDrive", "Drv"})
        ini.WriteString(key, "x");
    // The pattern ignores case and must match from the start of the key: Drive0 and drive1 go,
    // MyDrive and Drv stay.
    EXPECT_TRUE(ini.DeleteKey("Drive*"));
    RVStrs keys;
    EXPECT_TRUE(ini.ReadKeys(keys));
    EXPECT_EQ(keys.Join(",").Str(), "Count,MyDrive,Drv");
    EXPECT_FALSE(ini.DeleteKey(nullptr));   // no key name set
    ini.SetKeyName("Drv");
    EXPECT_TRUE(ini.DeleteKey(nullptr));
    char buffer[8];
    EXPECT_FALSE(ini.GetStr("Drv", buffer, sizeof buffer));
    ini.Select("Empty");
    EXPECT_FALSE(ini.DeleteKey("X*"));   // the section holds no key
}

TEST_F(IniTest, StringListsAsNumberedKeys)
{
    RVIniCtrl ini(win.c_str());
    ini.Select("Lists");
    // Leftovers of an older list, one of them in another case. WriteStrings has to remove them
    // all, or Folders\7 would outlive a list of three.
    for (const char* key : {"Folders\\Count", "Folders\\7", "folders\\old", "Other"})
        ini.WriteString(key, "stale");
    RVStrs list;
    // The empty middle string must keep its own number, or the list would come back one entry
    // short.
    list.Add("C:\\a").Add("").Add("D:\\b");
    EXPECT_TRUE(ini.WriteStrings("Folders", list));
    RVStrs keys;
    ini.ReadKeys(keys);
    EXPECT_EQ(keys.Join(",").Str(), "Other,Folders\\Count,Folders\\0,Folders\\1,Folders\\2");
    RVStrs back("stale");
    EXPECT_TRUE(ini.ReadStrings("Folders", back));
    EXPECT_EQ(back.Join("|").Str(), "C:\\a||D:\\b");

    // Missing numbers are skipped; a huge count costs nothing.
    ini.WriteString("Big\\Count", "2000000000");
    ini.WriteString("Big\\5", "five");
    // It equals 5 as a number but is not spelled as the writer spells it, so it must not add a
    // second entry.
    ini.WriteString("Big\\05", "not a number");
    EXPECT_TRUE(ini.ReadStrings("Big", back));
    EXPECT_EQ(back.Join("|").Str(), "five");
    // A list that was never written returns false and also empties the target, which still held
    // "five".
    EXPECT_FALSE(ini.ReadStrings("None", back));
    EXPECT_EQ(back.Count(), 0);
}

TEST_F(IniTest, FailedListWriteIsReported)
{
    RVIniCtrl ini(win.c_str());
    ini.Select("L");
    ini.WriteInt("x", 1);
    // Set only after the first write, because the file must exist before it can be made read-only.
    ASSERT_TRUE(platform::SetFileAttributes(win, platform::FILE_ATTRIBUTE_READONLY));
    RVStrs list;
    list.Add("a");
    EXPECT_FALSE(ini.WriteStrings("L", list));
}

TEST_F(IniTest, SectionsListAndDeleteByPattern)
{
    RVIniCtrl ini(win.c_str());
    for (const char* section : {"Disc001", "Disc002", "disc7", "MyDisc", "Common"})
        ini.WriteString(section, "k", "v");
    RVStrs sections;
    EXPECT_TRUE(ini.ReadSections(sections));
    EXPECT_EQ(sections.Count(), 5);
    // disc7 goes as well because case is ignored; MyDisc stays because the pattern is anchored at
    // its start.
    EXPECT_TRUE(ini.DeleteSection("Disc*"));
    sections.Clear();
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Join(",").Str(), "MyDisc,Common");
    // The writes above named their section in the call, which does not select it, so a null name
    // has nothing to refer to.
    EXPECT_FALSE(ini.DeleteSection(nullptr));   // no current section
    ini.Select("Common");
    EXPECT_TRUE(ini.DeleteSection(nullptr));
    EXPECT_TRUE(ini.DeleteSection("mydisc"));
    sections.Clear();
    // With the last section gone, the listing returns false rather than an empty success.
    EXPECT_FALSE(ini.ReadSections(sections));
    EXPECT_FALSE(ini.DeleteSection("X*"));
}

TEST_F(IniTest, TimesReadBackWhatWasWritten)
{
    RVIniCtrl ini(win.c_str());
    ini.Select("T");
    // The dates lie on both sides of the largest signed 32-bit time, 2038-01-19 03:14:07 UTC, so a
    // value cut to 32 bits would not read back.
    for (std::time_t t : {LocalTime(2001, 2, 3, 4, 5, 6), LocalTime(2037, 12, 31, 23, 59, 59),
                          LocalTime(2038, 1, 19, 3, 14, 8), LocalTime(2100, 6, 1, 12, 0, 0), std::time_t(0)}) {
        EXPECT_TRUE(ini.WriteTime("When", t));
        EXPECT_EQ(ini.ReadTime("When"), t);
    }
    ini.WriteTime("When", LocalTime(2001, 2, 3, 4, 5, 6));
    RVStr text;
    ini.GetStr("When", text);
    EXPECT_STREQ(text.CStr(), "2001-02-03 04:05:06");
    ini.WriteString("Plain", "1000000000");
    EXPECT_EQ(ini.ReadTime("Plain"), 1000000000);
    ini.WriteString("Year", "2040");
    EXPECT_EQ(ini.ReadTime("Year"), 2040);   // one number is a time_t, not a year
    // Missing and unreadable values both give 0, the same as a stored time of 0; callers cannot
    // tell these apart by the result.
    EXPECT_EQ(ini.ReadTime("Missing"), 0);
    ini.WriteString("Junk", "abc");
    EXPECT_EQ(ini.ReadTime("Junk"), 0);
}

TEST_F(IniTest, FloatsReadBackNegativesToo)
{
    RVIniCtrl ini(win.c_str());
    ini.Select("F");
    EXPECT_TRUE(ini.WriteFloat("Pos", 2.5));
    EXPECT_TRUE(ini.WriteFloat("Neg", -2.5));
    RVStr text;
    ini.GetStr("Pos", text);
    EXPECT_STREQ(text.CStr(), "2.500000");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Pos", 9), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Neg", 9), -2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Missing", 9), 9);
    ini.WriteString("Text", "x1");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Text", 9), 9);
    // A sign without digits is no number, so the default comes back instead of 0.
    ini.WriteString("Minus", "-");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Minus", 9), 9);
}

TEST_F(IniTest, OddFilesReadWithoutHarm)
{
    // The first header ends in a lone CR, the value has blanks outside and inside its quotes, and
    // section and key occur twice. The first Name wins, and only the blanks inside the quotes
    // survive.
    std::string bytes = "[Common]\rName = \" Disc \" \n\x01\x02=\xff\r\n[Common]\r\nName=second\r\r\n";
    bytes += std::string(1, '\0') + "garbage\x80\r\n";
    ASSERT_TRUE(WriteFile(host, bytes));
    RVIniCtrl ini(win.c_str());
    ini.Select("common");
    RVStr value;
    EXPECT_TRUE(ini.GetStr("NAME", value));
    EXPECT_STREQ(value.CStr(), " Disc ");
    EXPECT_TRUE(ini.WriteString("Added", "1"));
    EXPECT_TRUE(ini.GetStr("Added", value));
    const std::string after = ReadFile(host);
    EXPECT_NE(after.find("Added=1\r\n"), std::string::npos);
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end: 1 + 7 + 1 + 2 = 11 bytes. Writing a key must leave such lines untouched.
    EXPECT_NE(after.find(std::string("\0garbage\x80\r\n", 11)), std::string::npos);
}

} // namespace
