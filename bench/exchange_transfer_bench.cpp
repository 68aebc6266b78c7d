// One item of 200 MB through the exchange client and server on loopback, as pellix
// moves it: sent, its progress read every 200 ms as the window shows it, received
// into a file; and the same item stopped half-way while sent and while received.
// Counters: the progress steps the window shows in a whole run; items or files a
// stopped send left on the server (half_items, must be 0); bytes of a stopped
// receive's item missing from the server afterwards (missing_bytes, must be 0).
#include "pellix/client/client.h"
#include "pellix/server/service.h"
#include "pellix/server/settings.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/winsock.h"
#include "socket_bench_main.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t kItem = 200u * 1000u * 1000u;
constexpr auto kShowEvery = std::chrono::milliseconds(200);

std::string SuitePath(const std::string& hostPath)
{
    std::string path;
    platform::HostToWinPath(hostPath, path);
    return path;
}

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(entry.path().string());
    return names;
}

class Exchange {
public:
    Exchange()
    {
        platform::hostfs::CreateTempFolder("exchange-transfer-bench-", folder_);
        std::filesystem::create_directory(folder_ + "/server");
        PELLIXS settings;
        settings.SetOwnServer((folder_ + "/server").c_str(), "localhost", "");
        settings.Port = 0;
        service_.Configure(settings);
        service_.Start();
        host_ = "127.0.0.1:" + std::to_string(service_.ListeningPort());
        user_.Alias = "bencher";
        user_.Password = STRING("pw").ToBase64();
        PELLIXP client(user_);
        if (!client.Connect(host_.c_str()) || !client.Regist(user_, nullptr))
            user_.Name.clear();
        // A file of the item's size with bytes that differ from block to block.
        std::ofstream out(File("item.qmu"), std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::uint32_t at = 0; at < kItem; at += block.size()) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((at >> 20) * 31 + i * 7);
            out.write(block.data(), std::min<std::streamsize>(block.size(), kItem - at));
        }
    }
    ~Exchange()
    {
        service_.Stop();
        platform::hostfs::RemoveTree(folder_);
    }
    bool Ready() const { return !user_.Name.IsEmpty(); }
    std::string File(const char* name) const { return folder_ + "/" + name; }
    std::string ServerFolder() const { return folder_ + "/server"; }

    // Starts a send of the item to the user; null when the server refused it.
    std::unique_ptr<PELLIXP> StartSend()
    {
        auto client = std::make_unique<PELLIXP>(user_);
        PELLIXD item;
        item.Sender = user_.Name;
        item.To.Set(user_.Name.c_str());
        item.FileName = "item.qmu";
        item.FileSize = kItem;
        item.Path = SuitePath(File("item.qmu"));
        if (!client->Connect(host_.c_str()) || !client->Send(item))
            return nullptr;
        return client;
    }
    std::unique_ptr<PELLIXP> StartRecv(const PELLIXD& listed, const char* target)
    {
        auto client = std::make_unique<PELLIXP>(user_);
        PELLIXD item = listed;
        item.Path = SuitePath(File(target));
        if (!client->Connect(host_.c_str()) || !client->Recv(item))
            return nullptr;
        return client;
    }
    // The server lists an item once its body is stored, a moment after the sender's
    // last byte: the list once it holds count items, or after 10 s.
    PELLIXDS Listed(std::size_t count)
    {
        PELLIXDS list;
        for (int i = 0; i < 200 && (list = List()).Count() != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return list;
    }
    PELLIXDS List()
    {
        PELLIXDS list;
        PELLIXP client(user_);
        if (client.Connect(host_.c_str()))
            client.List(list);
        return list;
    }
    bool DeleteAll()
    {
        PELLIXDS list = List();
        for (std::size_t i = 0; i < list.Count(); ++i) {
            PELLIXP client(user_);
            if (!client.Connect(host_.c_str()) || !client.Delete(list[i]))
                return false;
        }
        return true;
    }

private:
    std::string folder_;
    PELLIXPSD service_;
    std::string host_;
    PELLIXU user_;
};

// Reads the progress as the window does until the transfer ends or stopAt bytes are
// done (then stops it, having looked every millisecond to stop it near there); the
// end state. steps: the distinct progress values seen.
std::uint32_t Watch(PELLIXP& client, std::uint32_t stopAt, int& steps)
{
    const auto every = stopAt > kItem ? kShowEvery : std::chrono::milliseconds(1);
    std::uint32_t last = 0;
    bool stopped = false;
    while (client.GetState() & PELLIXP::StatePending) {
        std::uint32_t total = 0, done = 0;
        client.GetProgress(total, done);
        if (done != last)
            ++steps;
        last = done;
        if (!stopped && done >= stopAt) {
            client.Cancel();
            stopped = true;
        }
        std::this_thread::sleep_for(stopped ? std::chrono::milliseconds(1) : every);
    }
    return client.GetState();
}

void BM_SendAndReceive200MB(benchmark::State& state)
{
    Exchange exchange;
    if (!exchange.Ready())
        return state.SkipWithError("no exchange server");
    int steps = 0;
    for (auto _ : state) {
        auto send = exchange.StartSend();
        if (!send || !(Watch(*send, kItem + 1, steps) & PELLIXP::StateDone))
            return state.SkipWithError("the send failed");
        send.reset();
        PELLIXDS list = exchange.Listed(1);
        if (list.Count() != 1 || list[0].FileSize != kItem)
            return state.SkipWithError("the item is not listed whole");
        auto recv = exchange.StartRecv(list[0], "received.qmu");
        if (!recv || !(Watch(*recv, kItem + 1, steps) & PELLIXP::StateDone))
            return state.SkipWithError("the receive failed");
        recv.reset();
        state.PauseTiming();
        const bool same = std::filesystem::file_size(exchange.File("received.qmu")) == kItem;
        const bool deleted = exchange.DeleteAll();
        state.ResumeTiming();
        if (!same || !deleted)
            return state.SkipWithError("the received file differs or the item stays");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kItem);
    state.counters["progress_steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
}

void BM_StopHalfWay200MB(benchmark::State& state)
{
    Exchange exchange;
    if (!exchange.Ready())
        return state.SkipWithError("no exchange server");
    int steps = 0;
    std::int64_t halfItems = 0, missingBytes = 0;
    // A whole item for the stopped receives.
    auto whole = exchange.StartSend();
    if (!whole || !(Watch(*whole, kItem + 1, steps) & PELLIXP::StateDone))
        return state.SkipWithError("the first send failed");
    whole.reset();
    PELLIXDS kept = exchange.Listed(1);
    if (kept.Count() != 1)
        return state.SkipWithError("the first item is not listed");
    const std::set<std::string> files = FilesIn(exchange.ServerFolder());
    for (auto _ : state) {
        auto send = exchange.StartSend();
        if (!send || !(Watch(*send, kItem / 2, steps) & PELLIXP::StateStopped))
            return state.SkipWithError("the send was not stopped");
        send.reset();
        auto recv = exchange.StartRecv(kept[0], "partial.qmu");
        if (!recv || !(Watch(*recv, kItem / 2, steps) & PELLIXP::StateStopped))
            return state.SkipWithError("the receive was not stopped");
        recv.reset();
        state.PauseTiming();
        // The server drops a stopped body when its session ends.
        for (int i = 0; i < 200 && FilesIn(exchange.ServerFolder()) != files; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PELLIXDS list = exchange.List();
        halfItems += static_cast<std::int64_t>(list.Count()) - 1;
        for (const std::string& name : FilesIn(exchange.ServerFolder()))
            halfItems += files.count(name) == 0;
        if (list.Count() >= 1)
            missingBytes += static_cast<std::int64_t>(kItem) - list[0].FileSize;
        state.ResumeTiming();
    }
    state.counters["half_items"] = static_cast<double>(halfItems);
    state.counters["missing_bytes"] = static_cast<double>(missingBytes);
    if (halfItems != 0 || missingBytes != 0)
        state.SkipWithError("a stopped transfer left a half item or spoiled the whole one");
}

BENCHMARK(BM_SendAndReceive200MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopHalfWay200MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunSocketBenchmarks(argc, argv); }
