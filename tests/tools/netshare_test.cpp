// netshare as a user meets it: the shares it makes are the ones the suite's programs
// read, and its refusals say why.
#include "tool_fixture.h"

#include "platform/fs.h"
#include "platform/shares.h"

#include <filesystem>

using namespace tooltest;

TEST_F(ToolTest, NetshareAddsListsAndRemovesTheComputersShares)
{
    const std::string discs = At("discs");
    std::filesystem::create_directories(discs);
    ProgramRun run = Run(NETSHARE_PROGRAM, {"add", "DISCS", discs, "My discs", "full"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A relative folder is taken from the working folder.
    std::filesystem::create_directories(At("more"));
    run = Run(NETSHARE_PROGRAM, {"add", "MORE", "more"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<platform::ShareEntry> shares;
    ASSERT_EQ(platform::NetShareEnum("", shares), 0u);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].name, "DISCS");
    EXPECT_EQ(shares[0].remark, "My discs");
    EXPECT_EQ(shares[0].access, platform::SHARE_ACCESS_FULL);
    EXPECT_EQ(shares[1].access, platform::SHARE_ACCESS_READONLY);   // the default
    std::string host;
    ASSERT_TRUE(platform::WinToHostPath(shares[0].path, host)) << shares[0].path;
    EXPECT_EQ(std::filesystem::canonical(host), std::filesystem::canonical(discs));

    run = Run(NETSHARE_PROGRAM, {"list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("DISCS\t" + discs + "\tMy discs\tfull\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("MORE\t" + At("more") + "\t\tread-only\n"), std::string::npos) << run.out;
    EXPECT_EQ(Lines(run.out), 2);

    run = Run(NETSHARE_PROGRAM, {"remove", "discs"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Run(NETSHARE_PROGRAM, {"list"});
    EXPECT_EQ(run.out.find("DISCS"), std::string::npos) << run.out;
    EXPECT_EQ(Lines(run.out), 1);
}

TEST_F(ToolTest, NetshareRefusalsSayWhy)
{
    std::filesystem::create_directories(At("discs"));
    ASSERT_EQ(Run(NETSHARE_PROGRAM, {"add", "DISCS", At("discs")}).exitCode, 0);
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"add", "DISCS", At("discs")}, 1, "exists already"},
        {{"add", "GONE", At("gone")}, 1, "no such folder"},
        {{"add", "A*B", At("discs")}, 1, "cannot hold"},
        {{"add", "ANAMEOFTHIRTEEN", At("discs")}, 2, "at most 12"},
        {{"add", "DISCS"}, 2, "add takes"},
        {{"add", "OTHER", At("discs"), "", "write"}, 2, "read-only or full"},
        {{"remove", "NOSUCH"}, 1, "no such share"},
        {{"share"}, 2, "unknown command"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Run(NETSHARE_PROGRAM, c.args);
        EXPECT_EQ(run.exitCode, c.code) << c.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    std::vector<platform::ShareEntry> shares;
    ASSERT_EQ(platform::NetShareEnum("", shares), 0u);
    EXPECT_EQ(shares.size(), 1u);
}
