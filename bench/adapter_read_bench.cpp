// A disc of a few hundred megabytes mounted in a virtual drive of the real adapter
// daemon and read through the SCSI layer as a program does (scsitool read, RVDrive
// reads), beside a plain read of the image in the same run; and the time from mount
// to the first table of contents a program can read.
#include "platform/hostfs.h"
#include "platform/sysinfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The work is done by other processes: every figure is wall-clock time.
constexpr std::int64_t kBlocks = 150000;   // about 300 MB
constexpr std::int64_t kBlockSize = 2048;

std::string root;
std::string letter;

std::string Bin(const char* name) { return std::string(HALVERD_BIN_DIR) + "/" + name; }

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string FirstLine(const std::string& command)
{
    std::string line;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, p))
            line = buffer;
        ::pclose(p);
    }
    return line;
}

void WriteImage(const std::string& path)
{
    std::vector<char> chunk(1 << 20);
    std::uint32_t x = 2654435761u;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    for (std::int64_t left = kBlocks * kBlockSize; left > 0; left -= static_cast<std::int64_t>(chunk.size())) {
        for (auto& c : chunk) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 16);
        }
        std::fwrite(chunk.data(), 1, std::min<std::int64_t>(left, chunk.size()), f);
    }
    std::fclose(f);
}

std::string Ctl(const std::string& args) { return Bin("vdrivectl") + " " + args; }
std::string Disc() { return "'" + root + "/disc'"; }

bool TocReadable() { return Run(Bin("scsitool") + " toc " + letter) == 0; }

void SetUp()
{
    if (!platform::hostfs::CreateTempFolder("halverd-bench-", root)) std::abort();
    for (const char* name : {"home", "machine", "runtime"})
        Run("mkdir -p '" + root + "/" + name + "'");
    Run("chmod 700 '" + root + "/runtime'");
    platform::SetEnvironmentVariable("HALVERD_HOME", (root + "/home").c_str());
    platform::SetEnvironmentVariable("HALVERD_MACHINE", (root + "/machine").c_str());
    platform::SetEnvironmentVariable("HALVERD_RUNTIME", (root + "/runtime").c_str());
    platform::SetEnvironmentVariable("HALVERD_MORVID", Bin("morvid").c_str());
    platform::SetEnvironmentVariable("HALVERD_GAVLIN", Bin("gavlin").c_str());
    WriteImage(root + "/disc.img");
    if (Run(Bin("vdisc") + " image " + Disc() + " '" + root + "/disc.img'") != 0) std::abort();
    if (Run(Ctl("start")) != 0) std::abort();
    letter = FirstLine(Ctl("list")).substr(0, 1);
    if (letter.empty() || Run(Ctl("mount " + letter + " " + Disc())) != 0) std::abort();
    while (!TocReadable())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TearDown()
{
    Run(Ctl("stop"));
    Run("rm -rf '" + root + "'");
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
        if (Run(Bin("scsitool") + " read " + letter + " 0 " + std::to_string(blocks) + " '" + root + "/read.iso'") != 0)
            state.SkipWithError("read failed");
    state.SetBytesProcessed(state.iterations() * blocks * kBlockSize);
}
// Part of the disc, and the whole of it.
BENCHMARK(BM_ScsitoolReadDisc)->Arg(15000)->Arg(kBlocks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SetUp();
    benchmark::RunSpecifiedBenchmarks();
    TearDown();
    benchmark::Shutdown();
    return 0;
}
