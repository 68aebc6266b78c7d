#pragma once
// Where the suite keeps its state. Every root comes from the environment, so that
// tests are hermetic and several simulated computers can share one machine.
#include <string>

namespace platform {

// The user's own folder on the host: $HOME, else the account's home folder.
std::string UserHomeFolder();
// Per-user data (HKEY_CURRENT_USER, user files): $HALVERD_HOME, default ~/.local/share/halverd.
std::string HomeRoot();
// Per-computer data (HKEY_LOCAL_MACHINE, shares, services, drive table):
// $HALVERD_MACHINE, default $HALVERD_HOME/machine.
std::string MachineRoot();
// Sockets and locks: $HALVERD_RUNTIME, default $XDG_RUNTIME_DIR/halverd, or a
// private folder under /tmp named after the user id.
std::string RuntimeRoot();
// The computer's name: $HALVERD_COMPUTERNAME, default the host name; upper case,
// at most 15 characters.
std::string ComputerName();

// Creates the folder and its parents with the given mode; true when it exists afterwards.
bool EnsureDirectory(const std::string& hostPath, unsigned mode = 0700);

} // namespace platform
