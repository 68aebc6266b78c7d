// The mediainfo tool asking a computer of a simulated network, whose server runs in a
// process of its own.
#include "tool_fixture.h"

#include "mediainfo/misserver.h"
#include "platform/registry.h"
#include "platform/shares.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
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
    EXPECT_EQ(run.err, "");
    {
        // A computer without a folder of its own: PC2 cannot answer it, and it is told why.
        halverd::test::ScopedEnv pc3("HALVERD_COMPUTERNAME", "PC3");
        run = Run(MEDIAINFO_PROGRAM, {"computers"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "PC3\n");
        EXPECT_EQ(run.err, "mediainfo: the other computers cannot reach PC3 until it has a folder " + net.net() + "/PC3\n");
    }
    run = Run(MEDIAINFO_PROGRAM, {"local", "NOSUCHPC", "\\\\X\\Y"});
    EXPECT_EQ(run.exitCode, 1);
    run = Run(MEDIAINFO_PROGRAM, {"owner"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("owner takes 1 argument"), std::string::npos) << run.err;
    pc2.Kill();
}

// The tool answers for this computer from the manager's settings, and needs no
// language file of its own to find them: nothing goes to the error stream.
TEST_F(ToolTest, MediainfoAnswersForThisComputerFromTheManagersSettings)
{
    SimNetwork net(roots, {"TESTPC"});
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, "Software\\KAVRIN\\Halverd", platform::KEY_ALL_ACCESS,
                                       &key),
              platform::ERROR_SUCCESS);
    const std::string folder = "C:\\catalogue";
    platform::RegSetValueEx(key, "MediaInfoPath", platform::REG_SZ, reinterpret_cast<const platform::BYTE*>(folder.c_str()),
                            static_cast<platform::DWORD>(folder.size() + 1));
    platform::RegCloseKey(key);

    ProgramRun run = Run(MEDIAINFO_PROGRAM, {"computers"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "TESTPC\n");
    EXPECT_EQ(run.err, "");
    run = Run(MEDIAINFO_PROGRAM, {"info", "TESTPC"});
    EXPECT_NE(run.out.find(" M=C:\\catalogue"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}
