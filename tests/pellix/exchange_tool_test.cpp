#include <gtest/gtest.h>

#include "exchange_peer.h"
#include "exchange_tool.h"
#include "list_lines.h"

#include <csignal>
#include <unistd.h>

using namespace pellixtest;

namespace {

TEST(ExchangeServerTool, ServesUntilTerminatedThenSavesItsLists)
{
    halverd::test::TempDir dir("pellix-tool");
    RunningTool tool = StartTool(dir.path());
    std::uint16_t port = tool.port;
    ASSERT_NE(port, 0);

    std::string pw = STRING("secret").ToBase64();
    std::string id;
    {
        Peer peer(port);
        ASSERT_EQ(peer.Get(), "PELLIXP 0.04 READY");
        peer.SendText("PELLIXP 0.04 REGIST\nName=\nAlias=alice\nPassword=" + pw + "\n");
        std::string reply = peer.Get();
        ASSERT_EQ(reply.rfind("SUCCESS NEWUSER", 0), 0u) << reply;
        id = ReplyValue(reply, "Name");
        peer.SendText(Request("SEND", id, "secret", {{"To", "alice"}, {"FileName", "a.qmu"}, {"FileSize", "4"}}));
        ASSERT_EQ(peer.Get(), "READY");
        peer.SendBytes("body");
        ASSERT_EQ(peer.Get(), "SUCCESS");
    }
    Peer idle(port);
    ASSERT_EQ(idle.Get(), "PELLIXP 0.04 READY");

    tool.child.Kill(SIGTERM);
    int code = -1;
    ASSERT_TRUE(tool.child.WaitFor(20000, code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(idle.ClosedByServer());

    auto users = FileLines(dir / "myserver.usr");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].rfind(id + "|$pbkdf2-sha256$", 0), 0u) << users[1];
    auto items = FileLines(dir / "myserver.lst");
    ASSERT_EQ(items.size(), 2u);
    std::string index = items[1].substr(0, items[1].find('|'));
    EXPECT_NE(items[1].find("|alice|127.0.0.1|alice,0;|a.qmu|4|"), std::string::npos) << items[1];
    EXPECT_EQ(halverd::test::ReadFile(dir / ("data/" + index)), "body");
}

TEST(ExchangeServerTool, RefusesBadArgumentsAndATakenPort)
{
    halverd::test::TempDir dir("pellix-tool");
    int code = -1;
    auto none = halverd::test::Child::Start("ExchangeServerTool", {});
    ASSERT_TRUE(none.WaitFor(20000, code));
    EXPECT_EQ(code, 2);
    auto badPort = halverd::test::Child::Start("ExchangeServerTool", {"--folder", dir.path(), "--port", "70000"});
    ASSERT_TRUE(badPort.WaitFor(20000, code));
    EXPECT_EQ(code, 2);

    RVSocket holder;
    ASSERT_TRUE(holder.Bind(0));
    ASSERT_TRUE(holder.Listen(4));
    auto taken = halverd::test::Child::Start(
        "ExchangeServerTool", {"--folder", dir.path(), "--port", std::to_string(holder.LocalPort())});
    ASSERT_TRUE(taken.WaitFor(20000, code));
    EXPECT_EQ(code, 1);
}

} // namespace
