#include "platform/leftovers.h"

#include "platform/drives.h"
#include "platform/kernelobj_files.h"
#include "platform/roots.h"

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The SCSI placement table is locked only while it changes.
void RemoveUnheldFile(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && kobj::NoHolder(path))
        unlink(path.c_str());
}

void RemoveEmptyFolders(const std::string& root)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(root.c_str())) {
        while (const dirent* entry = readdir(dir))
            names.emplace_back(entry->d_name);
        closedir(dir);
    }
    struct stat st;
    for (const std::string& name : names)
        if (name != "." && name != ".." && lstat((root + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            rmdir((root + "/" + name).c_str());
}

} // namespace

void ClearLeftoverState()
{
    RemoveDefaultDriveTable();
    kobj::SweepFolder("profile-locks");
    // A mutex's ownership file is locked only while owned; it goes with the mutex.
    const std::string mutexes = RuntimeRoot() + "/mutex/";
    kobj::SweepFolder("mutex", [&](const std::string& name) {
        return name.size() <= 4 || name.compare(name.size() - 4, 4, ".own") != 0 ||
               kobj::NoHolder(mutexes + name.substr(0, name.size() - 4));
    });
    kobj::SweepMappings();
    kobj::SweepAtoms();
    // A window's files are not locked; only the id counter goes, once no window is left.
    kobj::SweepFolder("windows", [](const std::string& name) { return name == ".next"; });
    RemoveUnheldFile(RuntimeRoot() + "/scsi-placement");
    RemoveEmptyFolders(RuntimeRoot());
}

} // namespace platform
