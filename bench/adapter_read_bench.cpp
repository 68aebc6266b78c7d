// A disc of a few hundred megabytes mounted in a virtual drive of the real adapter
// daemon and read through the SCSI layer as a program does (scsitool read, RVDrive
// reads in this process), beside a plain read of the image and the anchor (one
// process answering the same 48 KB requests over a Unix socket) in the same run; the
// time a mount takes to return and to the first table of contents a program can
// read; and the time the adapter takes to stop. HALVERD_PLATFORM=9x runs it all
// against the 9x flavour.
#include "adapter_bench.h"

#include "platform/scsi.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/drives.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace adapterbench;

constexpr std::int64_t kBlocks = 150000;   // about 300 MB
constexpr std::int64_t kBlockSize = 2048;

std::string letter;
pid_t anchor = -1;

// The anchor: what the adapter's architecture reaches on this machine. One process
// answers requests of 24 blocks (the drive's transfer limit) from the image over a
// Unix socket, one round trip each, with a positioned read into a kept buffer; its
// client writes what it gets to a file, as scsitool does.
constexpr std::int64_t kTransferBlocks = 24;
constexpr std::size_t kTransferBytes = kTransferBlocks * kBlockSize;

std::string AnchorSocket() { return root + "/runtime/anchor"; }

// All n bytes read into, or written from, p.
bool Whole(int fd, void* p, std::size_t n, bool write)
{
    auto* at = static_cast<char*>(p);
    while (n > 0) {
        ssize_t done = write ? ::write(fd, at, n) : ::read(fd, at, n);
        if (done <= 0)
            return false;
        at += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}
bool ReadFull(int fd, void* to, std::size_t n) { return Whole(fd, to, n, false); }
bool WriteFull(int fd, void* from, std::size_t n) { return Whole(fd, from, n, true); }

sockaddr_un AnchorAddress()
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", AnchorSocket().c_str());
    return a;
}

void StartAnchor()
{
    int listenFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = AnchorAddress();
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 4) != 0)
        std::abort();
    anchor = ::fork();
    if (anchor != 0) {
        ::close(listenFd);
        return;
    }
    int image = ::open((root + "/disc.img").c_str(), O_RDONLY);
    std::vector<char> buffer(kTransferBytes);
    for (int c; (c = ::accept(listenFd, nullptr, nullptr)) >= 0; ::close(c)) {
        std::uint64_t request[2];   // offset, length
        while (ReadFull(c, request, sizeof request) && request[1] <= buffer.size()) {
            if (::pread(image, buffer.data(), request[1], static_cast<off_t>(request[0])) < 0 ||
                !WriteFull(c, buffer.data(), request[1]))
                break;
        }
    }
    ::_exit(0);
}

void StopAnchor()
{
    if (anchor > 0) {
        ::kill(anchor, SIGTERM);
        ::waitpid(anchor, nullptr, 0);
    }
}

bool AnchorRead(std::int64_t blocks)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = AnchorAddress();
    FILE* out = std::fopen((root + "/anchor.iso").c_str(), "wb");
    bool ok = fd >= 0 && out && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    std::vector<char> buffer(kTransferBytes);
    for (std::int64_t done = 0; ok && done < blocks; done += kTransferBlocks) {
        std::uint64_t request[2] = {static_cast<std::uint64_t>(done * kBlockSize),
                                    static_cast<std::uint64_t>(std::min(kTransferBlocks, blocks - done) * kBlockSize)};
        ok = WriteFull(fd, request, sizeof request) && ReadFull(fd, buffer.data(), request[1]) &&
             std::fwrite(buffer.data(), 1, request[1], out) == request[1];
    }
    if (out)
        std::fclose(out);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool ScsitoolRead(std::int64_t blocks)
{
    // The disc holds no file system, so its copy is no image that scsitool replaces unasked.
    return Run(Bin("scsitool") + " read --force " + letter + " 0 " + std::to_string(blocks) + " '" + root + "/read.iso'") == 0;
}

std::string Disc() { return "'" + root + "/disc'"; }

bool TocReadable() { return Run(Bin("scsitool") + " toc " + letter) == 0; }

void SetUp()
{
    StartAdapter();
    WriteImage(root + "/disc.img", kBlocks * kBlockSize);
    if (Run(Bin("vdisc") + " image " + Disc() + " '" + root + "/disc.img'") != 0) std::abort();
    letter = FirstLine(Ctl("list")).substr(0, 1);
    if (letter.empty() || Run(Ctl("mount " + letter + " " + Disc())) != 0) std::abort();
    while (!TocReadable())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StartAnchor();
}

void BM_CatImage(benchmark::State& state)
{
    for (auto _ : state)
        Run("cat '" + root + "/disc.img' >/dev/null");
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlockSize);
}
BENCHMARK(BM_CatImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScsitoolReadDisc(benchmark::State& state)
{
    const std::int64_t blocks = state.range(0);
    for (auto _ : state)
        if (!ScsitoolRead(blocks))
            state.SkipWithError("read failed");
    state.SetBytesProcessed(state.iterations() * blocks * kBlockSize);
}
// Part of the disc, and the whole of it.
BENCHMARK(BM_ScsitoolReadDisc)->Arg(15000)->Arg(kBlocks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AnchorReadDisc(benchmark::State& state)
{
    for (auto _ : state)
        if (!AnchorRead(kBlocks))
            state.SkipWithError("anchor read failed");
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlockSize);
}
BENCHMARK(BM_AnchorReadDisc)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// scsitool read of the whole disc against the anchor, alternating, medians of three:
// the share of what its architecture reaches that the adapter's road gets.
void BM_ScsitoolToAnchor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](auto read) {
        Clock::time_point start = Clock::now();
        bool ok = read(kBlocks);
        return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1.0;
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (auto _ : state) {
        std::vector<double> tool, anchorTimes;
        for (int round = 0; round < 3; ++round) {
            anchorTimes.push_back(seconds(AnchorRead));
            tool.push_back(seconds(ScsitoolRead));
        }
        if (*std::min_element(tool.begin(), tool.end()) < 0 ||
            *std::min_element(anchorTimes.begin(), anchorTimes.end()) < 0) {
            state.SkipWithError("read failed");
            break;
        }
        const double megabytes = static_cast<double>(kBlocks * kBlockSize) / 1e6;
        state.counters["scsitool_MBps"] = megabytes / median(tool);
        state.counters["anchor_MBps"] = megabytes / median(anchorTimes);
        state.counters["ratio"] = median(anchorTimes) / median(tool);
    }
}
BENCHMARK(BM_ScsitoolToAnchor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The drive object's reads, in the steps the tools and the copier read in.
void BM_DriveReadDisc(benchmark::State& state)
{
    const std::int64_t blocks = state.range(0);
    constexpr int kStep = 240;
    platform::scsi::Device device;
    if (AspiOpen() != 0 || !platform::scsi::FindDeviceByLetter(letter[0], device)) {
        state.SkipWithError("no drive");
        return;
    }
    RVSetVirtualAdapter(AspiVirtualAdapter());
    {
        RVDrive drive(AspiMakeDeviceId(device.adapter, device.target, device.lun));
        drive.SetBlockMode(0x10, 2048);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kStep) * 2048);
        for (auto _ : state)
            for (std::int64_t done = 0; done < blocks; done += kStep) {
                int n = static_cast<int>(std::min<std::int64_t>(kStep, blocks - done));
                if (!drive.Read(static_cast<int>(done), n, 2048, buffer.data())) {
                    state.SkipWithError("read failed");
                    break;
                }
            }
    }
    AspiClose();
    state.SetBytesProcessed(state.iterations() * blocks * kBlockSize);
}
BENCHMARK(BM_DriveReadDisc)->Arg(15000)->Arg(kBlocks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// How long vdrivectl mount takes to return.
void BM_Mount(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Run(Ctl("eject " + letter));
        state.ResumeTiming();
        Run(Ctl("mount " + letter + " " + Disc()));
    }
}
BENCHMARK(BM_Mount)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MountToToc(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Run(Ctl("eject " + letter));
        state.ResumeTiming();
        Run(Ctl("mount " + letter + " " + Disc()));
        while (!TocReadable())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
BENCHMARK(BM_MountToToc)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// How long vdrivectl stop takes to return with a disc mounted; the adapter is started
// again, its disc mounted, between the rounds.
void BM_StopAdapter(benchmark::State& state)
{
    for (auto _ : state) {
        Run(Ctl("stop"));
        state.PauseTiming();
        if (Run(Ctl("start")) != 0 || Run(Ctl("mount " + letter + " " + Disc())) != 0)
            state.SkipWithError("the adapter did not start again");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StopAdapter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    int result = adapterbench::Main(argc, argv, SetUp);
    StopAnchor();
    return result;
}
