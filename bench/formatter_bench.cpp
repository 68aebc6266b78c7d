// Image making against a plain copy of the same tree and against genisoimage making a
// Joliet image of it: a few thousand files, a few hundred megabytes. Reports bytes per
// second for each; the goal is an image faster than genisoimage's, from the tool with
// its final sync included, and within 1.5 times the copy.
#include "disc/fixedtext.h"
#include "disc/formatter/Cdfsfmt.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/sysinfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string root;
std::uint64_t treeBytes = 0;

void WriteBytes(const std::string& path, std::size_t bytes, unsigned seed)
{
    std::vector<char> data(bytes);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    treeBytes += bytes;
}

// 3000 files in 150 folders: many small ones and some of a few megabytes.
void MakeTree()
{
    if (!platform::hostfs::CreateTempFolder("halverd-bench-", root)) std::abort();
    platform::SetEnvironmentVariable("HALVERD_HOME", (root + "/home").c_str());
    const std::string tree = root + "/tree";
    platform::hostfs::CreateFolder(tree);
    for (int d = 0; d < 150; ++d) {
        const std::string folder = tree + "/folder " + std::to_string(d);
        platform::hostfs::CreateFolder(folder);
        for (int f = 0; f < 20; ++f) {
            const unsigned seed = unsigned(d * 20 + f);
            const std::size_t bytes = f == 0 ? 2 * 1024 * 1024 + seed : 1000 + (seed * 7919u) % 60000;
            WriteBytes(folder + "/file " + std::to_string(f) + ".dat", bytes, seed);
        }
    }
}

void BM_FormatImage(benchmark::State& state)
{
    std::string source, image;
    platform::HostToWinPath(root + "/tree", source);
    platform::HostToWinPath(root + "/image.iso", image);
    for (auto _ : state) {
        RVList<DITEM> items;
        SetFixedText(items.Add()->SourcePath, source);
        TThreadCdfsFormatter f;
        f.Items = &items;
        f.FileSystem = FS_JOLIET;
        f.ImageFile = image.c_str();
        f.Resume();
        while (f.DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        }
        f.WaitFor();
        if (f.Status != CDFS_DONE) state.SkipWithError("the formatter failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * treeBytes));
    platform::hostfs::RemoveFile(root + "/image.iso");
}
BENCHMARK(BM_FormatImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CopyTree(benchmark::State& state)
{
    const std::string command = "cp -r '" + root + "/tree' '" + root + "/copy' && rm -rf '" + root + "/copy'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * treeBytes));
}
BENCHMARK(BM_CopyTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The tool as a user runs it: the image made whole under a temporary name, synced to
// the disk, then put in place. genisoimage below leaves its image unsynced.
void BM_MkimageTool(benchmark::State& state)
{
    const std::string command = std::string(HALVERD_BIN_DIR) + "/mkimage '" + root + "/tree' '" + root + "/tool.iso' >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("mkimage failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * treeBytes));
    platform::hostfs::RemoveFile(root + "/tool.iso");
}
BENCHMARK(BM_MkimageTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Genisoimage(benchmark::State& state)
{
    if (std::system("command -v genisoimage >/dev/null 2>&1") != 0) {
        state.SkipWithError("genisoimage is not installed");
        return;
    }
    const std::string command = "genisoimage -quiet -J -joliet-long -o '" + root + "/peer.iso' '" + root + "/tree'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("genisoimage failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * treeBytes));
    platform::hostfs::RemoveFile(root + "/peer.iso");
}
BENCHMARK(BM_Genisoimage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    MakeTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::hostfs::RemoveTree(root);
    return 0;
}
