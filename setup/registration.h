#pragma once
// What the installer registers with the system besides its script: the virtual drive
// adapter (the NT service of morvid, or the 9x adapter of gavlin, whose daemon then
// stands for the driver), the cleaning of old start entries and the auto-run list,
// the file cache of Windows 95, and the suite's file types on the desktop.
#include <cstdint>
#include <string>

// Writes the adapter's keys for the running system; false on another system or when
// a value could not be written.
bool RegisterAdapter();
// Removes the adapter's keys and its driver file; on NT the result of deleting the
// service key.
bool UnregisterAdapter();
bool IsAdapterRegistered();
// Stops the adapter's daemon when it runs from the registered driver file, and takes
// its log away; true when none of it runs afterwards.
bool StopRegisteredAdapter();

// Removes the suite's old start entries (all but "KAVRIN Virtual disc system") and,
// on NT, puts one set of the virtual drives into the auto-run exclusions. Always true.
bool PrepareSystem();
// On Windows 95 only, sets the file cache's bounds in SYSTEM.INI from the memory
// (KiB) unless they are set already; true when it wrote them.
bool TuneFileCache(std::uint64_t totalKiB);
// The total physical memory in KiB.
std::uint64_t TotalMemoryKiB();

// The suite's file types (export archives and virtual disc headers) as desktop file
// types opened by the installed main program (Windows form); false when the desktop's
// files could not be written.
bool RegisterFileTypes(const std::string& mainProgram);
void UnregisterFileTypes();
