#include <gtest/gtest.h>

#include "fs_test_support.h"
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/shares.h"
#include "platform/userpath.h"
#include "support/scoped_env.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using halverd::test::TestRoots;
using halverd::test::WriteFile;
using namespace platform;

namespace {

std::string Backslashed(std::string host)
{
    for (char& c : host)
        if (c == '/')
            c = '\\';
    return host;
}

struct MapCase {
    const char* win;
    const char* host;   // relative to the roots' folder; "" means the mapping fails
    DWORD error;
};

class PathMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SetDrive('E', DRIVE_FIXED, roots.scratch()));
        ASSERT_TRUE(SetDrive('D', DRIVE_CDROM, ""));
        ASSERT_TRUE(CreateDirectory("C:\\Discs"));
        ASSERT_EQ(NetShareAdd({"DISCS", "C:\\Discs", "virtual discs"}), 0u);
        ASSERT_TRUE(WriteFile(roots.root() + "/net/OTHERPC/Public/readme.txt", "x"));
    }
    TestRoots roots{"TESTPC"};
};

TEST_F(PathMapping, WindowsNamesLandOnTheirHostFolders)
{
    const MapCase cases[] = {
        {"C:\\dir\\file.txt", "/machine/c/dir/file.txt", 0},
        {"c:/dir/file.txt", "/machine/c/dir/file.txt", 0},
        {"C:\\a\\..\\b\\.\\f", "/machine/c/b/f", 0},
        {"C:\\..\\..\\x", "/machine/c/x", 0},
        {"C:\\", "/machine/c", 0},
        {"E:\\sub\\f.bin", "/scratch/sub/f.bin", 0},
        {"\\\\TESTPC\\DISCS\\a.vd", "/machine/c/Discs/a.vd", 0},
        {"\\\\testpc\\discs\\a.vd", "/machine/c/Discs/a.vd", 0},
        {"\\\\OtherPC\\public\\readme.txt", "/net/OTHERPC/Public/readme.txt", 0},
        {"\\\\TESTPC\\NOSHARE\\a", "", ERROR_BAD_NET_NAME},
        {"\\\\OTHERPC\\NOSHARE\\a", "", ERROR_BAD_NET_NAME},
        {"\\\\NOBODY\\public\\a", "", ERROR_BAD_NETPATH},
        {"\\\\NOBODY", "", ERROR_BAD_NETPATH},
        {"Q:\\x", "", ERROR_PATH_NOT_FOUND},
        {"D:\\x", "", ERROR_NOT_READY},
        {"C:\\a|b", "", ERROR_INVALID_NAME},
        {"C:\\a*b\\c", "", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win);
        std::string host;
        SetLastError(0);
        bool ok = WinToHostPath(c.win, host);
        if (*c.host) {
            ASSERT_TRUE(ok) << GetLastError();
            EXPECT_EQ(host, roots.root() + c.host);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    std::string host;
    ASSERT_TRUE(WinToHostPath("Z:\\home\\x", host));
    EXPECT_EQ(host, "/home/x");
}

TEST_F(PathMapping, HostPathsTakeTheClosestDrive)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/home/x", "Z:\\home\\x"},
        {"/", "Z:\\"},
        {"/usr/../etc//passwd", "Z:\\etc\\passwd"},
        {roots.machine() + "/c/dir", "C:\\dir"},
        {roots.machine() + "/c", "C:\\"},
        {roots.machine() + "/cc", "Z:" + Backslashed(roots.machine() + "/cc")},
        {roots.scratch() + "/f", "E:\\f"},
    };
    for (const auto& [host, win] : cases) {
        std::string out;
        ASSERT_TRUE(HostToWinPath(host, out)) << host;
        EXPECT_EQ(out, win) << host;
    }
    // A relative host name starts at the working folder.
    std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(roots.scratch().c_str()), 0);
    std::string out;
    EXPECT_TRUE(HostToWinPath("sub/f", out));
    EXPECT_EQ(out, "E:\\sub\\f");
    EXPECT_TRUE(GetFullPathName("g.txt", out));
    EXPECT_EQ(out, "E:\\g.txt");
    EXPECT_TRUE(GetFullPathName("\\top.txt", out));
    EXPECT_EQ(out, "E:\\top.txt");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// A Linux user types host paths; they name the host file whatever drive the program
// works on, and the user reads host files' names back in host form.
TEST_F(PathMapping, HostPathsAsUsersTypeThemNameTheHostFile)
{
    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_TRUE(CreateDirectory("C:\\Work"));
    ASSERT_EQ(chdir((roots.machine() + "/c/Work").c_str()), 0);
    halverd::test::ScopedEnv home("HOME", roots.scratch() + "/me");
    std::string host;
    EXPECT_TRUE(WinToHostPath(roots.scratch() + "/in/f.txt", host));
    EXPECT_EQ(host, roots.scratch() + "/in/f.txt");
    // A name a program built from a host folder keeps the suite's separator after it.
    EXPECT_TRUE(WinToHostPath(roots.scratch() + "/in\\f.txt", host));
    EXPECT_EQ(host, roots.scratch() + "/in/f.txt");
    EXPECT_TRUE(WinToHostPath("~/discs", host));
    EXPECT_EQ(host, roots.scratch() + "/me/discs");
    EXPECT_TRUE(WinToHostPath("~", host));
    EXPECT_EQ(host, roots.scratch() + "/me");
    // Windows forms keep their meaning: "\\rest" is the current drive's root.
    EXPECT_TRUE(WinToHostPath("\\top.txt", host));
    EXPECT_EQ(host, roots.machine() + "/c/top.txt");
    EXPECT_TRUE(WinToHostPath("rel.txt", host));
    EXPECT_EQ(host, roots.machine() + "/c/Work/rel.txt");
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    const std::pair<std::string, std::string> typed[] = {
        {"/home/x", "Z:\\home\\x"},
        {"~/discs", "E:\\me\\discs"},
        {roots.scratch() + "/a", "E:\\a"},
        {"C:\\MIREL", "C:\\MIREL"},
        {"rel\\x", "rel\\x"},
        {"\\\\TESTPC\\DISCS", "\\\\TESTPC\\DISCS"},
    };
    for (const auto& [in, win] : typed)
        EXPECT_EQ(UserToWinPath(in), win) << in;
    const std::pair<std::string, std::string> shown[] = {
        {"Z:\\home\\x", "/home/x"},
        {"z:\\", "/"},
        {"C:\\MIREL", "C:\\MIREL"},
        {"E:\\a", "E:\\a"},
        {"\\\\TESTPC\\DISCS", "\\\\TESTPC\\DISCS"},
        // Names the suite cannot take are still shown as the user knows them.
        {"Z:\\home\\" + std::string(300, 'l'), "/home/" + std::string(300, 'l')},
        {"Z:\\home\\caf?.txt", "/home/caf?.txt"},
    };
    for (const auto& [win, user] : shown)
        EXPECT_EQ(WinPathForUser(win), user) << win;
}

// A path inside a disc reads as it does where the disc is mounted; in the Japanese
// code page a trail byte 0x5C is part of its character, not a separator.
TEST(DiscPathForUser, SeparatorsAsOnTheMountedDisc)
{
    EXPECT_EQ(DiscPathForUser("\\chunk3.bin"), "/chunk3.bin");
    EXPECT_EQ(DiscPathForUser("\\a\\b\\"), "/a/b/");
    EXPECT_EQ(DiscPathForUser("name"), "name");
    SetSystemCodePage(CP_JAPANESE);
    EXPECT_EQ(DiscPathForUser("\\\x83\x5C\\x"), "/\x83\x5C/x");
    SetSystemCodePage(0);
}

TEST_F(PathMapping, NamesOf260BytesOrMoreAreRefused)
{
    std::string ok = "C:\\" + std::string(256, 'a');   // 259 bytes
    std::string host;
    EXPECT_TRUE(WinToHostPath(ok, host));
    for (const std::string& name : {ok + "b", "C:\\" + std::string(400, 'a'), "E:\\x\\..\\" + std::string(256, 'a')}) {
        SetLastError(0);
        EXPECT_FALSE(WinToHostPath(name, host));
        EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    }
    SetLastError(0);
    EXPECT_EQ(CreateFile(ok + "b", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    // Made absolute, a short relative name can pass the limit too.
    std::string cwd = std::filesystem::current_path().string();
    std::string deep = roots.scratch() + "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_FALSE(WinToHostPath(std::string(70, 'f'), host));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(PathMapping, ComponentsAreFoundIgnoringCaseAndNewNamesKeepTheirSpelling)
{
    ASSERT_TRUE(WriteFile(roots.machine() + "/c/Data/Sub/File.TXT", "1"));
    std::string host;
    ASSERT_TRUE(WinToHostPath("c:\\DATA\\sub\\file.txt", host));
    EXPECT_EQ(host, roots.machine() + "/c/Data/Sub/File.TXT");
    EXPECT_NE(GetFileAttributes("C:\\data\\SUB\\FILE.txt"), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(fstest::PutFile("C:\\DATA\\SUB\\NewName.Txt", "2"));
    EXPECT_TRUE(fstest::HostExists(roots.machine() + "/c/Data/Sub/NewName.Txt"));

    // Names that differ only in case: the exact one wins, else the first in byte order.
    ASSERT_TRUE(WriteFile(roots.machine() + "/c/Case/ab", "lower"));
    ASSERT_TRUE(WriteFile(roots.machine() + "/c/Case/AB", "upper"));
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Case\\ab", "/ab"}, {"C:\\Case\\AB", "/AB"}, {"C:\\Case\\Ab", "/AB"}, {"C:\\case\\aB", "/AB"}};
    for (const auto& [win, leaf] : cases) {
        ASSERT_TRUE(WinToHostPath(win, host));
        EXPECT_EQ(host, roots.machine() + "/c/Case" + leaf) << win;
    }
}

TEST_F(PathMapping, ARenamedEntryIsFoundUnderItsNewNameOnly)
{
    ASSERT_TRUE(WriteFile(roots.machine() + "/c/Data/Old.txt", "1"));
    std::string host;
    ASSERT_TRUE(WinToHostPath("c:\\data\\old.TXT", host));
    EXPECT_EQ(host, roots.machine() + "/c/Data/Old.txt");

    ASSERT_EQ(rename(host.c_str(), (roots.machine() + "/c/Data/OLD.txt").c_str()), 0);
    ASSERT_TRUE(WinToHostPath("c:\\data\\old.TXT", host));
    EXPECT_EQ(host, roots.machine() + "/c/Data/OLD.txt");

    ASSERT_EQ(rename(host.c_str(), (roots.machine() + "/c/Data/New.txt").c_str()), 0);
    EXPECT_EQ(GetFileAttributes("C:\\Data\\Old.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(GetFileAttributes("C:\\DATA\\new.TXT"), INVALID_FILE_ATTRIBUTES);

    ASSERT_EQ(rename((roots.machine() + "/c/Data").c_str(), (roots.machine() + "/c/Stuff").c_str()), 0);
    EXPECT_EQ(GetFileAttributes("C:\\Data\\New.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(WinToHostPath("C:\\stuff\\NEW.txt", host));
    EXPECT_EQ(host, roots.machine() + "/c/Stuff/New.txt");
}

// The drive and share tables are kept between lookups; a change by any writer, in
// place or by replacing the file, is seen by the next lookup.
TEST_F(PathMapping, ChangedDriveAndShareTablesAreSeenAtOnce)
{
    ASSERT_TRUE(WriteFile(roots.scratch() + "/one/in-one", "1"));
    ASSERT_TRUE(WriteFile(roots.scratch() + "/two/in-two", "2"));
    ASSERT_TRUE(SetDrive('G', DRIVE_FIXED, roots.scratch() + "/one"));
    ASSERT_TRUE(CreateDirectory("C:\\Pub"));
    ASSERT_TRUE(CreateDirectory("C:\\Bup"));
    ASSERT_EQ(NetShareAdd({"PUB", "C:\\Pub", ""}), 0u);
    // Old enough to be kept: from here on only a change makes them read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::string host;
    ASSERT_TRUE(WinToHostPath("G:\\in-one", host));
    EXPECT_EQ(host, roots.scratch() + "/one/in-one");
    ASSERT_TRUE(WinToHostPath("\\\\TESTPC\\PUB\\x", host));
    EXPECT_EQ(host, roots.machine() + "/c/Pub/x");

    auto rewriteInPlace = [](const std::string& file, const std::string& from, const std::string& to) {
        std::string text = halverd::test::ReadFile(file);
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << file;
        text.replace(at, from.size(), to);
        std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out << text;
    };
    rewriteInPlace(roots.machine() + "/drives", "/one", "/two");
    rewriteInPlace(roots.machine() + "/shares", "C:\\Pub", "C:\\Bup");
    ASSERT_TRUE(WinToHostPath("G:\\in-two", host));
    EXPECT_EQ(host, roots.scratch() + "/two/in-two");
    EXPECT_EQ(GetFileAttributes("G:\\in-one"), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(WinToHostPath("\\\\TESTPC\\PUB\\x", host));
    EXPECT_EQ(host, roots.machine() + "/c/Bup/x");

    ASSERT_TRUE(RemoveDrive('G'));
    EXPECT_FALSE(WinToHostPath("G:\\in-two", host));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(unlink((roots.machine() + "/drives").c_str()), 0);
    EXPECT_EQ(GetLogicalDrives(), (1u << ('C' - 'A')) | (1u << ('Z' - 'A')));
}

TEST(Drives, DefaultTableAndChanges)
{
    TestRoots roots;
    EXPECT_EQ(GetLogicalDrives(), (1u << ('C' - 'A')) | (1u << ('Z' - 'A')));
    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("z:"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("C:\\dir"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("\\\\SRV\\share\\"), DRIVE_REMOTE);
    // C: appears when first used.
    EXPECT_FALSE(fstest::HostExists(roots.machine() + "/c"));
    EXPECT_EQ(GetFileAttributes("C:\\"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(fstest::HostExists(roots.machine() + "/c"));

    ASSERT_TRUE(SetDrive('r', DRIVE_CDROM, roots.scratch()));
    ASSERT_TRUE(SetDrive('N', DRIVE_REMOTE, roots.scratch()));
    ASSERT_TRUE(SetDrive('F', DRIVE_REMOVABLE, ""));
    EXPECT_EQ(GetDriveType("R:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveType("n:\\"), DRIVE_REMOTE);
    EXPECT_EQ(GetDriveType("F:"), DRIVE_REMOVABLE);
    std::string label = "old";
    EXPECT_TRUE(GetVolumeInformation("R:\\", &label));
    EXPECT_EQ(label, "");
    // A medium's label is kept with its drive and read back as the volume name.
    ASSERT_TRUE(SetDrive('S', DRIVE_CDROM, roots.scratch(), "PHOTOS 2024"));
    EXPECT_TRUE(GetVolumeInformation("s:\\", &label));
    EXPECT_EQ(label, "PHOTOS 2024");
    EXPECT_FALSE(SetDrive('S', DRIVE_CDROM, roots.scratch(), "TWO\nLINES"));
    SetLastError(0);
    EXPECT_FALSE(GetVolumeInformation("F:\\"));
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    EXPECT_EQ(GetLogicalDrives() & (1u << ('R' - 'A')), 1u << ('R' - 'A'));

    ASSERT_TRUE(RemoveDrive('R'));
    EXPECT_EQ(GetDriveType("R:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_FALSE(RemoveDrive('R'));
    EXPECT_FALSE(SetDrive('E', DRIVE_FIXED, "relative/folder"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SetDrive('E', DRIVE_FIXED, "/a\tb"));

    // The table is a file of the computer, read by every process.
    DriveEntry d;
    ASSERT_TRUE(LookupDrive('c', d));
    EXPECT_EQ(d.folder, roots.machine() + "/c");
    EXPECT_NE(halverd::test::ReadFile(roots.machine() + "/drives").find("N:\tremote\t" + roots.scratch()), std::string::npos);
}

} // namespace

namespace {

// Restores the default code page however the test ends.
struct JapaneseCodePage {
    JapaneseCodePage() { SetSystemCodePage(CP_JAPANESE); }
    ~JapaneseCodePage() { SetSystemCodePage(0); }
};

TEST(CodePageNames, ShiftJisNamesAreUtf8OnTheHost)
{
    TestRoots roots("TESTPC");
    JapaneseCodePage japanese;
    // The second byte of these characters is a backslash and must not split the name.
    const std::string folder = "C:\\\x95\x5C";            // U+8868
    const std::string file = folder + "\\\x83\x5C.txt";   // U+30BD
    ASSERT_TRUE(CreateDirectory(folder));
    ASSERT_TRUE(fstest::PutFile(file, "jp"));
    EXPECT_EQ(halverd::test::ReadFile(roots.machine() + "/c/\xE8\xA1\xA8/\xE3\x82\xBD.txt"), "jp");

    FindData data;
    HANDLE find = FindFirstFile(folder + "\\*.TXT", data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(std::string(data.fileName), "\x83\x5C.txt");

    std::string win;
    ASSERT_TRUE(HostToWinPath(roots.machine() + "/c/\xE8\xA1\xA8", win));
    EXPECT_EQ(win, folder);

    // Full-width letters are found without case too (U+FF41 asked as U+FF21).
    ASSERT_TRUE(WriteFile(roots.machine() + "/c/\xEF\xBD\x81.txt", "w"));
    EXPECT_NE(GetFileAttributes("C:\\\x82\x60.TXT"), INVALID_FILE_ATTRIBUTES);

    // A temporary file's prefix is three characters, not three bytes.
    std::string temp;
    EXPECT_EQ(GetTempFileName("C:\\", "\x82\x71\x82\x75\x82\x6B\x82\x60", 0x1F, temp), 0x1Fu);
    EXPECT_EQ(temp, "C:\\\x82\x71\x82\x75\x82\x6B" "1F.TMP");

    // A host name the code page cannot hold has no Windows form.
    SetLastError(0);
    EXPECT_FALSE(HostToWinPath(roots.machine() + "/c/\xC3\xA9t\xC3\xA9", win));   // Latin-1 letters
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

} // namespace
