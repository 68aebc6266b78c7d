// The transfer thread: cancel, empty bodies, and an object destroyed mid-transfer.
#include "client_fixture.h"
#include "script_server.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace pellixtest;

namespace {

class ClientTransfer : public ClientTest {
protected:
    std::string WinPath(const std::string& name)
    {
        std::string path = "Z:" + roots_.scratch() + "/" + name;
        for (char& c : path)
            c = c == '/' ? '\\' : c;
        return path;
    }
    // An item to receive into a file of the scratch folder.
    PELLIXD Incoming(const std::string& name)
    {
        PELLIXD item;
        item.Index = "ABC00001";
        item.Path = WinPath(name).c_str();
        return item;
    }
    // The names in the scratch folder: a receive that ended early leaves none.
    std::vector<std::string> ScratchFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(roots_.scratch()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    static std::uint32_t Finish(PELLIXP& client)
    {
        for (int i = 0; i < 3000 && (client.GetState() & PELLIXP::StatePending); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return client.GetState();
    }
};

// Announces a body of the given size for RECV, sends part of it and then waits.
ScriptServer::Script Receiving(std::uint32_t size, std::string part)
{
    return [size, part](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        if (c.Get().rfind("<closed>", 0) == 0)
            return;
        c.SendText("READY " + std::to_string(size));
        if (c.Get() != "READY")
            return;
        c.SendBytes(part);
        c.Hold();
    };
}

TEST_F(ClientTransfer, CancelEndsAReceiveAfterItsBlockAndLeavesNoPart)
{
    // The body comes slowly, a kilobyte at a time.
    ScriptServer server([](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        if (c.Get().rfind("<closed>", 0) == 0)
            return;
        c.SendText("READY 1000000");
        if (c.Get() != "READY")
            return;
        for (int i = 0; i < 1000 && c.SendBytes(std::string(1000, 'r')); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    PELLIXP client(User("ian", "pw"));
    ASSERT_TRUE(client.Connect(server.host().c_str()));
    PELLIXD item = Incoming("part.qmu");
    ASSERT_TRUE(client.Recv(item));
    std::uint32_t total = 0, done = 0;
    for (int i = 0; i < 1000 && done < 5000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.GetProgress(total, done);
    }
    EXPECT_EQ(total, 1000000u);
    client.Cancel();
    EXPECT_EQ(Finish(client), PELLIXP::StateRecv | PELLIXP::StateStopped);
    client.GetProgress(total, done);
    EXPECT_LT(done, 1000000u);
    EXPECT_EQ(ScratchFiles(), std::vector<std::string>{});
}

TEST_F(ClientTransfer, AnEmptyServerCopyIsNothingToReceive)
{
    ScriptServer server(Receiving(0, ""));
    PELLIXP client(User("ian", "pw"));
    ASSERT_TRUE(client.Connect(server.host().c_str()));
    PELLIXD item = Incoming("none.qmu");
    EXPECT_FALSE(client.Recv(item));
    EXPECT_EQ(client.GetState(), 0u);
    EXPECT_EQ(client.GetError(), "");
}

TEST_F(ClientTransfer, AnObjectDestroyedMidTransferEndsItsThreadFirst)
{
    ScriptServer server(Receiving(1000000, std::string(100, 'r')));
    auto started = std::chrono::steady_clock::now();
    {
        PELLIXP client(User("ian", "pw"));
        ASSERT_TRUE(client.Connect(server.host().c_str()));
        PELLIXD item = Incoming("gone.qmu");
        ASSERT_TRUE(client.Recv(item));
        // Destroyed once the part is in, however slowly it came.
        std::uint32_t total = 0, done = 0;
        for (int i = 0; i < 3000 && done < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            client.GetProgress(total, done);
        }
        ASSERT_EQ(done, 100u);
        started = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(ScratchFiles(), std::vector<std::string>{});
}

TEST_F(ClientTransfer, ASendOfNothingIsDoneAtOnceAndAMissingFileFails)
{
    ScriptServer server([](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        while (c.Get().rfind("PELLIXP", 0) == 0)
            c.SendText("READY");
    });
    ASSERT_TRUE(halverd::test::WriteFile(roots_.scratch() + "/empty.qmu", ""));
    PELLIXD item;
    item.To.Add("ian", 0);
    item.FileName = "empty.qmu";
    item.Path = WinPath("empty.qmu").c_str();
    PELLIXP client(User("ian", "pw"));
    ASSERT_TRUE(client.Connect(server.host().c_str()));
    ASSERT_TRUE(client.Send(item));
    EXPECT_EQ(Finish(client), PELLIXP::StateSend | PELLIXP::StateDone);

    item.Path = WinPath("missing.qmu").c_str();
    item.FileSize = 10;
    ASSERT_TRUE(client.Send(item));
    EXPECT_EQ(Finish(client), PELLIXP::StateSend | PELLIXP::StateFailed);
    EXPECT_EQ(client.GetError(), "FILESYSTEM");
}

} // namespace
