// The server's transport and dispatcher on this computer: what it drops, what it
// answers, and what it obeys only from this computer.
#include "mediainfo/misserver.h"
#include "hand_server.h"

#include "platform/roots.h"
#include "support/sim_network.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using halverd::test::SimNetwork;
using halverd::test::TestRoots;

namespace {

// Sends bytes to a computer's main slot as the computer the process acts as.
void SendRaw(const std::string& computer, const void* bytes, DWORD size)
{
    // The size is the caller's to choose, so a test can send a datagram that is no valid message.
    RVMailslotSend out;
    ASSERT_TRUE(out.Open(("\\\\" + computer + "\\mailslot\\KavrinCo\\MediaInf").c_str()));
    ASSERT_TRUE(out.Write(bytes, size));
}

void SendMessage(const std::string& to, const MISMessage& m)
{
    std::uint8_t bytes[MISMessage::WireSize];
    m.ToBytes(bytes);
    SendRaw(to, bytes, sizeof bytes);
}

MISMessage Request(const std::string& from, std::uint16_t command, std::uint8_t sequence,
                   const std::vector<std::string>& strings = {})
{
    MISMessage m;
    m.Prepare(from, command, sequence);
    // The sender is already string 0, so the first text given here is read back with GetString(1).
    for (const std::string& s : strings)
        m.AddString(s);
    return m;
}

// One process plays both sides: PC1 sends to its own slot, and the server's reply comes back to
// that same slot. Nothing is handled until the test calls Process.
class ServerTest : public ::testing::Test {
protected:
    TestRoots roots_{"PC1"};
    SimNetwork net_{roots_, {"PC1", "PC2"}};
    HandServer server_;
    void SetUp() override { ASSERT_TRUE(server_.Open()); }

    // A request from PC1 to itself, dispatched, and the reply it got.
    MISMessage Answer(const MISMessage& request)
    {
        SendMessage("PC1", request);
        MISMessage in, reply;
        // The order matters: the request has to be taken out and processed before the second Take
        // can find a reply.
        EXPECT_TRUE(server_.Take(in));
        server_.Process(in);
        EXPECT_TRUE(server_.Take(reply));
        return reply;
    }
};

} // namespace

TEST_F(ServerTest, AnOversizedDatagramIsConsumedAndDroppedAndTheNextOneRead)
{
    // 400 bytes are more than the 384 of a message.
    const std::string big(400, 'x');
    SendRaw("PC1", big.data(), 400);
    SendMessage("PC1", Request("PC1", MIS_HELLO, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MISMessage m;
    // Receive is called directly because Take tries again after a failure and would hide the
    // dropped datagram. One false and then one true show that it was consumed and did not block
    // the next.
    EXPECT_FALSE(server_.Receive(m));
    ASSERT_TRUE(server_.Receive(m));
    EXPECT_EQ(m.Command, MIS_HELLO);
    EXPECT_EQ(m.Sequence, 7);
}

TEST_F(ServerTest, AnUnknownCommandIsAnsweredAndRepliesAreNot)
{
    MISMessage reply = Answer(Request("PC1", 523, 9));
    EXPECT_EQ(reply.Command, 523 | MIS_REPLY);
    EXPECT_EQ(reply.Sequence, 9);
    EXPECT_EQ(reply.Status, MIS_UNKNOWN);
    EXPECT_EQ(reply.GetString(0), "PC1");
    // A reply is turned away without an answer; otherwise two servers could go on answering each
    // other for ever.
    EXPECT_FALSE(server_.Process(reply));
    MISMessage nothing;
    EXPECT_FALSE(server_.Take(nothing));
}

TEST_F(ServerTest, NoCommandStartsAProgram)
{
    const std::string marker = roots_.scratch() + "/ran";
    MISMessage reply = Answer(Request("PC1", MIS_EXECUTE, 1, {"/bin/touch " + marker}));
    EXPECT_EQ(reply.Status, MIS_FAILED);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ServerTest, TerminateIsObeyedOnlyFromThisComputer)
{
    {
        auto pc2 = net_.Become("PC2");
        SendMessage("PC1", Request("PC1", MIS_TERMINATE, 3));   // claims to be PC1
    }
    MISMessage m;
    ASSERT_TRUE(server_.Take(m));
    server_.Process(m);
    // The message names PC1 as its sender but came from PC2, so the name inside it is not what
    // decides.
    EXPECT_FALSE(server_.Terminated());
    SendMessage("PC1", Request("PC1", MIS_TERMINATE, 4));
    ASSERT_TRUE(server_.Take(m));
    server_.Process(m);
    EXPECT_TRUE(server_.Terminated());
}

TEST_F(ServerTest, AMessageIsQueuedOnceAndOnlyFromThisComputer)
{
    ASSERT_NE(MediainfoMessages(), nullptr);
    // The same text is accepted with success three times, yet it is pending only once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Answer(Request("PC1", MIS_MESSAGE, 0, {"*hello"})).Status, MIS_SUCCESS);
    EXPECT_EQ(MediainfoMessages()->Pending(), std::vector<std::string>{"*hello"});
    {
        auto pc2 = net_.Become("PC2");
        SendMessage("PC1", Request("PC2", MIS_MESSAGE, 1, {"!from afar"}));
    }
    MISMessage m;
    ASSERT_TRUE(server_.Take(m));
    server_.Process(m);
    // Still one: the text sent by PC2 was not added.
    EXPECT_EQ(MediainfoMessages()->Pending().size(), 1u);
}

TEST_F(ServerTest, TheListOfExtraComputersIsBounded)
{
    for (int i = 0; i < TThreadMediainfoServer::MaxExtraComputers + 6; ++i)
        SendMessage("PC1", Request("FORGED" + std::to_string(i), MIS_HELLO, 1));
    MISMessage m;
    int taken = 0;
    // Process is not called here, so receiving a hello is enough to enter its sender in the list.
    while (server_.Take(m))
        ++taken;
    EXPECT_EQ(taken, TThreadMediainfoServer::MaxExtraComputers + 6);
    EXPECT_EQ(static_cast<int>(server_.ExtraList.size()), TThreadMediainfoServer::MaxExtraComputers);
    // The last of the Max + 6 names is number Max + 5, so 69 means a limit of 64. It stands at the
    // end of a full list: newcomers are still taken in and earlier names make room.
    EXPECT_EQ(server_.ExtraList.back(), "FORGED69");
}
