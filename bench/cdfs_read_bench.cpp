// A disc of about 300 MB of incompressible files in a virtual drive of the real
// adapter daemon, read with cat through the CD file system's mount: the first read
// of a freshly loaded disc, and a second one that the kernel's page cache answers.
// Beside them in the same run: cat of the same files from a plain folder, and
// scsitool read of the whole disc through the SCSI layer, the rate the first read
// through the mount is measured against.
#include "adapter_bench.h"

#include "platform/cdfs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace adapterbench;

constexpr int kFiles = 6;
constexpr std::int64_t kFileBytes = 50 << 20;

std::string letter;
std::int64_t discBlocks = 0;
std::int64_t fileBytes = 0;

std::string Disc() { return "'" + root + "/disc'"; }
std::string Mounted() { return root + "/runtime/drives/" + letter; }

// Loads the disc again, so that the mount shows it as a new medium (nothing cached),
// and waits until its files are there.
void Reload()
{
    Run(Ctl("eject " + letter));
    while (::access((Mounted() + "/file1.bin").c_str(), F_OK) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Run(Ctl("mount " + letter + " " + Disc())) != 0) std::abort();
    while (::access((Mounted() + "/file1.bin").c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SetUp()
{
    if (!platform::cdfs::Unavailable().empty()) {
        std::fprintf(stderr, "the CD file system cannot run here: %s\n", platform::cdfs::Unavailable().c_str());
        std::exit(0);
    }
    StartAdapter();
    Run("mkdir -p '" + root + "/files'");
    for (int i = 1; i <= kFiles; ++i)
        WriteImage(root + "/files/file" + std::to_string(i) + ".bin", kFileBytes);
    fileBytes = kFiles * kFileBytes;
    if (Run("xorriso -as mkisofs -quiet -J -o '" + root + "/disc.iso' '" + root + "/files'") != 0) std::abort();
    discBlocks = static_cast<std::int64_t>(std::filesystem::file_size(root + "/disc.iso") / 2048);
    if (Run(Bin("vdisc") + " image " + Disc() + " '" + root + "/disc.iso'") != 0) std::abort();
    Run("rm -f '" + root + "/disc.iso'");
    letter = FirstLine(Ctl("list")).substr(0, 1);
    if (letter.empty() || Run(Ctl("mount " + letter + " " + Disc())) != 0) std::abort();
    while (::access((Mounted() + "/file1.bin").c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void BM_CatPlainFolder(benchmark::State& state)
{
    for (auto _ : state)
        Run("cat '" + root + "/files/'*.bin >/dev/null");
    state.SetBytesProcessed(state.iterations() * fileBytes);
}
BENCHMARK(BM_CatPlainFolder)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ScsitoolReadDisc(benchmark::State& state)
{
    for (auto _ : state) {
        if (Run(Bin("scsitool") + " read " + letter + " 0 " + std::to_string(discBlocks) + " '" + root +
                "/read.iso'") != 0)
            state.SkipWithError("read failed");
        state.PauseTiming();
        Run("rm -f '" + root + "/read.iso'");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * discBlocks * 2048);
}
BENCHMARK(BM_ScsitoolReadDisc)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The first read of each round is of a disc just loaded again.
void BM_CatMountFirstRead(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reload();
        state.ResumeTiming();
        if (Run("cat '" + Mounted() + "/'*.bin >/dev/null") != 0)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}
BENCHMARK(BM_CatMountFirstRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same files again: the medium did not change, its pages are kept.
void BM_CatMountSecondRead(benchmark::State& state)
{
    for (auto _ : state)
        if (Run("cat '" + Mounted() + "/'*.bin >/dev/null") != 0)
            state.SkipWithError("read failed");
    state.SetBytesProcessed(state.iterations() * fileBytes);
}
BENCHMARK(BM_CatMountSecondRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return adapterbench::Main(argc, argv, SetUp); }
