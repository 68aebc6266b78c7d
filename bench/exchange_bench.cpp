// The exchange server on loopback, its data synced to the disk as always: N clients at
// once (1, 8, 100), each sending an item of 1 MB to itself, listing, receiving and
// deleting it, one request per connection as the client does; beside it, in the same
// run, plain loopback TCP moving the same bytes. Prints both rates (medians of three
// runs) and their ratio. A client greeted BUSY tries again (counted as "busy"); an item
// acknowledged but not received back whole counts as "lost". Then one client sends items
// of 10 KB back to back until the server holds nearly its most items, and the rates
// of the first and the last thousand sends are compared.
#include "pellix/server/names.h"
#include "pellix/server/service.h"
#include "pellix/server/settings.h"

#include "platform/hostfs.h"
#include "platform/winsock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
    int retryMs = 10;   // the pause before trying again after a BUSY greeting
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
            std::this_thread::sleep_for(std::chrono::milliseconds(retryMs));
        }
    }
    // A SEND of body to the client itself, acknowledged.
    bool Send(const std::vector<char>& body) const
    {
        std::string reply;
        SOCKET fd = Open(head("SEND") + "To=" + name + "\nFileName=b.qmu\nFileSize=" + std::to_string(body.size()) + "\n",
                         reply);
        bool ok = fd >= 0 && reply == "READY" && SendAll(fd, body.data(), body.size()) && Message(fd) == "SUCCESS";
        platform::closesocket(fd);
        return ok;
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
    explicit Server(int sessions)
    {
        platform::hostfs::CreateTempFolder("exchange-bench-", folder_);
        PELLIXS settings;
        settings.SetOwnServer(folder_.c_str(), "localhost", "");
        settings.Port = 0;
        settings.MaxServiceThread = sessions;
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

// Runs work(i) on n threads at once; false when any failed.
bool RunThreads(int n, const std::function<bool(int)>& work)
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
    return failed.load() == 0;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Items a second through the server: every client sends, lists, receives and deletes
// its own item, rounds times over. With sessions at 0, the usual limit of sessions or as
// many as the pool holds, so that a hundred clients are served at once; a client greeted
// BUSY tries again after retryMs.
double ExchangeRate(int clients, int rounds, int sessions = 0, int retryMs = 10)
{
    if (sessions == 0)
        sessions = clients <= PELLIXS().MaxServiceThread ? PELLIXS().MaxServiceThread : PELLIXPSD::kMaxSessions;
    Server server(sessions);
    std::vector<Client> users;
    for (int i = 0; i < clients; ++i) {
        users.push_back(server.Register(i));
        users.back().retryMs = retryMs;
    }
    std::vector<std::vector<char>> bodies(clients, std::vector<char>(kItem));
    for (int i = 0; i < clients; ++i)
        for (std::size_t k = 0; k < kItem; ++k)
            bodies[i][k] = static_cast<char>(k * 131 + i);
    std::vector<std::vector<char>> back(clients, std::vector<char>(kItem));
    Clock::time_point start = Clock::now();
    bool ok = true;
    for (int r = 0; r < rounds; ++r)
        ok = RunThreads(clients, [&](int i) { return users[i].Round(bodies[i], back[i]); }) && ok;
    double rate = clients * rounds / Seconds(start);
    return ok ? rate : -rate;
}

// The same bytes over plain loopback TCP: a sink that takes 1 MB and sends it back, one
// connection per item.
double TcpRate(int clients, int rounds)
{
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
    Clock::time_point start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        RunThreads(clients, [&](int i) {
            SOCKET fd = ConnectTo(port);
            bool ok = fd >= 0 && SendAll(fd, bodies[i].data(), kItem) && RecvAll(fd, back[i].data(), kItem);
            platform::closesocket(fd);
            return ok;
        });
    double rate = clients * rounds / Seconds(start);
    done = true;
    platform::shutdown(listener, platform::SD_BOTH);
    acceptor.join();
    platform::closesocket(listener);
    return rate;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One client sending small items back to back until the server holds `total`: the
// send rate over the first and the last `window` items.
void SendRates(int total, int window, double& first, double& last)
{
    Server server(PELLIXS().MaxServiceThread);
    Client c = server.Register(0);
    std::vector<char> body(10 * 1000, 'b');
    Clock::time_point start = Clock::now();
    for (int i = 0; i < total; ++i) {
        if (i == window)
            first = window / Seconds(start);
        if (i == total - window)
            start = Clock::now();
        if (!c.Send(body)) {
            std::printf("send %d of %d failed\n", i + 1, total);
            last = 0;
            return;
        }
    }
    last = window / Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    platform::WSADATA data;
    platform::WSAStartup(0x0101, &data);
    // "--quick": one run of each, fewer rounds (a smoke run, not a figure).
    // "--flood": only the flood row below.
    bool quick = false, floodOnly = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::string(argv[i]) == "--quick";
        floodOnly = floodOnly || std::string(argv[i]) == "--flood";
    }
    const int runs = quick ? 1 : 3;
    std::printf("items of 1 MB sent, listed, received and deleted; data synced to the disk of %s\n",
                std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    if (!floodOnly)
        std::printf("%8s %14s %14s %8s %6s %6s\n", "clients", "exchange/s", "tcp/s", "ratio", "busy", "lost");
    for (int clients : {1, 8, 100}) {
        if (floodOnly)
            break;
        const int rounds = quick ? 1 : clients == 1 ? 60 : clients == 8 ? 15 : 3;
        std::vector<double> exchange, tcp;
        busyGreetings = 0;
        lostItems = 0;
        for (int r = 0; r < runs; ++r) {
            // Side by side in the same run, so that both meet the same machine.
            exchange.push_back(ExchangeRate(clients, rounds));
            tcp.push_back(TcpRate(clients, rounds));
        }
        double e = Median(exchange), t = Median(tcp);
        std::printf("%8d %14.1f %14.1f %8.2f %6lld %6lld%s\n", clients, e, t, e / t,
                    static_cast<long long>(busyGreetings.load()), static_cast<long long>(lostItems.load()),
                    e < 0 ? "  (a transfer failed)" : "");
    }
    // A flood: a hundred clients for the usual 8 sessions, each trying again 2 ms after a
    // BUSY greeting, beside 8 clients in the same run; refusals must not starve the
    // sessions being served.
    {
        const int rounds = quick ? 1 : 3;
        std::vector<double> eight, flood;
        busyGreetings = 0;
        lostItems = 0;
        for (int r = 0; r < runs; ++r) {
            eight.push_back(ExchangeRate(8, quick ? 2 : 15));
            flood.push_back(ExchangeRate(100, rounds, PELLIXS().MaxServiceThread, 2));
        }
        double e = Median(eight), f = Median(flood);
        std::printf("flood: 100 clients for %d sessions, retrying every 2 ms: %.1f items/s against %.1f for 8 "
                    "clients: ratio %.2f (busy %lld, lost %lld)%s\n",
                    PELLIXS().MaxServiceThread, f, e, f / e, static_cast<long long>(busyGreetings.load()),
                    static_cast<long long>(lostItems.load()), f < 0 || e < 0 ? "  (a transfer failed)" : "");
    }
    if (floodOnly) {
        platform::WSACleanup();
        return 0;
    }
    const int total = quick ? 600 : 9999;
    const int window = quick ? 100 : 1000;
    double first = 0, last = 0;
    SendRates(total, window, first, last);
    std::printf("items of 10 KB from one client: %.0f sends/s over the first %d, %.0f/s over the last %d "
                "(up to %d stored): ratio %.2f\n",
                first, window, last, window, total, first > 0 ? last / first : 0.0);
    platform::WSACleanup();
    return 0;
}
