#pragma once
// What the adapter benchmarks share: fresh roots, the real adapter daemon started by
// its tool, a disc image of random blocks, and the suite's tools run as a user runs
// them. The work is done by other processes: every figure is wall-clock time.
#include "platform/hostfs.h"
#include "platform/sysinfo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace adapterbench {

inline std::string root;

inline std::string Bin(const char* name) { return std::string(HALVERD_BIN_DIR) + "/" + name; }

inline int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline std::string FirstLine(const std::string& command)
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

inline void WriteImage(const std::string& path, std::int64_t bytes)
{
    std::vector<char> chunk(1 << 20);
    std::uint32_t x = 2654435761u;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    for (std::int64_t left = bytes; left > 0; left -= static_cast<std::int64_t>(chunk.size())) {
        for (auto& c : chunk) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 16);
        }
        std::fwrite(chunk.data(), 1, std::min<std::int64_t>(left, chunk.size()), f);
    }
    std::fclose(f);
}

inline std::string Ctl(const std::string& args) { return Bin("vdrivectl") + " " + args; }

// Fresh roots under a temporary folder, and the daemon started in them.
inline void StartAdapter()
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
    if (Run(Ctl("start")) != 0) std::abort();
}

inline void StopAdapter()
{
    Run(Ctl("stop"));
    Run("rm -rf '" + root + "'");
}

// A benchmark program: the set-up (which starts the adapter), the benchmarks, the end.
inline int Main(int argc, char** argv, void (*setUp)())
{
    benchmark::Initialize(&argc, argv);
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    StopAdapter();
    benchmark::Shutdown();
    return 0;
}

} // namespace adapterbench
