// A disc of a few hundred megabytes mounted in a virtual drive of the real adapter
// daemon and read through the SCSI layer as a program does (scsitool read, RVDrive
// reads), beside a plain read of the image in the same run; and the time from mount
// to the first table of contents a program can read.
#include "adapter_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

int main(int argc, char** argv) { return adapterbench::Main(argc, argv, SetUp); }
