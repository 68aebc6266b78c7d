// The mediainfo tool asking a computer of a simulated network, whose server runs in a
// process of its own.
#include "tool_fixture.h"

#include "mediainfo/misserver.h"
#include "platform/shares.h"
#include "support/child_process.h"
#include "support/sim_network.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace tooltest;
using halverd::test::Child;
using halverd::test::SimNetwork;

// PC2 of the network, sharing C:\media as MEDIA, serving until killed.
HALVERD_CHILD(ToolPeer)
{
    setenv("HALVERD_COMPUTERNAME", "PC2", 1);
    setenv("HALVERD_MACHINE", args.at(0).c_str(), 1);
    std::filesystem::create_directories(args.at(0) + "/c/media");
    platform::NetShareAdd({"MEDIA", "C:\\media", "", 0});
    TThreadMediainfoServer server;
    server.SlotWaitMs = 2000;
    server.Resume();
    std::printf("%s\n", server.Start() ? "serving" : "failed");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return 0;
}

TEST_F(ToolTest, MediainfoAsksTheNetworkAndPrintsEachReply)
{
    SimNetwork net(roots, {"TESTPC", "PC2"});
    Child pc2 = Child::Start("ToolPeer", {net.machine("PC2")});
    std::string line;
    ASSERT_TRUE(pc2.ReadLine(line, 20000));
    ASSERT_EQ(line, "serving");

    ProgramRun run = Run(MEDIAINFO_PROGRAM, {"computers"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "TESTPC\nPC2\n");
    run = Run(MEDIAINFO_PROGRAM, {"local", "PC2", "\\\\PC2\\MEDIA\\DISC"});
    EXPECT_EQ(run.out, "PC2 ok C:\\media\\DISC\n");
    run = Run(MEDIAINFO_PROGRAM, {"info", "PC2"});
    EXPECT_EQ(run.out.rfind("PC2 ok U=", 0), 0u) << run.out;
    run = Run(MEDIAINFO_PROGRAM, {"version", "PC2"});
    EXPECT_EQ(run.out.rfind("PC2 ok 0.1 build ", 0), 0u) << run.out;
    run = Run(MEDIAINFO_PROGRAM, {"local", "NOSUCHPC", "\\\\X\\Y"});
    EXPECT_EQ(run.exitCode, 1);
    run = Run(MEDIAINFO_PROGRAM, {"owner"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("owner takes 1 argument"), std::string::npos) << run.err;
    pc2.Kill();
}
