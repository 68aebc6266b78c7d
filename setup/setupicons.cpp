// The shortcut steps: CreateIcons and DeleteIcons. A shortcut is a menu entry in the
// suite's folder of the start menu (the desktop's applications folder).
#include "setup/setupthread.h"

#include "platform/desktopdb.h"
#include "platform/fs.h"
#include "platform/shellfolders.h"
#include "rvl/rvregistry.h"
#include "rvl/rvshlink.h"
#include "setup/setuplib.h"

namespace {

const char kShellFolders[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kShortcutExtension[] = ".desktop";

bool IsFolder(const std::string& path)
{
    const platform::DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& path)
{
    const platform::DWORD attributes = platform::GetFileAttributes(path);
    return attributes != platform::INVALID_FILE_ATTRIBUTES && !(attributes & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// Gives the lower-cased text after the last dot, but only when that dot lies in the last path
// component: "C:\v1.2\tool" gives nothing, "C:\v1\Tool.EXE" gives "exe".
std::string Extension(const std::string& target)
{
    const std::size_t dot = target.rfind('.');
    const std::size_t slash = target.rfind('\\');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = target.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace

// Sets folder only when both checks pass. It creates nothing, so CreateIcons and DeleteIcons can
// share it and work on the same place.
bool TThreadSetup::ShortcutFolder(std::string& folder)
{
    // The shell's answer, unless the user's shell folders name another place.
    RVRegistry shellFolders(platform::HKEY_CURRENT_USER, kShellFolders);
    std::string programs = shellFolders.GetString("Programs").CStr();
    if (programs.empty())
        platform::GetProgramsFolder(programs);
    if (!IsFolder(programs))
        return Fail("no start menu folder");
    // The name comes from the script. An empty one would make the programs folder itself the
    // target, and one with ".." would lead out of it; DeleteIcons later removes whatever folder is
    // named here.
    if (!IsConfinedName(EngineValues().applicationName))
        return Fail("refused: " + EngineValues().applicationName);
    folder = JoinPath(programs, EngineValues().applicationName);
    return true;
}

bool TThreadSetup::CreateIcons()
{
    // Set before ShortcutFolder, which runs ahead of BeginStep, so that a result left by an
    // earlier step does not count here.
    success_ = true;
    std::string folder;
    if (!ShortcutFolder(folder))
        return false;
    platform::CreateDirectory(folder);
    std::vector<std::string> lines;
    BeginStep("CreateIcons", lines, nullptr);
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        // Only a line with exactly one "=" makes a shortcut, so neither a name nor a target can
        // contain that character.
        if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        if (!IsConfinedName(name)) {
            // A refused name fails the step, but the remaining shortcuts are still made.
            Fail("refused: " + line);
            continue;
        }
        RVShellLinkData link;
        // Macros are expanded in the target only; the name is used as written, because DeleteIcons
        // has to build the same file name from it.
        link.target = ExpandMacros(line.substr(equals + 1));
        link.description = name;
        // A program (no extension on this system, or "exe") shows its own icon: the
        // picture installed beside it, which the desktop can show; help and text files
        // show none.
        const std::string ext = Extension(link.target);
        if (ext.empty() || ext == "exe")
            link.iconFile = IsFile(link.target + ".png") ? link.target + ".png" : link.target;
        if (!RVWriteShellLinkFile(JoinPath(folder, name + kShortcutExtension).c_str(), link))
            Fail("no shortcut: " + name);
    }
    platform::UpdateDesktopDatabase();
    return success_;
}

bool TThreadSetup::DeleteIcons()
{
    success_ = true;
    std::string folder;
    if (!ShortcutFolder(folder))
        return false;
    std::vector<std::string> lines;
    BeginStep("DeleteIcons", lines, nullptr);
    for (const std::string& line : lines) {
        // Without a "=" the whole line is the name, since find then returns npos. Names that are
        // not confined are passed over, and a failed deletion does not fail the step.
        const std::string name = line.substr(0, line.find('='));
        if (IsConfinedName(name))
            platform::DeleteFile(JoinPath(folder, name + kShortcutExtension));
    }
    platform::RemoveDirectory(folder);
    platform::UpdateDesktopDatabase();
    return success_;
}
