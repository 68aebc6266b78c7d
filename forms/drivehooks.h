#pragma once
// What the drive layer waits for from a program with forms: the store of the
// per-model drive settings (the system INI file) and the window that waits for a
// disc. The program wiring installs them.
void InstallDriveHooks();
void RemoveDriveHooks();
