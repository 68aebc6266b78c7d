#pragma once
// The uninstaller's helpers: deleting by pattern or a whole folder tree (both only
// below the installed folder), and renaming or deleting files at the next start of
// the system.
#include <string>

// The folder the suite is installed in, as the installation registered it; empty
// when none is.
std::string InstalledFolder();

// Deletes the files and empty folders that match a pattern ("folder\*.*"), unless
// one of them is "setup.cpp"; nothing outside the installed folder.
void DeleteMatching(const std::string& pattern);
// Deletes a folder with everything in it, deepest first, unless it holds
// "setup.cpp"; nothing outside the installed folder.
void DeleteFolderTree(const std::string& folder);

// Renames existing to newName (null: deletes it) when the system starts next; on NT
// through the system's list, on Windows 9x in wininit.ini.
bool RVMoveAtRestart(const std::string& existing, const char* newName);
bool RVDeleteAtRestart(const std::string& file);
