#include "morvid/daemon_run.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/kernelobj.h"
#include "platform/roots.h"

namespace morvid {

int RunAdapterDaemon(const AdapterFlavour& flavour)
{
    // The one adapter of this session, whichever flavour: a second start ends at once.
    platform::HANDLE guard = platform::CreateMutex(false, "KAVRIN morvid adapter");
    if (!guard || platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "%s: already running\n", flavour.Name);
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

    if (!flavour.Start()) {
        std::fprintf(stderr, "%s: the adapter did not start\n", flavour.Name);
        return 1;
    }
    // vdrivectl finds the adapter to stop by this file.
    std::string pidFile = platform::RuntimeRoot() + "/" + flavour.Name + ".pid";
    if (FILE* f = std::fopen(pidFile.c_str(), "w")) {
        std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
        std::fclose(f);
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::thread server([&] {
        if (!flavour.Serve(&stop))
            failed = true;
        // Wakes the signal wait when serving ended on its own.
        if (failed)
            ::kill(::getpid(), SIGTERM);
    });
    int signal = 0;
    sigwait(&signals, &signal);
    stop = true;
    server.join();
    flavour.Unload();
    std::remove(pidFile.c_str());
    platform::CloseHandle(guard);
    if (failed) {
        std::fprintf(stderr, "%s: cannot serve the adapter's socket\n", flavour.Name);
        return 1;
    }
    return 0;
}

} // namespace morvid
