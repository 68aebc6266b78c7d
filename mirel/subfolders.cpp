/*
 * Lists a folder's entries with RVFileNameEnum and keeps the directories, each joined to the
 * folder's path by a backslash.
 */
#include "mirel/subfolders.h"

#include "rvl/rvfind.h"

std::vector<std::string> SubFolders(const std::string& folder)
{
    std::vector<std::string> folders;
    RVFileNameEnum listing(folder.c_str(), "*.*");
    for (int i = 0; i < listing.Count(); ++i) {
        const FindFileData* entry = listing.Item(i);
        if (entry && entry->IsDirectory() && !entry->IsDotEntry()) folders.push_back(folder + "\\" + entry->Name());
    }
    return folders;
}
