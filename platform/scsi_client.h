#pragma once
// The virtual drive adapter as the suite's programs reach it: a back-end that is
// one adapter of its own, served over the adapter's socket (platform/scsi_wire.h).
// Connections are kept for the next request, one per thread that has a request
// under way at the same time.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scsi.h"

namespace platform::scsi {

// How the adapter answers a device list: it serves, nothing listens on its socket,
// or its process is there and keeps silent (stopped, or wedged) past the time limit.
enum class AdapterAnswer { Serving, Absent, Silent };

// The time limit of a wait on the adapter before it is taken not to answer:
// HALVERD_ADAPTER_WAIT in milliseconds when set, else 5 seconds.
std::uint32_t AdapterWaitMs();

class AdapterClient : public Backend {
public:
    // socketPath empty: the adapter's socket under the current runtime root.
    explicit AdapterClient(std::string socketPath = "");
    ~AdapterClient() override;
    AdapterClient(const AdapterClient&) = delete;
    AdapterClient& operator=(const AdapterClient&) = delete;
    bool OwnAdapter() const override { return true; }
    std::string Identifier() const override;
    std::vector<BackendDevice> List() override;
    // The socket the last list came from; nothing to list without one.
    bool ListStamp(std::string& stamp) override;
    // The adapter answers a device list on its socket: it runs and serves.
    bool Serving();
    AdapterAnswer Ask();
    bool Execute(const std::string& key, Request& request, Result& result) override;

private:
    std::string Path() const;
    // A kept connection to the adapter behind the socket at path, or a new one; -1
    // with errno set when none can be made.
    int TakeConnection(const std::string& path);
    void KeepConnection(int fd, const std::string& path);
    std::string socketPath_;
    mutable std::mutex lock_;
    std::string identifier_;
    // The last list and the socket it came from (device, inode, change time).
    std::array<long long, 4> listedFrom_{};
    std::vector<BackendDevice> listed_;
    // Idle connections, the socket they lead to and the process that made them (a
    // child after fork must not share them). One that a stopped adapter closed is
    // seen closed when it is taken.
    std::mutex idleLock_;
    std::vector<int> idle_;
    std::string idlePath_;
    long idleOwner_ = 0;
};

} // namespace platform::scsi
