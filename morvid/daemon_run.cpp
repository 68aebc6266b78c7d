#include "morvid/daemon_run.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/daemon.h"
#include "platform/kernelobj.h"
#include "platform/roots.h"
#include "platform/scsi_wire.h"
#include "platform/winerror.h"
#include "scsi/cdfsservice.h"

namespace morvid {

namespace {

// Three drives with a disc of many track files each, the CD file system and the
// programs' connections, with room to spare.
constexpr std::uint64_t kOpenFilesNeeded = 256;

} // namespace

int RunAdapterDaemon(const AdapterFlavour& flavour)
{
    // The one adapter of this session, whichever flavour: a second start ends at once.
    platform::HANDLE guard = platform::CreateMutex(false, "KAVRIN morvid adapter");
    if (!guard) {
        std::fprintf(stderr, "%s: cannot take the adapter's lock in %s: %s\n", flavour.Name,
                     platform::RuntimeRoot().c_str(), platform::ErrorText(platform::GetLastError()).c_str());
        return 1;
    }
    if (platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "%s: already running\n", flavour.Name);
        return 1;
    }
    // Each drive keeps its disc's files open, and each program its socket: with too
    // few files allowed every mount would fail later as if its disc were damaged.
    std::uint64_t allowed = 0;
    if (!platform::RaiseOpenFileLimit(kOpenFilesNeeded, allowed)) {
        std::fprintf(stderr, "%s: the adapter needs %llu open files and may have only %llu (ulimit -n)\n",
                     flavour.Name, static_cast<unsigned long long>(kOpenFilesNeeded), static_cast<unsigned long long>(allowed));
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
    std::atomic<platform::DWORD> reason{platform::ERROR_SUCCESS};
    std::thread server([&] {
        if (!flavour.Serve(&stop)) {
            reason = platform::GetLastError();
            failed = true;
        }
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
        // A socket's path has room for 107 bytes only, which a deep runtime folder passes.
        const std::string why = reason == platform::ERROR_FILENAME_EXCED_RANGE
                                    ? "its path is longer than the 107 bytes a socket's path may have; set "
                                      "HALVERD_RUNTIME to a shorter folder"
                                    : platform::ErrorText(reason);
        std::fprintf(stderr, "%s: cannot serve the adapter's socket %s: %s\n", flavour.Name,
                     platform::scsi::wire::AdapterSocketPath().c_str(), why.c_str());
        return 1;
    }
    return 0;
}

} // namespace morvid
