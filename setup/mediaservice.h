#pragma once
// The media information service the main program installs for itself at its start.

// Stops the service, waits for its end and removes it with its status and log, so that
// nothing starts the program the uninstall deletes; true when no such service is left.
bool UnregisterMediaService();
