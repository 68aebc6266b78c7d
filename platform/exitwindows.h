#pragma once
// Ending the session of the simulated computer (ExitWindowsEx). The host itself is
// never restarted or shut down: the request is kept in the machine root as the
// computer's pending end, for whoever stands in for the next start, and reported on
// the standard error.
namespace platform {

enum : unsigned { EWX_LOGOFF = 0x0, EWX_SHUTDOWN = 0x1, EWX_REBOOT = 0x2, EWX_FORCE = 0x4, EWX_POWEROFF = 0x8 };

// Records the request; false when it cannot be recorded.
bool ExitWindowsEx(unsigned flags, unsigned reason);
// The flags of this computer's pending end, -1 when none is pending.
int PendingExitWindows();
// Forgets the pending end (the simulated computer has started again).
void ClearPendingExitWindows();

} // namespace platform
