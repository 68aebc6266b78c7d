// Three simulated computers on loopback, each its own process with its own server:
// discovery by broadcast, and questions answered by the computer they concern.
#include "mediainfo/misserver.h"
#include "hand_server.h"

#include "platform/fs.h"
#include "platform/shares.h"
#include "support/child_process.h"
#include "support/sim_network.h"
#include "support/test_roots.h"
#include "virtual/quarns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <filesystem>
#include <set>
#include <thread>

using halverd::test::Child;
using halverd::test::SimNetwork;
using halverd::test::TestRoots;

namespace {

// This process becomes computer args[0] with its machine folder args[1]: it shares
// C:\media as MEDIA and holds a blank disc there in its disc list.
void BecomeComputer(const std::vector<std::string>& args, RVQuarns& discs)
{
    setenv("HALVERD_COMPUTERNAME", args.at(0).c_str(), 1);
    setenv("HALVERD_MACHINE", args.at(1).c_str(), 1);
    std::filesystem::create_directories(args.at(1) + "/c/media");
    platform::NetShareAdd({"MEDIA", "C:\\media", "", 0});
    RVQuarn blank;
    blank.Create("C:\\media", "DISC1", 0);
    discs.Add("C:\\media\\DISC1");
}

void StartServing(TThreadMediainfoServer& server)
{
    server.SlotWaitMs = 2000;
    server.Resume();
    const bool started = server.Start();
    std::printf("%s\n", started ? "serving" : "failed");
    std::fflush(stdout);
}

} // namespace

// A computer of the network: shares C:\media as MEDIA, holds a blank disc there in
// its disc list, and serves until it is killed.
HALVERD_CHILD(Computer)
{
    RVQuarns discs;
    BecomeComputer(args, discs);
    TheMediainfoHost().Discs = &discs;
    TThreadMediainfoServer server;
    StartServing(server);
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return 0;
}

// A computer whose disc list belongs to its main thread, as mirel's rack does: the
// server thread hands questions about it over, and the main thread answers them only
// once the gate file exists.
HALVERD_CHILD(HostComputer)
{
    RVQuarns discs;
    BecomeComputer(args, discs);
    std::mutex lock;
    std::deque<std::function<void()>> posted;
    const std::thread::id mainThread = std::this_thread::get_id();
    MediainfoHost& host = TheMediainfoHost();
    host.Discs = &discs;
    host.OnHostThread = [mainThread] { return std::this_thread::get_id() == mainThread; };
    host.Post = [&](std::function<void()> work) {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back(std::move(work));
    };
    TThreadMediainfoServer server;
    StartServing(server);
    while (!std::filesystem::exists(args.at(2)))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 12000; ++i) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> hold(lock);
            work.swap(posted);
        }
        for (auto& w : work) w();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

TEST(MediainfoNetwork, QuestionsAboutTheHostsListsAreAnsweredOnItsThread)
{
    TestRoots roots("PC1");
    SimNetwork net(roots, {"PC1", "PC2"});
    const std::string gate = roots.scratch() + "/gate";
    Child pc2 = Child::Start("HostComputer", {"PC2", net.machine("PC2"), gate});
    std::string line;
    ASSERT_TRUE(pc2.ReadLine(line, 20000));
    ASSERT_EQ(line, "serving");

    HandServer server;
    ASSERT_TRUE(server.Open());
    std::vector<MISMessage> replies;
    // The server thread itself answers what does not read the list.
    ASSERT_TRUE(server.Ask("PC2", MIS_UNC_TO_LOCAL_PATH, {"\\\\PC2\\MEDIA\\DISC1"}, replies, 3000));
    // A question about the list waits for the host's thread.
    EXPECT_FALSE(server.Ask("PC2", MIS_QUERY_DISC_OWNER, {"\\\\PC2\\MEDIA\\DISC1"}, replies, 1500));
    std::fclose(std::fopen(gate.c_str(), "w"));
    std::string owner;
    ASSERT_TRUE(server.QueryDiscOwner("\\\\PC2\\MEDIA\\DISC1", owner));
    EXPECT_EQ(owner, "PC2");
    pc2.Kill();
}

TEST(MediainfoNetwork, ComputersFindEachOtherAndTheRightOneAnswers)
{
    TestRoots roots("PC1");
    SimNetwork net(roots, {"PC1", "PC2", "PC3"});
    Child pc2 = Child::Start("Computer", {"PC2", net.machine("PC2")});
    Child pc3 = Child::Start("Computer", {"PC3", net.machine("PC3")});
    std::string line;
    ASSERT_TRUE(pc2.ReadLine(line, 20000));
    ASSERT_EQ(line, "serving");
    ASSERT_TRUE(pc3.ReadLine(line, 20000));
    ASSERT_EQ(line, "serving");

    HandServer server;
    ASSERT_TRUE(server.Open());
    std::vector<std::string> computers;
    ASSERT_TRUE(server.ListComputers(computers));
    ASSERT_EQ(computers.size(), 3u);
    EXPECT_EQ(computers[0], "PC1");
    EXPECT_EQ(std::set<std::string>(computers.begin() + 1, computers.end()), (std::set<std::string>{"PC2", "PC3"}));
    // Heard from by their hello, they are sent every broadcast directly as well.
    const std::set<std::string> extra(server.ExtraList.begin(), server.ExtraList.end());
    EXPECT_TRUE(extra.count("PC2") && extra.count("PC3"));

    std::vector<MISMessage> replies;
    ASSERT_TRUE(server.Ask("PC2", MIS_UNC_TO_LOCAL_PATH, {"\\\\PC2\\MEDIA\\DISC1"}, replies, 3000));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].GetString(0), "PC2");
    EXPECT_EQ(replies[0].Status, MIS_SUCCESS);
    EXPECT_EQ(replies[0].GetString(1), "C:\\media\\DISC1");

    std::string owner;
    ASSERT_TRUE(server.QueryDiscOwner("\\\\PC2\\MEDIA\\DISC1", owner));
    EXPECT_EQ(owner, "PC2");
    // Only the owner answers a broadcast (once for the broadcast, once for the direct
    // copy); one computer asked alone says no.
    ASSERT_TRUE(server.Ask("*", MIS_QUERY_DISC_OWNER, {"\\\\PC2\\MEDIA\\DISC1"}, replies));
    for (const MISMessage& reply : replies)
        EXPECT_EQ(reply.GetString(0), "PC2");
    ASSERT_TRUE(server.Ask("PC3", MIS_QUERY_DISC_OWNER, {"\\\\PC2\\MEDIA\\DISC1"}, replies, 3000));
    EXPECT_EQ(replies[0].Status, MIS_FAILED);
    pc2.Kill();
    pc3.Kill();
}
