#pragma once
// The daemon around an adapter flavour: one adapter per user session, the pid file
// vdrivectl stops it by, serving until SIGTERM, then unloading every disc.
#include <atomic>

namespace morvid {

struct AdapterFlavour {
    const char* Name;                              // "morvid", "gavlin": traces, pid file
    bool (*Start)();                               // the driver's entry; false: not started
    bool (*Serve)(const std::atomic<bool>* stop);  // serves the adapter's socket
    void (*Unload)();
};

int RunAdapterDaemon(const AdapterFlavour& flavour);

} // namespace morvid
