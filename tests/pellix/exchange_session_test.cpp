#include <gtest/gtest.h>

#include "exchange_peer.h"
#include "list_lines.h"
#include "pellix/server/users.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace pellixtest;

namespace {

using Session = ExchangeServer;

// While it lives, no file of this process grows, as on a disk that is full.
class FullDisk {
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &kept_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none{0, kept_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &kept_);
        std::signal(SIGXFSZ, signal_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit kept_{};
    void (*signal_)(int) = SIG_DFL;
};

TEST_F(Session, HeadChecksAnswerAndKeepTheConnection)
{
    Run();
    std::string id = Register("alice", "pw1");
    struct Case { std::string head; std::string reply; } cases[] = {
        {"PELLIXP 0.02 LIST", "ERROR VERSION"},
        {"PELLIX 0.04 LIST", "ERROR PROTOCOL"},
        {"pellixp 0.04 LIST", "ERROR PROTOCOL"},
        {"PELLIXP 0.04", "ERROR PROTOCOL"},
        {"", "ERROR PROTOCOL"},
    };
    auto peer = Connect();
    for (const Case& c : cases) {
        peer->SendText(c.head + "\nName=" + id + "\nPassword=" + STRING("pw1").ToBase64() + "\n");
        EXPECT_EQ(peer->Get(), c.reply) << c.head;
    }
    // Still served after every refusal; blanks doubled and a newer version are accepted.
    std::string request = Request("STATUS", id, "pw1");
    request.replace(0, request.find('\n'), "PELLIXP  1.00   STATUS  extra");
    peer->SendText(request);
    std::string reply = peer->Get();
    ASSERT_EQ(reply.rfind("READY ", 0), 0u) << reply;
    peer->SendText("READY");
    std::string status = peer->Get();
    EXPECT_EQ(static_cast<std::size_t>(std::stoi(reply.substr(6))), status.size() + 1);
    EXPECT_NE(status.find("Name=" + id + "\nAlias=alice\nAddress=127.0.0.1\nThreadCount="), std::string::npos);
    EXPECT_NE(status.find("\nDiskFree="), std::string::npos);
    EXPECT_EQ(status.substr(status.size() - 2), "\n\n");
}

TEST_F(Session, LoginFailuresEndTheSession)
{
    Run();
    std::string id = Register("alice", "pw1");
    struct Case { std::string request; std::string reply; } cases[] = {
        {Request("STATUS", id, "wrong"), "ERROR PASSWORD"},
        {"PELLIXP 0.04 STATUS\nName=" + id + "\n", "ERROR PASSWORD"},
        {Request("STATUS", "USR99999", "pw1"), "ERROR NOUSER"},
        {Request("BOGUS", id, "pw1"), "ERROR Command=BOGUS"},
        {Request("INQUIRY", id, "pw1"), "ERROR Command=INQUIRY"},
    };
    for (const Case& c : cases) {
        auto peer = Connect();
        peer->SendText(c.request);
        EXPECT_EQ(peer->Get(), c.reply) << c.request;
        EXPECT_TRUE(peer->ClosedByServer()) << c.request;
    }
}

TEST_F(Session, RepeatedKeysTakeTheFirstWithAValue)
{
    Run();
    std::string id = Register("alice", "pw1");
    std::string pw = STRING("pw1").ToBase64();
    auto peer = Connect();
    peer->SendText("PELLIXP 0.04 DELETE\nName=\nName=" + id + "\nName=USR00000\nPassword=" + pw +
                   "\nPassword=nothing\n\n");
    EXPECT_EQ(peer->Get(), "ERROR NOINDEX");
    // The reply to a DELETE without Index lets the session go on.
    peer->SendText(Request("DELETE", id, "pw1", {{"Index", "IDX00001"}}));
    EXPECT_EQ(peer->Get(), "ERROR NODATA");
}

TEST_F(Session, RegistMakesUsersLogsInByAliasAndRefusesTakenOrReservedAliases)
{
    Run();
    auto regist = [&](const std::string& alias, const std::string& password) {
        return Ask("PELLIXP 0.04 REGIST\nName=\nAlias=" + alias + "\nPassword=" + STRING(password.c_str()).ToBase64() +
                   "\n");
    };
    std::string first = regist("Alice", "pw1");
    ASSERT_EQ(first.rfind("SUCCESS NEWUSER Name=USR", 0), 0u) << first;
    std::string id = ReplyValue(first, "Name");
    EXPECT_EQ(ReplyValue(first, "Alias"), "alice");
    EXPECT_NE(first.find("\nName=" + id + "\nAlias=alice\n"), std::string::npos);
    // The request is completed from the user the alias names, so a wrong password is that.
    EXPECT_EQ(regist("alice", "other"), "ERROR PASSWORD");
    std::string again = regist("alice", "pw1");
    EXPECT_EQ(again.rfind("SUCCESS Name=" + id + " Alias=alice", 0), 0u) << again;
    EXPECT_EQ(regist("bob", "pw"), "ERROR EXIST");          // three characters: reserved
    EXPECT_EQ(regist("allusers", "pw"), "ERROR EXIST");     // begins with "all"
    EXPECT_EQ(regist("bad name", "pw"), "ERROR PARAMETER");
    EXPECT_EQ(Ask("PELLIXP 0.04 REGIST\nName=\nAlias=\nPassword=x\n"), "ERROR PARAMETER");
    EXPECT_EQ(Ask(Request("REGIST", id, "wrong") + "Alias=alice\n"), "ERROR PASSWORD");
    std::string second = Register("bobby", "pw2");
    EXPECT_NE(second, id);
    EXPECT_EQ(service->Users().Count(), 2u);
}

TEST_F(Session, NewPasswordIsTakenAndNeverLogged)
{
    Run();
    std::string id = Register("alice", "old-pass");
    // Logged in, so the old password is among the verified logins when it changes.
    EXPECT_EQ(Ask(Request("DELETE", id, "old-pass")), "ERROR NOINDEX");
    std::string newPassword = STRING("new-pass").ToBase64();
    std::string reply = Ask(Request("REGIST", id, "old-pass", {{"NewPassword", newPassword}}));
    EXPECT_EQ(reply.rfind("SUCCESS Name=" + id, 0), 0u) << reply;
    EXPECT_EQ(Ask(Request("DELETE", id, "old-pass")), "ERROR PASSWORD");
    EXPECT_EQ(Ask(Request("DELETE", id, "new-pass")), "ERROR NOINDEX");
    for (const STRING& line : service->LogLines()) {
        EXPECT_EQ(line.find(newPassword), std::string::npos) << line;
        EXPECT_EQ(line.find("new-pass"), std::string::npos) << line;
    }
    EXPECT_TRUE(LogHas("Success: New password."));
}

TEST_F(Session, NewClientOfferFollowsVersionAndBuild)
{
    settings.NewBinaryNumber = 200;
    settings.NewBinaryMessage = "update";
    settings.NewBinaryFile = "new.lzh";
    settings.LoginMessage = "hello";
    Run();
    std::string id = Register("alice", "pw1");
    std::string pw = STRING("pw1").ToBase64();
    std::string old = Ask("PELLIXP 0.03 REGIST\nName=" + id + "\nPassword=" + pw + "\n");
    EXPECT_EQ(old.find("NewBinary"), std::string::npos) << old;
    EXPECT_EQ(old.rfind("SUCCESS Name=" + id + " Alias=alice Message=hello Comment=hello\n", 0), 0u) << old;
    std::string current = Ask("PELLIXP 0.04 REGIST\nName=" + id + "\nPassword=" + pw + "\nBinaryNumber=199\n");
    EXPECT_NE(current.find("\nMessage=hello\nNewBinaryMessage=update\nNewBinaryFile=new.lzh\n"), std::string::npos)
        << current;
    std::string inquiry = Ask("PELLIXP 0.04 INQUIRY\nName=" + id + "\nAlias=alice\nPassword=" + STRING("x").ToBase64() +
                              "\n");
    EXPECT_EQ(inquiry, "ERROR PASSWORD");
}

TEST_F(Session, LocalRightsHoldForTheSessionOnly)
{
    Run();
    // Registered and active from this computer: the record keeps no rights of the place.
    std::string id = Register("alice", "pw1");
    std::string other = Register("bobby", "pw2", "127.0.0.2");
    ASSERT_EQ(SendItem(other, "pw2", "carol1", "data", "127.0.0.2"), "SUCCESS") ;
    EXPECT_EQ(Ask(Request("STATUS", id, "pw1")).rfind("READY", 0), 0u);
    {
        AUTOKEY lock(service->Users().Key());
        EXPECT_EQ(service->Users().Find(id.c_str()).Flags & 0xC0000000u, 0u);
    }
    std::string index = Indexes(List(other, "pw2", "127.0.0.2")).at(0);
    // From elsewhere the same user may not delete an item of others.
    EXPECT_EQ(Ask(Request("DELETE", id, "pw1", {{"Index", index}}), "127.0.0.2"), "ERROR DISAPPROVAL");
    // From this computer it may.
    EXPECT_EQ(Ask(Request("DELETE", id, "pw1", {{"Index", index}})), "SUCCESS");
}

TEST_F(Session, TooManySessionsAreGreetedBusy)
{
    settings.MaxServiceThread = 2;
    Run();
    auto a = Connect();
    auto b = Connect();
    Peer c(port);
    EXPECT_EQ(c.Get(), "PELLIXP 0.04 ERROR BUSY");
    EXPECT_TRUE(c.ClosedByServer());
    a->Close();
    // Once a session has ended, a new connection is served again.
    std::string greeting;
    for (int i = 0; i < 100 && greeting != "PELLIXP 0.04 READY"; ++i) {
        Peer d(port);
        greeting = d.Get();
    }
    EXPECT_EQ(greeting, "PELLIXP 0.04 READY");
}

// A flood of clients trying again must not cost the server a session thread per
// refusal: refused connections are greeted without one.
TEST_F(Session, RefusalsStartNoSessionThread)
{
    settings.MaxServiceThread = 2;
    Run();
    auto a = Connect();
    auto b = Connect();
    for (int i = 0; i < 50; ++i) {
        Peer refused(port);
        EXPECT_EQ(refused.Get(), "PELLIXP 0.04 ERROR BUSY");
        EXPECT_TRUE(refused.ClosedByServer());
    }
    int threads = 0;
    for (const STRING& line : service->LogLines())
        threads += line.find("BeginThread") != std::string::npos;
    EXPECT_EQ(threads, 2);
    EXPECT_EQ(service->SessionCount(), 2);
    EXPECT_TRUE(LogHas("It is the limit of service."));
    // The served sessions go on.
    b.reset();
    const std::string id = Register("alice", "pa");
    EXPECT_EQ(Ask(Request("LIST", id, "pa")), "SUCCESS 0");
}

TEST_F(Session, AClosedClientsPlaceIsFreeBeforeItsSessionEnds)
{
    settings.MaxServiceThread = 1;
    Run();
    const std::string id = Register("alice", "pa");
    auto first = Connect();
    first->SendText(Request("SEND", id, "pa", {{"To", "alice"}, {"FileName", "f"}, {"FileSize", "10"}}));
    ASSERT_EQ(first->Get(), "READY");
    std::unique_ptr<Peer> next;
    {
        // The first session cannot end while the user list is held.
        AUTOKEY hold(service->Users().Key());
        first->Close();
        // Its client is gone: the next one is served at once, not greeted BUSY.
        next = std::make_unique<Peer>(port);
        EXPECT_EQ(next->Get(), "PELLIXP 0.04 READY");
    }
    next->SendText(Request("LIST", id, "pa"));
    EXPECT_EQ(next->Get(), "SUCCESS 0");
    // A client still connected keeps its place.
    Peer third(port);
    EXPECT_EQ(third.Get(), "PELLIXP 0.04 ERROR BUSY");
}

TEST_F(Session, AFullPoolAnswersBusy)
{
    settings.MaxServiceThread = 1000;
    Run();
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < PELLIXPSD::kMaxSessions; ++i)
        peers.push_back(Connect());
    Peer extra(port);
    EXPECT_EQ(extra.Get(), "PELLIXP 0.04 ERROR BUSY");
    EXPECT_TRUE(extra.ClosedByServer());
    EXPECT_EQ(service->SessionCount(), PELLIXPSD::kMaxSessions);
}

TEST_F(Session, IdleConnectionsAreClosedSilentOnesSoonest)
{
    Run();
    std::string id = Register("alice", "pw1");
    auto silent = Connect();
    auto loggedIn = Connect();
    loggedIn->SendText(Request("DELETE", id, "pw1"));
    EXPECT_EQ(loggedIn->Get(), "ERROR NOINDEX");
    // A connection that never asked anything keeps its slot for seconds only.
    Advance(PELLIXPSD::kFirstRequestLimit - 1);
    EXPECT_FALSE(silent->ClosedByServer(600));
    Advance(2);
    EXPECT_TRUE(silent->ClosedByServer());
    Advance(PELLIXPSD::kIdleLimit - PELLIXPSD::kFirstRequestLimit - 2);
    EXPECT_FALSE(loggedIn->ClosedByServer(600));
    Advance(2);
    EXPECT_TRUE(loggedIn->ClosedByServer());
    // The server goes on serving.
    EXPECT_EQ(Ask(Request("DELETE", id, "pw1")), "ERROR NOINDEX");
}

TEST_F(Session, IdleSessionsGiveWayWhileEverySlotIsTaken)
{
    settings.MaxServiceThread = 2;
    Run();
    std::string id = Register("alice", "pw1");
    std::vector<std::unique_ptr<Peer>> quiet;
    for (int i = 0; i < 2; ++i) {
        quiet.push_back(Connect());
        quiet.back()->SendText(Request("DELETE", id, "pw1"));
        EXPECT_EQ(quiet.back()->Get(), "ERROR NOINDEX");
    }
    Peer refused(port);
    EXPECT_EQ(refused.Get(), "PELLIXP 0.04 ERROR BUSY");
    Advance(PELLIXPSD::kIdleLimitWhenFull + 1);
    for (auto& peer : quiet)
        EXPECT_TRUE(peer->ClosedByServer());
    std::string greeting;
    for (int i = 0; i < 100 && greeting != "PELLIXP 0.04 READY"; ++i) {
        Peer next(port);
        greeting = next.Get();
    }
    EXPECT_EQ(greeting, "PELLIXP 0.04 READY");
}

TEST_F(Session, BrokenAndGarbledClientsDoNotHurtTheServer)
{
    Run();
    std::string id = Register("alice", "pw1");
    ASSERT_EQ(SendItem(id, "pw1", "alice", "kept body"), "SUCCESS");
    {
        auto peer = Connect();
        peer->SendBytes(std::string(9000, 'x'));   // no NUL within a request's length
        EXPECT_EQ(peer->Get(), "ERROR PROTOCOL");
        EXPECT_TRUE(peer->ClosedByServer());
    }
    {
        auto peer = Connect();
        peer->SendBytes("PELLIXP 0.04 LI");        // drops mid-request
    }
    {
        Peer peer(port);                            // drops before the greeting is read
    }
    {
        auto peer = Connect();
        std::string binary("\x01\xff\x00\x00PELLIXP\x00", 12);
        peer->SendBytes(binary);
        EXPECT_EQ(peer->Get(), "ERROR PROTOCOL");
    }
    std::string list = List(id, "pw1");
    EXPECT_EQ(Indexes(list).size(), 1u);
}

TEST_F(Session, ConfiguredButNotStartedServesNothing)
{
    Run(false);
    EXPECT_EQ(Ask(Request("STATUS", "USR00001", "x")), "ERROR STOPPING");
    ASSERT_TRUE(service->Start());
    std::string id = Register("alice", "pw1");
    service->Pause();
    EXPECT_EQ(Ask(Request("STATUS", id, "pw1")), "ERROR STOPPING");
    // A maintenance pass does not end a pause.
    service->Maintain();
    EXPECT_EQ(Ask(Request("STATUS", id, "pw1")), "ERROR STOPPING");
    service->Start();
    EXPECT_EQ(Ask(Request("STATUS", id, "pw1")).rfind("READY ", 0), 0u);
}

TEST_F(Session, StartFailsWhenThePortIsTaken)
{
    Run();
    // A server of another folder: the port alone is in the way.
    halverd::test::TempDir otherDir{"pellix-exchange"};
    PELLIXS second;
    second.SetOwnServer(otherDir.path().c_str(), "localhost", "");
    second.Port = port;
    PELLIXPSD other;
    other.Configure(second);
    EXPECT_FALSE(other.Start());
    bool bindLogged = false, cannotStart = false;
    for (const STRING& line : other.LogLines()) {
        bindLogged |= line == "### Error: bind unsuccessful.";
        cannotStart |= line == "### Service cannot be started.";
    }
    EXPECT_TRUE(bindLogged);
    EXPECT_TRUE(cannotStart);
    PELLIXPSD never;
    EXPECT_FALSE(never.Start());
}

TEST_F(Session, StopEndsSessionsAndSavesTheLists)
{
    Run();
    std::string id = Register("alice", "pw1");
    auto waiting = Connect();
    service->Stop();
    EXPECT_TRUE(waiting->ClosedByServer());
    EXPECT_EQ(service->SessionCount(), 0);
    service.reset();
    auto lines = FileLines(dir / "myserver.usr");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind(id + "|", 0), 0u);
}

// A full disk refuses every change it cannot keep with DISKFULL, and keeps none of it:
// asked again, each request meets the same refusal, not what a half-made change would
// answer; with room again the same requests succeed at once, without waiting for the
// lists' delayed save.
TEST_F(Session, AFullDiskRefusesEachChangeTheSameWayAndRoomServesTheNextRequest)
{
    Run();
    const std::string id = Register("alice", "pw1");
    ASSERT_EQ(SendItem(id, "pw1", "alice", "body"), "SUCCESS");
    const std::vector<std::string> indexes = Indexes(List(id, "pw1"));
    ASSERT_EQ(indexes.size(), 1u);
    const std::string& index = indexes[0];
    const std::string newUser = "PELLIXP 0.04 REGIST\nName=\nAlias=bobby\nPassword=" + STRING("pw").ToBase64() + "\n";
    const std::string newPassword = Request("REGIST", id, "pw1", {{"NewPassword", STRING("pw2").ToBase64()}});
    const std::string remove = Request("DELETE", id, "pw1", {{"Index", index}});
    {
        FullDisk full;
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(Ask(newUser), "ERROR DISKFULL") << again;
            EXPECT_EQ(Ask(remove), "ERROR DISKFULL") << again;
            EXPECT_EQ(Ask(newPassword), "ERROR DISKFULL") << again;
        }
        EXPECT_EQ(halverd::test::ReadFile(Data(index)), "body");
        // Asked for at once by several, a new alias is refused to each the same way:
        // none meets the user another request is making and taking back.
        for (int round = 0; round < 3; ++round) {
            std::vector<std::string> replies(6);
            std::vector<std::thread> askers;
            for (std::size_t i = 0; i < replies.size(); ++i)
                askers.emplace_back([&, i] {
                    const std::string password = "pw" + std::to_string(i);
                    replies[i] = Ask("PELLIXP 0.04 REGIST\nName=\nAlias=carol\nPassword=" +
                                     STRING(password.c_str()).ToBase64() + "\n");
                });
            for (std::thread& asker : askers)
                asker.join();
            for (const std::string& reply : replies)
                EXPECT_EQ(reply, "ERROR DISKFULL") << round;
        }
    }
    EXPECT_EQ(Ask(Request("REGIST", id, "pw2")), "ERROR PASSWORD");
    EXPECT_EQ(Ask(newUser).rfind("SUCCESS NEWUSER", 0), 0u);
    EXPECT_EQ(Ask(remove), "SUCCESS");
    EXPECT_NE(::access(Data(index).c_str(), F_OK), 0);
    EXPECT_EQ(Ask(newPassword).rfind("SUCCESS Name=" + id, 0), 0u);
}

} // namespace
