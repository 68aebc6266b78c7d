// Connecting: host words, redirects and replies no real server gives.
#include "client_fixture.h"
#include "pellix/exchange_tool.h"
#include "script_server.h"

#include <chrono>

using namespace pellixtest;

namespace {

// A server that greets and then answers the first request with a fixed text.
ScriptServer::Script Answering(const std::string& greeting, const std::string& answer)
{
    // The texts are captured by value because the script runs after Answering has returned.
    return [greeting, answer](ScriptConnection& c) {
        c.SendText(greeting);
        // Get reports a connection that has gone as text starting with "<closed>"; there is then
        // nobody to answer.
        if (c.Get().rfind("<closed>", 0) == 0)
            return;
        c.SendBytes(answer);
        c.Hold();
    };
}

class ClientConnect : public ClientTest {};

TEST_F(ClientConnect, TheWordMyserverIsThisComputerOnlyInItsOwnSpelling)
{
    ScriptServer server(Answering("PELLIXP 0.04 READY", ""));
    PELLIXP client(User("dan", "pw"));
    EXPECT_TRUE(client.Connect(("myserver:" + std::to_string(server.port())).c_str()));

    // Points both name servers at a local port where no name service is expected to answer, so
    // "MyServer", looked up as an ordinary name, cannot be resolved.
    ConfigureNameService("127.0.0.1:1", "127.0.0.1:1");
    PELLIXP other(User("dan", "pw"));
    EXPECT_FALSE(other.Connect(("MyServer:" + std::to_string(server.port())).c_str()));
    // The one connection is the first client's; the second spelling must not have reached the
    // script server.
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(ClientConnect, ARedirectIsFollowedOnceAndOnlyWithTheUsersWord)
{
    halverd::test::TempDir dir("pellix-client");
    RunningTool tool = StartTool(dir.path());
    ASSERT_NE(tool.port, 0);
    const std::string real = "127.0.0.1:" + std::to_string(tool.port);
    ScriptServer busy(Answering("PELLIXP 0.04 ERROR BUSY Substitute=" + real, ""));

    // No redirect question is set yet, so the client has nobody to ask and stays with the BUSY
    // answer.
    PELLIXP refused(User("erin", "pw"));
    EXPECT_FALSE(refused.Connect(busy.host().c_str()));
    EXPECT_EQ(refused.GetError(), "BUSY");

    std::vector<std::pair<std::string, std::string>> asked;
    pellix::SetRedirectQuestion([&](const STRING& from, const STRING& to) {
        asked.emplace_back(from, to);
        return true;
    });
    PELLIXP followed(User("erin", "pw"));
    ASSERT_TRUE(followed.Connect(busy.host().c_str()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(busy.host(), real));
    PELLIXU user = User("erin", "pw");
    // Shows which server the client ended up with: the busy script has no registration to offer,
    // while the real tool answers with NEWUSER.
    EXPECT_TRUE(followed.Regist(user, nullptr));
    EXPECT_EQ(followed.GetError(), "NEWUSER");
}

TEST_F(ClientConnect, ASecondRedirectOrOneBackIsNotFollowed)
{
    pellix::SetRedirectQuestion([](const STRING&, const STRING&) { return true; });
    // Built from the end of the chain backwards, because each greeting needs the address of the
    // next server. The client may go from first to second, but not on to last.
    ScriptServer last(Answering("PELLIXP 0.04 READY", ""));
    ScriptServer second(Answering("PELLIXP 0.04 ERROR BUSY Substitute=" + last.host(), ""));
    ScriptServer first(Answering("PELLIXP 0.04 ERROR BUSY Substitute=" + second.host(), ""));
    PELLIXP client(User("fay", "pw"));
    EXPECT_FALSE(client.Connect(first.host().c_str()));
    EXPECT_EQ(client.GetError(), "BUSY");
    EXPECT_EQ(last.accepted(), 0);

    // Each script needs the other server's address, which is known only once both exist. The
    // strings are captured by reference, filled in before the client connects, and declared first
    // so that they outlive the servers.
    std::string toB, toA;
    ScriptServer a([&toB](ScriptConnection& c) { c.SendText("PELLIXP 0.04 ERROR BUSY Substitute=" + toB); });
    ScriptServer b([&toA](ScriptConnection& c) { c.SendText("PELLIXP 0.04 ERROR BUSY Substitute=" + toA); });
    toB = b.host();
    toA = a.host();
    PELLIXP back(User("fay", "pw"));
    EXPECT_FALSE(back.Connect(a.host().c_str()));
    // One connection each: the step from a to b is followed, the step back to a is not.
    EXPECT_EQ(a.accepted(), 1);
    EXPECT_EQ(b.accepted(), 1);
}

TEST_F(ClientConnect, ARedirectToTheHostJustTriedIsNotARedirect)
{
    std::string host;
    ScriptServer loop([&host](ScriptConnection& c) { c.SendText("PELLIXP 0.04 ERROR BUSY Substitute=" + host); });
    host = loop.host();
    bool asked = false;
    // The answer would be yes, so only the client's own comparison of the hosts can stop the
    // redirect; the flag shows that the user was not even asked.
    pellix::SetRedirectQuestion([&](const STRING&, const STRING&) { return asked = true; });
    PELLIXP client(User("gil", "pw"));
    EXPECT_FALSE(client.Connect(loop.host().c_str()));
    EXPECT_FALSE(asked);
    EXPECT_EQ(client.GetError(), "BUSY");
}

// Replies a hostile or broken server gives, each with the request it answers.
struct HostileCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string greeting;   // sent with its NUL unless it is too long
    std::string answer;     // raw bytes after the first request
    const char* request;    // "connect", "regist", "status" or "list"
    const char* error;      // the word the client reports
};

class HostileReplies : public ClientTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileReplies, AreRefusedWithAClearWord)
{
    const HostileCase& c = GetParam();
    // Some cases leave the client waiting for bytes that never come; a wait of 300 ms lets them
    // end soon. The fixture's TearDown sets the longer wait again.
    pellix::SetReplyWaitMs(300);
    ScriptServer server([&c](ScriptConnection& s) {
        // Sent as raw bytes, so a greeting ends only where its table entry holds a NUL.
        s.SendBytes(c.greeting);
        std::string request = s.Get();
        if (request.rfind("<closed>", 0) != 0)
            s.SendBytes(c.answer);
        // Whatever the client does next, no body is asked for in these cases.
        if (s.Get() == "READY")
            s.SendBytes(std::string(64, 'x'));
        s.Hold();
    });
    PELLIXP client(User("hal", "pw"));
    const std::string request = c.request;
    bool connected = client.Connect(server.host().c_str());
    if (request == "connect") {
        EXPECT_FALSE(connected);
    } else {
        ASSERT_TRUE(connected);
        PELLIXU user = User("hal", "pw");
        STRINGS status;
        PELLIXDS items;
        bool ok = request == "regist" ? client.Regist(user, nullptr)
                  : request == "status" ? client.Status(status)
                                        : client.List(items);
        EXPECT_FALSE(ok);
        // A refused list must not leave half-read items behind in the caller's object.
        EXPECT_EQ(items.Count(), 0u);
    }
    EXPECT_EQ(client.GetError(), c.error);
    // A case that expects an empty word has no message to look up; each named word must have a
    // text for the user.
    if (*c.error) {
        EXPECT_FALSE(pellix::ErrorWordText(c.error).IsEmpty());
    }
}

// The NUL is added by hand because a std::string made from a literal leaves the terminator out;
// the greeting is 18 characters plus 1, 19 bytes in all.
const std::string kReady = std::string("PELLIXP 0.04 READY") + '\0';

// The sizes play against the 64 bytes the script sends when the client asks with READY: "SUCCESS
// 100" promises more than comes, "READY 10" promises less. The huge and negative sizes must be
// refused as announced. Entries without a NUL are replies that never reach their end.
INSTANTIATE_TEST_SUITE_P(
    Client, HostileReplies,
    ::testing::Values(
        HostileCase{"GreetingWithoutEnd", std::string(5000, 'G'), "", "connect", "BADREPLY"},
        HostileCase{"GreetingHeldOpen", "PELLIXP 0.04 READY", "", "connect", ""},
        HostileCase{"RegistTooLong", kReady, "SUCCESS " + std::string(3000, 'n') + '\0', "regist", "BADREPLY"},
        HostileCase{"RegistCutShort", kReady, "SUCCESS Name=ABC", "regist", "DISCONNECT"},
        HostileCase{"ListOfAHugeSize", kReady, std::string("SUCCESS 2000000000") + '\0', "list", "BADREPLY"},
        HostileCase{"ListOfANegativeSize", kReady, std::string("SUCCESS -5") + '\0', "list", "BADREPLY"},
        HostileCase{"ListBodyShort", kReady, std::string("SUCCESS 100") + '\0', "list", ""},
        HostileCase{"StatusOfAHugeSize", kReady, std::string("READY 99999999") + '\0', "status", "BADREPLY"},
        HostileCase{"StatusLongerThanAnnounced", kReady, std::string("READY 10") + '\0', "status", "BADREPLY"}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

} // namespace
