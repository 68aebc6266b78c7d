/*
 * Makes desktop links to discs, with their icons as PNG files in the user's state folder, and
 * removes them again. No record of the links is kept: deletion reads the link files on the desktop
 * and compares their targets with the disc's header path. Icons are cleaned up afterwards by the
 * same method, keeping those that a link on the desktop still names.
 */
#include "mirel/shortcuts.h"

#include "forms/itemicon.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/statefiles.h"
#include "mirel/helpers.h"
#include "platform/fs.h"
#include "platform/shellfolders.h"
#include "platform/userpath.h"
#include "platform/vcl/paths.h"
#include "rvl/rvpath.h"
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

std::string IconFolder() { return UserStateFolder() + "\\scicons"; }

// Fills in the path even when it returns false.
bool DesktopFolderExists(std::string& desktop)
{
    desktop = RVGetDesktopPath().CStr();
    return !desktop.empty() && RVIsDirectory(desktop.c_str());
}

// The names of the files matching pattern in folder.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern)
{
    std::vector<std::string> names;
    platform::FindData data;
    platform::HANDLE find = platform::FindFirstFile(folder + "\\" + pattern, data);
    // A missing folder and one without matches both give an empty list.
    if (find == platform::INVALID_HANDLE_VALUE) return names;
    do {
        // Returns full paths, so callers can open, compare or delete them directly.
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

// Writes the icon first, then the link that names it. An icon that can't be saved doesn't stop the
// link. The caller's string is set only once a desktop path is known.
bool CreateDiscShortcut(RVQuarn* disc, std::string* made)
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
    // Finds a free name: with "Music.desktop" and "Music-2.desktop" present, the new link is
    // "Music-3.desktop". The icon gets no number, so all three share "Music.png".
    for (int n = 2; RVPathExists(shortcut.c_str(), 0); ++n) {
        char name[300];
        std::snprintf(name, sizeof name, "%s-%d%s", id.c_str(), n, kShortcutExtension);
        shortcut = desktop + "\\" + name;
    }
    RVShellLinkData link;
    // DeleteDiscShortcuts recognises the disc's links by exactly this path.
    link.target = disc->HeaderPath();
    link.description = kDescription;
    link.iconFile = icon;
    RVWriteShellLinkFile(shortcut.c_str(), link);
    if (made) *made = shortcut;
    // Success is judged by the file being there, not by what the write returned.
    return RVPathExists(shortcut.c_str(), 0);
}

void MakeDiscShortcuts(const std::vector<RVQuarn*>& discs)
{
    std::string desktop;
    if (discs.empty()) return;
    if (!DesktopFolderExists(desktop)) {
        std::string host;
        // The desktop path may be empty here, so the message asks the platform for the folder's
        // name.
        platform::GetDesktopFolder(host);
        ErrorBox(LangTextF(1824, host.c_str()));
        return;
    }
    std::vector<std::string> made;
    for (RVQuarn* disc : discs) {
        std::string shortcut;
        if (CreateDiscShortcut(disc, &shortcut)) made.push_back(shortcut);
        else ErrorBox(LangTextF(1827, platform::WinPathForUser(shortcut).c_str()));
    }
    // One link is reported by its path, several by their number and the desktop folder; if none
    // was made, the errors above are all the user sees.
    if (made.size() == 1) InfoBox(LangTextF(1825, platform::WinPathForUser(made[0]).c_str()));
    else if (made.size() > 1)
        InfoBox(LangTextF(1826, static_cast<int>(made.size()), platform::WinPathForUser(desktop).c_str()));
}

void DeleteDiscShortcuts(const std::string& headerPath)
{
    for (const std::string& shortcut : DesktopShortcuts()) {
        RVShellLinkData link;
        if (RVReadShellLinkFile(shortcut.c_str(), link) && link.target == headerPath) platform::DeleteFile(shortcut);
    }
    // Must follow the deletions, or the links just removed would still keep their icons in use.
    PurgeShortcutIcons();
}

// Deletes the icons that no readable link on the desktop names. It checks all links because
// numbered ones share an icon, which has to stay until the last of them is gone.
void PurgeShortcutIcons()
{
    const std::string pattern = std::string("*") + kIconExtension;
    std::vector<std::string> icons = FilesIn(IconFolder(), pattern.c_str());
    std::set<std::string> used;
    for (const std::string& shortcut : DesktopShortcuts()) {
        RVShellLinkData link;
        if (RVReadShellLinkFile(shortcut.c_str(), link) && !link.iconFile.empty()) used.insert(link.iconFile);
    }
    // Compared as plain text, so a link's icon path must be spelled as FilesIn builds it: folder,
    // backslash, name.
    for (const std::string& icon : icons)
        if (!used.count(icon)) platform::DeleteFile(icon);
}

bool DeleteFileAt(const std::string& path) { return platform::DeleteFile(path); }
