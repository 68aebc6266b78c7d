/*
 * Answers each profile call by loading the whole file again, cutting it into lines and classifying
 * those lines while searching for the section and key. Reading then copies text or a list of names
 * into the caller's buffer. Writing edits the vector of lines and gives it to Replace, so
 * comments, blank lines and entries it did not touch keep their text. A writer holds the file's
 * lock from before the read until the new file and its attributes are in place, while a reader
 * takes no lock and relies on the rename.
 */
#include "platform/profile.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/kernelobj_files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using Lines = std::vector<std::string>;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into the caller's text, so it is valid only while that text lives
// unchanged.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One line of the file as the lookups see it.
struct Entry {
    // Other stands for blank lines and ";" comments: the searches step over them, and they do not
    // end a section.
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;
    std::string_view value;
};

// Name and value point into line, so an Entry must not outlive its Lines or a change to them.
// "Path = C:\a=b ; x" gives the name "Path" and the value "C:\a=b ; x": the first "=" splits, and
// a ";" later in the line starts no comment.
Entry Classify(const std::string& line)
{
    Entry entry;
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == ';')
        return entry;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        entry.kind = Entry::Section;
        // In "[Main] x" the bracket closes at 5, so 4 characters from position 1 are the name.
        // Without a closing bracket the rest of the line is taken.
        entry.name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return entry;
    }
    const std::size_t equals = text.find('=');
    entry.kind = Entry::Key;
    // Without "=" the length is npos, so the whole line becomes a key name with an empty value.
    entry.name = Trim(text.substr(0, equals));
    if (equals != std::string_view::npos)
        entry.value = Trim(text.substr(equals + 1));
    return entry;
}

// LF, CR LF and a lone CR all end a line.
Lines SplitLines(const std::string& content)
{
    Lines lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\n' && content[i] != '\r')
            continue;
        lines.push_back(content.substr(start, i - start));
        // CR LF is stepped over as one line end; otherwise an empty line would appear after each
        // line of a Windows file.
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Only text after the last line end makes a further line. "a\n" is one line, so rewriting a
    // file does not add an empty line each time.
    if (start < content.size())
        lines.push_back(content.substr(start));
    return lines;
}

// Reads the whole file; a missing file is empty. False (last error set) when it
// exists but cannot be read.
bool ReadWhole(const std::string& hostPath, std::string& content, bool* exists = nullptr)
{
    content.clear();
    if (exists)
        *exists = false;
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Absence alone counts as an empty file, which lets a write create it. Other failures must
        // stop the write, or it would replace contents it could not see.
        if (errno == ENOENT)
            return true;
        SetLastError(ErrnoToWinError(errno));
        return false;
    }
    if (exists)
        *exists = true;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(ErrnoToWinError(errno));
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// The first header of the section; lines.size() when there is none.
std::size_t FindSection(const Lines& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Entry entry = Classify(lines[i]);
        if (entry.kind == Entry::Section && kobj::SameIgnoringCase(entry.name, section))
            return i;
    }
    return lines.size();
}

// The line after the section's last line.
std::size_t SectionEnd(const Lines& lines, std::size_t header)
{
    std::size_t i = header + 1;
    while (i < lines.size() && Classify(lines[i]).kind != Entry::Section)
        ++i;
    return i;
}

// Searching stops at end, so a key of the next section is not found by mistake. end itself means
// not found, and it cannot be mistaken for a match because matches lie below it.
std::size_t FindKey(const Lines& lines, std::size_t header, std::size_t end, std::string_view key)
{
    for (std::size_t i = header + 1; i < end; ++i) {
        const Entry entry = Classify(lines[i]);
        if (entry.kind == Entry::Key && kobj::SameIgnoringCase(entry.name, key))
            return i;
    }
    return end;
}

DWORD StoreList(const std::vector<std::string_view>& names, char* buffer, DWORD size)
{
    // Fewer than two bytes cannot hold the two closing NULs. A size of 0 leaves the buffer
    // untouched.
    if (size < 2) {
        if (size == 1)
            buffer[0] = '\0';
        return 0;
    }
    std::string list;
    for (std::string_view name : names) {
        list.append(name);
        list.push_back('\0');
    }
    // The names "a" and "bc" make 5 bytes and need a buffer of 6, giving 5. With a size of 5,
    // three bytes ("a", NUL, "b") and two NULs are stored and the result is 3.
    if (list.size() + 1 > size) {
        std::memcpy(buffer, list.data(), size - 2);
        buffer[size - 2] = '\0';
        buffer[size - 1] = '\0';
        return size - 2;
    }
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
}

DWORD StoreText(std::string_view text, char* buffer, DWORD size)
{
    // This must come first, since size - 1 below would wrap round to a huge length.
    if (size == 0)
        return 0;
    // Up to an embedded NUL, as a C text would end there.
    text = text.substr(0, text.find('\0'));
    const std::size_t n = MbcsCutLength(text, size - 1);
    if (n != 0)   // an empty text may have no data at all
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Both ends must carry the same quote, and a lone quote character stays. As trimming has been done
// before, blanks inside the quotes survive: "' a '" gives " a ".
std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The writers' lock of one file lives in the runtime folder, named after the file,
// so that no file beside the profile is needed for it.
std::string LockPath(const std::string& hostPath)
{
    std::string key = hostPath;
    const std::size_t slash = hostPath.rfind('/');
    if (slash != std::string::npos) {
        // Only the folder is resolved, because the file may not exist yet. Paths that reach the
        // folder through different links thus share one lock; if resolving fails, the path as
        // given is the key.
        char* real = realpath(slash == 0 ? "/" : hostPath.substr(0, slash).c_str(), nullptr);
        if (real != nullptr) {
            key = std::string(real) + hostPath.substr(slash);
            free(real);
        }
    }
    // An empty result tells the writer to give up rather than go on without a lock.
    const std::string folder = kobj::PrivateFolder("profile-locks");
    return folder.empty() ? std::string() : folder + "/" + kobj::EncodeName(key);
}

// write may take fewer bytes than asked, so the loop goes on from done. On failure errno is left
// for the caller.
bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the lines as the new file: a temporary file beside it, renamed over it.
bool Replace(const std::string& hostPath, const Lines& lines, bool existed)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    // The process id tells processes apart and the counter tells threads and calls apart:
    // "cfg/app.ini" in process 42 first gives "cfg/.app.ini.~42-0". Being in the same folder keeps
    // the rename within one file system, where it replaces the file in one step.
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = hostPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash);
    const std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    const std::string temp = folder + "/." + base + ".~" + std::to_string(getpid()) + "-" +
                             std::to_string(counter++);
    // A new file gets the usual mode (umask applied); a rewritten one keeps its own.
    struct stat info;
    // info is filled only when this is true, so it must not be read otherwise.
    const bool keepMode = existed && stat(hostPath.c_str(), &info) == 0;
    // O_EXCL makes a name already taken an error, so a leftover file is not written over.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        SetLastError(ErrnoToWinError(errno));
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    int err = ok ? 0 : errno;
    // Done before the rename, so the file does not appear under its real name with another mode.
    // The mask drops the file type bits from st_mode.
    if (ok && keepMode && fchmod(fd, info.st_mode & 07777) != 0) {
        ok = false;
        err = errno;
    }
    // close can report a write error that came late, so it counts as well, though an earlier error
    // is kept. The rename waits for it, leaving the old file in place on failure.
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), hostPath.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        SetLastError(ErrnoToWinError(err == 0 ? EIO : err));
    }
    return ok;
}

// Null passes as having no break, since a null key or value is a request to delete.
bool HasLineBreak(const char* text)
{
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

} // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buffer, DWORD size, const char* fileName)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // Trailing spaces of the default are dropped, but tabs and leading spaces stay.
    std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.remove_suffix(1);

    // A name that cannot be translated or a file that cannot be read gives the default, or an
    // empty list when names were asked for. A missing file takes the normal path with no lines.
    std::string hostPath, content;
    if (fileName == nullptr || !WinToHostPath(fileName, hostPath) || !ReadWhole(hostPath, content))
        return section != nullptr && key != nullptr ? StoreText(fallback, buffer, size)
                                                    : StoreList({}, buffer, size);
    const Lines lines = SplitLines(content);

    std::vector<std::string_view> names;
    if (section == nullptr) {
        for (const std::string& line : lines) {
            const Entry entry = Classify(line);
            if (entry.kind == Entry::Section)
                names.push_back(entry.name);
        }
        return StoreList(names, buffer, size);
    }
    const std::size_t header = FindSection(lines, section);
    // Without the section, header and end both equal lines.size(), so the loop over keys does not
    // run and the lookup below sees at == end.
    const std::size_t end = header < lines.size() ? SectionEnd(lines, header) : header;
    if (key == nullptr) {
        for (std::size_t i = header + 1; i < end; ++i) {
            const Entry entry = Classify(lines[i]);
            if (entry.kind == Entry::Key)
                names.push_back(entry.name);
        }
        return StoreList(names, buffer, size);
    }
    const std::size_t at = header < lines.size() ? FindKey(lines, header, end, key) : end;
    if (at == end) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return StoreText(fallback, buffer, size);
    }
    return StoreText(Unquote(Classify(lines[at]).value), buffer, size);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName)
{
    if (section == nullptr && key == nullptr && value == nullptr)
        return true;   // nothing is cached
    if (fileName == nullptr || section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A line break would write keys or sections nobody asked for.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string hostPath;
    if (!WinToHostPath(fileName, hostPath))
        return false;
    const std::string lockPath = LockPath(hostPath);
    if (lockPath.empty())
        return false;
    // Taken before the read, because the edit is built from what was read: two writers starting
    // from the same old content would lose one change. It is held until the function returns.
    kobj::GuardLock lock(lockPath);
    if (!lock.ok())
        return false;
    std::string content;
    bool existed = false;
    if (!ReadWhole(hostPath, content, &existed))
        return false;
    // The mark has to be tested here, since a rename asks for rights on the folder and not on the
    // file it replaces. INVALID_FILE_ATTRIBUTES has all bits set, so it is ruled out before a bit
    // is looked at.
    const DWORD attributes = existed ? GetFileAttributes(fileName) : INVALID_FILE_ATTRIBUTES;
    if (existed && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }

    Lines lines = SplitLines(content);
    const std::size_t header = FindSection(lines, section);
    const bool haveSection = header < lines.size();
    const std::size_t end = haveSection ? SectionEnd(lines, header) : header;
    if (key == nullptr) {
        if (!haveSection)
            return true;
        // Everything from the header up to the next one goes, comments and blank lines included. A
        // later section of the same name stays and becomes the first match.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header), lines.begin() + static_cast<std::ptrdiff_t>(end));
    } else if (value == nullptr) {
        const std::size_t at = haveSection ? FindKey(lines, header, end, key) : end;
        // Deleting what is not there succeeds and leaves the file unwritten.
        if (at == end)
            return true;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        // The value is written as given, without quotes being added, so one with blanks at its
        // ends loses them on reading unless the caller quoted it.
        const std::string line = std::string(key) + "=" + value;
        if (!haveSection) {
            // One blank line sets the new section apart, unless the file is empty or already ends
            // in one.
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(line);
        } else if (const std::size_t at = FindKey(lines, header, end, key); at < end) {
            lines[at] = line;
        } else {
            // After the section's last entry, so that blank lines before the next
            // section stay where they are.
            std::size_t after = end;
            // For "[A]", "x=1", "", "[B]" end is 3 and after becomes 2, so the new key lands below
            // "x=1". The bound keeps it below the header when the section holds only blank lines.
            while (after > header + 1 && Trim(lines[after - 1]).empty())
                --after;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), line);
        }
    }
    if (!Replace(hostPath, lines, existed))
        return false;
    // Hidden and system marks live beside the data and would not follow the rename.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
        SetFileAttributes(fileName, attributes);
    return true;
}

} // namespace platform
