/*
 * Holds a Windows path in a bounded, normalized text and asks the file system about it. Assigning
 * goes through the base string and then Normalize, while edits such as Append build the new text
 * in a copy and store it only when it fits, so a refused edit leaves the old path. The free
 * functions below do the lookups: existence and folder tests share LookUpEntry, and long names are
 * read from the disk one component at a time. Equals relies on them when two spellings differ as
 * text.
 */
#include "rvl/rvpath.h"

#include "rvl/rvfind.h"
#include "rvl/rvpathtext.h"

#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/fs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using rvpathtext::LastBackslash;

// ---- RVPath ----

RVPath::RVPath()
{
    Init();
}

RVPath::RVPath(const RVPath& other) : RVStr()
{
    Init();
    Assign(other);
}

RVPath::RVPath(const RVStr& other)
{
    Init();
    Assign(other);
}

RVPath::RVPath(const char* text)
{
    Init();
    Assign(text);
}

RVPath::RVPath(const std::string& text)
{
    Init();
    Assign(text);
}

// Each constructor calls this before its first Assign, because Normalize then works in place on
// text_.
void RVPath::Init()
{
    SetPathMode(true);
    SetMinCapacity(BufferSize);
}

RVPath& RVPath::Assign(const char* text)
{
    RVStr::Assign(text);
    return Normalize();
}

RVPath& RVPath::Assign(const RVStr& other)
{
    RVStr::Assign(other);
    return Normalize();
}

RVPath& RVPath::Assign(const std::string& text)
{
    RVStr::Assign(text);
    return Normalize();
}

RVPath& RVPath::Normalize()
{
    RVNormalizePath(text_);
    return *this;
}

void RVPath::Clear()
{
    RVStr::Clear(BufferSize);
}

// Stores the text as given, without the Normalize step of Assign, so Append and SetFileName can
// put back exactly what they had.
void RVPath::SetText(const std::string& text)
{
    RVStr::Assign(text);
}

bool RVPath::Format(const char* format, ...)
{
    if (format == nullptr)
        return false;
    char buffer[BufferSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so one that would have been cut is
    // refused here and the path keeps its old value.
    if (written < 0 || static_cast<unsigned>(written) > MaxLength) {
        platform::SetLastError(platform::ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    Assign(buffer);
    return true;
}

// A refusal is silent: the path simply stays as it was. Example: "C:\a\b" with "..\c" first drops
// "\b", then adds "\c", giving "C:\a\c".
RVPath& RVPath::Append(const char* component)
{
    if (component == nullptr || *component == '\0')
        return *this;
    std::string path(text_);
    std::string work(component);
    if (!path.empty() && work[0] == '\\')
        work.erase(0, 1);
    // A component that a 260-byte buffer cannot hold would be cut to another name.
    if (work.size() > MaxLength)
        return *this;
    // Leading "." and ".." steps; the parent steps act on a copy, so that a refused
    // append can leave the path as it was.
    while (!work.empty() && work[0] == '.') {
        if (work.compare(0, 3, "..\\") == 0 || work == "..") {
            work.erase(0, work.size() >= 3 ? 3 : 2);
            // With no backslash left there is no parent to go to; the step is consumed and the
            // path stays.
            const std::size_t cut = LastBackslash(path);
            if (cut != std::string::npos)
                path.erase(cut);
        } else if (work.compare(0, 2, ".\\") == 0 || work == ".") {
            work.erase(0, work.size() >= 2 ? 2 : 1);
        } else {
            break;
        }
    }
    if (NextVersionMode.load())
        work = rvpathtext::TrimBlanks(work);
    // Nothing is left to add after the dot steps (or after trimming), so the result is the path as
    // those steps shortened it.
    if (work.empty()) {
        SetText(path);
        return *this;
    }
    const bool separator = !path.empty() && work[0] != '\\' && path != "\\";
    if (path.size() + (separator ? 1 : 0) + work.size() > MaxLength)
        return *this;
    if (separator)
        path += '\\';
    path += work;
    SetText(path);
    return Normalize();
}

RVPath RVPath::Concat(const char* component) const
{
    RVPath result(*this);
    result.Append(component);
    return result;
}

RVPath RVPath::Concat(const RVPath& path, const RVStr& component)
{
    return path.Concat(component.CStr());
}

RVPath RVPath::Concat(const RVPath& path, const std::string& component)
{
    return path.Concat(component.c_str());
}

bool RVPath::SetExtension(const char* ext)
{
    const std::string text(text_);
    const std::size_t dot = rvpathtext::LastOf(text, '.');
    std::size_t place = text.size();
    // A dot counts only in the last component. In "C:\a.b\c" the last dot belongs to a folder, so
    // "txt" is added at the end: "C:\a.b\c.txt".
    if (dot != std::string::npos && text.find('\\', dot) == std::string::npos)
        place = dot;
    if (ext == nullptr || *ext == '\0') {
        text_[place] = '\0';
        return true;
    }
    // Keeps the result within 258 bytes, counting the added dot. For "txt" room is 255, so place
    // is at most 254, and 254 + 1 + 3 = 258.
    const long long room = 258 - static_cast<long long>(std::strlen(ext));
    if (static_cast<long long>(place) >= room)
        return false;
    SetText(text.substr(0, place) + "." + ext);
    return true;
}

bool RVPath::SetExtensionNumber(int n)
{
    char number[16];
    // Widened first, since the magnitude of the lowest int does not fit in an int. The sign is
    // dropped: -7 gives "007", and 1234 keeps its four digits.
    const long long magnitude = std::llabs(static_cast<long long>(n));
    std::snprintf(number, sizeof number, "%03lld", magnitude);
    return SetExtension(number);
}

// Replaces what follows the last backslash. An empty name removes the last component with its
// backslash, "C:\a\b.txt" becoming "C:\a"; a path without a backslash then stays whole and still
// counts as success.
bool RVPath::SetFileName(const char* name)
{
    const std::string text(text_);
    const std::size_t slash = LastBackslash(text);
    if (name == nullptr || *name == '\0') {
        if (slash != std::string::npos)
            text_[slash] = '\0';
        return true;
    }
    if (slash == std::string::npos)
        return false;
    if (static_cast<long long>(slash) >= 258 - static_cast<long long>(std::strlen(name)))
        return false;
    SetText(text.substr(0, slash));
    const unsigned before = Length();
    Append(name);
    // Append reports no failure, so an unchanged length is taken as one, and the old text returns
    // with its file name.
    if (Length() == before) {
        SetText(text);
        return false;
    }
    return true;
}

bool RVPath::Exists() const
{
    return RVPathExists(text_, RV_ATTR_ALL);
}

bool RVPath::IsFile() const
{
    return RVPathExists(text_, 0);
}

bool RVPath::IsDirectory() const
{
    return RVIsDirectory(text_);
}

// The pointer leads into this object, and the next call overwrites the text. Drive paths and empty
// paths give "".
const char* RVPath::ServerName()
{
    serverName_[0] = '\0';
    if (!IsEmpty() && !RVHasDriveLetter(text_)) {
        const std::string server = rvpathtext::NetworkParts(text_).server;
        const std::size_t keep = platform::MbcsCutLength(server, sizeof serverName_ - 1);
        std::memcpy(serverName_, server.data(), keep);
        serverName_[keep] = '\0';
    }
    return serverName_;
}

RVStr RVPath::ShareName() const
{
    if (IsEmpty() || RVHasDriveLetter(text_))
        return RVStr();
    return RVStr(rvpathtext::NetworkParts(text_).share);
}

// A drive path comes back whole, although ShareName is empty for it.
RVStr RVPath::SharePath() const
{
    if (IsEmpty() || RVHasDriveLetter(text_))
        return RVStr(text_);
    return RVStr(rvpathtext::NetworkParts(text_).rest);
}

bool RVPath::Equals(const char* text) const
{
    if (text == nullptr)
        text = "";
    if (rvpathtext::EqualNoCase(text_, text))
        return true;
    // The disk is asked only when both texts start with the same three characters and lie on
    // drives that are not remote; other differing texts are unequal without a lookup.
    if (rvpathtext::ComparePrefixNoCase(text_, text, 3) != 0)
        return false;
    if (!RVIsLocalDrivePath(text_) || !RVIsLocalDrivePath(text))
        return false;
    // Both sides now carry names as the disk spells them, so an exact comparison is enough.
    return std::strcmp(RVGetLongPath(text_).CStr(), RVGetLongPath(text).CStr()) == 0;
}

// ---- RVPaths ----

RVPaths& RVPaths::Assign(const RVPaths& other)
{
    // Clear would otherwise empty the source before it is copied.
    if (&other == this)
        return *this;
    Clear(0);
    return AppendAll(other);
}

RVPaths& RVPaths::AppendAll(const RVPaths& other)
{
    // The count is taken once: when a list is appended to itself, a live count would grow with
    // each addition and the loop would not end.
    const int n = other.Count();
    for (int i = 0; i < n; ++i)
        AddCopy(*other.Item(i));
    return *this;
}

RVPaths& RVPaths::AppendAll(const RVStrs& texts)
{
    for (int i = 0; i < texts.Count(); ++i)
        Append(texts.Item(i));
    return *this;
}

RVPaths& RVPaths::Append(const char* path)
{
    AddCopy(RVPath(path));
    return *this;
}

// ---- Free functions ----

namespace {

// Looks up the first entry matching path; a share root ("\\SRV\share"), which the
// system refuses as a bad network path, is retried as "<path>\*.*" and then counts
// as a folder, with the caller's last error left as it was.
bool LookUpEntry(const char* path, DWORD& attributes, bool retryAnyMissing)
{
    const DWORD saved = platform::GetLastError();
    platform::FindData data;
    platform::HANDLE find = platform::FindFirstFile(path, data);
    if (find != platform::INVALID_HANDLE_VALUE) {
        platform::FindClose(find);
        attributes = data.attributes;
        return true;
    }
    // RVIsDirectory asks for the second attempt after any failure, RVPathExists only after a bad
    // network path.
    if (!retryAnyMissing && platform::GetLastError() != platform::ERROR_BAD_NETPATH)
        return false;
    std::string pattern(path);
    pattern += "\\*.*";
    find = platform::FindFirstFile(pattern, data);
    if (find == platform::INVALID_HANDLE_VALUE)
        return false;
    platform::FindClose(find);
    platform::SetLastError(saved);
    // The data describes the first entry inside the folder, not the folder itself, so the folder
    // bit is added by hand.
    attributes = data.attributes | platform::FILE_ATTRIBUTE_DIRECTORY;
    return true;
}

} // namespace

// A mask of 0 asks for a plain file, neither folder nor label. With another mask one shared bit is
// enough, and an entry with no attribute bits at all also matches, since it could share none.
bool RVPathExists(const char* path, DWORD mask)
{
    if (path == nullptr || *path == '\0')
        return false;
    DWORD attributes = 0;
    if (!LookUpEntry(path, attributes, false))
        return false;
    if (mask == 0)
        return (attributes & RV_ATTR_FOLDER_OR_LABEL) == 0;
    return attributes == 0 || (attributes & mask) != 0;
}

bool RVIsDirectory(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    RVPath p(path);
    std::string text(p.CStr());
    // A drive root such as "C:\" has no directory entry of its own to find, so it is accepted by
    // its form alone, without asking whether the drive exists.
    if (text.size() == 3 && RVHasDriveLetter(text.c_str()) && text[2] == '\\')
        return true;
    // A search for a name ending in a backslash fails, so it is removed. LastBackslash must agree,
    // because in a double-byte code page the last byte may be the second half of a character.
    if (text.size() > 2 && text.back() == '\\' && LastBackslash(text) == text.size() - 1)
        text.pop_back();
    DWORD attributes = 0;
    return LookUpEntry(text.c_str(), attributes, true) && (attributes & RV_ATTR_FOLDER) != 0;
}

bool RVHasDriveLetter(const char* path)
{
    if (path == nullptr)
        return false;
    const unsigned char c = static_cast<unsigned char>(path[0]);
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

bool RVIsUncPath(const char* path)
{
    return path != nullptr && path[0] == '\\' && path[1] == '\\';
}

// Only remote drives are ruled out; removable and CD-ROM drives count as local.
bool RVIsLocalDrivePath(const char* path)
{
    if (!RVHasDriveLetter(path))
        return false;
    const char root[4] = {path[0], ':', '\\', '\0'};
    return platform::GetDriveType(root) != platform::DRIVE_REMOTE;
}

// Returns true in every case; when nothing can be expanded, out receives path as given. The two
// must be different buffers, because out is emptied before path is read.
bool RVGetLongPathName(const char* path, char* out)
{
    if (out == nullptr)
        return true;
    out[0] = '\0';
    if (path == nullptr)
        return true;
    const std::string text(path);
    std::size_t prefixLength = 0;
    if (RVHasDriveLetter(path) && text.size() >= 3) {
        prefixLength = 3;
    } else if (RVIsUncPath(path)) {
        const rvpathtext::NetParts parts = rvpathtext::NetworkParts(path);
        if (!parts.rest.empty())
            prefixLength = text.size() - parts.rest.size();
    }
    // Relative paths and bare shares have no prefix and are copied unchanged, as is a path that
    // fails the folder test.
    if (prefixLength == 0 || !RVPathExists(path, RV_ATTR_FOLDER)) {
        RVStrCopyN(out, path, RVPath::BufferSize);
        return true;
    }
    std::string result = text.substr(0, prefixLength);
    std::string soFar = result;
    bool first = true;
    // soFar grows with the components as given and serves for the lookups; result grows with the
    // names found. For "C:\PROGRA~1\x" the lookups are "C:\PROGRA~1", then "C:\PROGRA~1\x". A
    // component that is not found keeps its spelling.
    for (const std::string& component : rvpathtext::SplitComponents(text.substr(prefixLength))) {
        if (!first)
            soFar += '\\';
        soFar += component;
        FindFileData entry;
        const std::string name = RVFindFirst(soFar.c_str(), &entry, RV_ATTR_ANY_BUT_LABEL) ? entry.fileName : component;
        if (!first)
            result += '\\';
        result += name;
        first = false;
    }
    // An expansion too long for the buffer is dropped in favour of the original path, since a cut
    // one would name something else.
    RVStrCopyN(out, result.size() <= RVPath::MaxLength ? result.c_str() : path, RVPath::BufferSize);
    return true;
}

RVStr RVGetLongPath(const char* path)
{
    char buffer[RVPath::BufferSize];
    RVGetLongPathName(path, buffer);
    return RVStr(buffer);
}

// Takes a letter in either case, an index from 0 (3 means D), or -1 for D to Z; other values do
// nothing. The ranges cannot clash, as the indexes end at 25 and 'A' is 65.
void RVRefreshRemovableDrives(int drive)
{
    int first = 'D', last = 'Z';
    if (drive >= 'a' && drive <= 'z')
        first = last = drive - 'a' + 'A';
    else if (drive >= 'A' && drive <= 'Z')
        first = last = drive;
    else if (drive >= 0 && drive < 26)
        first = last = 'A' + drive;
    else if (drive != -1)
        return;
    for (int letter = first; letter <= last; ++letter) {
        const char root[4] = {static_cast<char>(letter), ':', '\\', '\0'};
        const unsigned type = platform::GetDriveType(root);
        if (type == platform::DRIVE_REMOVABLE || type == platform::DRIVE_CDROM) {
            std::string volumeName;
            // The name read is thrown away; the call is made only for its access to the drive, and
            // a failure is ignored.
            platform::GetVolumeInformation(root, &volumeName);
        }
    }
}
