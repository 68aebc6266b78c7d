// The file steps: CopyFiles, MoveFiles and DeleteFiles. Every name of a file line
// stays inside the folder it is joined to, and every destination inside the install
// folder or the Windows folder; a file that applies but is missing, or cannot be
// placed, fails the step with its name.
#include "setup/setupthread.h"

#include "platform/fs.h"
#include "platform/shellfolders.h"
#include "rvl/rvfind.h"
#include "setup/setuplib.h"

namespace {

// Creates the folder and every missing folder above it; errors are left to the
// copies that follow.
void MakeFolders(const std::string& folder)
{
    for (std::size_t at = folder.find('\\'); at != std::string::npos; at = folder.find('\\', at + 1))
        if (at > 2)
            platform::CreateDirectory(folder.substr(0, at));
    platform::CreateDirectory(folder);
}

bool Exists(const std::string& path)
{
    return platform::GetFileAttributes(path) != platform::INVALID_FILE_ATTRIBUTES;
}

bool SameName(const std::string& a, const char* b)
{
    return a.size() == std::string(b).size() && platform::MatchesWildcard(a, b);
}

// The folder a CopyFiles destination may lie in.
bool AllowedDestination(const std::string& folder)
{
    std::string windows;
    platform::GetWindowsDirectory(windows);
    return IsBelowFolder(folder, EngineValues().installDirectory) || IsBelowFolder(folder, windows);
}

} // namespace

bool TThreadSetup::CopyFiles()
{
    std::vector<std::string> lines;
    BeginStep("CopyFiles", lines, "Coping files...");
    MakeFolders(EngineValues().installDirectory);
    for (const std::string& line : lines) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos || bar < 2)
            continue;
        const std::string name = line.substr(2, bar - 2);
        const std::string folder = ExpandMacros(line.substr(bar + 1));
        const std::string source = JoinPath(EngineValues().srcDirectory, name);
        const std::string destination = JoinPath(folder, name);
        AddText(destination);
        ++count_;
        if (!Applies(line))
            continue;
        if (!IsConfinedName(name) || !AllowedDestination(folder))
            return Fail("refused: " + line);
        if (!Exists(source))
            return Fail("missing: " + source);
        if (RVGetFileTime(source.c_str()) <= RVGetFileTime(destination.c_str()))
            continue;
        MakeFolders(folder);
        platform::DeleteFile(destination);
        if (!platform::CopyFile(source, destination, false))
            return Fail("not copied: " + destination);
    }
    return success_;
}

bool TThreadSetup::MoveFiles()
{
    std::vector<std::string> lines;
    BeginStep("MoveFiles", lines, "Moving files...");
    const std::string& install = EngineValues().installDirectory;
    MakeFolders(install);
    for (const std::string& line : lines) {
        if (line.size() < 3)
            continue;
        const std::string name = line.substr(2);
        if (!IsConfinedName(name))
            return Fail("refused: " + line);
        const std::string source = JoinPath(EngineValues().srcDirectory, name);
        const std::string destination =
            JoinPath(install, SameName(name, kInstallerName) ? std::string(kUninstallerName) : name);
        AddText(destination);
        ++count_;
        if (Applies(line)) {
            if (!Exists(source))
                return Fail("missing: " + source);
            // Copied, never moved: the install source stays whole for the next install.
            if (RVGetFileTime(source.c_str()) > RVGetFileTime(destination.c_str())) {
                platform::DeleteFile(destination);
                if (!platform::CopyFile(source, destination, false))
                    return Fail("not moved: " + destination);
            }
        }
    }
    return success_;
}

bool TThreadSetup::DeleteFiles()
{
    std::vector<std::string> lines;
    BeginStep("DeleteFiles", lines, nullptr);
    // The folder the uninstall read before anything was removed; never a folder
    // named by nothing.
    const std::string& installed = EngineValues().installDirectory;
    if (installed.empty())
        return Fail("no install folder");
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        if (!IsConfinedName(line)) {
            Fail("refused: " + line);
            continue;
        }
        const std::string path = JoinPath(installed, line);
        if (Exists(path) && !platform::DeleteFile(path))
            Fail("not deleted: " + path);
    }
    platform::RemoveDirectory(installed);
    return success_;
}
