#pragma once
// A client of the exchange protocol written straight on POSIX sockets, independent of
// the server's own socket class, and a fixture that runs a server in a temporary folder.
#include "pellix/server/service.h"
#include "pellix/server/settings.h"
#include "platform/clock.h"
#include "support/test_roots.h"
#include "send_all.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pellixtest {

constexpr std::int64_t kStart = 1'700'000'000;   // wall seconds of the test clock

// One connection. A peer address other than 127.0.0.1 is a remote user to the server.
class Peer {
public:
    // Generous: a loaded machine may hold a connection back in the listen queue for seconds.
    static constexpr int kWaitMs = 30000;

    Peer(std::uint16_t port, const char* from = "127.0.0.1")
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Peer() { Close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return connected_; }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    void HalfClose() { ::shutdown(fd_, SHUT_WR); }

    bool SendBytes(const std::string& bytes) { return SendAll(fd_, bytes); }
    bool SendText(const std::string& text) { return SendBytes(text + std::string(1, '\0')); }

    // One message up to its NUL; "<closed>" when the connection ends first or nothing
    // comes within the wait.
    std::string Get(int waitMs = kWaitMs)
    {
        std::string text;
        for (;;) {
            char c;
            if (!Readable(waitMs) || ::recv(fd_, &c, 1, 0) != 1)
                return "<closed>" + text;
            if (c == '\0')
                return text;
            text.push_back(c);
        }
    }
    // Exactly n raw bytes, or fewer when the connection ends.
    std::string GetBytes(std::size_t n)
    {
        std::string bytes;
        std::vector<char> block(65536);
        while (bytes.size() < n && Readable(kWaitMs)) {
            ssize_t r = ::recv(fd_, block.data(), std::min(block.size(), n - bytes.size()), 0);
            if (r <= 0)
                break;
            bytes.append(block.data(), static_cast<std::size_t>(r));
        }
        return bytes;
    }
    // Whether the server closed the connection (within the wait).
    bool ClosedByServer(int waitMs = kWaitMs)
    {
        char c;
        return Readable(waitMs) && ::recv(fd_, &c, 1, 0) == 0;
    }

private:
    bool Readable(int waitMs)
    {
        pollfd p {fd_, POLLIN, 0};
        return ::poll(&p, 1, waitMs) == 1;
    }
    int fd_ = -1;
    bool connected_ = false;
};

// Request text: head line, user keys, then the command's keys in the given order.
inline std::string Request(const std::string& command, const std::string& name, const std::string& password,
                           const std::vector<std::pair<std::string, std::string>>& keys = {},
                           const std::string& version = "0.04")
{
    std::string text = "PELLIXP " + version + " " + command + "\nHost=127.0.0.1\nBinaryNumber=100\n";
    text += "Name=" + name + "\nAlias=\nPassword=" + STRING(password.c_str()).ToBase64() + "\nAcceptLanguage=us\n";
    for (const auto& [key, value] : keys)
        text += key + "=" + value + "\n";
    return text;
}

// The value of "key=" in a reply's words or lines.
inline std::string ReplyValue(const std::string& reply, const std::string& key)
{
    std::size_t at = 0;
    while ((at = reply.find(key + "=", at)) != std::string::npos) {
        if (at == 0 || reply[at - 1] == ' ' || reply[at - 1] == '\n') {
            std::size_t start = at + key.size() + 1;
            return reply.substr(start, reply.find_first_of(" \n", start) - start);
        }
        at += key.size();
    }
    return {};
}

struct ExchangeServer : ::testing::Test {
    platform::ScopedManualClock clock{1000, kStart * 1000};
    halverd::test::TempDir dir{"pellix-exchange"};
    PELLIXS settings;
    std::unique_ptr<PELLIXPSD> service;
    std::uint16_t port = 0;

    void SetUp() override
    {
        settings.SetOwnServer(dir.path().c_str(), "localhost", "");
        settings.Port = 0;
    }
    // Configures the service and waits until it listens; started unless told not to.
    void Run(bool start = true)
    {
        service = std::make_unique<PELLIXPSD>();
        service->Configure(settings);
        if (start) {
            ASSERT_TRUE(service->Start());
        }
        for (int i = 0; i < 200 && service->ListeningPort() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        port = service->ListeningPort();
        ASSERT_NE(port, 0);
    }
    void Advance(std::int64_t seconds) { clock->Advance(static_cast<std::uint64_t>(seconds) * 1000); }
    std::string Data(const std::string& name) { return dir / ("data/" + name); }

    // A connection greeted with READY.
    std::unique_ptr<Peer> Connect(const char* from = "127.0.0.1")
    {
        auto peer = std::make_unique<Peer>(port, from);
        EXPECT_TRUE(peer->connected());
        EXPECT_EQ(peer->Get(), "PELLIXP 0.04 READY");
        return peer;
    }
    // One request on a fresh connection; the first reply.
    std::string Ask(const std::string& request, const char* from = "127.0.0.1")
    {
        auto peer = Connect(from);
        peer->SendText(request);
        return peer->Get();
    }
    // Registers a new user by alias; its user ID.
    std::string Register(const std::string& alias, const std::string& password, const char* from = "127.0.0.1")
    {
        std::string text = "PELLIXP 0.04 REGIST\nName=\nAlias=" + alias + "\nPassword=" +
                           STRING(password.c_str()).ToBase64() + "\n";
        std::string reply = Ask(text, from);
        EXPECT_EQ(reply.rfind("SUCCESS NEWUSER", 0), 0u) << reply;
        return ReplyValue(reply, "Name");
    }
    // SEND of a body; the final reply (or the refusal).
    std::string SendItem(const std::string& name, const std::string& password, const std::string& to,
                         const std::string& body, const char* from = "127.0.0.1", const std::string& comment = "c")
    {
        auto peer = Connect(from);
        peer->SendText(Request("SEND", name, password,
                               {{"To", to}, {"FileName", "disc.qmu"}, {"FileSize", std::to_string(body.size())},
                                {"Message", comment}, {"Comment", comment}}));
        std::string reply = peer->Get();
        if (reply != "READY")
            return reply;
        peer->SendBytes(body);
        return peer->Get();
    }
    // LIST text ("" for SUCCESS 0).
    std::string List(const std::string& name, const std::string& password, const char* from = "127.0.0.1",
                     const std::string& version = "0.04")
    {
        auto peer = Connect(from);
        peer->SendText(Request("LIST", name, password, {}, version));
        std::string reply = peer->Get();
        if (reply == "SUCCESS 0")
            return "";
        EXPECT_EQ(reply.rfind("SUCCESS ", 0), 0u) << reply;
        peer->SendText("READY");
        return peer->Get();
    }
    // The item indexes of a LIST text.
    static std::vector<std::string> Indexes(const std::string& list)
    {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at < list.size()) {
            std::size_t end = list.find('\n', at);
            std::string line = list.substr(at, end - at);
            if (!line.empty())
                out.push_back(line.substr(0, line.find('|')));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return out;
    }
    // RECV: the body, or the refusal in angle brackets.
    std::string Recv(const std::string& name, const std::string& password, const std::string& index,
                     const char* from = "127.0.0.1", const std::string& range = "")
    {
        auto peer = Connect(from);
        std::vector<std::pair<std::string, std::string>> keys{{"Index", index}};
        if (!range.empty())
            keys.emplace_back("Range", range);
        peer->SendText(Request("RECV", name, password, keys));
        std::string reply = peer->Get();
        if (reply.rfind("READY ", 0) != 0)
            return "<" + reply + ">";
        std::size_t n = std::stoul(reply.substr(6));
        peer->SendText("READY");
        std::string body = peer->GetBytes(n);
        // The session reads the next request once the body is out: the receipt is kept by then.
        peer->SendText("PELLIXP 0.02 LIST");
        peer->Get();
        return body;
    }
    bool LogHas(const std::string& text)
    {
        for (const STRING& line : service->LogLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace pellixtest
