#pragma once
// Process privileges. A privilege names an act the system keeps from ordinary
// processes; here a process holds one when Linux lets it do that act:
//   SeShutdownPrivilege      restarting or shutting down this computer: held by every
//                            user, as on a workstation (the restart the suite asks for
//                            is that of its own simulated computer)
//   SeChangeNotifyPrivilege  walking folders: held by everyone
//   SeLoadDriverPrivilege    loading kernel modules (CAP_SYS_MODULE)
//   SeBackupPrivilege        reading any file (CAP_DAC_READ_SEARCH)
//   SeRestorePrivilege       writing any file (CAP_DAC_OVERRIDE)
//   SeTakeOwnershipPrivilege taking any file's ownership (CAP_CHOWN)
//   SeDebugPrivilege         tracing any process (CAP_SYS_PTRACE)
//   SeSystemtimePrivilege    setting the clock (CAP_SYS_TIME)
//   SeIncreaseBasePriorityPrivilege  raising priorities (CAP_SYS_NICE)
//   SeSecurityPrivilege      managing the audit log (CAP_AUDIT_CONTROL)
//   SeTcbPrivilege           acting as the system (CAP_SYS_ADMIN)
// A capability counts when it is in the process's effective set at the time of asking.
#include "platform/winerror.h"

#include <cstdint>

namespace platform {

enum : DWORD { ERROR_NOT_ALL_ASSIGNED = 1300, ERROR_NO_SUCH_PRIVILEGE = 1313 };

struct Luid {
    std::uint32_t lowPart = 0;
    std::int32_t highPart = 0;
};

// The id of a privilege name (any letter case); false with ERROR_NO_SUCH_PRIVILEGE
// for a name the system does not know.
bool LookupPrivilegeValue(const char* name, Luid* luid);

// Enables or disables one privilege of this process, as AdjustTokenPrivileges does:
// the call succeeds for any known id, and the last error tells whether it took effect
// (ERROR_SUCCESS) or the process does not hold the privilege (ERROR_NOT_ALL_ASSIGNED).
// False with ERROR_NO_SUCH_PRIVILEGE for an unknown id.
bool AdjustTokenPrivilege(const Luid& luid, bool enable);

// Whether the privilege is enabled in this process now.
bool PrivilegeEnabled(const Luid& luid);

} // namespace platform
