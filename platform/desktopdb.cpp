/*
 * Installs and removes file types and program entries as small text files under the user's data
 * folder. The two MIME calls write or delete a package and refresh the database themselves, while
 * WriteOpenWithEntry and RemoveDesktopEntry touch only their own file, so a caller runs
 * UpdateDesktopDatabase after them for the cache to follow. A tool that fails or is not installed
 * changes no result, as the callers of RunTool drop its answer.
 */
#include "platform/desktopdb.h"

#include "platform/hostfs.h"
#include "platform/process.h"
#include "platform/roots.h"
#include "platform/shellfolders.h"
#include "platform/xmltext.h"

#include <cerrno>
#include <sys/wait.h>

namespace platform {

namespace {

std::string MimeFolder() { return DesktopDataHome() + "/mime"; }
std::string ApplicationsFolder() { return DesktopDataHome() + "/applications"; }

// Runs one of the desktop's tools on a folder and waits for it; false when it is not
// installed or failed.
bool RunTool(const char* tool, const std::string& folder)
{
    ProgramStart how;
    int pid = 0;
    if (!StartProgram(tool, {tool, folder}, how, &pid))
        return false;
    int status = 0;
    // A signal can interrupt the wait, so EINTR waits again; without the loop an interrupted wait
    // would count as a failed tool and leave the child unreaped.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HasEntries(const std::string& folder, const char* suffix)
{
    std::vector<std::string> names;
    hostfs::ListFolder(folder, names);
    const std::string end = suffix;
    // The name must be longer than the suffix: "a.xml" counts, a file called just ".xml" does not.
    for (const std::string& name : names)
        if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
            return true;
    return false;
}

} // namespace

bool InstallMimePackage(const std::string& name, const std::vector<MimeTypeEntry>& types)
{
    const std::string packages = MimeFolder() + "/packages";
    if (!EnsureDirectory(packages, 0755))
        return false;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const MimeTypeEntry& t : types)
        xml += "  <mime-type type=\"" + XmlEscaped(t.type) + "\">\n    <comment>" + XmlEscaped(t.comment) +
               "</comment>\n    <glob pattern=\"" + XmlEscaped(t.pattern) + "\"/>\n  </mime-type>\n";
    xml += "</mime-info>\n";
    if (!hostfs::ReplaceFile(packages + "/" + name + ".xml", xml))
        return false;
    RunTool("update-mime-database", MimeFolder());
    return true;
}

bool RemoveMimePackage(const std::string& name)
{
    const std::string packages = MimeFolder() + "/packages";
    const bool removed = hostfs::RemoveFile(packages + "/" + name + ".xml");
    // Looked at after the removal, so that the package just deleted no longer counts.
    if (!HasEntries(packages, ".xml"))
        hostfs::RemoveTree(MimeFolder());
    else
        RunTool("update-mime-database", MimeFolder());
    return removed;
}

bool WriteOpenWithEntry(const std::string& id, const std::string& name, const std::string& programHost,
                        const std::vector<std::string>& mimeTypes, const std::string& iconHost)
{
    if (!EnsureDirectory(ApplicationsFolder(), 0755))
        return false;
    std::string types;
    for (const std::string& t : mimeTypes)
        types += t + ";";
    // The reader undoes two layers of escaping, so a $ is written as \\$: the first layer leaves
    // \$ and the second $. A backslash is doubled in both layers and becomes four, and % becomes
    // %% so that it is not taken for a field code such as the %f below.
    std::string exec;
    for (char c : programHost) {
        // The quoting of an Exec argument, then the escaping of the value's backslashes.
        if (c == '"' || c == '`' || c == '$')
            exec += "\\\\";
        exec += c == '%' ? std::string("%%") : c == '\\' ? std::string(4, '\\') : std::string(1, c);
    }
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + exec +
                             "\" %f\nMimeType=" + types + "\nNoDisplay=true\n" +
                             (iconHost.empty() ? std::string() : "Icon=" + iconHost + "\n");
    return hostfs::ReplaceFile(ApplicationsFolder() + "/" + id + ".desktop", text);
}

bool RemoveDesktopEntry(const std::string& id)
{
    return hostfs::RemoveFile(ApplicationsFolder() + "/" + id + ".desktop");
}

void UpdateDesktopDatabase()
{
    const std::string folder = ApplicationsFolder();
    if (HasEntries(folder, ".desktop")) {
        RunTool("update-desktop-database", folder);
        return;
    }
    // The cache goes first, as it would otherwise keep the folder from being empty.
    hostfs::RemoveFile(folder + "/mimeinfo.cache");
    hostfs::RemoveFolder(folder);
}

} // namespace platform
