#pragma once
// The uninstaller's helpers: deleting by pattern or a whole folder tree (both only
// below the installed folder), and renaming or deleting files at the next start of
// the system.
#include <string>

// A whole file's bytes; opened says whether it could be read.
std::string ReadWholeFile(const std::string& path, bool& opened);

// The folder the suite is installed in, as the installation registered it; empty
// when none is.
std::string InstalledFolder();

// Deletes the files and empty folders that match a pattern ("folder\*.*"), unless
// one of them is "setup.cpp"; nothing outside the installed folder.
void DeleteMatching(const std::string& pattern);
// Deletes a folder with everything in it, deepest first, unless it holds
// "setup.cpp"; nothing outside the installed folder.
void DeleteFolderTree(const std::string& folder);

// Removes the folders above the install folder that the installation made and left
// empty (only below the program-files folder, where no folder is the user's).
void RemoveEmptyParents(const std::string& installFolder);
// The disc manager's files outside the install folder: its status file in the
// machine's state folder (where an installation in a host folder keeps it) and the
// copy of the exchange program beside the discs in discFolder. The discs stay; each
// folder goes only when nothing is left in it.
void RemoveManagerFiles(const std::string& discFolder);
// Removes the key when it has neither values nor keys below it.
void RemoveEmptyKey(bool machine, const char* path);

// Renames existing to newName (null: deletes it) when the system starts next; on NT
// through the system's list, on Windows 9x in wininit.ini.
bool RVMoveAtRestart(const std::string& existing, const char* newName);
bool RVDeleteAtRestart(const std::string& file);
