#pragma once
// The virtual drive adapter as the suite's programs reach it: a back-end that is
// one adapter of its own, served over the adapter's socket (platform/scsi_wire.h).
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scsi.h"

namespace platform::scsi {

class AdapterClient : public Backend {
public:
    // socketPath empty: the adapter's socket under the current runtime root.
    explicit AdapterClient(std::string socketPath = "");
    bool OwnAdapter() const override { return true; }
    std::string Identifier() const override;
    std::vector<BackendDevice> List() override;
    // The adapter answers a device list on its socket: it runs and serves.
    bool Serving();
    bool Execute(const std::string& key, Request& request, Result& result) override;

private:
    std::string Path() const;
    std::string socketPath_;
    mutable std::mutex lock_;
    std::string identifier_;
    // The last list and the socket it came from (device, inode, change time).
    std::array<long long, 4> listedFrom_{};
    std::vector<BackendDevice> listed_;
};

} // namespace platform::scsi
