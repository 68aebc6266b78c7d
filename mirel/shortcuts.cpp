#include "mirel/shortcuts.h"

#include "forms/itemicon.h"
#include "common/langtext.h"
#include "mirel/helpers.h"
#include "platform/fs.h"
#include "platform/vcl/paths.h"
#include "platform/wnet.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvshlink.h"
#include "virtual/Vdcls.h"

#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <set>

namespace {

constexpr const char* kShortcutExtension = ".desktop";
constexpr const char* kIconExtension = ".png";
constexpr const char* kDescription = "KAVRIN Virtual disc link";

std::string IconFolder()
{
    std::string install;
    RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, nullptr);
    if (machine.OpenKey(platform::HKEY_LOCAL_MACHINE, LangText(22))) machine.ReadString("InstallDirectory", install);
    return install + "\\scicons\\" + platform::GetUserName();
}

// The names of the files matching pattern in folder.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern)
{
    std::vector<std::string> names;
    platform::FindData data;
    platform::HANDLE find = platform::FindFirstFile(folder + "\\" + pattern, data);
    if (find == platform::INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY)) names.push_back(folder + "\\" + data.fileName);
    } while (platform::FindNextFile(find, data));
    platform::FindClose(find);
    return names;
}

std::vector<std::string> DesktopShortcuts()
{
    std::string pattern = std::string("*") + kShortcutExtension;
    return FilesIn(RVGetDesktopPath().CStr(), pattern.c_str());
}

// Its name, or "name@owner" for a disc of another computer.
std::string DiscId(RVQuarn& disc)
{
    return disc.IsLocal() || disc.Owner().empty() ? disc.DiscName() : disc.DiscName() + "@" + disc.Owner();
}

} // namespace

bool CreateDiscShortcut(RVQuarn* disc)
{
    if (!disc) return false;
    const std::string id = DiscId(*disc);
    const std::string folder = IconFolder();
    CreateFolderTree(folder);
    const std::string icon = folder + "\\" + id + kIconExtension;
    disc->LoadIcon();
    std::unique_ptr<QIcon> image = IconImage(disc->Icon());
    if (image && image->pixmap(32, 32).save(QString::fromStdString(vcl::HostPath(icon)), "PNG"))
        platform::SetFileAttributes(icon, platform::FILE_ATTRIBUTE_HIDDEN);

    const std::string desktop = RVGetDesktopPath().CStr();
    if (desktop.empty()) return false;
    std::string shortcut = desktop + "\\" + id + kShortcutExtension;
    for (int n = 2; RVPathExists(shortcut.c_str(), 0); ++n) {
        char name[300];
        std::snprintf(name, sizeof name, "%s-%d%s", id.c_str(), n, kShortcutExtension);
        shortcut = desktop + "\\" + name;
    }
    RVShellLinkData link;
    link.target = disc->HeaderPath();
    link.description = kDescription;
    link.iconFile = icon;
    RVWriteShellLinkFile(shortcut.c_str(), link);
    return RVPathExists(shortcut.c_str(), 0);
}

void DeleteDiscShortcuts(const std::string& headerPath)
{
    for (const std::string& shortcut : DesktopShortcuts()) {
        RVShellLinkData link;
        if (RVReadShellLinkFile(shortcut.c_str(), link) && link.target == headerPath) platform::DeleteFile(shortcut);
    }
    PurgeShortcutIcons();
}

void PurgeShortcutIcons()
{
    const std::string pattern = std::string("*") + kIconExtension;
    std::vector<std::string> icons = FilesIn(IconFolder(), pattern.c_str());
    std::set<std::string> used;
    for (const std::string& shortcut : DesktopShortcuts()) {
        RVShellLinkData link;
        if (RVReadShellLinkFile(shortcut.c_str(), link) && !link.iconFile.empty()) used.insert(link.iconFile);
    }
    for (const std::string& icon : icons)
        if (!used.count(icon)) platform::DeleteFile(icon);
}

bool DeleteFileAt(const std::string& path) { return platform::DeleteFile(path); }
