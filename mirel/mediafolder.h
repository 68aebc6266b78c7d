#pragma once
// The files of a new media information folder: the folder itself and its first
// catalogue file, which names the folder's owner.
#include <string>

// One new folder in an existing one; false when it cannot be made.
bool MakeMediaFolder(const std::string& path);
// Removes a folder made here that stays empty.
bool RemoveMediaFolder(const std::string& path);
// Writes the catalogue file unless the folder holds one; false when it cannot.
bool WriteFirstCatalogue(const std::string& folder, const std::string& owner, const std::string& name,
                         const std::string& comment);
