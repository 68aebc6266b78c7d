/*
 * Tests the table of shared folders: adding, listing and deleting shares, and the code each
 * refused call returns. NetShareAdd, NetShareEnum and NetShareDel return their error directly, 0
 * for success, so GetLastError is not asked. Every test starts with its own TestRoots, and a
 * folder must exist before it can be shared. The table is a file in the computer's folder, which
 * lets one test write it by hand and another have several processes add to it.
 */
#include <gtest/gtest.h>

#include "fs_test_support.h"
#include "platform/fs.h"
#include "platform/shares.h"
#include "support/child_process.h"

#include <cstdlib>

using halverd::test::Child;
using halverd::test::TestRoots;
using halverd::test::WriteFile;
using namespace platform;

// Runs in a child process. The first argument is a name prefix, so "A" adds A0 to A9; the first
// add that fails ends the run with exit code 1, which the parent sees in Wait.
HALVERD_CHILD(AddShares)
{
    for (int i = 0; i < 10; ++i)
        if (platform::NetShareAdd({args.at(0) + std::to_string(i), "C:\\pub", ""}) != 0)
            return 1;
    return 0;
}

namespace {

TEST(Shares, AddsFromSeveralProcessesAreAllKept)
{
    TestRoots roots("TESTPC");
    ASSERT_TRUE(CreateDirectory("C:\\pub"));
    std::vector<Child> children;
    // All four children are started before the first Wait, so their adds can overlap.
    for (const char* prefix : {"A", "B", "C", "D"})
        children.push_back(Child::Start("AddShares", {prefix}));
    for (auto& child : children)
        EXPECT_EQ(child.Wait(), 0);
    std::vector<ShareEntry> shares;
    ASSERT_EQ(NetShareEnum("", shares), 0u);
    // Four prefixes times ten names make 40 different shares; an add overwritten by another
    // process would leave fewer.
    EXPECT_EQ(shares.size(), 40u);
}

TEST(Shares, AddEnumerateDelete)
{
    TestRoots roots("TESTPC");
    std::vector<ShareEntry> shares;
    EXPECT_EQ(NetShareEnum("", shares), 0u);
    EXPECT_TRUE(shares.empty());

    ASSERT_TRUE(CreateDirectory("C:\\discs"));
    EXPECT_EQ(NetShareAdd({"Discs", "C:\\discs", "the discs"}), 0u);
    // Share names are compared without case, so "DISCS" collides with "Discs".
    EXPECT_EQ(NetShareAdd({"DISCS", "C:\\discs", ""}), DWORD(NERR_DuplicateShare));
    EXPECT_EQ(NetShareAdd({"Other", "C:\\missing", ""}), DWORD(NERR_UnknownDevDir));
    EXPECT_EQ(NetShareAdd({"bad\\name", "C:\\discs", ""}), DWORD(ERROR_INVALID_NAME));
    EXPECT_EQ(NetShareAdd({"", "C:\\discs", ""}), DWORD(ERROR_INVALID_NAME));
    // The table holds one share per line, so a remark with a line break is refused.
    EXPECT_EQ(NetShareAdd({"Line", "C:\\discs", "two\nlines"}), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(NetShareAdd({"Loop", "\\\\TESTPC\\Discs", ""}), DWORD(ERROR_INVALID_PARAMETER));

    // The empty name, the plain name and the name with leading backslashes in another case all
    // mean this computer.
    for (const char* computer : {"", "TESTPC", "\\\\testpc"}) {
        ASSERT_EQ(NetShareEnum(computer, shares), 0u) << computer;
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_EQ(shares[0].name, "Discs");
        EXPECT_EQ(shares[0].path, "C:\\discs");
        EXPECT_EQ(shares[0].remark, "the discs");
    }

    EXPECT_EQ(NetShareDel("discs"), 0u);
    EXPECT_EQ(NetShareDel("discs"), DWORD(NERR_NetNameNotFound));
    EXPECT_EQ(NetShareEnum("", shares), 0u);
    EXPECT_TRUE(shares.empty());
}

// Each share keeps what other computers may do in it; a table written before shares
// had an access reads as read-only, and only read-only and full are taken.
TEST(Shares, KeepTheirAccessAndOldTablesReadAsReadOnly)
{
    TestRoots roots("TESTPC");
    ASSERT_TRUE(CreateDirectory("C:\\discs"));
    // This line ends after the remark, with no field for the access.
    ASSERT_TRUE(WriteFile(roots.machine() + "/shares", "Old\tC:\\discs\tbefore access\n"));
    ShareEntry full{"Full", "C:\\discs", "", 0, SHARE_ACCESS_FULL};
    EXPECT_EQ(NetShareAdd(full), 0u);
    EXPECT_EQ(NetShareAdd({"Plain", "C:\\discs", ""}), 0u);
    for (DWORD access : {DWORD(0), DWORD(3)}) {
        ShareEntry odd{"Odd", "C:\\discs", "", 0, access};
        EXPECT_EQ(NetShareAdd(odd), DWORD(ERROR_INVALID_PARAMETER)) << access;
    }
    std::vector<ShareEntry> shares;
    ASSERT_EQ(NetShareEnum("", shares), 0u);
    // The two refused adds leave no trace, and entries come back in the order they were added:
    // Old, Full, Plain. Plain was added without naming an access and gets read-only.
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(shares[0].name, "Old");
    EXPECT_EQ(shares[0].remark, "before access");
    EXPECT_EQ(shares[0].access, DWORD(SHARE_ACCESS_READONLY));
    EXPECT_EQ(shares[1].access, DWORD(SHARE_ACCESS_FULL));
    EXPECT_EQ(shares[2].access, DWORD(SHARE_ACCESS_READONLY));
}

TEST(Shares, OtherComputersTables)
{
    TestRoots roots("TESTPC");
    ASSERT_TRUE(CreateDirectory("C:\\pub"));
    ASSERT_EQ(NetShareAdd({"PUB", "C:\\pub", "r"}), 0u);
    // TESTPC now has both a published table and a folder under net. The single entry with a path
    // below shows that the table is used and PUB is not listed twice.
    ASSERT_TRUE(WriteFile(roots.root() + "/net/TESTPC/PUB/x", "x"));
    ASSERT_TRUE(WriteFile(roots.root() + "/net/BARE/One/x", "x"));
    ASSERT_TRUE(WriteFile(roots.root() + "/net/BARE/Two/x", "x"));

    // Seen from another computer on the same network.
    setenv("HALVERD_COMPUTERNAME", "VIEWER", 1);
    std::vector<ShareEntry> shares;
    ASSERT_EQ(NetShareEnum("\\\\TESTPC", shares), 0u);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].path, "C:\\pub");   // the owner's own folder, as published
    // BARE has published no table, so its folders under net are its shares, and their paths on the
    // owner are unknown and stay empty.
    ASSERT_EQ(NetShareEnum("bare", shares), 0u);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].name, "One");
    EXPECT_EQ(shares[1].path, "");
    EXPECT_EQ(NetShareEnum("NOBODY", shares), DWORD(ERROR_BAD_NETPATH));
    // The computer's name follows the environment variable within the running process, so TESTPC
    // is now another computer.
    EXPECT_TRUE(IsThisComputer("\\\\viewer"));
    EXPECT_FALSE(IsThisComputer("TESTPC"));
}

} // namespace
