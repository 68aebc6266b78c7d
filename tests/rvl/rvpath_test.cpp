/*
 * Checks path building and path queries at two levels. The plain tests work on text alone: they
 * build an RVPath, change it through appends, extensions, file names or formatting, and compare
 * the exact result, including what remains after a refused change. The PathFiles tests first put
 * folders, files, a share or a drive in place and then ask existence, folder and long-name
 * questions about them. The last tests declare a mode object ahead of the paths they use, so that
 * it covers the rest of the body.
 */
#include "rvl/rvpath.h"

#include "rvl/rvfile.h"
#include "rvfs_test_support.h"
#include "rvl_test_modes.h"

#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/roots.h"
#include "platform/shares.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rvfstest::Host;
using rvfstest::MakeDir;
using rvfstest::Put;
using PathFiles = rvfstest::Fixture;

// One append: the starting path, the component added to it and the exact text that must result.
struct AppendCase {
    const char* path;
    const char* component;
    const char* expected;
};

TEST(RVPath, AppendJoinsComponents)
{
    const AppendCase cases[] = {
        {"C:\\dir", "..\\x", "C:\\x"},
        {"C:\\dir", ".\\x", "C:\\dir\\x"},
        {"C:\\dir", "\\x", "C:\\dir\\x"},
        {"C:\\dir", ".cfg", "C:\\dir\\.cfg"},
        {"C:\\dir", "x\\y", "C:\\dir\\x\\y"},
        {"C:\\a\\b\\c", "..\\..\\x", "C:\\a\\x"},
        {"C:\\dir\\sub", "..", "C:\\dir"},
        {"C:\\dir", ".", "C:\\dir"},
        {"C:\\dir", "", "C:\\dir"},
        {"C:\\", "x", "C:\\x"},
        {"", "x", "x"},
        {"\\", "x", "\\x"},
        {"\\\\SRV\\share", "dir", "\\\\SRV\\share\\dir"},
    };
    for (const AppendCase& c : cases) {
        RVPath p(c.path);
        p.Append(c.component);
        EXPECT_STREQ(p.CStr(), c.expected) << c.path << " + " << c.component;
    }
    RVPath p("C:\\dir");
    // A null component counts as an empty one. The cast fixes the argument type to const char*.
    p.Append(static_cast<const char*>(nullptr));
    EXPECT_STREQ(p.CStr(), "C:\\dir");
    EXPECT_STREQ(RVPath("C:\\dir").Concat("f.txt").CStr(), "C:\\dir\\f.txt");
    EXPECT_STREQ(RVPath::Concat(RVPath("C:\\dir"), RVStr("f")).CStr(), "C:\\dir\\f");
    EXPECT_STREQ(RVPath::Concat(RVPath("C:\\dir"), std::string("g")).CStr(), "C:\\dir\\g");
}

TEST(RVPath, RefusedAppendLeavesThePathUnchanged)
{
    const std::string base = "C:\\" + std::string(247, 'd');   // 250 bytes
    RVPath p(base);
    ASSERT_EQ(p.Length(), 250u);
    // 250 bytes, a backslash and ten more would make 261, over the limit of 259.
    p.Append("0123456789");
    EXPECT_EQ(p.Str(), base);
    // Nine bytes and the backslash make 260: refused as well.
    p.Append("012345678");
    EXPECT_EQ(p.Str(), base);
    // Eight fit exactly into 259 bytes.
    p.Append("01234567");
    EXPECT_EQ(p.Length(), 259u);

    // The parent step of a refused append does not cut the path either.
    RVPath q(base + "\\sub");
    q.Append(("..\\" + std::string(100, 'x')).c_str());
    EXPECT_EQ(q.Str(), base + "\\sub");
    // A component longer than 259 bytes is refused, not cut to another name.
    RVPath r("");
    // The path is empty, so no backslash counts here; the 300 bytes of the component alone are too
    // many.
    r.Append(std::string(300, 'y'));
    EXPECT_TRUE(r.IsEmpty());
}

TEST(RVPath, AssignNormalisesAndKeepsOverLongTextsWhole)
{
    RVPath p("  C:\\dir\\\\sub\\");
    EXPECT_STREQ(p.CStr(), "C:\\dir\\sub");
    EXPECT_STREQ(RVPath("C:\\").CStr(), "C:\\");
    EXPECT_TRUE(p.Equals("c:\\DIR\\SUB"));
    EXPECT_TRUE(p == "C:\\Dir\\Sub");
    EXPECT_TRUE(p.NotEquals("C:\\dir"));
    // The 259-byte limit holds for appending, not for assigning: these 303 bytes are kept without
    // a cut.
    const std::string longName = "C:\\" + std::string(300, 'z');
    RVPath longPath(longName);
    EXPECT_EQ(longPath.Str(), longName);
    p.Clear();
    EXPECT_TRUE(p.IsEmpty());
    // Clearing must leave room for a path of 259 bytes and its terminator.
    EXPECT_GE(p.Capacity(), 260u);
}

TEST(RVPath, SetExtensionAndFileName)
{
    RVPath p("C:\\dir\\file.txt");
    EXPECT_TRUE(p.SetExtension("log"));
    EXPECT_STREQ(p.CStr(), "C:\\dir\\file.log");
    // A null extension removes the old one together with its dot.
    EXPECT_TRUE(p.SetExtension(nullptr));
    EXPECT_STREQ(p.CStr(), "C:\\dir\\file");
    // The dot in a folder name does not start an extension, so ".x" is added at the end and
    // "dir.old" stays whole.
    RVPath q("C:\\dir.old\\file");
    EXPECT_TRUE(q.SetExtension("x"));
    EXPECT_STREQ(q.CStr(), "C:\\dir.old\\file.x");
    RVPath d("DISCDATA");
    // The number is written without its sign and padded to three digits, so -7 gives 007. The next
    // call replaces that extension instead of adding a second one.
    EXPECT_TRUE(d.SetExtensionNumber(-7));
    EXPECT_STREQ(d.CStr(), "DISCDATA.007");
    EXPECT_TRUE(d.SetExtensionNumber(12));
    EXPECT_STREQ(d.CStr(), "DISCDATA.012");

    EXPECT_TRUE(p.SetFileName("other.bin"));
    EXPECT_STREQ(p.CStr(), "C:\\dir\\other.bin");
    // An empty name removes the last component and the backslash before it.
    EXPECT_TRUE(p.SetFileName(""));
    EXPECT_STREQ(p.CStr(), "C:\\dir");
    RVPath bare("file");
    // Without a backslash there is no folder part to put the name behind, so the call fails and
    // the text stays.
    EXPECT_FALSE(bare.SetFileName("x"));
    EXPECT_STREQ(bare.CStr(), "file");

    // 3 + 250 + 6 bytes make exactly 259. Swapping "txt" for 13 letters would give 269, and a
    // 23-byte name after the 254-byte folder part 277, so both calls must fail without touching
    // the path.
    const std::string longer = "C:\\" + std::string(250, 'd') + "\\f.txt";
    RVPath l(longer);
    EXPECT_FALSE(l.SetExtension("longextension"));
    EXPECT_EQ(l.Str(), longer);
    EXPECT_FALSE(l.SetFileName("a-name-that-is-too-long"));
    EXPECT_EQ(l.Str(), longer);
}

TEST(RVPath, FormatIsBounded)
{
    RVPath p;
    EXPECT_TRUE(p.Format("C:\\%s\\DISCDATA.%03d", "discs", 4));
    EXPECT_STREQ(p.CStr(), "C:\\discs\\DISCDATA.004");
    const std::string name(300, 'n');
    // The result would have 303 bytes. The earlier text has to survive, and the error code tells
    // the caller that length was the reason.
    EXPECT_FALSE(p.Format("C:\\%s", name.c_str()));
    EXPECT_STREQ(p.CStr(), "C:\\discs\\DISCDATA.004");
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILENAME_EXCED_RANGE);
}

TEST(RVPath, NetworkParts)
{
    RVPath unc("\\\\srv\\share\\dir\\file");
    EXPECT_STREQ(unc.ServerName(), "srv");
    EXPECT_STREQ(unc.ShareName().CStr(), "share");
    // The share path is what follows the share name, without a leading backslash.
    EXPECT_STREQ(unc.SharePath().CStr(), "dir\\file");
    RVPath root("\\\\srv\\share");
    EXPECT_STREQ(root.ShareName().CStr(), "share");
    EXPECT_TRUE(root.SharePath().IsEmpty());
    RVPath local("C:\\dir");
    EXPECT_STREQ(local.ServerName(), "");
    EXPECT_TRUE(local.ShareName().IsEmpty());
    // A path with no server has no share part to strip, so it comes back whole.
    EXPECT_STREQ(local.SharePath().CStr(), "C:\\dir");
    RVPath empty;
    EXPECT_STREQ(empty.ServerName(), "");
    EXPECT_TRUE(empty.SharePath().IsEmpty());
    RVPath longServer(("\\\\" + std::string(100, 's') + "\\x").c_str());
    // A server name is reported with at most 63 bytes; the other 37 of these 100 are cut.
    EXPECT_EQ(std::string(longServer.ServerName()), std::string(63, 's'));
}

TEST(RVPath, DriveLetterAndUncTests)
{
    EXPECT_TRUE(RVHasDriveLetter("c:\\x"));
    EXPECT_FALSE(RVHasDriveLetter("\\\\s\\x"));
    EXPECT_FALSE(RVHasDriveLetter(nullptr));
    EXPECT_TRUE(RVIsUncPath("\\\\s\\x"));
    EXPECT_FALSE(RVIsUncPath("\\x"));
    EXPECT_FALSE(RVIsUncPath(nullptr));
}

TEST_F(PathFiles, ExistenceTestsIgnoreCase)
{
    MakeDir("C:\\t\\Sub");
    Put("C:\\t\\Sub\\File.txt", "x");
    EXPECT_TRUE(RVPathExists("C:\\T\\SUB\\FILE.TXT", 0));
    // The attribute argument selects the kind: 0 accepts a file but not a folder, RV_ATTR_FOLDER a
    // folder but not a file, and RV_ATTR_ALL either.
    EXPECT_FALSE(RVPathExists("C:\\t\\sub", 0));
    EXPECT_TRUE(RVPathExists("C:\\t\\sub", RV_ATTR_FOLDER));
    EXPECT_FALSE(RVPathExists("C:\\t\\sub\\file.txt", RV_ATTR_FOLDER));
    EXPECT_TRUE(RVPathExists("C:\\t\\sub\\file.txt", RV_ATTR_ALL));
    EXPECT_FALSE(RVPathExists("C:\\t\\missing", RV_ATTR_ALL));
    EXPECT_FALSE(RVPathExists("C:\\nothere\\x", RV_ATTR_ALL));
    EXPECT_FALSE(RVPathExists("", RV_ATTR_ALL));
    EXPECT_FALSE(RVPathExists(nullptr, RV_ATTR_ALL));
    EXPECT_TRUE(RVPath("c:\\t\\sub\\file.TXT").IsFile());
    EXPECT_TRUE(RVPath("c:\\t\\SUB").Exists());
    EXPECT_FALSE(RVPath("c:\\t\\SUB").IsFile());

    EXPECT_TRUE(RVIsDirectory("C:\\"));
    // A trailing backslash does not matter, and neither does the case of the name.
    EXPECT_TRUE(RVIsDirectory("c:\\T\\sub\\"));
    EXPECT_TRUE(RVPath("C:\\t\\Sub").IsDirectory());
    EXPECT_FALSE(RVIsDirectory("C:\\t\\sub\\file.txt"));
    EXPECT_FALSE(RVIsDirectory("C:\\t\\none"));
    EXPECT_FALSE(RVIsDirectory(""));
    EXPECT_FALSE(RVIsDirectory(("C:\\" + std::string(300, 'q')).c_str()));
}

TEST_F(PathFiles, ShareRootCountsAsFolderAndKeepsTheLastError)
{
    MakeDir("C:\\pub");
    Put("C:\\pub\\a.txt", "a");
    ASSERT_EQ(platform::NetShareAdd({"Pub", "C:\\pub", ""}), 0u);
    // The marker value is set first, so that a successful query which changed the last error would
    // show up below.
    platform::SetLastError(1234);
    EXPECT_TRUE(RVPathExists("\\\\TESTPC\\Pub", RV_ATTR_FOLDER));
    EXPECT_EQ(platform::GetLastError(), 1234u);
    // A share root has no file name of its own, yet it must answer as a folder and not as a file.
    EXPECT_FALSE(RVPathExists("\\\\TESTPC\\Pub", 0));
    EXPECT_TRUE(RVIsDirectory("\\\\testpc\\pub"));
    EXPECT_TRUE(RVIsDirectory("\\\\testpc\\pub\\"));
    EXPECT_TRUE(RVPathExists("\\\\TESTPC\\Pub\\A.TXT", 0));
    EXPECT_FALSE(RVPathExists("\\\\TESTPC\\Nope", RV_ATTR_FOLDER));
    EXPECT_FALSE(RVPathExists("\\\\NOSUCHPC\\Pub", RV_ATTR_FOLDER));
}

TEST_F(PathFiles, LocalDrivesAndLongForms)
{
    const std::string net = roots.scratch() + "/net";
    ASSERT_TRUE(platform::EnsureDirectory(net));
    // N: is backed by a local scratch folder but declared remote, so the answer below has to come
    // from the drive type.
    ASSERT_TRUE(platform::SetDrive('N', platform::DRIVE_REMOTE, net));
    EXPECT_TRUE(RVIsLocalDrivePath("C:\\t"));
    EXPECT_FALSE(RVIsLocalDrivePath("N:\\x"));
    EXPECT_FALSE(RVIsLocalDrivePath("\\\\srv\\share"));

    MakeDir("C:\\t\\Program Files");
    MakeDir("C:\\t\\Program Files\\Sub");
    char out[260];
    ASSERT_TRUE(RVGetLongPathName("c:\\T\\PROGRAM FILES\\sub", out));
    // Folder names take their stored case, while the drive letter stays as the caller wrote it.
    EXPECT_STREQ(out, "c:\\t\\Program Files\\Sub");
    // Missing parts are no failure: the text comes back as given. The same holds for the relative
    // path below.
    ASSERT_TRUE(RVGetLongPathName("C:\\t\\missing\\x", out));
    EXPECT_STREQ(out, "C:\\t\\missing\\x");
    EXPECT_STREQ(RVGetLongPath("relative\\x").CStr(), "relative\\x");
    EXPECT_TRUE(RVPath("C:\\t\\program files\\SUB").Equals("c:\\T\\Program Files\\Sub"));
    EXPECT_FALSE(RVPath("C:\\t\\Program Files").Equals("C:\\t\\Program"));
    // These calls have no result to check; they only have to return, for -1 as well as for a drive
    // letter in lower case.
    RVRefreshRemovableDrives(-1);
    RVRefreshRemovableDrives('n');
}

TEST(RVPaths, AppendNormalisesEachPath)
{
    RVPaths list;
    list.Append("C:\\a\\").Append(RVStr("C:\\b\\\\c")).Append(std::string("C:\\d"));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_STREQ(list.Item(0)->CStr(), "C:\\a");
    EXPECT_STREQ(list.Item(1)->CStr(), "C:\\b\\c");
    RVStrs texts;
    texts.Add("C:\\e\\").Add("C:\\f");
    // AppendAll adds behind the existing three and normalises as Append does, so "C:\e\" becomes
    // item 3 without its last backslash.
    list.AppendAll(texts);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_STREQ(list.Item(3)->CStr(), "C:\\e");
    RVPaths copy;
    copy.Append("x");
    // Assign replaces the content: the "x" is gone and the count is 5, not 6.
    copy.Assign(list);
    EXPECT_EQ(copy.Count(), 5);
    EXPECT_TRUE(copy.Item(0)->Equals("c:\\A"));
}

} // namespace

namespace {

using rvltest::Japanese;
using rvltest::NextVersion;

TEST(RVPath, TrailBytesAreNotBackslashes)
{
    Japanese japanese;
    const std::string hyou = "\x95\x5C";   // a character whose second byte is 0x5C
    RVPath p("C:\\dir\\" + hyou);
    // A search byte by byte would take the second byte of the character for the last separator and
    // leave half of it in the path.
    EXPECT_TRUE(p.SetFileName("x"));
    EXPECT_STREQ(p.CStr(), "C:\\dir\\x");
    RVPath q("C:\\" + hyou + "\\sub");
    q.Append("..\\y");
    EXPECT_EQ(q.Str(), "C:\\" + hyou + "\\y");
    RVPath r("C:\\" + hyou + ".txt");
    EXPECT_TRUE(r.SetExtension("log"));
    EXPECT_EQ(r.Str(), "C:\\" + hyou + ".log");
    // The trail byte 'a' of a double-byte character is not folded.
    EXPECT_FALSE(RVPath("C:\\\x81" "a").Equals("C:\\\x81" "A"));
    // The lead byte 0x81 takes the 'a' with it, so just the B after it is folded. The literals are
    // split because a hex escape would otherwise swallow the letters that follow.
    EXPECT_TRUE(RVPath("C:\\\x81" "aB").Equals("c:\\\x81" "ab"));
}

TEST(RVPath, NextVersionModeTrimsComponents)
{
    // In this mode blanks around a component are removed before joining, so a component of blanks
    // alone acts like an empty one.
    NextVersion on(true);
    RVPath p("C:\\dir");
    p.Append("  name  ");
    EXPECT_STREQ(p.CStr(), "C:\\dir\\name");
    p.Append("   ");
    EXPECT_STREQ(p.CStr(), "C:\\dir\\name");
}

} // namespace
