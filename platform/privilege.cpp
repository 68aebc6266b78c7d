/*
 * Maps privilege names to ids and Linux capabilities, and keeps the set of ids this process has
 * enabled. A caller looks up a name for its id, then enables, disables or queries by that id. The
 * capability is checked on enabling and again on each query, so membership in the set alone does
 * not make a privilege enabled. Lookup and adjustment report through the last error too; a query
 * leaves it alone.
 */
#include "platform/privilege.h"

#include <linux/capability.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <set>

namespace platform {

namespace {

// Capability numbers start at 0, so a negative value cannot clash with one.
constexpr int everyone = -1;

struct Privilege {
    const char* name;
    int capability;   // everyone: held by every process
};

// The ids are the table positions plus 2, as the system numbers them from 2.
const Privilege privileges[] = {
    {"SeCreateTokenPrivilege", CAP_SYS_ADMIN},
    {"SeAssignPrimaryTokenPrivilege", CAP_SYS_ADMIN},
    {"SeLockMemoryPrivilege", CAP_IPC_LOCK},
    {"SeIncreaseQuotaPrivilege", CAP_SYS_RESOURCE},
    {"SeMachineAccountPrivilege", CAP_SYS_ADMIN},
    {"SeTcbPrivilege", CAP_SYS_ADMIN},
    {"SeSecurityPrivilege", CAP_AUDIT_CONTROL},
    {"SeTakeOwnershipPrivilege", CAP_CHOWN},
    {"SeLoadDriverPrivilege", CAP_SYS_MODULE},
    {"SeSystemProfilePrivilege", CAP_SYS_ADMIN},
    {"SeSystemtimePrivilege", CAP_SYS_TIME},
    {"SeProfileSingleProcessPrivilege", CAP_SYS_ADMIN},
    {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE},
    {"SeCreatePagefilePrivilege", CAP_SYS_ADMIN},
    {"SeCreatePermanentPrivilege", CAP_SYS_ADMIN},
    {"SeBackupPrivilege", CAP_DAC_READ_SEARCH},
    {"SeRestorePrivilege", CAP_DAC_OVERRIDE},
    {"SeShutdownPrivilege", everyone},
    {"SeDebugPrivilege", CAP_SYS_PTRACE},
    {"SeAuditPrivilege", CAP_AUDIT_WRITE},
    {"SeSystemEnvironmentPrivilege", CAP_SYS_ADMIN},
    {"SeChangeNotifyPrivilege", everyone},
    {"SeRemoteShutdownPrivilege", CAP_SYS_BOOT},
    {"SeUndockPrivilege", everyone},
};
// An id is a table position plus this, so a row inserted in the middle shifts the id of each row
// after it. With 24 rows the ids run from 2 to 25; SeShutdownPrivilege, at position 17, is 19.
constexpr std::uint32_t firstId = 2;
constexpr std::uint32_t privilegeCount = sizeof privileges / sizeof privileges[0];

// Guards enabledIds; the table itself is constant and needs no lock.
std::mutex enabledLock;
std::set<std::uint32_t> enabledIds;

const Privilege* Find(const Luid& luid)
{
    // The range is checked before the subtraction, which would otherwise wrap for ids 0 and 1 and
    // index outside the table.
    if (luid.highPart != 0 || luid.lowPart < firstId || luid.lowPart >= firstId + privilegeCount)
        return nullptr;
    return &privileges[luid.lowPart - firstId];
}

bool HasEffectiveCapability(int capability)
{
    // Process id 0 asks about the calling thread, since Linux keeps capabilities per thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Version 3 returns the set as two 32-bit words. CAP_SYS_MODULE is 16, so it is bit 16 of word
    // 0; a capability numbered 37 would be bit 5 of word 1.
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool Held(const Privilege& privilege)
{
    return privilege.capability == everyone || HasEffectiveCapability(privilege.capability);
}

} // namespace

bool LookupPrivilegeValue(const char* name, Luid* luid)
{
    // A null argument skips the search and ends like an unknown name.
    if (name != nullptr && luid != nullptr)
        for (std::uint32_t i = 0; i < privilegeCount; ++i)
            if (strcasecmp(name, privileges[i].name) == 0) {
                *luid = Luid{firstId + i, 0};
                SetLastError(ERROR_SUCCESS);
                return true;
            }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return false;
}

bool AdjustTokenPrivilege(const Luid& luid, bool enable)
{
    const Privilege* privilege = Find(luid);
    if (privilege == nullptr) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return false;
    }
    std::lock_guard<std::mutex> guard(enabledLock);
    // Disabling needs no capability, and erasing an id that was not enabled changes nothing.
    if (!enable) {
        enabledIds.erase(luid.lowPart);
    } else if (Held(*privilege)) {
        enabledIds.insert(luid.lowPart);
    } else {
        SetLastError(ERROR_NOT_ALL_ASSIGNED);
        return true;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool PrivilegeEnabled(const Luid& luid)
{
    const Privilege* privilege = Find(luid);
    if (privilege == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(enabledLock);
    // A capability given up since enabling takes the privilege with it.
    return enabledIds.count(luid.lowPart) != 0 && Held(*privilege);
}

} // namespace platform
