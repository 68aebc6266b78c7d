/*
 * Converts shortcut records to desktop entry text and back, and looks up the desktop folder.
 * Writing maps the target and icon to host paths for Exec, URL and Icon, adds the Windows-form
 * texts under two extra keys, and sends the finished text to the file in one write. Reading first
 * collects the values of the main group and then decides: the extra keys win, and the standard
 * ones fill in where those are missing. The desktop path is kept between calls under a lock.
 */
#include "rvl/rvshlink.h"

#include "rvl/rvfile.h"
#include "rvl/rvpathtext.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/hostfs.h"
#include "platform/shellfolders.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace {

const char kGroup[] = "[Desktop Entry]";
// Writer and reader share these names. If one changed, shortcuts already on disk would be read
// through Exec, URL and Icon instead.
const char kTargetKey[] = "X-Halverd-Target";
const char kIconKey[] = "X-Halverd-Icon";

// Value escapes of the desktop entry format, so that no text can start a line of
// its own (and with it a key).
std::string EscapeValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    if (!out.empty() && out[0] == ' ')
        out.insert(0, "\\s");
    return out;
}

// Takes both characters of an escape in one step, so an escaped backslash followed by n gives a
// backslash and an n, not a line break. A lone backslash at the end of the text is kept.
std::string UnescapeValue(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == 's' ? ' ' : c;
    }
    return out;
}

// One Exec argument, quoted so that the launcher takes it as a single word
// whatever it holds.
std::string QuoteExecArgument(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        // A percent sign starts a field code in Exec, so it is doubled: 50% becomes 50%%.
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// Encodes byte by byte and keeps the slashes: a space becomes %20. The bytes are unsigned so that
// c >> 4 stays within 0 to 15 above 127 too.
std::string FileUrl(const std::string& host)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : host) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DecodeUrlPath(const std::string& url)
{
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // Checking both digits first keeps std::stoi from throwing; an incomplete %4 at the end is
        // copied as it stands.
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

bool IsProgram(const std::string& host)
{
    platform::hostfs::EntryInfo info;
    return platform::hostfs::GetInfo(host, info) && info.regular && info.ownerExecutable;
}

std::string HostOf(const std::string& win)
{
    std::string host;
    return !win.empty() && platform::WinToHostPath(win, host) ? host : std::string();
}

std::string Line(const char* key, const std::string& ansi)
{
    return std::string(key) + "=" + EscapeValue(platform::AnsiToUtf8(ansi)) + "\n";
}

std::mutex desktopLock;
std::string desktopPath;

} // namespace

bool RVWriteShellLinkFile(const char* path, const RVShellLinkData& link)
{
    if (path == nullptr || *path == '\0') {
        platform::SetLastError(platform::ERROR_INVALID_NAME);
        return false;
    }
    // The entry's Name is the shortcut's file name without its extension.
    std::string name(rvpathtext::FileNamePart(path));
    const std::size_t dot = rvpathtext::LastOf(name, '.');
    // Position 0 is left out so that a file called .lnk does not get an empty Name. Setup 1.2.lnk
    // gives Setup 1.2.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    std::string text = std::string(kGroup) + "\n";
    const std::string targetHost = HostOf(link.target);
    if (!targetHost.empty() && IsProgram(targetHost)) {
        text += "Type=Application\n";
        // Quoting for the launcher comes first, then the escapes of the file format: $ becomes \$
        // and is stored as \\$. UnescapeValue takes off the outer layer when reading.
        text += "Exec=" + EscapeValue(QuoteExecArgument(targetHost)) + "\n";
    } else {
        // Folders and documents come here, and so do targets without a host path. Those get an
        // empty URL and survive through the target key below.
        text += "Type=Link\n";
        text += "URL=" + EscapeValue(targetHost.empty() ? std::string() : FileUrl(targetHost)) + "\n";
    }
    text += Line("Name", name);
    if (!link.description.empty())
        text += Line("Comment", link.description);
    const std::string iconHost = HostOf(link.iconFile);
    if (!iconHost.empty())
        text += "Icon=" + EscapeValue(iconHost) + "\n";
    text += Line(kTargetKey, link.target);
    // The index follows the last comma, which is where the reader splits, so C:\a,b.ico with index
    // 2 gives C:\a,b.ico,2 and comes back whole.
    if (!link.iconFile.empty())
        text += Line(kIconKey, link.iconFile + "," + std::to_string(link.iconIndex));

    RVFile file;
    if (!file.Open(path, "wb")) {
        platform::SetLastError(file.LastError());
        return false;
    }
    const bool written = file.Write(text.data(), static_cast<DWORD>(text.size()));
    // Taken before Close so that closing cannot replace the error of the write.
    const DWORD error = file.LastError();
    file.Close();
    if (!written)
        platform::SetLastError(error);
    return written;
}

bool RVIsShortcutName(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    // A separator behind the last dot means the dot belongs to a folder, as in C:\my.lnk\readme.
    if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos)
        return false;
    const std::string ext = path.substr(dot + 1);
    return ::strcasecmp(ext.c_str(), "LNK") == 0 || ::strcasecmp(ext.c_str(), "desktop") == 0;
}

bool RVReadShellLinkFile(const char* path, RVShellLinkData& link)
{
    link = RVShellLinkData();
    RVFile file;
    if (path == nullptr || !file.Open(path, "rb")) {
        if (path != nullptr)
            platform::SetLastError(file.LastError());
        return false;
    }
    bool inGroup = false, seenGroup = false;
    std::string exec, url, icon, target, iconKey, comment;
    char buffer[4096];
    std::string line;
    while (file.ReadLine(buffer, sizeof buffer)) {
        line += buffer;
        if (line.back() != '\n')
            continue;   // a long line comes in several pieces
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Other groups can hold an Exec of their own, such as an entry's extra actions; their
            // headings switch collecting off.
            inGroup = line == kGroup;
            seenGroup = seenGroup || inGroup;
        } else if (inGroup && !line.empty() && line[0] != '#') {
            // The first equals sign splits, so values may contain more of them. Translated keys
            // such as Comment[de] match no name below, and the last of several equal keys counts.
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                std::string key = line.substr(0, eq);
                while (!key.empty() && key.back() == ' ')
                    key.pop_back();
                const std::string value = UnescapeValue(line.substr(eq + 1));
                if (key == "Exec") exec = value;
                else if (key == "URL") url = value;
                else if (key == "Icon") icon = value;
                else if (key == "Comment") comment = value;
                else if (key == kTargetKey) target = value;
                else if (key == kIconKey) iconKey = value;
            }
        }
        line.clear();
    }
    if (!seenGroup) {
        platform::SetLastError(platform::ERROR_INVALID_DATA);
        return false;
    }
    link.description = platform::Utf8ToAnsi(comment);
    if (!target.empty()) {
        link.target = platform::Utf8ToAnsi(target);
    } else {
        // A desktop entry made elsewhere: the program of Exec or the file of URL.
        std::string host;
        if (url.compare(0, 7, "file://") == 0)
            host = DecodeUrlPath(url.substr(7));
        else if (!exec.empty())
            host = exec[0] == '"' ? exec.substr(1, exec.find('"', 1) - 1) : exec.substr(0, exec.find(' '));
        // An Exec of /usr/bin/app %f has become /usr/bin/app here. A bare program name lacks the
        // leading slash, so the target stays empty although the read succeeds.
        std::string win;
        if (!host.empty() && host[0] == '/' && platform::HostToWinPath(host, win))
            link.target = win;
    }
    if (!iconKey.empty()) {
        const std::string ansi = platform::Utf8ToAnsi(iconKey);
        const std::size_t comma = ansi.rfind(',');
        link.iconFile = ansi.substr(0, comma);
        link.iconIndex = comma == std::string::npos ? 0 : std::atoi(ansi.c_str() + comma + 1);
    } else if (!icon.empty() && icon[0] == '/') {
        platform::HostToWinPath(icon, link.iconFile);
    }
    return true;
}

RVStr RVGetDesktopPath()
{
    std::lock_guard<std::mutex> guard(desktopLock);
    // Empty means not found yet. The lock also covers the lookup, so callers arriving meanwhile
    // wait and then find the stored path.
    if (desktopPath.empty()) {
        std::string host, win;
        if (platform::GetDesktopFolder(host) && platform::HostToWinPath(host, win))
            desktopPath = win;
    }
    return RVStr(desktopPath);
}
