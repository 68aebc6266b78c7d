// The exchange server on loopback: N clients at once, each sending an item of 1 MB to
// itself and receiving it again, one request per connection as the client does; beside
// it, a plain TCP copy of the same bytes over loopback.
#include "pellix/server/names.h"
#include "pellix/server/service.h"
#include "pellix/server/settings.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kItem = 1 << 20;

int ConnectTo(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool RecvAll(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

std::string Message(int fd)
{
    std::string text;
    char buffer[256];
    for (;;) {
        // Peek, then take exactly up to the NUL so that a body behind it stays.
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_PEEK);
        if (n <= 0)
            return text;
        void* nul = std::memchr(buffer, 0, static_cast<std::size_t>(n));
        std::size_t take = nul ? static_cast<std::size_t>(static_cast<char*>(nul) - buffer) + 1 : static_cast<std::size_t>(n);
        ::recv(fd, buffer, take, 0);
        text.append(buffer, nul ? take - 1 : take);
        if (nul)
            return text;
    }
}

bool SendText(int fd, const std::string& text) { return SendAll(fd, text.c_str(), text.size() + 1); }

struct Client {
    std::uint16_t port;
    std::string name, password;
    std::string head(const char* command) const
    {
        return std::string("PELLIXP 0.04 ") + command + "\nName=" + name + "\nPassword=" + password + "\n";
    }
    // One request on its own connection; the first reply.
    int Open(const std::string& request, std::string& reply) const
    {
        int fd = ConnectTo(port);
        if (fd < 0)
            return -1;
        Message(fd);
        SendText(fd, request);
        reply = Message(fd);
        return fd;
    }
    bool Round(const std::vector<char>& body, std::vector<char>& back) const
    {
        std::string reply;
        int fd = Open(head("SEND") + "To=" + name + "\nFileName=b.qmu\nFileSize=" + std::to_string(body.size()) + "\n",
                      reply);
        bool ok = fd >= 0 && reply == "READY" && SendAll(fd, body.data(), body.size()) && Message(fd) == "SUCCESS";
        ::close(fd);
        fd = Open(head("LIST"), reply);
        std::string index;
        if (fd >= 0 && reply.rfind("SUCCESS ", 0) == 0 && SendText(fd, "READY")) {
            std::string list = Message(fd);
            index = list.substr(0, list.find('|'));
        }
        ::close(fd);
        fd = Open(head("RECV") + "Index=" + index + "\n", reply);
        ok = ok && fd >= 0 && reply == "READY " + std::to_string(body.size()) && SendText(fd, "READY") &&
             RecvAll(fd, back.data(), back.size());
        ::close(fd);
        fd = Open(head("DELETE") + "Index=" + index + "\n", reply);
        ok = ok && reply == "SUCCESS";
        ::close(fd);
        return ok;
    }
};

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

class Server {
public:
    Server()
    {
        char pattern[] = "/tmp/exchange-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        PELLIXS settings;
        settings.SetOwnServer(folder_.c_str(), "localhost", "");
        settings.Port = 0;
        settings.MaxServiceThread = 64;
        service_.Configure(settings);
        service_.Start();
        port_ = service_.ListeningPort();
    }
    ~Server()
    {
        service_.Stop();
        ::nftw(folder_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    Client Register(int i)
    {
        Client c{port_, "", STRING("pw").ToBase64()};
        std::string reply;
        int fd = c.Open("PELLIXP 0.04 REGIST\nName=\nAlias=bench" + std::to_string(i) + "\nPassword=" + c.password + "\n",
                        reply);
        ::close(fd);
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
    std::vector<std::vector<char>> bodies(clients, std::vector<char>(kItem, 'x'));
    std::vector<std::vector<char>> back(clients, std::vector<char>(kItem));
    for (auto _ : state)
        RunThreads(clients, [&](int i) { return users[i].Round(bodies[i], back[i]); }, state);
    Report(state, clients);
}

// The same bytes over plain loopback TCP: a sink that takes 1 MB and sends it back.
void BM_PlainTcpCopy(benchmark::State& state)
{
    int clients = static_cast<int>(state.range(0));
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 64);
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    std::uint16_t port = ntohs(a.sin_port);
    std::atomic<bool> done{false};
    std::thread acceptor([&] {
        std::vector<std::thread> echoes;
        while (!done.load()) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            echoes.emplace_back([fd] {
                std::vector<char> buffer(kItem);
                if (RecvAll(fd, buffer.data(), buffer.size()))
                    SendAll(fd, buffer.data(), buffer.size());
                ::close(fd);
            });
        }
        for (auto& t : echoes)
            t.join();
    });
    std::vector<std::vector<char>> bodies(clients, std::vector<char>(kItem, 'x'));
    std::vector<std::vector<char>> back(clients, std::vector<char>(kItem));
    for (auto _ : state)
        RunThreads(clients, [&](int i) {
            int fd = ConnectTo(port);
            bool ok = fd >= 0 && SendAll(fd, bodies[i].data(), kItem) && RecvAll(fd, back[i].data(), kItem);
            ::close(fd);
            return ok;
        }, state);
    done = true;
    ::shutdown(listener, SHUT_RDWR);
    acceptor.join();
    ::close(listener);
    Report(state, clients);
}

BENCHMARK(BM_ExchangeSendReceive)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTcpCopy)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
