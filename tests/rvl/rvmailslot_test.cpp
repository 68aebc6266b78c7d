// The mailslot pair between simulated computers: receive names made local, targets
// given as computer names, waiting out a name another process holds.
#include "rvl/rvmailslot.h"

#include "platform/clock.h"
#include "platform/mailslot.h"
#include "support/child_process.h"
#include "support/sim_network.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using halverd::test::Child;
using halverd::test::SimNetwork;
using halverd::test::TestRoots;

namespace {

constexpr const char* MediaInf = "\\\\.\\mailslot\\KavrinCo\\MediaInf";

class RVMailslotTest : public ::testing::Test {
protected:
    // Has to stay above net_, which is built from it.
    TestRoots roots_{"PC1"};
    SimNetwork net_{roots_, {"PC1", "PC2"}};
};

std::string ReadText(RVMailslotRecv& slot)
{
    char buffer[384] = {};
    // Goes in as the room in the buffer and comes back as the datagram's length. A failed read
    // gives an empty string, so the callers compare with the text they expect.
    DWORD size = sizeof buffer;
    return slot.Read(buffer, &size) ? std::string(buffer, size) : std::string();
}

} // namespace

TEST_F(RVMailslotTest, AReceiveNameAlwaysNamesThisComputer)
{
    EXPECT_EQ(RVMailslotRecvName("\\\\SERVER1\\mailslot\\KavrinCo\\MediaInf"), MediaInf);
    RVMailslotRecv slot;
    ASSERT_TRUE(slot.Open("\\\\SERVER1\\mailslot\\KavrinCo\\MediaInf"));
    EXPECT_EQ(slot.RecvName(), MediaInf);
    // The cast chooses the overload that takes a size; a bare 0 could also be a null pointer and
    // would be ambiguous.
    EXPECT_FALSE(slot.Read(nullptr, DWORD(0)));
    char buffer[384];
    EXPECT_FALSE(slot.Read(buffer, sizeof buffer));
    // An empty slot is reported as a timeout, which sets it apart from a datagram that does not
    // fit.
    EXPECT_EQ(slot.GetError(), DWORD(platform::ERROR_SEM_TIMEOUT));
    EXPECT_TRUE(slot.Close());
    EXPECT_FALSE(slot.Close());
    EXPECT_TRUE(slot.Open());   // the kept name
}

TEST_F(RVMailslotTest, ATargetGivenAsAComputerNameKeepsTheSlotPath)
{
    RVMailslotSend lone;
    // A bare computer name replaces only the computer part of a path, so it needs a path set
    // earlier.
    EXPECT_FALSE(lone.Open("PC2"));   // no slot path yet

    RVMailslot pc2;
    {
        // The guard makes the test act as PC2 only within this block. The slot opened here goes on
        // receiving for PC2 afterwards, while pair below belongs to PC1.
        auto as = net_.Become("PC2");
        ASSERT_TRUE(pc2.RVMailslotRecv::Open(MediaInf));
    }
    RVMailslot pair;
    ASSERT_TRUE(pair.RVMailslotRecv::Open(MediaInf));
    ASSERT_TRUE(pair.RVMailslotSend::Open(MediaInf));
    ASSERT_TRUE(pair.SetTarget("PC2"));
    EXPECT_EQ(pair.SendName(), "\\\\PC2\\mailslot\\KavrinCo\\MediaInf");
    EXPECT_EQ(pair.RecvName(), MediaInf);
    ASSERT_TRUE(pair.Write("to pc2", 6));
    // The star reaches every computer holding the slot, the sender included, so pair reads its own
    // "to all" below.
    ASSERT_TRUE(pair.SetTarget("*"));
    ASSERT_TRUE(pair.Write("to all", 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadText(pc2), "to pc2");
    EXPECT_EQ(ReadText(pc2), "to all");
    EXPECT_EQ(ReadText(pair), "to all");

    EXPECT_FALSE(pair.SetTarget("NOSUCHPC"));
    EXPECT_EQ(pair.GetError(), DWORD(platform::ERROR_BAD_NETPATH));
    // After a refused target the old one is not kept, so there is nothing left to write to.
    EXPECT_FALSE(pair.Write("x", 1));
}

TEST_F(RVMailslotTest, AnOversizedDatagramStaysAndTellsItsSize)
{
    RVMailslot pair;
    // On a pair with nothing open, setting a full path also gives it the receive name in its local
    // form.
    ASSERT_TRUE(pair.SetTarget("\\\\PC1\\mailslot\\KavrinCo\\MediaInf"));
    EXPECT_EQ(pair.RecvName(), MediaInf);
    const std::string big(500, 'b');
    ASSERT_TRUE(pair.Write(big.data(), 500));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char buffer[384];
    // 500 bytes do not fit into 384, so the read fails but leaves the datagram queued. Its size
    // can then be asked for and the read repeated with enough room.
    EXPECT_FALSE(pair.Read(buffer, sizeof buffer));
    EXPECT_EQ(pair.GetError(), DWORD(platform::ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(pair.GetNextSize(), 500u);
    std::string scratch(500, '\0');
    EXPECT_TRUE(pair.Read(scratch.data(), 500));
    EXPECT_EQ(pair.GetNextSize(), 0u);
}

HALVERD_CHILD(HoldMediaInf)
{
    RVMailslotRecv slot;
    std::printf("%s\n", slot.Open(MediaInf) ? "held" : "failed");
    // Output to a pipe is buffered, so without the flush the parent would not see the line until
    // the sleep is over.
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args.at(0))));
    return 0;
}

TEST_F(RVMailslotTest, OpenRetryGivesUpAfterItsLimitWith183)
{
    Child holder = Child::Start("HoldMediaInf", {"3000"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line));
    ASSERT_EQ(line, "held");
    // Started only once the child holds the name. The five seconds then pass on the manual clock;
    // in real time the child would let go after three and the open would succeed.
    platform::ScopedManualClock clock;
    RVMailslotRecv slot;
    EXPECT_FALSE(slot.OpenRetry(MediaInf, 5000));
    EXPECT_EQ(slot.GetError(), DWORD(platform::ERROR_ALREADY_EXISTS));
    EXPECT_GE(platform::GetTickCount(), 1000u + 5000u);
    holder.Kill();
}

TEST_F(RVMailslotTest, OpenRetryTakesTheNameOnceTheHolderLetsGo)
{
    Child holder = Child::Start("HoldMediaInf", {"300"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line));
    ASSERT_EQ(line, "held");
    RVMailslotRecv slot;
    // The foreign computer name is made local first, so this call competes for the very name the
    // child holds. The child frees it after 300 ms, well within the limit.
    EXPECT_TRUE(slot.OpenRetry("\\\\ANY\\mailslot\\KavrinCo\\MediaInf", 5000));
    // A limit of 0 is enough because this slot already holds the name.
    EXPECT_TRUE(slot.OpenRetry(MediaInf, 0));   // kept
    EXPECT_EQ(holder.Wait(), 0);
}
