#pragma once
// A TCP relay on 127.0.0.1 in front of a server, for tests that must act in the
// middle of a transfer: each direction of each connection passes its first
// freeBytes, then waits until Open(). Everything the two ends send stays in the
// sockets meanwhile, so a transfer far larger than the socket buffers is held
// part-way whatever the machine's speed. The relay's own receive buffers are kept
// small: left to grow, they alone could take a whole transfer past a shut gate. The
// sender's own socket buffer (up to 4 MB) still takes bytes the gate holds back, so
// a transfer meant to be held must be larger than that.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halverd::test {

class GatedProxy {
public:
    GatedProxy(int targetPort, std::size_t freeBytes) : target_(targetPort), free_(freeBytes)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        SmallReceiveBuffer(listener_);   // the accepted sockets take it over
        sockaddr_in a = Loopback(0);
        socklen_t len = sizeof a;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] { Accept(); });
    }
    ~GatedProxy()
    {
        stop_ = true;
        if (accepter_.joinable()) accepter_.join();
        std::lock_guard<std::mutex> hold(lock_);
        for (std::thread& t : relays_) t.join();
        if (listener_ >= 0) close(listener_);
    }
    GatedProxy(const GatedProxy&) = delete;
    GatedProxy& operator=(const GatedProxy&) = delete;

    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    void Open() { open_ = true; }

private:
    // Set before listen or connect, so that the window offered to the peer stays small.
    static void SmallReceiveBuffer(int fd)
    {
        const int size = 64 * 1024;
        if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void Accept()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            SmallReceiveBuffer(server);
            sockaddr_in a = Loopback(target_);
            if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(client);
                if (server >= 0) close(server);
                continue;
            }
            std::lock_guard<std::mutex> hold(lock_);
            relays_.emplace_back([this, client, server] { Relay(client, server); });
        }
    }
    // Copies both ways until either end closes; a direction past its free bytes is
    // not read while the gate is shut.
    void Relay(int client, int server)
    {
        const int from[2] = {client, server}, to[2] = {server, client};
        std::size_t passed[2] = {0, 0};
        std::vector<char> buffer(64 * 1024);
        bool done = false;
        while (!done && !stop_) {
            pollfd p[2];
            for (int i = 0; i < 2; ++i)
                p[i] = {from[i], static_cast<short>(open_ || passed[i] < free_ ? POLLIN : 0), 0};
            if (poll(p, 2, 20) <= 0) continue;
            for (int i = 0; i < 2 && !done; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)) || !p[i].events) continue;
                std::size_t want = buffer.size();
                if (!open_) want = std::min(want, free_ - passed[i]);
                const ssize_t n = recv(from[i], buffer.data(), want, 0);
                if (n <= 0) { done = true; break; }
                passed[i] += static_cast<std::size_t>(n);
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t k = send(to[i], buffer.data() + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                    if (k <= 0) { done = true; break; }
                    sent += k;
                }
            }
        }
        close(client);
        close(server);
    }

    int target_;
    std::size_t free_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> open_{false};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::thread accepter_;
    std::vector<std::thread> relays_;
};

} // namespace halverd::test
