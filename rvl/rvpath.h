#pragma once
// Path strings and the free functions that test and take paths apart. Paths are
// Windows-form texts in the system code page ("C:\dir\file", "\\SRV\share\dir") of
// at most 259 bytes; every walk steps over double-byte characters.
#include "rvl/rvlist.h"
#include "rvl/rvstr.h"

#include <cstdint>
#include <string>

// A string in path mode: compared ignoring case, normalised after every assignment.
class RVPath : public RVStr {
public:
    enum : unsigned { MaxLength = 259, BufferSize = 260 };

    RVPath();
    RVPath(const RVPath& other);
    RVPath(const RVStr& other);
    RVPath(const char* text);
    RVPath(const std::string& text);
    RVPath& operator=(const RVPath& other) { return Assign(other); }
    RVPath& operator=(const RVStr& other) { return Assign(other); }
    RVPath& operator=(const char* text) { return Assign(text); }
    RVPath& operator=(const std::string& text) { return Assign(text); }

    RVPath& Assign(const char* text);
    RVPath& Assign(const RVStr& other);
    RVPath& Assign(const std::string& text);
    // An over-long text is kept whole rather than cut, so that it cannot name
    // another file: the file calls refuse it (ERROR_FILENAME_EXCED_RANGE).
    RVPath& Normalize();
    void Clear();
    // printf-style; false, and the path unchanged, when the result would not fit
    // 259 bytes or the format fails.
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Joins a component with one backslash: a leading ".\" is skipped, each leading
    // "..\" removes the last component. A result of 260 bytes or more is refused
    // and leaves the path as it was.
    RVPath& Append(const char* component);
    RVPath& Append(const RVStr& component) { return Append(component.CStr()); }
    RVPath& Append(const std::string& component) { return Append(component.c_str()); }
    RVPath Concat(const char* component) const;
    static RVPath Concat(const RVPath& path, const RVStr& component);
    static RVPath Concat(const RVPath& path, const std::string& component);

    // An empty extension removes it; false, nothing changed, when it would not fit.
    bool SetExtension(const char* ext);
    // "%03d" of the absolute value (DISCDATA.000, DISCDATA.001 ...).
    bool SetExtensionNumber(int n);
    // An empty name cuts the last component; false without a backslash or when the
    // name would not fit.
    bool SetFileName(const char* name);

    bool Exists() const;
    bool IsFile() const;
    bool IsDirectory() const;

    // Parts of a network path "\\server\share\rest"; for a path with a drive letter
    // (or an empty one) the server and share are empty and SharePath is the whole path.
    const char* ServerName();
    RVStr ShareName() const;
    RVStr SharePath() const;

    // Ignoring case; two paths on the same local drive are also compared in their
    // long forms.
    bool Equals(const char* text) const;
    bool Equals(const RVStr& other) const { return Equals(other.CStr()); }
    bool Equals(const std::string& text) const { return Equals(text.c_str()); }
    bool NotEquals(const char* text) const { return !Equals(text); }
    bool NotEquals(const RVStr& other) const { return !Equals(other); }
    bool NotEquals(const std::string& text) const { return !Equals(text); }
    bool operator==(const char* text) const { return Equals(text); }
    bool operator==(const RVStr& other) const { return Equals(other); }

private:
    void Init();
    void SetText(const std::string& text);

    char serverName_[64] = {};
};

// A list of paths; every path added is normalised.
class RVPaths : public RVList<RVPath> {
public:
    RVPaths() = default;
    RVPaths(const RVPaths& other) : RVList<RVPath>(0) { Assign(other); }
    RVPaths& operator=(const RVPaths& other) { return Assign(other); }

    RVPaths& Assign(const RVPaths& other);
    RVPaths& AppendAll(const RVPaths& other);
    RVPaths& AppendAll(const RVStrs& texts);
    RVPaths& Append(const RVPath& path) { return Append(path.CStr()); }
    RVPaths& Append(const RVStr& path) { return Append(path.CStr()); }
    RVPaths& Append(const std::string& path) { return Append(path.c_str()); }
    RVPaths& Append(const char* path);
};

// Attribute masks of the lookups.
enum : DWORD {
    RV_ATTR_FOLDER = 0x10,
    RV_ATTR_FOLDER_OR_LABEL = 0x18,
    RV_ATTR_FILE_BITS = 0x27,
    RV_ATTR_ANY_BUT_LABEL = 0x37,
    RV_ATTR_ALL = 0x3F,
};

// Mask 0: an existing entry that is neither folder nor volume label. Another mask:
// an entry whose attributes are 0 or share a bit with the mask. The root of a
// network share counts as a folder (and the caller's last error stays as it was).
bool RVPathExists(const char* path, DWORD mask);
// A drive root "X:\" or an existing folder (a final backslash ignored).
bool RVIsDirectory(const char* path);
bool RVHasDriveLetter(const char* path);
bool RVIsUncPath(const char* path);
// A path with a drive letter whose drive is not a network drive.
bool RVIsLocalDrivePath(const char* path);

// Each component of an existing folder's path in the spelling the file system
// reports; out holds 260 bytes. Other paths are copied unchanged.
bool RVGetLongPathName(const char* path, char* out);
RVStr RVGetLongPath(const char* path);

// Makes removable and CD drives read their media again: a drive letter (either
// case), a drive index (0 for A:) or -1 for D: to Z:.
void RVRefreshRemovableDrives(int drive);

// The "FileVersion" text of a program file's version block (null: this program);
// empty when there is none.
RVStr RVGetFileVersion(const char* file);
// The fourth "."-separated field of that text, 0 when there are fewer than four.
unsigned RVGetBuildNumber(const char* file);
