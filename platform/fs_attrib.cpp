// Hidden, system and archive have no place in a Linux inode: they live in the
// extended attribute user.DOSATTRIB ("0x22"), or in a side record in the entry's
// folder where the file system refuses user extended attributes (and for symbolic
// links, which cannot carry them). Read-only of a file is its write permission.
#include "platform/fs.h"
#include "platform/fs_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/xattr.h>

namespace platform::fsi {

namespace {

// Merges DOS attribute bits from two places: a stored record (extended attribute or side record)
// and the caller's lstat result. EntryAttributes reads through ReadRecord and adds what the inode
// itself tells; StoreAttributes changes the mode of a regular file and passes the remaining bits
// to WriteRecord. Both record functions try the extended attribute first and turn to the side
// record for links, unsupported file systems or when forceSide is set. Forgetting and moving touch
// the side record alone, while copying goes through both stores.
constexpr const char* kXattrName = "user.DOSATTRIB";
constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

std::atomic<bool> forceSide{false};

// Expects a path with a slash in it. "/a/b" gives "/a" and "b"; "/a" gives "/" and "a", since
// cutting before the slash would leave the folder empty.
void SplitHost(const std::string& host, std::string& folder, std::string& name)
{
    auto slash = host.find_last_of('/');
    folder = slash == 0 ? "/" : host.substr(0, slash);
    name = host.substr(slash + 1);
}

std::string SideRecordOf(const std::string& folder) { return JoinHost(folder, kSideRecordName); }

bool ParseBits(const std::string& text, DWORD& bits)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str())
        return false;
    // Foreign bits are masked out, so "0x37" yields 0x27 and a record can never claim to be a
    // directory.
    bits = static_cast<DWORD>(v) & (kStoredBits | FILE_ATTRIBUTE_READONLY);
    return true;
}

std::string FormatBits(DWORD bits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(bits));
    return buf;
}

bool ReadSide(const std::string& host, DWORD& bits)
{
    std::string folder, name;
    SplitHost(host, folder, name);
    TableRows rows;
    if (!ReadTable(SideRecordOf(folder), rows))
        return false;
    for (const auto& row : rows)
        if (row.size() >= 2 && row[1] == name)
            return ParseBits(row[0], bits);
    return false;
}

// Sets (bits given) or removes (none) the side record line of an entry.
bool WriteSide(const std::string& host, const DWORD* bits)
{
    std::string folder, name;
    SplitHost(host, folder, name);
    // Tab separates fields and a line break separates rows, so such a name would corrupt the
    // record for its neighbours.
    if (name.find_first_of("\t\r\n") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string record = SideRecordOf(folder);
    struct stat st {};
    // With no record there is nothing to remove, which spares ordinary deletes the table update
    // and its lock.
    if (!bits && stat(record.c_str(), &st) != 0)
        return true;
    bool ok = UpdateTable(record, nullptr, [&](TableRows& rows) {
        // The old line goes first, so an entry never has two; ReadSide would stop at the earlier
        // one.
        std::erase_if(rows, [&](const std::vector<std::string>& r) { return r.size() >= 2 && r[1] == name; });
        if (bits)
            rows.push_back({FormatBits(*bits), name});
        return true;
    });
    if (!ok)
        SetLastError(ERROR_ACCESS_DENIED);
    return ok;
}

bool XattrUnsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM; }

bool ReadRecord(const std::string& host, const struct stat& st, DWORD& bits)
{
    if (!forceSide && !S_ISLNK(st.st_mode)) {
        char buf[32] = {};
        ssize_t n = lgetxattr(host.c_str(), kXattrName, buf, sizeof buf - 1);
        if (n >= 0)
            return ParseBits(std::string(buf, static_cast<std::size_t>(n)), bits);
        // A missing attribute (ENODATA) ends here: where extended attributes work, the side record
        // is not consulted.
        if (!XattrUnsupported(errno))
            return false;
    }
    return ReadSide(host, bits);
}

bool WriteRecord(const std::string& host, const struct stat& st, DWORD bits)
{
    if (!forceSide && !S_ISLNK(st.st_mode)) {
        std::string value = FormatBits(bits);
        if (lsetxattr(host.c_str(), kXattrName, value.data(), value.size(), 0) == 0)
            return true;
        if (!XattrUnsupported(errno)) {
            SetLastError(FileErrno(errno));
            return false;
        }
    }
    return WriteSide(host, &bits);
}

} // namespace

void ForceSideRecord(bool on) { forceSide = on; }

DWORD EntryAttributes(const std::string& host, const struct stat& st)
{
    DWORD stored = 0;
    bool hasRecord = ReadRecord(host, st, stored);
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes = FILE_ATTRIBUTE_DIRECTORY | (hasRecord ? stored : 0);
    } else {
        // A file without a record counts as archive, but a record of "0x00" is taken at its word
        // and ends up as FILE_ATTRIBUTE_NORMAL.
        attributes = hasRecord ? (stored & kStoredBits) : FILE_ATTRIBUTE_ARCHIVE;
        if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
            attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool StoreAttributes(const std::string& host, const struct stat& st, DWORD attributes)
{
    bool folder = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        // Setting read-only removes write permission for everyone, clearing it gives it back to
        // the owner alone: 0664 becomes 0444, then 0644.
        mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
        if (wanted != mode && chmod(host.c_str(), wanted) != 0) {
            SetLastError(FileErrno(errno));
            return false;
        }
    }
    // A folder's read-only bit has no counterpart in its mode, so it is stored: 0x11 on a folder
    // is recorded as "0x01".
    DWORD bits = attributes & (kStoredBits | (folder ? DWORD(FILE_ATTRIBUTE_READONLY) : 0));
    return WriteRecord(host, st, bits);
}

void ForgetAttributes(const std::string& host)
{
    WriteSide(host, nullptr);
}

void MoveAttributes(const std::string& fromHost, const std::string& toHost)
{
    // Cleared even if the source has no record, or the moved entry would inherit the bits of the
    // one it replaced.
    WriteSide(toHost, nullptr);
    DWORD bits = 0;
    if (!ReadSide(fromHost, bits))
        return;
    WriteSide(fromHost, nullptr);
    WriteSide(toHost, &bits);
}

void CopyAttributes(const std::string& fromHost, const std::string& toHost)
{
    struct stat from {}, to {};
    if (lstat(fromHost.c_str(), &from) != 0 || lstat(toHost.c_str(), &to) != 0)
        return;
    DWORD bits = 0;
    if (ReadRecord(fromHost, from, bits)) {
        WriteRecord(toHost, to, bits);
        return;
    }
    // The source has only default attributes, so both stores of the target are cleared to make it
    // report defaults too.
    lremovexattr(toHost.c_str(), kXattrName);
    WriteSide(toHost, nullptr);
}

} // namespace platform::fsi
