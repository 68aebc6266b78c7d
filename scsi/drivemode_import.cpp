// The one-time import of an old "DRIVE.INF" beside the program into the system
// INI file's pattern lists. Each pattern is taken over as it stands, into the list
// of its own key, so that the entries of every drive model survive.
#include "platform/fs.h"
#include "scsi/drivemode.h"

#include <algorithm>

namespace {

const char* const kSettings[] = {"ReadMode2Form0Ready", "BurnProofReady", "JustLinkReady"};

void Merge(RVDriveModeStore& store, const std::string& name, bool off, const std::vector<std::string>& patterns)
{
    const std::string key = off ? "!" + name : name;
    const std::string other = off ? name : "!" + name;
    std::vector<std::string> into = store.ReadList("DriveMode", key);
    std::vector<std::string> against = store.ReadList("DriveMode", other);
    for (const std::string& pattern : patterns) {
        if (std::find(into.begin(), into.end(), pattern) == into.end())
            into.push_back(pattern);
        against.erase(std::remove(against.begin(), against.end(), pattern), against.end());
    }
    store.WriteList("DriveMode", key, into);
    store.WriteList("DriveMode", other, against);
    const std::vector<std::string>& on = off ? against : into;
    if (name == kSettings[0])
        store.WriteList("ReadMode", name, on);
}

} // namespace

bool RVImportDriveInf(const std::string& folder)
{
    RVDriveModeStore* store = RVGetDriveModeStore();
    const std::string inf = folder + "DRIVE.INF";
    const platform::DWORD attributes = platform::GetFileAttributes(inf);
    if (!store || attributes == platform::INVALID_FILE_ATTRIBUTES || (attributes & platform::FILE_ATTRIBUTE_DIRECTORY))
        return false;
    RVIniDriveModeStore old(inf);
    for (const char* name : kSettings)
        for (bool off : {false, true}) {
            std::vector<std::string> patterns = old.ReadList("DriveMode", off ? std::string("!") + name : name);
            if (!patterns.empty())
                Merge(*store, name, off, patterns);
        }
    const std::string bak = folder + "DRIVE.BAK";
    platform::DeleteFile(bak);
    return platform::MoveFile(inf, bak);
}
