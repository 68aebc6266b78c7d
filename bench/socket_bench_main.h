#pragma once
// The main() of a benchmark program that uses the socket layer: it is started and
// cleaned up around the runs, as a program using sockets does.
#include "platform/winsock.h"

#include <benchmark/benchmark.h>

inline int RunSocketBenchmarks(int argc, char** argv)
{
    platform::WSADATA data;
    platform::WSAStartup(0x0101, &data);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::WSACleanup();
    return 0;
}
