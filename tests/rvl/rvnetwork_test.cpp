/*
 * Checks the translation between local and network paths, the probing of folders, the adding and
 * deleting of shares, and the browsing of a network. Computers are simulated: the variable
 * HALVERD_NET names a host folder whose subfolders are computers and, below them, their shares.
 * This computer is always TESTPC and gets its shares through the platform's share table. Path
 * results come back through caller buffers, which two helpers turn into strings that also show a
 * failure.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/shares.h"
#include "platform/sysinfo.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvsys.h"
#include "support/scoped_9x.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using halverd::test::ReadFile;
using halverd::test::ScopedEnv;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

void Share(const std::string& name, const std::string& path)
{
    // A folder that exists already is fine, since several shares may cover the same one.
    ASSERT_TRUE(platform::CreateDirectory(path) || platform::GetLastError() == platform::ERROR_ALREADY_EXISTS);
    platform::ShareEntry share;
    share.name = name;
    share.path = path;
    ASSERT_EQ(platform::NetShareAdd(share), 0u);
}

std::string NetworkPath(const char* path)
{
    // Filled beforehand so that a failure shows what it leaves behind: the expected "false:" with
    // nothing after it means that the buffer was emptied.
    char out[260] = "garbage";
    return RVGetNetworkPath(path, out) ? std::string(out) : "false:" + std::string(out);
}

std::string LocalPath(const char* path)
{
    char out[260] = "garbage";
    return RVGetLocalPath(path, out) ? std::string(out) : "false:" + std::string(out);
}

// This computer shares C:\Data as DATA and C:\Data\Sub as SUB.
class NetPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        Share("DATA", "C:\\Data");
        Share("SUB", "C:\\Data\\Sub");
    }
    TestRoots roots{"TESTPC"};
};

} // namespace

TEST_F(NetPaths, LocalPathsTakeTheShareWithTheLongestFolder)
{
    // C:\Data\Sub\x lies in both shares and takes SUB, whose folder is longer. C:\Database only
    // begins with the same letters as C:\Data, so a match has to end at a whole folder name.
    // Network paths pass through unchanged.
    struct Case { const char* path; std::string network; } cases[] = {
        {"C:\\Data\\Sub\\x", "\\\\TESTPC\\SUB\\x"},
        {"C:\\Data\\x\\y", "\\\\TESTPC\\DATA\\x\\y"},
        {"c:\\data", "\\\\TESTPC\\DATA"},
        {"C:\\Database", "false:"},
        {"C:\\Other", "false:"},
        {"\\\\SRV\\share\\x", "\\\\SRV\\share\\x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkPath(c.path), c.network) << c.path;
}

TEST_F(NetPaths, AShareOfAWholeDriveMapsEveryPathOfIt)
{
    // This folder ends in a backslash of its own, so the rest of the path must be joined without
    // losing or doubling the separator. DATA still wins below C:\Data because its folder is
    // longer.
    Share("DRIVEC", "C:\\");
    EXPECT_EQ(NetworkPath("C:\\x"), "\\\\TESTPC\\DRIVEC\\x");
    EXPECT_EQ(NetworkPath("C:\\Data\\x"), "\\\\TESTPC\\DATA\\x");
}

TEST_F(NetPaths, NetworkPathsOfThisComputerBecomeLocal)
{
    // Computer and share names match in any case, and the rest of the path is carried over as
    // written. A path that names only the computer has no folder to map to and fails.
    EXPECT_EQ(LocalPath("\\\\TESTPC\\DATA"), "C:\\Data");
    EXPECT_EQ(LocalPath("\\\\testpc\\data\\y\\z"), "C:\\Data\\y\\z");
    EXPECT_EQ(LocalPath("C:\\Anything"), "C:\\Anything");
    EXPECT_EQ(LocalPath("\\\\OTHER\\DATA\\y"), "false:");
    EXPECT_EQ(LocalPath("\\\\TESTPC\\NOSUCH\\y"), "false:");
    EXPECT_EQ(LocalPath("\\\\TESTPC"), "false:");

    char out[260];
    // Converts in whichever direction the path needs: local to network here, network to local
    // below.
    ASSERT_TRUE(RVGetAlternatePath("C:\\Data\\x", out));
    EXPECT_STREQ(out, "\\\\TESTPC\\DATA\\x");
    ASSERT_TRUE(RVGetAlternatePath("\\\\TESTPC\\SUB\\x", out));
    EXPECT_STREQ(out, "C:\\Data\\Sub\\x");
}

TEST_F(NetPaths, SameFolderUnderItsLocalAndNetworkNames)
{
    EXPECT_TRUE(RVIsSameFolder("C:\\Data\\x", "\\\\TESTPC\\DATA\\x"));
    // Neither text matches the other, but both become C:\Data\Sub\x once they are made local.
    EXPECT_TRUE(RVIsSameFolder("\\\\TESTPC\\SUB\\x", "\\\\testpc\\DATA\\Sub\\x"));
    EXPECT_FALSE(RVIsSameFolder("C:\\Data\\x", "\\\\TESTPC\\DATA\\y"));
    EXPECT_FALSE(RVIsSameFolder("C:\\Data\\x", "\\\\OTHER\\DATA\\x"));
}

TEST_F(NetPaths, SharesOfOtherComputersAndNetworkDrives)
{
    const std::string net = roots.scratch() + "/net";
    ScopedEnv env("HALVERD_NET", net);
    std::filesystem::create_directories(net + "/SRV/data/dir");
    // A line of the server's share table: share name, the folder on that server and a remark,
    // parted by tabs.
    ASSERT_TRUE(WriteFile(net + "/SRV.shares", "data\tD:\\Exports\tremark\n"));
    // Y: stands on the host folder of SRV's share, which is how its paths can be turned into
    // \\SRV\data.
    ASSERT_TRUE(platform::SetDrive('Y', platform::DRIVE_REMOTE, net + "/SRV/data"));

    EXPECT_TRUE(RVIsNetworkPath("Y:\\dir"));
    EXPECT_FALSE(RVIsNetworkPath("C:\\dir"));
    EXPECT_TRUE(RVIsNetworkPath("\\\\SRV\\data"));
    EXPECT_EQ(NetworkPath("Y:\\dir\\file"), "\\\\SRV\\data\\dir\\file");
    // The folder lies on another computer, so it has no local name here, though it does have a
    // network one.
    EXPECT_EQ(LocalPath("Y:\\dir\\file"), "false:");

    char out[260];
    // Gives the path as the server itself sees it: data stands for D:\Exports, and \dir is added.
    ASSERT_TRUE(RVGetRemoteLocalPath("\\\\SRV\\data\\dir", out));
    EXPECT_STREQ(out, "D:\\Exports\\dir");
    ASSERT_TRUE(RVGetRemoteLocalPath("\\\\srv\\DATA", out));
    EXPECT_STREQ(out, "D:\\Exports");
    // "database" starts with "data" but is another share, so the whole name has to match. A
    // failure empties the buffer that held the previous result.
    EXPECT_FALSE(RVGetRemoteLocalPath("\\\\SRV\\database\\x", out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(RVGetRemoteLocalPath("\\\\NOBODY\\data\\x", out));
    // Two network forms on one server are the same folder when their local forms agree.
    EXPECT_TRUE(RVIsSameFolder("\\\\SRV\\data\\dir", "Y:\\dir"));

    // The root of a network path is the computer with its share, without a final backslash; that
    // of a drive path keeps the backslash.
    ASSERT_TRUE(RVGetPathRoot("\\\\SRV\\data\\dir\\x", out));
    EXPECT_STREQ(out, "\\\\SRV\\data");
    ASSERT_TRUE(RVGetPathRoot("C:\\Data\\x", out));
    EXPECT_STREQ(out, "C:\\");
    EXPECT_FALSE(RVGetPathRoot("\\\\NOBODY\\data", out));
}

TEST_F(NetPaths, WritableFolderProbesTheFolderItself)
{
    std::string host;
    ASSERT_TRUE(platform::WinToHostPath("C:\\Data", host));
    EXPECT_TRUE(RVIsWritableFolder("C:\\Data"));
    // A file of the probe's first name is left alone; the probe takes the next name.
    ASSERT_TRUE(WriteFile(host + "/WV$$$$$$.0", "keep"));
    EXPECT_TRUE(RVIsWritableFolder("C:\\Data"));
    EXPECT_EQ(ReadFile(host + "/WV$$$$$$.0"), "keep");
    // The probe's own file must be gone afterwards.
    EXPECT_FALSE(std::filesystem::exists(host + "/WV$$$$$$.1"));

    // The drive stands on the same host folder that has just passed as writable, so the refusal
    // comes from its being a CD-ROM.
    ASSERT_TRUE(platform::SetDrive('R', platform::DRIVE_CDROM, host));
    EXPECT_FALSE(RVIsWritableFolder("R:\\"));
    EXPECT_FALSE(RVIsWritableFolder("\\\\NOBODY\\x"));
    // Root may write whatever the mode bits say, so the check would fail for that user.
    if (geteuid() != 0) {
        ::chmod(host.c_str(), 0555);
        EXPECT_FALSE(RVIsWritableFolder("\\\\TESTPC\\DATA"));
        ::chmod(host.c_str(), 0755);
    }
    EXPECT_TRUE(RVIsWritableFolder("\\\\TESTPC\\DATA"));
    EXPECT_TRUE(RVIsFixedDrivePath("C:\\Data"));
    EXPECT_FALSE(RVIsFixedDrivePath("R:\\x"));
    EXPECT_FALSE(RVIsRemovableDrive('C'));
    EXPECT_GT(RVGetDiskFreeBytes("C:\\Data"), 0u);
}

TEST(RvNetShare, AddingNeedsThe9xShareLibrary)
{
    TestRoots roots("TESTPC");
    ASSERT_TRUE(platform::CreateDirectory("C:\\Pub"));
    RVResetSystemCaches();
    // The same kind of call succeeds once the 9x platform is switched on below; until then nothing
    // is added and the list of shares is empty.
    EXPECT_FALSE(RvNetShareAdd("PUB", "C:\\Pub", "a disc", 1));
    EXPECT_EQ(RvNetShareResult(), 53u);
    EXPECT_EQ(RVNetWorkShareEnum(nullptr).Count(), 0);

    halverd::test::Scoped9x platform9x;
    // The name is cut to its first 12 characters, so two long names that agree that far collide.
    // The add below of the cut name is refused for that reason.
    EXPECT_TRUE(RvNetShareAdd("AVERYLONGSHARENAME", "C:\\Pub", "a disc", 1));
    EXPECT_EQ(RvNetShareResult(), 0u);
    RVNetWorkShareEnum shares(nullptr);
    ASSERT_EQ(shares.Count(), 1);
    EXPECT_STREQ(shares.Item(0)->Name, "AVERYLONGSHA");
    EXPECT_STREQ(shares.Item(0)->Path, "C:\\Pub");
    EXPECT_EQ(shares.Item(1), nullptr);
    EXPECT_FALSE(RvNetShareAdd("AVERYLONGSHA", "C:\\Pub", nullptr, 1));
    EXPECT_EQ(RvNetShareResult(), 2118u);
    // The flags are the share's access.
    EXPECT_TRUE(RvNetShareAdd("FULL", "C:\\Pub", nullptr, 2));
    std::vector<platform::ShareEntry> table;
    ASSERT_EQ(platform::NetShareEnum("", table), 0u);
    ASSERT_EQ(table.size(), 2u);
    // The last argument of the add decides this: 1 made the first share read-only, 2 gave the
    // second full access.
    EXPECT_EQ(table[0].access, platform::DWORD(platform::SHARE_ACCESS_READONLY));
    EXPECT_EQ(table[1].access, platform::DWORD(platform::SHARE_ACCESS_FULL));
    EXPECT_TRUE(RvNetShareDel("full"));

    EXPECT_TRUE(RvNetShareDel("averylongsha"));
    // The first delete, in lower case, has already removed the share, so the second finds none.
    EXPECT_FALSE(RvNetShareDel("averylongsha"));
    EXPECT_EQ(RvNetShareResult(), 2310u);
}

TEST(RvNetShare, ConnectionsReachOnlyComputersOfTheNetwork)
{
    TestRoots roots("TESTPC");
    ScopedEnv env("HALVERD_NET", roots.scratch() + "/net");
    std::filesystem::create_directories(roots.scratch() + "/net/SRV/data");
    // SRV is reachable because it has a folder in the network. This computer is reachable without
    // one, and NOBODY is neither.
    EXPECT_TRUE(RvNetAddConnection("SRV", nullptr, "pw"));
    EXPECT_TRUE(RvNetAddConnection("TESTPC", "me", nullptr));
    EXPECT_FALSE(RvNetAddConnection("NOBODY", nullptr, nullptr));
}

TEST(RvNetShare, UserNameIsReadAgainAfterThreeSeconds)
{
    platform::ScopedManualClock clock;
    ScopedEnv first("HALVERD_USERNAME", "ann");
    clock->Advance(5000);
    EXPECT_STREQ(RvGetUserName(), "ann");
    ScopedEnv second("HALVERD_USERNAME", "bob");
    // The name read first is kept, so the changed variable does not show yet. After 2000 + 1001 =
    // 3001 ms the kept name is too old and "bob" is read.
    clock->Advance(2000);
    char buffer[260];
    EXPECT_STREQ(RvGetUserName(buffer), "ann");
    clock->Advance(1001);
    EXPECT_STREQ(RvGetUserName(buffer), "bob");
    EXPECT_STREQ(buffer, "bob");
}

namespace {

// A network of computers ALPHA (shares a, b) and BETA (share c), and this computer
// sharing DATA.
class Browse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ALPHA's shares are made in the order b, a, so that the sorted result does not simply
        // follow their creation.
        for (const char* dir : {"ALPHA/b", "ALPHA/a", "BETA/c"})
            std::filesystem::create_directories(net_ + "/" + dir);
        Share("DATA", "C:\\Data");
    }
    TestRoots roots{"TESTPC"};
    // Needs roots above it and is itself needed by env_ below, so the order of these members
    // matters.
    std::string net_ = roots.scratch() + "/net";
    ScopedEnv env_{"HALVERD_NET", net_};
};

} // namespace

TEST_F(Browse, WholeNetworkSortedByRemoteName)
{
    RVNetEnum network;
    ASSERT_TRUE(network.Enumerate(0)) << network.ErrorText();
    std::vector<std::string> names;
    for (int i = 0; i < network.Count(); ++i)
        names.push_back(network.Item(i)->RemoteName);
    // Sorting by remote name puts each computer directly before its own shares, and the workgroup
    // before them all.
    EXPECT_EQ(names, (std::vector<std::string>{"WORKGROUP", "\\\\ALPHA", "\\\\ALPHA\\a", "\\\\ALPHA\\b", "\\\\BETA",
                                               "\\\\BETA\\c", "\\\\TESTPC", "\\\\TESTPC\\DATA"}));
    EXPECT_EQ(network.DomainName(), "WORKGROUP");
    EXPECT_EQ(network.ServerName(), "\\\\TESTPC");
    EXPECT_EQ(network.ErrorText(), "");
    EXPECT_EQ(network.Item(network.Count()), nullptr);
    EXPECT_EQ(network.Item(-1), nullptr);

    const RVNetEnumItem* share = network.Item(2);
    EXPECT_EQ(share->Type, 1);
    EXPECT_EQ(share->DisplayType, 3);
    EXPECT_EQ(share->ShowText(), "void RVNetEnumItem::Show();\n\nType: Disk\nDisplay type: share"
                                 "\nRemote name: \\\\ALPHA\\a\nProvider:    Network");
    // The heading line has 27 characters and its line break is at index 27, so the blank line
    // before Type starts at 28.
    EXPECT_EQ(network.Item(1)->ShowText().find("\nType: Unknown\nDisplay type: server"), 28u);

    // Printers only: the containers stay, the disk shares go.
    RVNetEnum printers(2);
    // The constructor has already enumerated, so no call is needed. Of the eight entries the four
    // disk shares drop out, which leaves the workgroup and three computers.
    EXPECT_EQ(printers.Count(), 4);
}

TEST_F(Browse, The257thResourceIsDropped)
{
    // 300 shares besides the computers and the workgroup are more than the list takes.
    for (int i = 0; i < 300; ++i)
        std::filesystem::create_directories(net_ + "/GAMMA/s" + std::to_string(1000 + i));
    RVNetEnum network(0);
    network.Enumerate(0);
    EXPECT_EQ(network.Count(), 256);
    // The cut is not reported: the text stays empty, so only a count of 256 hints that entries may
    // be absent.
    EXPECT_EQ(network.ErrorText(), "");
}
