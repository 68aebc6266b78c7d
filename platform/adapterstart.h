#pragma once
// The virtual drive adapter stands in for a driver the system loaded at boot: its
// daemon (morvid; gavlin on the 9x platform) serves one user's session. A program
// that needs the drives starts it when it does not serve yet, as the driver would
// be there.
#include "platform/winerror.h"

#include <string>

namespace platform {

// "gavlin" on the 9x platform, else "morvid".
std::string AdapterFlavour();
// The daemon to start: HALVERD_MORVID or HALVERD_GAVLIN when set, else the one the
// installer registered as the adapter's driver, else the one beside the calling
// program, else the bare name (looked for on PATH).
std::string AdapterDaemonPath();
// Where a started daemon's messages go.
std::string AdapterLogPath();
bool AdapterServing();
// The adapter's process is there but answers nothing within the time limit (stopped,
// or hung): starting another would not help, and waiting on it does not either.
bool AdapterSilent();

enum class AdapterStart { AlreadyServing, Started, NotStarted, Ended, NoAnswer };
// Starts the daemon unless it serves and waits up to waitMs for it to serve; NoAnswer
// without starting one while a daemon is there but silent.
// NotStarted keeps the reason in GetLastError (and in why, when given, a runtime
// folder that cannot be made); Ended (the daemon ended before it served) gives in why
// the last line it wrote to its log.
AdapterStart StartVirtualAdapter(DWORD waitMs, std::string* why = nullptr);

} // namespace platform
