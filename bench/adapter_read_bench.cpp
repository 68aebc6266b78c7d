// A disc of a few hundred megabytes mounted in a virtual drive of the real adapter
// daemon and read through the SCSI layer as a program does (scsitool read, RVDrive
// reads in this process), beside a plain read of the image in the same run; the
// time a mount takes to return and to the first table of contents a program can
// read; and the time the adapter takes to stop. HALVERD_PLATFORM=9x runs it all
// against the 9x flavour.
#include "adapter_bench.h"

#include "platform/scsi.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/drives.h"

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

int main(int argc, char** argv) { return adapterbench::Main(argc, argv, SetUp); }
