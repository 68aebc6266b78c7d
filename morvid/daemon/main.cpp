// morvid: the virtual drive adapter, serving the suite's programs until SIGTERM.
// It runs with the rights of the user who starts it; one adapter per user session.
#include "morvid/daemon_run.h"
#include "morvid/morvid.h"

namespace {

bool Start() { return morvid::DriverEntry(nullptr, morvid::RegistryPath) == platform::nt::STATUS_SUCCESS; }

} // namespace

int main()
{
    return morvid::RunAdapterDaemon({"morvid", Start, morvid::MorvidServe, morvid::MorvidUnload});
}
