#pragma once
// Real drives through the Linux SCSI generic driver: CD devices listed from sysfs
// (class/scsi_generic/sgN), requests sent with SG_IO on the device node.
#include <string>

#include "platform/scsi.h"

namespace platform::scsi {

class SgBackend : public Backend {
public:
    // sysRoot is where sysfs is mounted, devRoot where the device nodes are; tests
    // point both at a folder of their own.
    SgBackend(std::string sysRoot, std::string devRoot);
    bool OwnAdapter() const override { return false; }
    std::string Identifier() const override { return "SG"; }
    // CD devices (type 5) with host:channel:id:lun as the sort key and the device
    // name ("sg3") as the key.
    std::vector<BackendDevice> List() override;
    // The generic devices' names: a device keeps what it says while its name stays.
    bool ListStamp(std::string& stamp) override;
    bool Execute(const std::string& key, Request& request, Result& result) override;

private:
    std::string sysRoot_;
    std::string devRoot_;
};

// Linux errno and SG_IO outcome to the Windows error a pass-through caller expects.
DWORD SgErrorToWinError(int err);

} // namespace platform::scsi
