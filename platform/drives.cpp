/*
 * Maps drive letters to host folders through a table file and answers the drive queries from it.
 * Queries go through ListDrives, which fetches the rows on each call and lets FromRows turn them
 * into checked entries, so the code behind it can rely on letters from A to Z. SetDrive and
 * RemoveDrive edit the raw rows inside fsi::UpdateTable instead and leave the rows of other
 * letters as they are. DriveRootHost is the step from a letter to a folder that exists on the
 * host.
 */
#include "platform/drives.h"

#include "platform/fs.h"
#include "platform/fs_internal.h"
#include "platform/roots.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

struct TypeName {
    unsigned type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {DRIVE_FIXED, "fixed"}, {DRIVE_REMOVABLE, "removable"}, {DRIVE_CDROM, "cdrom"},
    {DRIVE_REMOTE, "remote"}, {DRIVE_RAMDISK, "ramdisk"},
};

std::string TablePath() { return MachineRoot() + "/drives"; }

std::string DefaultCFolder() { return MachineRoot() + "/c"; }

const char* NameOfType(unsigned type)
{
    for (const auto& t : kTypeNames)
        if (t.type == type)
            return t.name;
    return nullptr;
}

bool TypeOfName(const std::string& name, unsigned& type)
{
    for (const auto& t : kTypeNames)
        if (name == t.name) {
            type = t.type;
            return true;
        }
    return false;
}

char UpperLetter(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool ValidLetter(char c)
{
    c = UpperLetter(c);
    return c >= 'A' && c <= 'Z';
}

fsi::TableRows DefaultRows()
{
    return {{"C:", "fixed", DefaultCFolder()}, {"Z:", "fixed", "/"}};
}

// Rows that do not parse are skipped rather than failing the table, and a later row replaces an
// earlier one for the same letter: "c:" fixed followed by "C:" cdrom leaves one C: entry, the
// cdrom. Missing third and fourth columns read as empty.
std::vector<DriveEntry> FromRows(const fsi::TableRows& rows)
{
    std::vector<DriveEntry> drives;
    for (const auto& row : rows) {
        DriveEntry d;
        if (row.size() < 2 || row[0].size() != 2 || row[0][1] != ':' || !ValidLetter(row[0][0]))
            continue;
        if (!TypeOfName(row[1], d.type))
            continue;
        d.letter = UpperLetter(row[0][0]);
        d.folder = row.size() > 2 ? row[2] : std::string();
        d.label = row.size() > 3 ? row[3] : std::string();
        auto same = [&](const DriveEntry& e) { return e.letter == d.letter; };
        drives.erase(std::remove_if(drives.begin(), drives.end(), same), drives.end());
        drives.push_back(d);
    }
    std::sort(drives.begin(), drives.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    return drives;
}

// Tabs separate the table's columns and line ends its rows, so a folder holding one would break
// its row when read back.
bool ValidFolder(const std::string& folder)
{
    if (folder.empty())
        return true;
    return folder[0] == '/' && folder.find_first_of("\t\r\n") == std::string::npos;
}

} // namespace

std::vector<DriveEntry> ListDrives()
{
    fsi::TableRows rows;
    if (!fsi::ReadTableCached(TablePath(), rows))
        rows = DefaultRows();
    return FromRows(rows);
}

std::string DriveTablePath() { return TablePath(); }

bool RemoveDefaultDriveTable()
{
    return fsi::RemoveTableIf(TablePath(), [](const fsi::TableRows& rows) {
        // Both sides are parsed before they are compared, so row order and the letter's case do
        // not matter, nor do rows that FromRows drops. The four-iterator std::equal also tells
        // tables of different length apart.
        const auto now = FromRows(rows), initial = FromRows(DefaultRows());
        return std::equal(now.begin(), now.end(), initial.begin(), initial.end(),
                          [](const DriveEntry& a, const DriveEntry& b) {
                              return a.letter == b.letter && a.type == b.type && a.folder == b.folder &&
                                     a.label == b.label;
                          });
    });
}

bool LookupDrive(char letter, DriveEntry& entry)
{
    letter = UpperLetter(letter);
    for (const auto& d : ListDrives())
        if (d.letter == letter) {
            entry = d;
            return true;
        }
    return false;
}

bool SetDrive(char letter, unsigned type, const std::string& hostFolder, const std::string& label)
{
    if (!ValidLetter(letter) || !NameOfType(type) || !ValidFolder(hostFolder) ||
        label.find_first_of("\t\r\n") != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string key = std::string(1, UpperLetter(letter)) + ":";
    bool ok = fsi::UpdateTable(TablePath(), DefaultRows, [&](fsi::TableRows& rows) {
        auto same = [&](const std::vector<std::string>& r) { return !r.empty() && fsi::SameNameIgnoringCase(r[0], key); };
        rows.erase(std::remove_if(rows.begin(), rows.end(), same), rows.end());
        rows.push_back({key, NameOfType(type), hostFolder});
        // An empty label gets no column, but the folder column is written even when empty, since
        // that marks a drive without a medium.
        if (!label.empty())
            rows.back().push_back(label);
        return true;
    });
    if (!ok)
        SetLastError(ERROR_ACCESS_DENIED);
    return ok;
}

bool RemoveDrive(char letter)
{
    // Set inside the callback to tell a letter that is not in the table from an update that failed
    // by itself; the latter leaves it 0 and is reported as ERROR_ACCESS_DENIED.
    DWORD err = ERROR_SUCCESS;
    std::string key = std::string(1, UpperLetter(letter)) + ":";
    bool ok = fsi::UpdateTable(TablePath(), DefaultRows, [&](fsi::TableRows& rows) {
        auto same = [&](const std::vector<std::string>& r) { return !r.empty() && fsi::SameNameIgnoringCase(r[0], key); };
        auto end = std::remove_if(rows.begin(), rows.end(), same);
        if (end == rows.end()) {
            err = ERROR_PATH_NOT_FOUND;
            return false;
        }
        rows.erase(end, rows.end());
        return true;
    });
    if (!ok)
        SetLastError(err ? err : ERROR_ACCESS_DENIED);
    return ok;
}

DWORD GetLogicalDrives()
{
    DWORD mask = 0;
    // With only C: and Z: in the table this sets bits 2 and 25, which gives 0x02000004.
    for (const auto& d : ListDrives())
        mask |= DWORD(1) << (d.letter - 'A');
    return mask;
}

unsigned GetDriveType(std::string_view root)
{
    std::string full;
    if (root.empty()) {
        if (!GetFullPathName(".", full))
            return DRIVE_UNKNOWN;
        root = full;
    }
    if (root.size() >= 2 && (root[0] == '\\' || root[0] == '/') && (root[1] == '\\' || root[1] == '/'))
        return DRIVE_REMOTE;
    // "C:" and "C:\" pass; "C:\dir" does not and gets DRIVE_NO_ROOT_DIR even when C: is in the
    // table.
    bool rootForm = root.size() >= 2 && root[1] == ':' &&
                    (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/')));
    if (!rootForm || !ValidLetter(root[0]))
        return DRIVE_NO_ROOT_DIR;
    DriveEntry d;
    return LookupDrive(root[0], d) ? d.type : DRIVE_NO_ROOT_DIR;
}

namespace fsi {

bool DriveRootHost(char letter, std::string& host)
{
    DriveEntry d;
    if (!LookupDrive(letter, d)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (d.folder.empty()) {
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    // Only the default C: folder is made on demand; other folders must exist already. The result
    // is not looked at because the stat below decides.
    if (d.letter == 'C' && d.folder == DefaultCFolder())
        EnsureDirectory(d.folder);
    struct stat st {};
    if (stat(d.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A missing folder counts as a missing disk on drives with changeable media, but as a bad
        // path on the other types.
        bool media = d.type == DRIVE_CDROM || d.type == DRIVE_REMOVABLE;
        SetLastError(media ? ERROR_NOT_READY : ERROR_PATH_NOT_FOUND);
        return false;
    }
    host = d.folder;
    return true;
}

} // namespace fsi

} // namespace platform
