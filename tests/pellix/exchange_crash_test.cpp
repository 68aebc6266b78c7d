// The exchange-server program killed at random moments of a burst of sends: what it
// acknowledged is there after a restart.
#include <gtest/gtest.h>

#include "exchange_peer.h"
#include "exchange_tool.h"
#include "list_lines.h"
#include "support/running_program.h"

#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace pellixtest;

namespace {

// The alias is chosen by the test and used for addressing; the ID is what the server returns and
// what requests log in with.
struct User {
    std::string id, alias;
};

// The sender is kept as a user ID, not an alias, because the final check uses it to log in and
// find the item again.
struct Item {
    std::string sender, fileName, body;
};

// Everything the server acknowledged, written by the client threads.
struct Acknowledged {
    // Held by the client threads when they add an entry and by the main thread when it counts.
    // After the last join the vectors are read without it.
    std::mutex lock;
    std::vector<User> users;
    std::vector<Item> items;
};

const std::string kPassword = "pw";

// One request on its own connection; the reply, or "" when the server went away.
std::string Ask(std::uint16_t port, const std::string& request)
{
    Peer peer(port);
    if (!peer.connected() || peer.Get() != "PELLIXP 0.04 READY")
        return "";
    peer.SendText(request);
    return peer.Get();
}

std::string Register(std::uint16_t port, const std::string& alias)
{
    // An empty Name asks for a new user, whose ID comes back in the reply. Any other answer, a
    // lost connection included, gives "", which callers take as not registered.
    std::string reply =
        Ask(port, "PELLIXP 0.04 REGIST\nName=\nAlias=" + alias + "\nPassword=" + STRING(kPassword.c_str()).ToBase64() + "\n");
    return reply.rfind("SUCCESS NEWUSER", 0) == 0 ? ReplyValue(reply, "Name") : "";
}

bool Send(std::uint16_t port, const User& from, const std::string& to, const std::string& fileName,
          const std::string& body)
{
    Peer peer(port);
    if (!peer.connected() || peer.Get() != "PELLIXP 0.04 READY")
        return false;
    peer.SendText(Request("SEND", from.id, kPassword,
                          {{"To", to}, {"FileName", fileName}, {"FileSize", std::to_string(body.size())}}));
    if (peer.Get() != "READY")
        return false;
    // True only when the final SUCCESS has been read. An item that was stored just before the kill
    // but whose reply was lost counts as not acknowledged.
    return peer.SendBytes(body) && peer.Get() == "SUCCESS";
}

// Sends and registers until the server goes away.
void Burst(std::uint16_t port, int cycle, int thread, const User& first, Acknowledged& acked)
{
    std::mt19937 random(static_cast<unsigned>(cycle * 100 + thread) ^ std::random_device{}());
    User user = first;
    for (int n = 0;; ++n) {
        // About one round in 16 registers a new user and goes on sending as that user, so the
        // kills hit the user list as well as the items.
        if (random() % 16 == 0) {
            User added{"", "c" + std::to_string(cycle) + "t" + std::to_string(thread) + "u" + std::to_string(n)};
            added.id = Register(port, added.alias);
            if (added.id.empty())
                return;
            std::lock_guard g(acked.lock);
            acked.users.push_back(added);
            user = added;
            continue;
        }
        // Cycle, thread and round make the file name unique, for example "c1t2n5.bin", which lets
        // Listed() use it as a key. The body has 1 to 100000 bytes and is never empty, as a size
        // of 0 is refused.
        Item item{user.id, "c" + std::to_string(cycle) + "t" + std::to_string(thread) + "n" + std::to_string(n) + ".bin",
                  std::string(1 + random() % 100000, '\0')};
        for (char& c : item.body)
            c = static_cast<char>(random());
        // The sender can find the item in its own list. A failed send ends the thread without
        // recording anything, since nothing was promised.
        if (!Send(port, user, user.alias + ",keeper", item.fileName, item.body))
            return;
        std::lock_guard g(acked.lock);
        acked.items.push_back(item);
    }
}

// The items a user sees: file name to index.
std::map<std::string, std::string> Listed(std::uint16_t port, const std::string& id)
{
    std::map<std::string, std::string> out;
    Peer peer(port);
    if (peer.Get() != "PELLIXP 0.04 READY")
        return out;
    peer.SendText(Request("LIST", id, kPassword));
    std::string reply = peer.Get();
    if (reply.rfind("SUCCESS ", 0) != 0 || reply == "SUCCESS 0")
        return out;
    peer.SendText("READY");
    STRINGS lines;
    lines.SetText(peer.Get().c_str());
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        TOKENS f(lines[i].c_str(), '|');
        out[f[4]] = f[0];
    }
    return out;
}

std::string Received(std::uint16_t port, const std::string& id, const std::string& index)
{
    Peer peer(port);
    if (peer.Get() != "PELLIXP 0.04 READY")
        return "<no greeting>";
    peer.SendText(Request("RECV", id, kPassword, {{"Index", index}}));
    std::string reply = peer.Get();
    // Failures come back in angle brackets, so that a refusal shows up as a mismatch with the
    // expected body. On success the size follows the six characters of "READY ".
    if (reply.rfind("READY ", 0) != 0)
        return "<" + reply + ">";
    peer.SendText("READY");
    return peer.GetBytes(std::stoul(reply.substr(6)));
}

TEST(ExchangeServerCrash, EveryAcknowledgedItemAndUserOutlivesAKill)
{
    constexpr int kCycles = 3;
    constexpr int kThreads = 4;
    halverd::test::TempDir dir("pellix-crash");
    std::optional<RunningTool> tool;
    tool.emplace(StartTool(dir.path()));
    ASSERT_NE(tool->port, 0);
    Acknowledged acked;
    User keeper{Register(tool->port, "keeper"), "keeper"};
    ASSERT_FALSE(keeper.id.empty());
    acked.users.push_back(keeper);
    std::vector<User> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.push_back(User{"", "sender" + std::to_string(t)});
        senders.back().id = Register(tool->port, senders.back().alias);
        ASSERT_FALSE(senders.back().id.empty());
        acked.users.push_back(senders.back());
    }

    std::mt19937 random(std::random_device{}());
    const auto count = [&] {
        std::lock_guard<std::mutex> hold(acked.lock);
        return acked.items.size();
    };
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const std::size_t before = count();
        std::vector<std::thread> threads;
        // t is captured by value because the loop changes it while the threads are already
        // running.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] { Burst(tool->port, cycle, t, senders[t], acked); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 1200));
        // A loaded machine may not have acknowledged anything yet: each kill comes
        // after at least one acknowledged item, so every cycle tests something.
        halverd::test::WaitUntil([&] { return count() > before; }, 60000);
        // SIGKILL cannot be caught, so the server gets no chance to finish or write anything. It
        // must come before the joins: Burst() returns only when a request fails, and with a living
        // server the joins could wait forever.
        tool->child.Kill(SIGKILL);
        for (auto& t : threads)
            t.join();
        tool->child.Wait();

        // The old object has to go first. emplace() evaluates StartTool() before it destroys the
        // previous value, so without this line the new server would start on the folder while the
        // old object still existed.
        tool.reset();
        tool.emplace(StartTool(dir.path()));
        ASSERT_NE(tool->port, 0);
    }

    // What was acknowledged before any of the kills is all there, byte for byte.
    EXPECT_GT(acked.items.size(), 0u);
    std::map<std::string, std::map<std::string, std::string>> lists;
    for (const User& user : acked.users) {
        // The request names no item, so it serves only to ask whether the user is still known.
        EXPECT_NE(Ask(tool->port, Request("DELETE", user.id, kPassword)), "ERROR NOUSER") << user.alias;
        lists[user.id] = Listed(tool->port, user.id);
    }
    for (const Item& item : acked.items) {
        auto& listed = lists[item.sender];
        auto it = listed.find(item.fileName);
        ASSERT_NE(it, listed.end()) << item.fileName << " acknowledged but gone";
        // A plain comparison in EXPECT_TRUE keeps a failure from printing up to 100000 random
        // bytes, as EXPECT_EQ would.
        EXPECT_TRUE(Received(tool->port, item.sender, it->second) == item.body) << item.fileName;
    }

    // Stopped in order: every data file belongs to an item of the written list.
    tool->child.Kill(SIGTERM);
    EXPECT_EQ(tool->child.Wait(), 0);
    // The first line of the list is its header and not an item.
    std::size_t items = FileLines(dir / "myserver.lst").size() - 1;
    // There may be more items than acknowledged ones: a kill can fall between storing an item and
    // its reply.
    EXPECT_GE(items, acked.items.size());
    EXPECT_EQ(static_cast<std::size_t>(FilesIn(dir / "data")), items);
    EXPECT_EQ(FilesIn(dir.path()), 3);   // the two lists and the data folder; no journal left
}

} // namespace
