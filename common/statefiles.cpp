/*
 * Works out where state is kept: the user's folder is the platform's home root in Windows form,
 * and the settings file in it is named after the running program.
 */
#include "common/statefiles.h"

#include "common/langtext.h"
#include "platform/fs.h"
#include "platform/roots.h"
#include "platform/userpath.h"

std::string UserStateFolder()
{
    std::string folder;
    platform::EnsureDirectory(platform::HomeRoot());
    if (!platform::HostToWinPath(platform::HomeRoot(), folder)) return {};
    // ProgramSettingsPath adds its own backslash.
    if (folder.back() == '\\') folder.pop_back();
    return folder;
}

std::string ProgramSettingsPath()
{
    std::string name = ProgramPath();
    name.erase(0, name.find_last_of('\\') + 1);
    // "C:\Apps\mirel.exe" gives "mirel.ini"; without a user folder this bare name is the result.
    name = name.substr(0, name.find_last_of('.')) + ".ini";
    const std::string folder = UserStateFolder();
    return folder.empty() ? name : folder + "\\" + name;
}

std::string MachineStateFolder(const std::string& installFolder)
{
    // A host file is one the user sees in host form.
    if (!installFolder.empty() && platform::WinPathForUser(installFolder) == installFolder) return installFolder;
    const std::string folder = "C:\\Halverd";
    platform::CreateDirectory(folder);
    return folder;
}
