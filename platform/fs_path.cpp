// Windows-form names to host paths and back.
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/fs_internal.h"
#include "platform/userpath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace platform {

namespace fsi {

namespace {

// Turns Windows-form names into host paths and back. ParseWinPath makes any accepted name an
// absolute WinPath, Resolve joins its parts to the host folder of the drive or share and finds the
// spelling on disk, and HostToWinPath goes the other way through the drive table. The two
// directions meet in parsing: host-form names and the working folder are first converted to a
// drive name and then parsed again. Names are ANSI at the outer interface and UTF-8 in WinPath and
// host paths.
bool InvalidNameCharacter(char c, bool allowWildcards)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20)
        return true;
    switch (c) {
    case '<': case '>': case ':': case '"': case '|':
        return true;
    case '*': case '?':
        return !allowWildcards;
    default:
        return false;
    }
}

std::string WorkingFolder()
{
    std::string buf(4096, '\0');
    // getcwd fails when, for example, the working folder has been deleted; the root then stands in
    // for it.
    if (!getcwd(buf.data(), buf.size()))
        return "/";
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

// The drive and folders of the working folder, for "\rest" and relative names.
bool WorkingWinPath(WinPath& path)
{
    std::string win;
    if (!HostToWinPath(WorkingFolder(), win))
        return false;
    return ParseWinPath(win, path);
}

} // namespace

// One leading slash marks a host path, while two, as in "//server/share", leave the name to be
// read as a network name. "~" counts only alone or before a slash, so "~tmp" is an ordinary name.
bool IsHostPath(std::string_view name)
{
    if (name == "~" || name.rfind("~/", 0) == 0)
        return true;
    return !name.empty() && name[0] == '/' && (name.size() == 1 || name[1] != '/');
}

std::string ExpandHome(std::string_view name)
{
    if (name.empty() || name[0] != '~')
        return std::string(name);
    const char* home = getenv("HOME");
    // With HOME unset, "~/a" becomes "//a"; NormalHostPath drops the empty part later on.
    std::string base = home && *home ? home : "/";
    return base + std::string(name.substr(1));
}

std::string AnsiToUtf8Name(std::string_view ansi)
{
    // ASCII bytes are the same in both encodings, so plain names skip the conversion.
    bool ascii = std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(ansi) : AnsiToUtf8(ansi);
}

std::string Utf8ToAnsiName(std::string_view utf8, bool* lossless)
{
    bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        if (lossless)
            *lossless = true;
        return std::string(utf8);
    }
    return Utf8ToAnsi(utf8, 0, lossless);
}

bool FindEntryIgnoringCase(const std::string& folder, const std::string& name, std::string& found)
{
    // Only a single entry name can be searched for; dots and slashes would lead out of the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    struct stat st {};
    // An exact spelling wins over other spellings. lstat also finds a link whose target is
    // missing.
    if (lstat(JoinHost(folder, name).c_str(), &st) == 0) {
        found = name;
        return true;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return false;
    std::u32string want = FoldName(name);
    bool any = false;
    while (dirent* e = readdir(dir.get())) {
        std::string entry = e->d_name;
        if (entry == "." || entry == ".." || entry.rfind(kSideRecordName, 0) == 0)
            continue;
        // If several entries differ only in case, the lowest in byte order is taken, so the result
        // does not depend on readdir's order: "readme" finds "README" before "Readme".
        if (FoldName(entry) == want && (!any || entry < found)) {
            found = entry;
            any = true;
        }
    }
    return any;
}

std::string JoinHost(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Works on the text alone, without looking at links: "/a/./b/../c/" gives "/a/c", and ".." at the
// root is dropped.
std::string NormalHostPath(std::string_view host)
{
    std::string full = !host.empty() && host[0] == '/' ? std::string(host) : WorkingFolder() + "/" + std::string(host);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        auto slash = full.find('/', start);
        std::string part = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

bool ParseWinPath(std::string_view ansi, WinPath& path, unsigned flags)
{
    path = WinPath();
    // MAX_PATH counts the closing null, so a name must be shorter than it.
    if (ansi.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    if (ansi.empty() || ansi.find('\0') != std::string_view::npos) {
        SetLastError(ansi.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return false;
    }
    std::string text = AnsiToUtf8Name(ansi);
    if (IsHostPath(text)) {
        // Names built from a host folder go on with the suite's separator.
        std::string host = ExpandHome(text);
        std::replace(host.begin(), host.end(), '\\', '/');
        std::string win;
        // The converted name begins with a drive letter, so the second parse takes the drive
        // branch and cannot come back here.
        if (!HostToWinPath(host, win))
            return false;
        return ParseWinPath(win, path, flags);
    }
    std::replace(text.begin(), text.end(), '/', '\\');
    std::string rest;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        // For "\\srv\share\dir" serverEnd is 5 and shareEnd is 11, which gives "srv", "share" and
        // the rest "\dir". Without a share name, share stays empty and the name is refused below.
        auto serverEnd = text.find('\\', 2);
        path.server = text.substr(2, serverEnd == std::string::npos ? std::string::npos : serverEnd - 2);
        if (serverEnd != std::string::npos) {
            auto shareEnd = text.find('\\', serverEnd + 1);
            path.share = text.substr(serverEnd + 1, shareEnd == std::string::npos ? std::string::npos : shareEnd - serverEnd - 1);
            if (shareEnd != std::string::npos)
                rest = text.substr(shareEnd);
        }
        // "." and "?" in the server's place are the device prefixes "\\.\" and "\\?\", which are
        // not taken as servers.
        bool badServer = path.server.empty() || path.server == "." || path.server == "?" ||
                         std::any_of(path.server.begin(), path.server.end(), [](char c) { return InvalidNameCharacter(c, false); });
        if (badServer || path.share.empty()) {
            SetLastError(ERROR_BAD_NETPATH);
            return false;
        }
        if (path.share == "." || path.share == ".." ||
            std::any_of(path.share.begin(), path.share.end(), [](char c) { return InvalidNameCharacter(c, false); })) {
            SetLastError(ERROR_BAD_NET_NAME);
            return false;
        }
        path.unc = true;
    } else if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        // The parts start out empty, so "C:a" and "C:\a" both count from the drive's root.
        rest = text.substr(2);
    } else {
        WinPath base;
        if (!WorkingWinPath(base))
            return false;
        path = base;
        // "\a" keeps only the drive of the working folder, while "a" is added to its folders.
        if (text[0] == '\\')
            path.parts.clear();
        path.trailingSeparator = false;
        rest = text;
    }
    std::size_t start = 0;
    while (start <= rest.size()) {
        auto sep = rest.find('\\', start);
        // A part followed by nothing but separators still counts as the last one, so wildcards are
        // accepted in "C:\*.txt\" when the flag allows them.
        bool last = sep == std::string::npos || rest.find_first_not_of('\\', sep) == std::string::npos;
        std::string part = rest.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        // ".." at the root has nothing to remove and is ignored: "C:\..\a" is "C:\a".
        if (part == "..") {
            if (!path.parts.empty())
                path.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            bool wild = last && (flags & kAllowWildcards);
            if (std::any_of(part.begin(), part.end(), [&](char c) { return InvalidNameCharacter(c, wild); })) {
                SetLastError(ERROR_INVALID_NAME);
                return false;
            }
            path.parts.push_back(part);
        }
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    path.trailingSeparator = !rest.empty() && rest.back() == '\\' && !path.parts.empty();
    std::string full;
    // The text is thrown away; the call checks that the absolute name fits the length limit and
    // the ANSI code page. A short relative name can fail here once the working folder stands
    // before it.
    return FormatWinPath(path, full);
}

bool FormatWinPath(const WinPath& path, std::string& ansi)
{
    std::string text = path.unc ? "\\\\" + path.server + "\\" + path.share : std::string(1, path.drive) + ":";
    // A drive root needs its separator, "C:\", while a share root is written without one. A
    // closing separator after folders is not written here; GetFullPathName adds it.
    if (path.parts.empty() && !path.unc)
        text += "\\";
    for (const auto& p : path.parts)
        text += "\\" + p;
    bool lossless = true;
    ansi = Utf8ToAnsiName(text, &lossless);
    if (!lossless) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    if (ansi.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

// Returns true for a missing entry as well, so callers must look at exists and parentExists. With
// "Docs" on disk under "/r", the parts "docs", "New", "a" give "/r/Docs/New/a" with both flags
// false.
bool Resolve(const WinPath& path, Resolved& out)
{
    out = Resolved();
    out.win = path;
    if (path.unc ? !ShareRootHost(path.server, path.share, out.rootHost) : !DriveRootHost(path.drive, out.rootHost))
        return false;
    out.isRoot = path.parts.empty();
    // Most names are written as they are on disk: one lstat settles them, and only a
    // missing name pays for the walk that ignores case.
    std::string exact = out.rootHost;
    for (const auto& part : path.parts)
        exact = JoinHost(exact, part);
    if (lstat(exact.c_str(), &out.st) == 0) {
        out.host = std::move(exact);
        out.exists = true;
        out.parentExists = true;
        return true;
    }
    std::string cur = out.rootHost;
    bool curExists = true;
    bool curIsDir = true;
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        const std::string& part = path.parts[i];
        // Overwritten on each turn, so after the loop it speaks of the folder that holds the last
        // part.
        out.parentExists = curExists && curIsDir;
        std::string found;
        if (out.parentExists && FindEntryIgnoringCase(cur, part, found)) {
            cur = JoinHost(cur, found);
            struct stat st {};
            curExists = true;
            // stat follows links here, so a link to a folder can be walked through like a folder.
            curIsDir = stat(cur.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        } else {
            // A missing part keeps the spelling asked for, which is the name a later create will
            // use.
            cur = JoinHost(cur, part);
            curExists = false;
            curIsDir = false;
        }
    }
    out.host = cur;
    // With no parts the loop never runs, so the flag has to be set for a root.
    if (out.isRoot)
        out.parentExists = true;
    out.exists = lstat(cur.c_str(), &out.st) == 0;
    return true;
}

bool ResolveName(std::string_view ansi, Resolved& out, unsigned flags)
{
    WinPath path;
    if (!ParseWinPath(ansi, path, flags))
        return false;
    return Resolve(path, out);
}

bool ResolveExisting(std::string_view ansi, Resolved& out)
{
    if (!ResolveName(ansi, out))
        return false;
    if (!out.exists) {
        SetLastError(NotFoundError(out));
        return false;
    }
    return true;
}

DWORD NotFoundError(const Resolved& r)
{
    // Win32 tells a missing file from a missing folder on the way to it; parentExists carries that
    // difference.
    return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Overrides the general errno mapping where file operations need a particular code.
DWORD FileErrno(int err)
{
    switch (err) {
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    default: return ErrnoToWinError(err);
    }
}

void SetErrnoError(int err, const Resolved& r)
{
    // ENOENT alone does not say which part is missing, so the resolved name decides.
    SetLastError(err == ENOENT ? NotFoundError(r) : FileErrno(err));
}

} // namespace fsi

bool WinToHostPath(std::string_view winPath, std::string& hostPath)
{
    fsi::Resolved r;
    if (!fsi::ResolveName(winPath, r))
        return false;
    hostPath = r.host;
    return true;
}

bool HostToWinPath(std::string_view hostPath, std::string& winPath)
{
    std::string norm = fsi::NormalHostPath(hostPath);
    const DriveEntry* best = nullptr;
    std::string bestFolder;
    // best points into this list, so it must live until the drive letter has been read.
    std::vector<DriveEntry> drives = ListDrives();
    for (const auto& d : drives) {
        if (d.folder.empty())
            continue;
        std::string folder = fsi::NormalHostPath(d.folder);
        // The added slash keeps "/data2" from counting as inside "/data".
        bool inside = folder == "/" || norm == folder || norm.rfind(folder + "/", 0) == 0;
        // The deepest folder wins: with C on "/" and D on "/mnt/d", "/mnt/d/a" becomes "D:\a". Of
        // equally long ones the first listed stays.
        if (inside && (!best || folder.size() > bestFolder.size())) {
            best = &d;
            bestFolder = folder;
        }
    }
    if (!best) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // When the path is the drive's folder itself, size plus one would lie past the end and substr
    // would throw; min leaves an empty rest, giving "D:\".
    std::string rest = norm.substr(bestFolder == "/" ? 1 : std::min(norm.size(), bestFolder.size() + 1));
    // A backslash inside a host name would read as a separator in the Windows form, so such a path
    // has none.
    if (rest.find('\\') != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::replace(rest.begin(), rest.end(), '/', '\\');
    bool lossless = true;
    winPath = std::string(1, best->letter) + ":\\" + fsi::Utf8ToAnsiName(rest, &lossless);
    if (!lossless) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    if (winPath.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

std::string UserToWinPath(std::string_view typed)
{
    std::string utf8 = fsi::AnsiToUtf8Name(typed);
    std::string win;
    // Text that is no host path, or that no drive covers, goes back as typed, so the caller gets
    // no failure signal from this function.
    if (!fsi::IsHostPath(utf8) || !HostToWinPath(fsi::ExpandHome(utf8), win))
        return std::string(typed);
    return win;
}

std::string UserToFullWinPath(std::string_view typed)
{
    const std::string win = UserToWinPath(typed);
    std::string full;
    // A name that cannot be made absolute is returned in the form reached so far.
    if (win.empty() || !GetFullPathName(win, full))
        return win;
    // A folder typed with its closing separator is the same folder.
    if (full.size() > 3 && full.back() == '\\')
        full.pop_back();
    return full;
}

std::string WinPathForUser(std::string_view winPath)
{
    if (winPath.size() < 2 || !std::isalpha(static_cast<unsigned char>(winPath[0])) || winPath[1] != ':')
        return std::string(winPath);
    std::string root, host;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(winPath[0])));
    // Only a drive laid over the host's root is shown in host form; names on other drives keep
    // their letter.
    if (!fsi::DriveRootHost(letter, root) || fsi::NormalHostPath(root) != "/")
        return std::string(winPath);
    // The fallback works on the text alone: "C:\a\b" loses its first two characters and becomes
    // "/a/b".
    if (!WinToHostPath(winPath, host)) {
        // A name the suite cannot take (too long, say) is still named as the user knows it.
        if (winPath.size() < 3 || winPath[2] != '\\')
            return std::string(winPath);
        std::string shown(winPath.substr(2));
        std::replace(shown.begin(), shown.end(), '\\', '/');
        return shown;
    }
    bool lossless = true;
    std::string shown = fsi::Utf8ToAnsiName(host, &lossless);
    // If the host path cannot be written in the ANSI code page, the Windows form is shown instead
    // of a damaged name.
    return lossless ? shown : std::string(winPath);
}

bool GetFullPathName(std::string_view winPath, std::string& fullPath)
{
    fsi::WinPath path;
    // Wildcards are let through so that a search pattern can be made absolute too; the entry need
    // not exist.
    if (!fsi::ParseWinPath(winPath, path, fsi::kAllowWildcards) || !fsi::FormatWinPath(path, fullPath))
        return false;
    if (path.trailingSeparator)
        fullPath += "\\";
    return true;
}

} // namespace platform
