/*
 * Deletes installed files, folders and registry keys, and leaves to the next system start what has
 * to wait for it. DeleteMatching and DeleteFolderTree first ask InsideInstallation, which reads
 * the installed folder from the registry on each call, so the InstallDirectory value has to
 * outlive them. RemoveEmptyParents relies on the install folder being gone already, since a folder
 * is removed only when empty. RVMoveAtRestart chooses between the system's own list and a
 * rewritten wininit.ini.
 */
#include "setup/uninstall.h"

#include "platform/fs.h"
#include "platform/shellfolders.h"
#include "rvl/rvfind.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "setup/setuplib.h"

#include <vector>

namespace {

// The longest line of wininit.ini that is copied as one.
const std::size_t kIniLine = 519;

bool HoldsSetupSource(const RVFileNameEnum& list)
{
    for (int i = 0; i < list.Count(); ++i)
        if (platform::MatchesWildcard("setup.cpp", list[i]->fileName) &&
            std::string(list[i]->fileName).size() == 9)
            return true;
    return false;
}

bool IsDots(const char* name)
{
    return std::string(name) == "." || std::string(name) == "..";
}

bool InsideInstallation(const std::string& path)
{
    // With no installed folder registered the answer is false, so the deleting functions then do
    // nothing.
    const std::string installed = InstalledFolder();
    return !installed.empty() && IsBelowFolder(path, installed);
}

} // namespace

std::string ReadWholeFile(const std::string& path, bool& opened)
{
    platform::HANDLE file =
        platform::CreateFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    // Tells a file that did not open from an empty one, as both give an empty text.
    opened = file != platform::INVALID_HANDLE_VALUE;
    std::string text;
    if (!opened)
        return text;
    char buffer[4096];
    platform::DWORD got = 0;
    while (platform::ReadFile(file, buffer, sizeof buffer, &got) && got > 0)
        text.append(buffer, got);
    platform::CloseHandle(file);
    return text;
}

namespace {

bool WriteFileText(const std::string& path, const std::string& text)
{
    platform::HANDLE file = platform::CreateFile(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    if (file == platform::INVALID_HANDLE_VALUE)
        return false;
    const bool written = platform::WriteFile(file, text.data(), static_cast<platform::DWORD>(text.size()));
    platform::CloseHandle(file);
    return written;
}

// The lines of a text file as a line-by-line reader gives them: each with its line
// feed, a longer line in pieces.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        // A line of 600 bytes becomes pieces of 519 and 81. No byte is dropped, so joining the
        // pieces gives the text back unchanged.
        const std::size_t length = std::min(kIniLine, end - start);
        lines.push_back(text.substr(start, length));
        start += length;
    }
    return lines;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    return a.size() == std::string(b).size() && platform::MatchesWildcard(b, a);
}

// Adds one entry to the end of the [rename] section and copies the other lines as they are. The
// section runs up to the next "[" line or blank line. A null newName gives an entry such as
// "nul=C:\App\a.dll", which deletes the file.
bool RewriteWininit(const std::string& existing, const char* newName)
{
    std::string windows;
    if (!platform::GetWindowsDirectory(windows))
        return false;
    const std::string ini = windows + "\\wininit.ini", temp = windows + "\\wininit.$$$";
    if (platform::GetFileAttributes(ini) == platform::INVALID_FILE_ATTRIBUTES && !WriteFileText(ini, "[rename]\n"))
        return false;
    bool opened = false;
    const std::vector<std::string> lines = Lines(ReadWholeFile(ini, opened));
    if (!opened)
        return false;
    const std::string entry = std::string(newName != nullptr ? newName : "nul") + "=" + existing + "\n";
    std::string out;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        out += lines[i];
        if (EqualsNoCase(lines[i], "[rename]\n"))
            break;
    }
    // No section was found: its header goes at the end, the loop below has nothing left to copy,
    // and the entry follows as the last line.
    if (i == lines.size()) {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        out += "[rename]\n";
    }
    bool placed = false;
    // The header at i is already in out, so copying goes on with the line after it.
    for (++i; i < lines.size(); ++i) {
        if (!placed && (lines[i][0] == '[' || lines[i] == "\n" || lines[i] == "\r\n")) {
            out += entry;
            placed = true;
        }
        out += lines[i];
    }
    if (!placed) {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        out += entry;
    }
    // The new text is complete on disk before the old file goes. The old one must be deleted first
    // because MoveFile does not replace an existing file.
    if (!WriteFileText(temp, out))
        return false;
    platform::DeleteFile(ini);
    return platform::MoveFile(temp, ini);
}

} // namespace

std::string InstalledFolder()
{
    RVRegistry base(platform::HKEY_LOCAL_MACHINE, EngineValues().registryBase.c_str());
    return base.GetString("InstallDirectory").CStr();
}

void DeleteMatching(const std::string& pattern)
{
    const std::size_t slash = pattern.rfind('\\');
    // "C:\App\*.dll" splits into "C:\App" and "*.dll"; a pattern without a backslash names no
    // folder and is refused.
    if (slash == std::string::npos || !InsideInstallation(pattern.substr(0, slash)))
        return;
    const std::string folder = pattern.substr(0, slash);
    RVFileNameEnum list(folder.c_str(), pattern.substr(slash + 1).c_str());
    if (HoldsSetupSource(list))
        return;
    for (int i = 0; i < list.Count(); ++i) {
        if (IsDots(list[i]->fileName))
            continue;
        const std::string path = JoinPath(folder, list[i]->fileName);
        // DeleteFile fails on a folder, and RemoveDirectory then takes it only if it is empty, so
        // a subfolder with contents stays.
        platform::DeleteFile(path) || platform::RemoveDirectory(path);
    }
}

void DeleteFolderTree(const std::string& folder)
{
    if (!InsideInstallation(folder))
        return;
    RVFileNameEnum list(folder.c_str(), "*.*");
    if (HoldsSetupSource(list))
        return;
    // The subfolders go first, because this folder can be removed only when empty. Without the
    // dots test the recursion would enter the folder itself and its parent. Each level repeats
    // both checks above, so a subfolder holding "setup.cpp" stays, and the folders above it stay
    // too, though their own files are deleted.
    for (int i = 0; i < list.Count(); ++i)
        if ((list[i]->attributes & platform::FILE_ATTRIBUTE_DIRECTORY) && !IsDots(list[i]->fileName))
            DeleteFolderTree(JoinPath(folder, list[i]->fileName));
    for (int i = 0; i < list.Count(); ++i)
        if (!(list[i]->attributes & platform::FILE_ATTRIBUTE_DIRECTORY))
            platform::DeleteFile(JoinPath(folder, list[i]->fileName));
    platform::RemoveDirectory(folder);
}

void RemoveEmptyParents(const std::string& installFolder)
{
    std::string programFiles;
    if (!platform::GetProgramFilesFolder(programFiles))
        return;
    std::string folder = installFolder;
    for (std::size_t slash = folder.rfind('\\'); slash != std::string::npos; slash = folder.rfind('\\')) {
        folder.resize(slash);
        // From "C:\Program Files\A\B" the first turn tries "C:\Program Files\A" and the second
        // stops at the program-files folder itself. The first folder that cannot be removed also
        // ends the climb, since those above it are then not empty.
        if (!IsBelowFolder(folder, programFiles) || EqualsNoCase(folder, programFiles.c_str()) ||
            !platform::RemoveDirectory(folder))
            return;
    }
}

void RemoveManagerFiles(const std::string& discFolder)
{
    const std::string stateFolder = "C:\\Halverd";
    platform::DeleteFile(JoinPath(stateFolder, "HALVERD.INI"));
    platform::RemoveDirectory(stateFolder);
    // The state folder is handled even when no disc folder is known; the rest needs one.
    if (discFolder.empty())
        return;
    const std::string porter = JoinPath(discFolder, "porter");
    platform::DeleteFile(JoinPath(porter, "pellix"));
    platform::RemoveDirectory(porter);
    // The manager makes its default disc folder itself; a folder the user chose stays.
    if (EqualsNoCase(discFolder, "C:\\MIREL"))
        platform::RemoveDirectory(discFolder);
}

void RemoveEmptyKey(bool machine, const char* path)
{
    RVRegistry2 key(machine ? platform::HKEY_LOCAL_MACHINE : platform::HKEY_CURRENT_USER, "");
    RVStrs keys, values;
    if (!key.OpenKey(path, false))
        return;
    // Listing an empty key may report no names as a failure.
    key.GetKeyNames(keys);
    key.GetValueNames(values);
    if (keys.Count() == 0 && values.Count() == 0)
        key.DeleteKey(nullptr);
}

bool RVMoveAtRestart(const std::string& existing, const char* newName)
{
    // A file in use is replaced by its new version at the next start, on both systems.
    if (RVIsNt4OrLater())
        return platform::MoveFileEx(existing, newName != nullptr ? newName : "",
                                    platform::MOVEFILE_DELAY_UNTIL_REBOOT | platform::MOVEFILE_REPLACE_EXISTING);
    // The entry only takes effect at the next start, so true means that it was recorded, not that
    // the file has moved.
    if (RVIsWin9x())
        return RewriteWininit(existing, newName);
    return false;
}

bool RVDeleteAtRestart(const std::string& file)
{
    return RVMoveAtRestart(file, nullptr);
}
