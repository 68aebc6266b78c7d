#pragma once
// The virtual drive adapter as the suite's programs reach it: a back-end that is
// one adapter of its own, served over the adapter's socket (platform/scsi_wire.h).
#include <string>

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
};

} // namespace platform::scsi
