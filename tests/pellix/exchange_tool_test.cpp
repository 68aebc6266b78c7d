#include <gtest/gtest.h>

#include "exchange_peer.h"
#include "exchange_tool.h"
#include "list_lines.h"
#include "support/run_program.h"

#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace pellixtest;

namespace {

// The program on a disk that fills up: its files cannot grow past args[0] bytes, and
// its error output goes to the file args[1].
HALVERD_CHILD(ExchangeServerOnAFullDisk)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = std::stoul(args.at(0));
    rlimit limit{bytes, bytes};
    const int err = ::open(args.at(1).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || err < 0 || ::dup2(err, 2) < 0)
        return 126;
    std::vector<std::string> words{EXCHANGE_SERVER_PROGRAM};
    words.insert(words.end(), args.begin() + 2, args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return 127;
}

std::string RegisterReply(std::uint16_t port, const std::string& alias, const std::string& password,
                          const std::string& newPassword = "")
{
    Peer peer(port);
    if (peer.Get() != "PELLIXP 0.04 READY")
        return "<no greeting>";
    peer.SendText("PELLIXP 0.04 REGIST\nName=\nAlias=" + alias + "\nPassword=" + STRING(password.c_str()).ToBase64() +
                  "\n" + (newPassword.empty() ? "" : "NewPassword=" + STRING(newPassword.c_str()).ToBase64() + "\n"));
    const std::string reply = peer.Get();
    return reply.substr(0, reply.find('\n'));
}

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

// A folder is served by one server for that server's whole life: a second one on the
// same folder, however the folder is written, is refused at its start and names it,
// and every account the first confirmed is in its list after it stops.
TEST(ExchangeServerTool, ASecondServerOnTheSameFolderIsRefusedAndNoAccountIsLost)
{
    halverd::test::TempDir dir("pellix-tool");
    RunningTool first = StartTool(dir.path());
    ASSERT_NE(first.port, 0);
    std::vector<std::string> ids;
    auto registerAs = [&](const std::string& alias) {
        Peer peer(first.port);
        ASSERT_EQ(peer.Get(), "PELLIXP 0.04 READY");
        peer.SendText("PELLIXP 0.04 REGIST\nName=\nAlias=" + alias + "\nPassword=" + STRING("pw").ToBase64() + "\n");
        const std::string reply = peer.Get();
        ASSERT_EQ(reply.rfind("SUCCESS NEWUSER", 0), 0u) << reply;
        ids.push_back(ReplyValue(reply, "Name"));
    };
    registerAs("alice");
    // A folder of its own whose list is a link to the first server's list is the
    // same lists.
    halverd::test::TempDir other("pellix-tool");
    ASSERT_EQ(::symlink((dir / "myserver.usr").c_str(), (other / "myserver.usr").c_str()), 0);
    // Bounded: a second server that is not refused would run until killed.
    for (const std::string& folder : {dir.path(), dir.path() + "/data/..", other.path()}) {
        const halverd::test::ProgramRun second = halverd::test::RunProgram(
            "/usr/bin/timeout", {"-s", "KILL", "20", EXCHANGE_SERVER_PROGRAM, "--folder", folder, "--port", "0"});
        EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, "exchange-server: " + folder +
                                  ": is served by another exchange server that is running; a folder takes one "
                                  "server at a time\n");
    }
    // A list named by a link to nothing would be made outside the server's folder.
    halverd::test::TempDir dangling("pellix-tool");
    ASSERT_EQ(::symlink("../outside/myserver.usr", (dangling / "myserver.usr").c_str()), 0);
    const halverd::test::ProgramRun refused = halverd::test::RunProgram(
        "/usr/bin/timeout", {"-s", "KILL", "20", EXCHANGE_SERVER_PROGRAM, "--folder", dangling.path(), "--port", "0"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_EQ(refused.err, "exchange-server: " + dangling / "myserver.usr" + ": is a link to " + dangling.path() +
                               "/../outside/myserver.usr, which does not exist; the server makes no list outside "
                               "its folder\n");
    EXPECT_FALSE(std::filesystem::exists(dangling.path() + "/../outside"));
    registerAs("bobby");
    registerAs("carol");
    first.child.Kill(SIGTERM);
    int code = -1;
    ASSERT_TRUE(first.child.WaitFor(20000, code));
    EXPECT_EQ(code, 0);
    const auto users = FileLines(dir / "myserver.usr");
    ASSERT_EQ(users.size(), 4u);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(users[i + 1].rfind(ids[i] + "|", 0), 0u) << users[i + 1];

    // Once it has ended, the folder takes a server again.
    RunningTool again = StartTool(dir.path());
    EXPECT_NE(again.port, 0);
}

// A disk that fills up: a new user the server cannot keep is told the disk is full,
// every time it asks, and is no user afterwards; the stop says which list it could
// not write and where what it confirmed is kept.
TEST(ExchangeServerTool, OnAFullDiskANewUserIsToldSoEachTimeAndTheStopSaysWhy)
{
    halverd::test::TempDir dir("pellix-tool");
    const std::string errors = dir / "errors.txt";
    const std::string folder = dir / "server";
    std::vector<std::string> kept;
    {
        // A list that already takes room: the journal's changes fit beside it, the
        // list with them no longer does.
        RunningTool before = StartTool(folder);
        ASSERT_NE(before.port, 0);
        for (const char* alias : {"amber", "basil", "cedar", "dahli", "ebony", "fable", "gecko", "hazel", "ivory", "jasper"}) {
            ASSERT_EQ(RegisterReply(before.port, alias, "pw").rfind("SUCCESS NEWUSER", 0), 0u);
            kept.push_back(alias);
        }
        before.child.Kill(SIGTERM);
        int code = -1;
        ASSERT_TRUE(before.child.WaitFor(20000, code));
        ASSERT_EQ(code, 0);
    }
    auto full = halverd::test::Child::Start("ExchangeServerOnAFullDisk",
                                            {"2048", errors, "--folder", folder, "--port", "0"});
    std::string line;
    ASSERT_TRUE(full.ReadLine(line, 20000));
    ASSERT_EQ(line.rfind("listening on port ", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(18)));

    std::string refused;
    for (int n = 0; n < 20 && refused.empty(); ++n) {
        const std::string alias = "user" + std::string(1, char('a' + n));
        const std::string reply = RegisterReply(port, alias, "pw");
        if (reply.rfind("SUCCESS NEWUSER", 0) == 0) {
            kept.push_back(alias);
        } else {
            refused = alias;
            EXPECT_EQ(reply, "ERROR DISKFULL");
        }
    }
    ASSERT_FALSE(refused.empty());
    ASSERT_GT(kept.size(), 10u);
    // Asked again, with its password or another, the disk is still full.
    EXPECT_EQ(RegisterReply(port, refused, "pw"), "ERROR DISKFULL");
    EXPECT_EQ(RegisterReply(port, refused, "other"), "ERROR DISKFULL");
    // A new password that cannot be kept is not the password: the old one still meets
    // the full disk, not a wrong password.
    EXPECT_EQ(RegisterReply(port, kept[0], "pw", "new"), "ERROR DISKFULL");
    EXPECT_EQ(RegisterReply(port, kept[0], "pw"), "ERROR DISKFULL");

    full.Kill(SIGTERM);
    int code = -1;
    ASSERT_TRUE(full.WaitFor(20000, code));
    EXPECT_EQ(code, 1);
    const std::string list = folder + "/myserver.usr";
    EXPECT_EQ(halverd::test::ReadFile(errors),
              "exchange-server: " + list +
                  ": cannot be written: the file would grow past the size allowed; every change the server "
                  "confirmed is kept in " + list + ".jnl, which its next start reads\n");

    // With room again: every confirmed user is there, and the refused name is free.
    RunningTool again = StartTool(folder);
    ASSERT_NE(again.port, 0);
    for (const std::string& alias : kept)
        EXPECT_EQ(RegisterReply(again.port, alias, "pw").rfind("SUCCESS Name=", 0), 0u) << alias;
    EXPECT_EQ(RegisterReply(again.port, refused, "other").rfind("SUCCESS NEWUSER", 0), 0u);
}

} // namespace
