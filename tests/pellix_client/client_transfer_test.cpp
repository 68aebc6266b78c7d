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
    // The body of nothing is in at once: the server says it kept it.
    ScriptServer server([](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        while (c.Get().rfind("PELLIXP", 0) == 0) {
            c.SendText("READY");
            c.SendText("SUCCESS");
        }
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

// Takes a SEND whose comment is the script: "<reply>" answers it once the whole body
// is in (none: the connection closes instead), "early:<reply>" after the first block.
ScriptServer::Script Storing()
{
    return [](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        const std::string request = c.Get();
        const std::size_t at = request.find("\nComment=");
        const std::size_t sizeAt = request.find("\nFileSize=");
        if (at == std::string::npos || sizeAt == std::string::npos)
            return;
        std::string reply = request.substr(at + 9, request.find('\n', at + 1) - at - 9);
        const bool early = reply.rfind("early:", 0) == 0;
        if (early)
            reply.erase(0, 6);
        std::size_t left = std::stoul(request.substr(sizeAt + 10));
        c.SendText("READY");
        std::vector<char> block(16384);
        while (left > 0) {
            const ssize_t n = ::recv(c.fd(), block.data(), std::min(left, block.size()), 0);
            if (n <= 0)
                return;
            left -= static_cast<std::size_t>(n);
            if (early)
                break;
        }
        if (!reply.empty())
            c.SendText(reply);
    };
}

// Only the server's SUCCESS after the body makes a send done: an ERROR, said after the
// whole body or while it still comes, fails it with the server's word, and so does a
// server that closes without a word.
TEST_F(ClientTransfer, ASendIsDoneOnlyWhenTheServerSaysItKeptTheBody)
{
    ScriptServer server(Storing());
    // Larger than the connection holds in flight, so an early word meets a body still going.
    const std::uint32_t size = 16 * 1000 * 1000;
    ASSERT_TRUE(halverd::test::WriteFile(roots_.scratch() + "/item.qmu", std::string(size, 's')));
    const struct {
        const char* script;
        std::uint32_t result;
        const char* error;
    } cases[] = {
        {"SUCCESS", PELLIXP::StateDone, ""},
        {"ERROR DISKFULL", PELLIXP::StateFailed, "DISKFULL"},
        {"ERROR", PELLIXP::StateFailed, "GENERAL"},
        {"", PELLIXP::StateFailed, "DISCONNECT"},
        {"early:ERROR DISKFULL", PELLIXP::StateFailed, "DISKFULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        PELLIXD item;
        item.To.Add("ian", 0);
        item.FileName = "item.qmu";
        item.FileSize = size;
        item.Comment = c.script;
        item.Path = WinPath("item.qmu").c_str();
        PELLIXP client(User("ian", "pw"));
        ASSERT_TRUE(client.Connect(server.host().c_str()));
        ASSERT_TRUE(client.Send(item));
        EXPECT_EQ(Finish(client), PELLIXP::StateSend | c.result);
        EXPECT_EQ(client.GetError(), c.error);
    }
}

// A stop pressed once the whole body has gone does not hide what the server did with
// it: the server answers only after the stop, and its SUCCESS makes the send done.
TEST_F(ClientTransfer, AStopAfterTheLastBlockWaitsForTheServersWord)
{
    std::atomic<bool> stopped{false};
    const std::uint32_t size = 100000;
    ScriptServer server([&stopped, size](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        if (c.Get().rfind("<closed>", 0) == 0)
            return;
        c.SendText("READY");
        std::vector<char> block(size);
        for (std::size_t left = size; left > 0;) {
            const ssize_t n = ::recv(c.fd(), block.data(), left, 0);
            if (n <= 0)
                return;
            left -= static_cast<std::size_t>(n);
        }
        for (int i = 0; i < 1000 && !stopped.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        c.SendText("SUCCESS");
    });
    ASSERT_TRUE(halverd::test::WriteFile(roots_.scratch() + "/item.qmu", std::string(size, 's')));
    PELLIXD item;
    item.To.Add("ian", 0);
    item.FileName = "item.qmu";
    item.FileSize = size;
    item.Path = WinPath("item.qmu").c_str();
    PELLIXP client(User("ian", "pw"));
    ASSERT_TRUE(client.Connect(server.host().c_str()));
    ASSERT_TRUE(client.Send(item));
    std::uint32_t total = 0, done = 0;
    for (int i = 0; i < 1000 && done < size; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        client.GetProgress(total, done);
    }
    ASSERT_EQ(done, size);
    client.Cancel();
    stopped.store(true);
    EXPECT_EQ(Finish(client), PELLIXP::StateSend | PELLIXP::StateDone);
}

} // namespace
