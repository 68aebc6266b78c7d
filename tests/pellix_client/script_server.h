#pragma once
// A server on 127.0.0.1 that plays a script on every connection it accepts, written
// straight on POSIX sockets: a peer for the client that can say what no real server
// says (redirects, oversized or unterminated replies, a connection left hanging).
#include <arpa/inet.h>
#include "pellix/send_all.h"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pellixtest {

// One accepted connection as the script sees it.
class ScriptConnection {
public:
    explicit ScriptConnection(int fd, std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    int fd() const { return fd_; }
    bool SendBytes(const std::string& bytes) { return SendAll(fd_, bytes); }
    bool SendText(const std::string& text) { return SendBytes(text + std::string(1, '\0')); }
    // One message up to its NUL; "<closed>" when the peer ends first or the server stops.
    std::string Get()
    {
        std::string text;
        for (;;) {
            char c;
            if (!Readable() || ::recv(fd_, &c, 1, 0) != 1)
                return "<closed>" + text;
            if (c == '\0')
                return text;
            text.push_back(c);
        }
    }
    // Whether the peer closed (or stopped sending) before anything came within ms.
    bool Silent(int ms)
    {
        pollfd p {fd_, POLLIN, 0};
        char c;
        return ::poll(&p, 1, ms) == 0 || ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
    }
    // Keeps the connection open until the peer closes it or the server stops.
    void Hold()
    {
        char c;
        while (Readable() && ::recv(fd_, &c, 1, 0) == 1) {
        }
    }

private:
    bool Readable()
    {
        pollfd p {fd_, POLLIN, 0};
        while (!stopping_.load()) {
            int n = ::poll(&p, 1, 50);
            if (n != 0)
                return n > 0;
        }
        return false;
    }
    int fd_;
    std::atomic<bool>& stopping_;
};

class ScriptServer {
public:
    using Script = std::function<void(ScriptConnection&)>;

    explicit ScriptServer(Script script) : script_(std::move(script))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 16);
        socklen_t n = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptServer()
    {
        stopping_.store(true);
        thread_.join();
        for (std::thread& t : connections_)
            t.join();
        ::close(listen_);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_.load(); }
    // What the scripts noted (requests they read, for instance), in order.
    void Note(const std::string& text)
    {
        std::lock_guard g(lock_);
        notes_.push_back(text);
    }
    std::vector<std::string> Notes()
    {
        std::lock_guard g(lock_);
        return notes_;
    }

private:
    void Serve()
    {
        while (!stopping_.load()) {
            pollfd p {listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++accepted_;
            connections_.emplace_back([this, fd] {
                ScriptConnection c(fd, stopping_);
                script_(c);
                ::close(fd);
            });
        }
    }

    Script script_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::vector<std::thread> connections_;
    std::mutex lock_;
    std::vector<std::string> notes_;
};

} // namespace pellixtest
