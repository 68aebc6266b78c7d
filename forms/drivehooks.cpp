/*
 * Hands the drive layer two objects with static lifetime: a store that keeps drive settings in the
 * system INI file, and callbacks that wait for a disc. InstallDriveHooks passes their addresses,
 * and RemoveDriveHooks replaces them with null. Between the two calls, reads and writes go through
 * a store opened for that one call, and a wait opens its own window.
 */
#include "forms/drivehooks.h"

#include "forms/waitready_form.h"
#include "forms/writerservices.h"
#include "common/keeper.h"
#include "rvl/rvpath.h"
#include "scsi/drivemode.h"
#include "scsi/drives.h"

namespace {

// The system INI file as the keeper names it at the time of each call; without a
// keeper every list is empty.
class SystemIniStore : public RVDriveModeStore {
public:
    std::vector<std::string> ReadList(const std::string& section, const std::string& key) override
    {
        return SystemIniPath ? RVIniDriveModeStore(SystemIniPath->CStr()).ReadList(section, key)
                             : std::vector<std::string>{};
    }
    bool WriteList(const std::string& section, const std::string& key, const std::vector<std::string>& list) override
    {
        // Without a keeper the write reports false and stores nothing.
        return SystemIniPath && RVIniDriveModeStore(SystemIniPath->CStr()).WriteList(section, key, list);
    }
};

SystemIniStore store;

const RVWaitReadyHooks waitHooks{
    [](bool on) {
        if (Writer().EnableMainte)
            Writer().EnableMainte(on);
    },
    [] { return Writer().ProjectKind ? Writer().ProjectKind() : 0; },
    [](RVDrive& drive) {
        // The form lives just for this one wait, owned by the main form when there is one.
        TFormWaitReady form(vcl::Application ? vcl::Application->MainForm() : nullptr);
        return form.WaitForDisc(&drive);
    },
};

} // namespace

void InstallDriveHooks()
{
    RVSetDriveModeStore(&store);
    RVSetWaitReadyHooks(&waitHooks);
}

void RemoveDriveHooks()
{
    RVSetDriveModeStore(nullptr);
    RVSetWaitReadyHooks(nullptr);
}
