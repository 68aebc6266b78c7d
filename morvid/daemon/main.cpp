// morvid: the virtual drive adapter, serving the suite's programs until SIGTERM.
// It runs with the rights of the user who starts it; one adapter per user session.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>
#include <string>
#include <thread>

#include "morvid/morvid.h"
#include "platform/kernelobj.h"
#include "platform/roots.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // The one adapter of this session: a second start ends at once.
    platform::HANDLE guard = platform::CreateMutex(false, "KAVRIN morvid adapter");
    if (!guard || platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "morvid: already running\n");
        return 1;
    }
    // Signals are taken by this thread only, never in the middle of a request.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (morvid::DriverEntry(nullptr, morvid::RegistryPath) != platform::nt::STATUS_SUCCESS) {
        std::fprintf(stderr, "morvid: the adapter did not start\n");
        return 1;
    }
    // vdrivectl finds the adapter to stop by this file.
    std::string pidFile = platform::RuntimeRoot() + "/morvid.pid";
    if (FILE* f = std::fopen(pidFile.c_str(), "w")) {
        std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
        std::fclose(f);
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::thread server([&] {
        if (!morvid::MorvidServe(&stop))
            failed = true;
        // Wakes the signal wait when serving ended on its own.
        if (failed)
            ::kill(::getpid(), SIGTERM);
    });
    int signal = 0;
    sigwait(&signals, &signal);
    stop = true;
    server.join();
    morvid::MorvidUnload();
    std::remove(pidFile.c_str());
    platform::CloseHandle(guard);
    if (failed) {
        std::fprintf(stderr, "morvid: cannot serve the adapter's socket\n");
        return 1;
    }
    return 0;
}
