/*
 * Keeps this computer's share table and turns a server and share name into a host folder. Changes
 * run as callbacks of UpdateTable, which edit the rows and publish them under the network root;
 * reads go through the cached table. Another computer is a folder under that root: listing its
 * shares prefers the table published beside the folder, while ShareRootHost looks for the share's
 * folder itself. Table names are in the system code page and are converted to UTF-8 for comparing
 * and for host paths.
 */
#include "platform/shares.h"

#include "platform/fs.h"
#include "platform/fs_internal.h"
#include "platform/roots.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <memory>

namespace platform {

namespace {

std::string TablePath() { return MachineRoot() + "/shares"; }

// Takes off any number of leading slashes of either kind: "\\PC" and "PC" both give "PC", and
// slashes alone give an empty name.
std::string_view StripBackslashes(std::string_view computer)
{
    while (!computer.empty() && (computer.front() == '\\' || computer.front() == '/'))
        computer.remove_prefix(1);
    return computer;
}

bool SameAnsiNameIgnoringCase(std::string_view a, std::string_view b)
{
    return fsi::SameNameIgnoringCase(fsi::AnsiToUtf8Name(a), fsi::AnsiToUtf8Name(b));
}

// Accepts short rows: missing fields read as empty, and an access other than "1" or "2" leaves the
// entry's read-only default. Rows without a name are dropped.
std::vector<ShareEntry> FromRows(const fsi::TableRows& rows)
{
    std::vector<ShareEntry> shares;
    for (const auto& row : rows) {
        if (row.empty() || row[0].empty())
            continue;
        ShareEntry s;
        s.name = row[0];
        s.path = row.size() > 1 ? row[1] : "";
        s.remark = row.size() > 2 ? row[2] : "";
        if (row.size() > 3 && (row[3] == "1" || row[3] == "2"))
            s.access = row[3] == "2" ? SHARE_ACCESS_FULL : SHARE_ACCESS_READONLY;
        shares.push_back(std::move(s));
    }
    return shares;
}

// Tabs and line breaks divide the table file, so one inside a field would split it. The cast
// matters where char is signed: letters above 0x7F would be negative and count as control
// characters.
bool HasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The folders (links to folders included) of a host folder, in name order.
std::vector<std::string> SubfolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    // A folder that cannot be opened leaves dir null, which gives an empty list.
    while (dir) {
        dirent* e = readdir(dir.get());
        if (!e)
            break;
        std::string entry = e->d_name;
        struct stat st {};
        // stat follows links, which is why a link to a folder counts and a broken link does not.
        if (entry == "." || entry == ".." || stat((folder + "/" + entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        names.push_back(entry);
    }
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

// Where other computers read this computer's table from.
void Publish(const fsi::TableRows& rows)
{
    std::string net = NetworkRoot();
    struct stat st {};
    // Without a network folder there is nowhere to publish, and the local change stands alone.
    if (net.empty() || stat(net.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    fsi::WriteTableAtomically(net + "/" + ComputerName() + ".shares", rows);
}

// The folder of another computer under the network root, found without case.
bool FindComputerFolder(std::string_view computer, std::string& folder)
{
    std::string net = NetworkRoot();
    if (net.empty() || computer.empty())
        return false;
    std::string name = fsi::AnsiToUtf8Name(computer);
    // Such a name would lead to something other than a direct child of the network root.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    std::string best;
    struct stat st {};
    if (!fsi::FindEntryIgnoringCase(net, name, best) || stat((net + "/" + best).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Built from the entry as spelled on the host, since the caller's case may differ.
    folder = net + "/" + best;
    return true;
}

} // namespace

std::string NetworkRoot()
{
    const char* net = std::getenv("HALVERD_NET");
    return net && *net ? std::string(net) : std::string();
}

std::vector<std::string> NetworkComputers()
{
    std::vector<std::string> computers{ComputerName()};
    std::string net = NetworkRoot();
    for (const std::string& entry : net.empty() ? std::vector<std::string>() : SubfolderNames(net)) {
        std::string name = fsi::Utf8ToAnsiName(entry);
        // This computer already heads the list; its own folder under the root would name it twice.
        if (!IsThisComputer(name))
            computers.push_back(name);
    }
    return computers;
}

bool IsThisComputer(std::string_view computer)
{
    computer = StripBackslashes(computer);
    // An empty name is not this computer here; NetShareEnum, which takes it as such, tests for it
    // separately.
    return !computer.empty() && SameAnsiNameIgnoringCase(computer, ComputerName());
}

DWORD NetShareAdd(const ShareEntry& share)
{
    if (share.name.empty() || share.name.find_first_of("\\/[]:|<>+;,?*=\"") != std::string::npos)
        return ERROR_INVALID_NAME;
    if (HasControlCharacters(share.name) || HasControlCharacters(share.path) || HasControlCharacters(share.remark) ||
        (share.access != SHARE_ACCESS_READONLY && share.access != SHARE_ACCESS_FULL))
        return ERROR_INVALID_PARAMETER;
    fsi::WinPath win;
    // Only a local path is accepted, so a share cannot point to another share.
    if (!fsi::ParseWinPath(share.path, win) || win.unc)
        return ERROR_INVALID_PARAMETER;
    DWORD attributes = GetFileAttributes(share.path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return NERR_UnknownDevDir;
    DWORD result = ERROR_SUCCESS;
    // The callback returns false to leave the table unchanged and puts its reason in result. A
    // failure with result still ERROR_SUCCESS therefore comes from the update itself and becomes
    // ERROR_ACCESS_DENIED.
    bool ok = fsi::UpdateTable(TablePath(), nullptr, [&](fsi::TableRows& rows) {
        for (const auto& row : rows)
            if (!row.empty() && SameAnsiNameIgnoringCase(row[0], share.name)) {
                result = NERR_DuplicateShare;
                return false;
            }
        rows.push_back({share.name, share.path, share.remark, std::to_string(share.access)});
        Publish(rows);
        return true;
    });
    if (!ok && result == ERROR_SUCCESS)
        result = ERROR_ACCESS_DENIED;
    return result;
}

DWORD NetShareDel(std::string_view name)
{
    DWORD result = ERROR_SUCCESS;
    bool ok = fsi::UpdateTable(TablePath(), nullptr, [&](fsi::TableRows& rows) {
        // Every row whose name matches without case goes, should the file hold several.
        auto same = [&](const std::vector<std::string>& r) { return !r.empty() && SameAnsiNameIgnoringCase(r[0], name); };
        auto end = std::remove_if(rows.begin(), rows.end(), same);
        // remove_if returning the old end means that nothing matched.
        if (end == rows.end()) {
            result = NERR_NetNameNotFound;
            return false;
        }
        rows.erase(end, rows.end());
        Publish(rows);
        return true;
    });
    if (!ok && result == ERROR_SUCCESS)
        result = ERROR_ACCESS_DENIED;
    return result;
}

DWORD NetShareEnum(std::string_view computer, std::vector<ShareEntry>& shares)
{
    // Cleared first, so a failed call leaves an empty list and not the caller's old entries.
    shares.clear();
    computer = StripBackslashes(computer);
    fsi::TableRows rows;
    if (computer.empty() || IsThisComputer(computer)) {
        fsi::ReadTableCached(TablePath(), rows);
        shares = FromRows(rows);
        return ERROR_SUCCESS;
    }
    std::string folder;
    if (!FindComputerFolder(computer, folder)) {
        return ERROR_BAD_NETPATH;
    }
    // The table lies beside the folder, not in it: for NET/PC it is NET/PC.shares, in the folder's
    // own spelling.
    if (fsi::ReadTable(folder + ".shares", rows)) {
        shares = FromRows(rows);
        return ERROR_SUCCESS;
    }
    // Without a published table each subfolder counts as a share, with an empty path and the
    // default read-only access.
    for (const auto& n : SubfolderNames(folder)) {
        ShareEntry s;
        s.name = fsi::Utf8ToAnsiName(n);
        shares.push_back(std::move(s));
    }
    return ERROR_SUCCESS;
}

namespace fsi {

// Writes host only on success. An unknown computer gives ERROR_BAD_NETPATH; a known one without a
// usable folder for the share gives ERROR_BAD_NET_NAME.
bool ShareRootHost(const std::string& serverUtf8, const std::string& shareUtf8, std::string& host)
{
    std::string server = fsi::Utf8ToAnsiName(serverUtf8);
    if (IsThisComputer(server)) {
        fsi::TableRows rows;
        fsi::ReadTableCached(TablePath(), rows);
        for (const auto& s : FromRows(rows)) {
            // The first row with the name decides: if its folder is gone, the call fails without
            // trying later rows.
            if (!SameNameIgnoringCase(fsi::AnsiToUtf8Name(s.name), shareUtf8))
                continue;
            // A share is a folder on a drive of its own computer, never another share.
            WinPath local;
            Resolved r;
            if (!ParseWinPath(s.path, local) || local.unc || !Resolve(local, r) || !r.exists || !S_ISDIR(r.st.st_mode)) {
                SetLastError(ERROR_BAD_NET_NAME);
                return false;
            }
            host = r.host;
            return true;
        }
        SetLastError(ERROR_BAD_NET_NAME);
        return false;
    }
    std::string folder;
    if (!FindComputerFolder(server, folder)) {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    std::string best;
    struct stat st {};
    // A slash would reach below the computer's folder, past its direct children. The published
    // table is not consulted here.
    if (shareUtf8.find('/') != std::string::npos || !FindEntryIgnoringCase(folder, shareUtf8, best) ||
        stat((folder + "/" + best).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_BAD_NET_NAME);
        return false;
    }
    host = folder + "/" + best;
    return true;
}

} // namespace fsi

} // namespace platform
