// The recording engine through the real adapter daemon, as cdrec runs it: an image of
// a hundred megabytes written track at once to a blank disc in the recorder and read
// back, beside cp of the same image on this machine. Each run also tells the processor
// time the engine's process and the daemon took, so that the engine's own cost can be
// held against the daemon's.
#include "adapter_bench.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace adapterbench;

constexpr std::int64_t kBlocks = 50000;   // about 100 MB
constexpr std::int64_t kBlockSize = 2048;

std::string letter;
int discs = 0;

std::string Image() { return "'" + root + "/image.iso'"; }

// Processor milliseconds of the children waited for so far.
double ChildCpuMs()
{
    rusage u {};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Processor milliseconds of the daemon, from its pid file and its stat line.
double DaemonCpuMs()
{
    std::ifstream pidFile(root + "/runtime/morvid.pid");
    std::string pid;
    pidFile >> pid;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void MountBlank()
{
    std::string disc = "'" + root + "/disc" + std::to_string(discs++) + "'";
    Run(Ctl("eject " + letter));
    if (Run(Bin("vdisc") + " blank " + disc) != 0 || Run(Ctl("mount " + letter + " " + disc)) != 0) std::abort();
}

void SetUp()
{
    StartAdapter();
    WriteImage(root + "/image.iso", kBlocks * kBlockSize);
    letter = FirstLine(Ctl("list")).substr(0, 1);
    if (letter.empty()) std::abort();
    MountBlank();
}

void BM_CpImage(benchmark::State& state)
{
    for (auto _ : state)
        Run("cp " + Image() + " '" + root + "/copy.iso'");
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlockSize);
}
BENCHMARK(BM_CpImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Times one cdrec command per run; the counters are the processor time per run.
template <class Prepare>
void TimeCdrec(benchmark::State& state, const std::string& args, Prepare prepare)
{
    double engine = 0, daemon = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        const double e0 = ChildCpuMs(), d0 = DaemonCpuMs();
        state.ResumeTiming();
        if (Run(Bin("cdrec") + " " + args) != 0)
            state.SkipWithError("cdrec failed");
        state.PauseTiming();
        engine += ChildCpuMs() - e0;
        daemon += DaemonCpuMs() - d0;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBlocks * kBlockSize);
    state.counters["engine_cpu_ms"] = benchmark::Counter(engine, benchmark::Counter::kAvgIterations);
    state.counters["daemon_cpu_ms"] = benchmark::Counter(daemon, benchmark::Counter::kAvgIterations);
}

void BM_CdrecWrite(benchmark::State& state)
{
    TimeCdrec(state, "write " + letter + " " + Image() + " --tao", MountBlank);
}
BENCHMARK(BM_CdrecWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CdrecRead(benchmark::State& state)
{
    TimeCdrec(state, "read " + letter + " 0 " + std::to_string(kBlocks) + " '" + root + "/back.iso'",
              [] { Run("rm -f '" + root + "/back.iso'"); });
}
BENCHMARK(BM_CdrecRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return adapterbench::Main(argc, argv, SetUp); }
