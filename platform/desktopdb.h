#pragma once
// What the desktop knows of programs and file types: menu entries in the
// applications folder and file types in the shared MIME database, both under the
// user's data folder, with their caches rebuilt by the desktop's own tools
// (update-desktop-database, update-mime-database) where those are installed.
#include <string>
#include <vector>

namespace platform {

struct MimeTypeEntry {
    std::string type;      // "application/x-..."
    std::string comment;   // UTF-8
    std::string pattern;   // "*.ext"
};

// Writes mime/packages/NAME.xml with the types and rebuilds the database.
bool InstallMimePackage(const std::string& name, const std::vector<MimeTypeEntry>& types);
// Removes the package and rebuilds the database; a database left without any
// package is removed whole, as nothing else made it.
bool RemoveMimePackage(const std::string& name);

// A menu entry, not shown in menus, that opens files of the types with a program
// (host path): applications/ID.desktop, with the picture iconHost (a host file; none
// when empty). The entry's name is UTF-8.
bool WriteOpenWithEntry(const std::string& id, const std::string& name, const std::string& programHost,
                        const std::vector<std::string>& mimeTypes, const std::string& iconHost = {});
bool RemoveDesktopEntry(const std::string& id);

// Rebuilds the applications folder's cache of file types; a cache left without any
// entry beside it is removed, and so is an empty applications folder.
void UpdateDesktopDatabase();

} // namespace platform
