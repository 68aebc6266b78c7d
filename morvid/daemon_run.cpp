#include "morvid/daemon_run.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/daemon.h"
#include "platform/kernelobj.h"
#include "scsi/cdfsservice.h"

namespace morvid {

int RunAdapterDaemon(const AdapterFlavour& flavour)
{
    // The one adapter of this session, whichever flavour: a second start ends at once.
    platform::HANDLE guard = platform::CreateMutex(false, "KAVRIN morvid adapter");
    if (!guard || platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "%s: already running\n", flavour.Name);
        return 1;
    }
    // Stop requests are taken by this thread only, never in the middle of a request.
    platform::HoldStopRequests();

    if (!flavour.Start()) {
        std::fprintf(stderr, "%s: the adapter did not start\n", flavour.Name);
        return 1;
    }
    // vdrivectl finds the adapter to stop by this file.
    platform::WritePidFile(flavour.Name);
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::thread server([&] {
        if (!flavour.Serve(&stop))
            failed = true;
        // Wakes the wait when serving ended on its own.
        if (failed)
            platform::RaiseStopRequest();
    });
    // The system's CD file system shows the drives' discs while the adapter runs.
    CdFileSystem cdfs(flavour.Name);
    cdfs.Start();
    platform::WaitForStopRequest();
    cdfs.Stop();
    stop = true;
    server.join();
    flavour.Unload();
    platform::RemovePidFile(flavour.Name);
    platform::CloseHandle(guard);
    if (failed) {
        std::fprintf(stderr, "%s: cannot serve the adapter's socket\n", flavour.Name);
        return 1;
    }
    return 0;
}

} // namespace morvid
