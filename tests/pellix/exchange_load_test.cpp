// The exchange-server program under a burst of connections, on the real clock.
#include <gtest/gtest.h>

#include "exchange_peer.h"
#include "exchange_tool.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

using namespace pellixtest;
using Clock = std::chrono::steady_clock;

namespace {

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(ExchangeServerLoad, SilentConnectionsDoNotKeepClientsWaiting)
{
    // The silent peers stay open in their vector to the end of the test, so a slot they hold comes
    // free only when the server itself closes them.
    constexpr int kSilent = 100;
    constexpr int kClients = 200;
    halverd::test::TempDir dir("pellix-load");
    RunningTool tool = StartTool(dir.path());
    ASSERT_NE(tool.port, 0);
    std::string id;
    {
        Peer peer(tool.port);
        ASSERT_EQ(peer.Get(), "PELLIXP 0.04 READY");
        peer.SendText("PELLIXP 0.04 REGIST\nName=\nAlias=loader\nPassword=" + STRING("pw").ToBase64() + "\n");
        // Every client thread logs in as this one user; a refused registration gives an empty ID
        // and stops the test here.
        id = ReplyValue(peer.Get(), "Name");
        ASSERT_FALSE(id.empty());
    }

    // The silent connections come first and take every slot they can.
    std::vector<std::unique_ptr<Peer>> silent;
    for (int i = 0; i < kSilent; ++i)
        silent.push_back(std::make_unique<Peer>(tool.port));

    Clock::time_point start = Clock::now();
    std::atomic<int> served{0};
    // Each thread writes only its own element, so no lock is needed; -1 marks a client that never
    // got as far as a reply.
    std::vector<double> firstGreeting(kClients, -1);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            // Seeding by client number gives each client its own repeatable waits, 100 to 299 ms,
            // so that retries spread out.
            std::mt19937 random(static_cast<unsigned>(c));
            // A client greeted BUSY tries again a little later, as a user would.
            while (SecondsSince(start) < 30) {
                // Taken before connecting, so time spent in the listen queue counts as waiting.
                Clock::time_point asked = Clock::now();
                Peer peer(tool.port);
                std::string greeting = peer.Get(30000);
                if (firstGreeting[c] < 0)
                    firstGreeting[c] = SecondsSince(asked);
                if (greeting == "PELLIXP 0.04 READY") {
                    peer.SendText(Request("LIST", id, "pw"));
                    if (peer.Get(30000) == "SUCCESS 0")
                        ++served;
                    // Ends the thread whatever LIST answered; a wrong reply shows up as a
                    // shortfall in served.
                    return;
                }
                if (greeting != "PELLIXP 0.04 ERROR BUSY")
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 200));
            }
        });
    for (auto& t : clients)
        t.join();
    // The loop checks the time only before an attempt, so a late one can overrun 30 seconds; hence
    // the separate check on the total.
    double overall = SecondsSince(start);

    EXPECT_EQ(served.load(), kClients);
    EXPECT_LT(overall, 30.0);
    for (int c = 0; c < kClients; ++c) {
        EXPECT_GE(firstGreeting[c], 0.0) << "client " << c;
        EXPECT_LT(firstGreeting[c], 10.0) << "client " << c;
    }
    // Every silent connection was greeted and is closed by the server by now or soon.
    for (auto& peer : silent) {
        std::string greeting = peer->Get(15000);
        EXPECT_TRUE(greeting == "PELLIXP 0.04 READY" || greeting == "PELLIXP 0.04 ERROR BUSY") << greeting;
        // Only an orderly close passes: a timeout, a reset or a further byte gives false.
        EXPECT_TRUE(peer->ClosedByServer(15000));
    }
}

} // namespace
