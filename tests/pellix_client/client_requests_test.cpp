// The client's requests against the exchange-server program on 127.0.0.1.
#include "client_fixture.h"
#include "pellix/exchange_tool.h"
#include "pellix/server/names.h"

#include <chrono>
#include <optional>
#include <thread>

using namespace pellixtest;

namespace {

// Starts the exchange-server program in a temporary folder and sends it the client's real
// requests, from registration to sending, receiving and deleting an item. SetUp keeps the port the
// program reports in host_, which the helpers and tests connect to. Each request uses a PELLIXP of
// its own, connected first, and a user must be registered before the other requests can name the
// issued ID. Send and Recv only start a transfer; Finish polls the client until it is no longer
// pending, so that client must stay alive until then.
class ClientAgainstServer : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        tool_.emplace(StartTool(dir_.path()));
        ASSERT_NE(tool_->port, 0);
        host_ = "127.0.0.1:" + std::to_string(tool_->port);
    }
    // A new user: the user ID the server issued.
    std::string NewUser(const std::string& alias, const std::string& password)
    {
        PELLIXP client(User(alias, password));
        EXPECT_TRUE(client.Connect(host_.c_str()));
        // Regist writes the issued ID into this object's Name, which is what the helper returns.
        PELLIXU user = User(alias, password);
        EXPECT_TRUE(client.Regist(user, nullptr));
        // The word is set although Regist succeeded: here it tells that the server made a new
        // account, not that something failed.
        EXPECT_EQ(client.GetError(), "NEWUSER");
        return user.Name;
    }
    // A login; the error word on failure.
    std::string Login(const std::string& alias, const std::string& password, const char* extra = nullptr)
    {
        PELLIXP client(User(alias, password));
        if (!client.Connect(host_.c_str()))
            return "<no connection>";
        PELLIXU user = User(alias, password);
        // Folds both outcomes into one string to compare: "OK", the ID and the alias, or else the
        // error word. The extra text goes along with the login request.
        return client.Regist(user, extra) ? "OK " + user.Name + " " + user.Alias : client.GetError();
    }
    // Waits for the end of a transfer; its final state.
    static std::uint32_t Finish(PELLIXP& client)
    {
        // Waits at most 3000 × 10 ms = 30 seconds. A transfer still running then returns with its
        // pending bit set, so the callers' comparison fails instead of the test hanging.
        for (int i = 0; i < 3000 && (client.GetState() & PELLIXP::StatePending); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return client.GetState();
    }

    halverd::test::TempDir dir_{"pellix-client"};
    std::optional<RunningTool> tool_;
    std::string host_;
};

TEST_F(ClientAgainstServer, RegistersLogsInRefusesAWrongPasswordAndChangesIt)
{
    const std::string id = NewUser("alice", "secret");
    ASSERT_TRUE(IsUserId(id.c_str())) << id;

    EXPECT_EQ(Login("alice", "secret"), "OK " + id + " alice");
    EXPECT_EQ(Login("alice", "wrong"), "PASSWORD");

    // The change travels as one more line of a login made with the old password, so it is encoded
    // like the password and ends with a newline. After that login only the new password is
    // accepted.
    const std::string change = "NewPassword=" + STRING("better").ToBase64() + "\n";
    EXPECT_EQ(Login("alice", "secret", change.c_str()), "OK " + id + " alice");
    EXPECT_EQ(Login("alice", "secret"), "PASSWORD");
    EXPECT_EQ(Login("alice", "better"), "OK " + id + " alice");
}

TEST_F(ClientAgainstServer, StatusListsTheUserAndAnItemGoesOutAndComesBack)
{
    const std::string id = NewUser("bobby", "pw1234");
    PELLIXU bob = User("bobby", "pw1234");
    // The requests below go out without a login of their own, so the user must already carry the
    // issued ID.
    bob.Name = id.c_str();
    {
        PELLIXP client(bob);
        ASSERT_TRUE(client.Connect(host_.c_str()));
        STRINGS status;
        ASSERT_TRUE(client.Status(status));
        EXPECT_EQ(status.Get("Name"), id);
        EXPECT_EQ(status.Get("Alias"), "bobby");
    }
    {
        PELLIXP client(bob);
        ASSERT_TRUE(client.Connect(host_.c_str()));
        PELLIXDS items;
        EXPECT_TRUE(client.List(items));
        EXPECT_EQ(items.Count(), 0u);
    }

    const std::string body(100000, 'q');
    ASSERT_TRUE(halverd::test::WriteFile(roots_.scratch() + "/out.qmu", body));
    PELLIXD item;
    item.To.Add("bobby", 0);
    item.FileName = "out.qmu";
    item.FileSize = static_cast<std::uint32_t>(body.size());
    item.Comment = "hello";
    item.Path = ("Z:" + roots_.scratch() + "/out.qmu").c_str();
    // Turns the host path into the suite's form: "/tmp/out.qmu" with "Z:" in front becomes
    // "Z:\tmp\out.qmu".
    for (char& c : item.Path)
        c = c == '/' ? '\\' : c;
    {
        PELLIXP client(bob);
        ASSERT_TRUE(client.Connect(host_.c_str()));
        ASSERT_TRUE(client.Send(item));
        // Compares the whole state, so any further bit beside "send" and "done" fails the test.
        EXPECT_EQ(Finish(client), PELLIXP::StateSend | PELLIXP::StateDone);
        std::uint32_t total = 0, done = 0;
        client.GetProgress(total, done);
        EXPECT_EQ(done, body.size());
    }

    PELLIXDS items;
    // The item may show up in the list a little after the transfer ends, so this asks up to 100
    // times with 50 ms between, about 5 seconds, using a new connection for each try.
    for (int i = 0; i < 100 && items.Count() == 0; ++i) {
        PELLIXP client(bob);
        ASSERT_TRUE(client.Connect(host_.c_str()));
        ASSERT_TRUE(client.List(items));
        if (items.Count() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(items.Count(), 1u);
    EXPECT_EQ(items[0].FileName, "out.qmu");
    EXPECT_EQ(items[0].FileSize, body.size());
    EXPECT_EQ(items[0].Comment, "hello");

    // Starts from the listed item, so that the request names it as the server does; only the local
    // path is changed.
    PELLIXD back = items[0];
    // Cuts off the 7 characters of "out.qmu" and puts "in.qmu" in the same folder, so the file
    // sent is not overwritten and the two can be compared.
    back.Path = item.Path.substr(0, item.Path.size() - 7) + "in.qmu";
    {
        PELLIXP client(bob);
        ASSERT_TRUE(client.Connect(host_.c_str()));
        ASSERT_TRUE(client.Recv(back));
        EXPECT_EQ(Finish(client), PELLIXP::StateRecv | PELLIXP::StateDone);
    }
    EXPECT_EQ(halverd::test::ReadFile(roots_.scratch() + "/in.qmu"), body);

    {
        PELLIXP client(bob);
        ASSERT_TRUE(client.Connect(host_.c_str()));
        EXPECT_TRUE(client.Delete(back));
    }
    PELLIXP client(bob);
    ASSERT_TRUE(client.Connect(host_.c_str()));
    // The item was deleted just before, so the request itself is refused and no transfer starts.
    EXPECT_FALSE(client.Recv(back));
    EXPECT_EQ(client.GetError(), "NODATA");
}

TEST_F(ClientAgainstServer, TheHeadCarriesTheUserAndTheHostAsGiven)
{
    PELLIXU user = User("carol", "pw");
    // A made-up ID will do, because the head is only built here and not sent.
    user.Name = "ABC12345";
    PELLIXP client(user);
    ASSERT_TRUE(client.Connect(host_.c_str()));
    const STRING head = client.MakeRequest("LIST", "Index=7\n");
    // rfind with position 0 tests for a prefix. The text stops at "BinaryNumber=" because its
    // value depends on the build.
    EXPECT_EQ(head.rfind("PELLIXP 0.04 LIST\nHost=" + host_ + "\nBinaryNumber=", 0), 0u) << head;
    // Searched as one piece, so the order of the lines is checked too, with the caller's own
    // "Index=7" coming after the standard ones.
    EXPECT_NE(head.find("\nName=ABC12345\nAlias=carol\nPassword=" + STRING("pw").ToBase64() +
                        "\nAcceptLanguage=us\nIndex=7\n"),
              std::string::npos)
        << head;
}

} // namespace
