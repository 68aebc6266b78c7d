// The exchange server on loopback: N clients at once, each sending an item of 1 MB to
// itself and receiving it again, one request per connection as the client does; beside
// it, a plain TCP copy of the same bytes over loopback. A client greeted BUSY tries
// again (counted as "busy"); an item acknowledged but not received back whole counts as
// "lost".
#include "pellix/server/names.h"
#include "pellix/server/service.h"
#include "pellix/server/settings.h"

#include "platform/hostfs.h"
#include "platform/winsock.h"
#include "socket_bench_main.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::SOCKET;

constexpr std::size_t kItem = 1 << 20;
constexpr std::uint32_t kLoopback = 0x7F000001;

SOCKET ConnectTo(std::uint16_t port)
{
    SOCKET fd = platform::socket(platform::AF_INET_, platform::SOCK_STREAM_, 0);
    platform::SOCKADDR_IN a;
    a.sin_port = platform::HostToNetwork16(port);
    a.sin_addr = platform::HostToNetwork32(kLoopback);
    if (platform::connect(fd, a) != 0) {
        platform::closesocket(fd);
        return platform::INVALID_SOCKET;
    }
    return fd;
}

bool SendAll(SOCKET fd, const char* p, std::size_t n)
{
    while (n > 0) {
        int r = platform::send(fd, p, static_cast<int>(n), 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool RecvAll(SOCKET fd, char* p, std::size_t n)
{
    while (n > 0) {
        int r = platform::recv(fd, p, static_cast<int>(n), 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

std::string Message(SOCKET fd)
{
    std::string text;
    char buffer[256];
    for (;;) {
        // Peek, then take exactly up to the NUL so that a body behind it stays.
        int n = platform::recv(fd, buffer, sizeof buffer, platform::MSG_PEEK_);
        if (n <= 0)
            return text;
        void* nul = std::memchr(buffer, 0, static_cast<std::size_t>(n));
        int take = nul ? static_cast<int>(static_cast<char*>(nul) - buffer) + 1 : n;
        platform::recv(fd, buffer, take, 0);
        text.append(buffer, nul ? take - 1 : take);
        if (nul)
            return text;
    }
}

bool SendText(SOCKET fd, const std::string& text) { return SendAll(fd, text.c_str(), text.size() + 1); }

std::atomic<std::int64_t> busyGreetings{0};
std::atomic<std::int64_t> lostItems{0};

struct Client {
    std::uint16_t port;
    std::string name, password;
    std::string head(const char* command) const
    {
        return std::string("PELLIXP 0.04 ") + command + "\nName=" + name + "\nPassword=" + password + "\n";
    }
    // One request on its own connection; the first reply.
    SOCKET Open(const std::string& request, std::string& reply) const
    {
        for (;;) {
            SOCKET fd = ConnectTo(port);
            if (fd < 0)
                return platform::INVALID_SOCKET;
            if (Message(fd) != "PELLIXP 0.04 ERROR BUSY") {
                SendText(fd, request);
                reply = Message(fd);
                return fd;
            }
            platform::closesocket(fd);
            ++busyGreetings;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool Round(const std::vector<char>& body, std::vector<char>& back) const
    {
        std::string reply;
        SOCKET fd = Open(head("SEND") + "To=" + name + "\nFileName=b.qmu\nFileSize=" + std::to_string(body.size()) + "\n",
                      reply);
        bool ok = fd >= 0 && reply == "READY" && SendAll(fd, body.data(), body.size()) && Message(fd) == "SUCCESS";
        bool acknowledged = ok;
        platform::closesocket(fd);
        fd = Open(head("LIST"), reply);
        std::string index;
        if (fd >= 0 && reply.rfind("SUCCESS ", 0) == 0 && SendText(fd, "READY")) {
            std::string list = Message(fd);
            index = list.substr(0, list.find('|'));
        }
        platform::closesocket(fd);
        fd = Open(head("RECV") + "Index=" + index + "\n", reply);
        ok = ok && fd >= 0 && reply == "READY " + std::to_string(body.size()) && SendText(fd, "READY") &&
             RecvAll(fd, back.data(), back.size()) && back == body;
        if (acknowledged && !ok)
            ++lostItems;
        platform::closesocket(fd);
        fd = Open(head("DELETE") + "Index=" + index + "\n", reply);
        ok = ok && reply == "SUCCESS";
        platform::closesocket(fd);
        return ok;
    }
};

class Server {
public:
    Server()
    {
        platform::hostfs::CreateTempFolder("exchange-bench-", folder_);
        PELLIXS settings;
        settings.SetOwnServer(folder_.c_str(), "localhost", "");
        settings.Port = 0;
        // As many sessions as the pool holds, so that a hundred clients are served at once.
        settings.MaxServiceThread = PELLIXPSD::kMaxSessions;
        service_.Configure(settings);
        service_.Start();
        port_ = service_.ListeningPort();
    }
    ~Server()
    {
        service_.Stop();
        platform::hostfs::RemoveTree(folder_);
    }
    Client Register(int i)
    {
        Client c{port_, "", STRING("pw").ToBase64()};
        std::string reply;
        SOCKET fd = c.Open("PELLIXP 0.04 REGIST\nName=\nAlias=bench" + std::to_string(i) + "\nPassword=" + c.password + "\n",
                        reply);
        platform::closesocket(fd);
        std::size_t at = reply.find("Name=");
        c.name = at == std::string::npos ? "" : reply.substr(at + 5, 8);
        return c;
    }

private:
    std::string folder_;
    PELLIXPSD service_;
    std::uint16_t port_ = 0;
};

void RunThreads(int n, const std::function<bool(int)>& work, benchmark::State& state)
{
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            if (!work(i))
                ++failed;
        });
    for (auto& t : threads)
        t.join();
    if (failed.load())
        state.SkipWithError("a transfer failed");
}

void Report(benchmark::State& state, int clients)
{
    std::int64_t items = static_cast<std::int64_t>(state.iterations()) * clients;
    state.SetItemsProcessed(items);
    // Each item goes to the server and comes back.
    state.SetBytesProcessed(items * static_cast<std::int64_t>(2 * kItem));
}

void BM_ExchangeSendReceive(benchmark::State& state)
{
    int clients = static_cast<int>(state.range(0));
    Server server;
    std::vector<Client> users;
    for (int i = 0; i < clients; ++i)
        users.push_back(server.Register(i));
    std::vector<std::vector<char>> bodies(clients, std::vector<char>(kItem));
    for (int i = 0; i < clients; ++i)
        for (std::size_t k = 0; k < kItem; ++k)
            bodies[i][k] = static_cast<char>(k * 131 + i);
    std::vector<std::vector<char>> back(clients, std::vector<char>(kItem));
    busyGreetings = 0;
    lostItems = 0;
    for (auto _ : state)
        RunThreads(clients, [&](int i) { return users[i].Round(bodies[i], back[i]); }, state);
    Report(state, clients);
    state.counters["busy"] = static_cast<double>(busyGreetings.load());
    state.counters["lost"] = static_cast<double>(lostItems.load());
}

// The same bytes over plain loopback TCP: a sink that takes 1 MB and sends it back.
void BM_PlainTcpCopy(benchmark::State& state)
{
    int clients = static_cast<int>(state.range(0));
    SOCKET listener = platform::socket(platform::AF_INET_, platform::SOCK_STREAM_, 0);
    platform::SOCKADDR_IN a;
    a.sin_addr = platform::HostToNetwork32(kLoopback);
    platform::bind(listener, a);
    platform::listen(listener, platform::SOMAXCONN_);
    platform::getsockname(listener, &a);
    std::uint16_t port = platform::NetworkToHost16(a.sin_port);
    std::atomic<bool> done{false};
    std::thread acceptor([&] {
        std::vector<std::thread> echoes;
        while (!done.load()) {
            SOCKET fd = platform::accept(listener, nullptr);
            if (fd < 0)
                break;
            echoes.emplace_back([fd] {
                std::vector<char> buffer(kItem);
                if (RecvAll(fd, buffer.data(), buffer.size()))
                    SendAll(fd, buffer.data(), buffer.size());
                platform::closesocket(fd);
            });
        }
        for (auto& t : echoes)
            t.join();
    });
    std::vector<std::vector<char>> bodies(clients, std::vector<char>(kItem, 'x'));
    std::vector<std::vector<char>> back(clients, std::vector<char>(kItem));
    for (auto _ : state)
        RunThreads(clients, [&](int i) {
            SOCKET fd = ConnectTo(port);
            bool ok = fd >= 0 && SendAll(fd, bodies[i].data(), kItem) && RecvAll(fd, back[i].data(), kItem);
            platform::closesocket(fd);
            return ok;
        }, state);
    done = true;
    platform::shutdown(listener, platform::SD_BOTH);
    acceptor.join();
    platform::closesocket(listener);
    Report(state, clients);
}

BENCHMARK(BM_ExchangeSendReceive)->Arg(1)->Arg(8)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTcpCopy)->Arg(1)->Arg(8)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunSocketBenchmarks(argc, argv); }
