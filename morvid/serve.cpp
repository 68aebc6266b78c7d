/*
 * Has the port scan the bus before its socket is served to programs.
 */
#include "morvid/morvid.h"

#include "platform/scsi_wire.h"

namespace morvid {

bool MorvidServe(const std::atomic<bool>* stop)
{
    platform::nt::port::ScanBus();
    return platform::nt::port::Serve(platform::scsi::wire::AdapterSocketPath(), "morvid", stop);
}

} // namespace morvid
