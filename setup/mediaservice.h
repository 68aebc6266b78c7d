#pragma once
// The media information service the main program installs for itself at its start.

// Stops the service and removes it, so that nothing starts the program the uninstall
// deletes; true when no such service is left.
bool UnregisterMediaService();
