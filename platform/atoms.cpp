// The table is one small file in the private "atoms" folder, read and replaced whole
// (write aside, then rename) under the folder's guard lock, so a program that dies
// mid-change leaves the previous table intact. Layout, little-endian:
//   "HATM", u32 entry count, then per entry: u16 atom, u16 references, u16 length, bytes.
#include "platform/atoms.h"

#include "platform/byteorder.h"
#include "platform/kernelobj_files.h"
#include "platform/roots.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Values below this are integer atoms, so 0xC000 to 0xFFFF leaves room for 16384 strings.
const ATOM kFirstAtom = 0xC000;
const std::size_t kMaxLength = 255;

// One string atom. Load admits only ids from kFirstAtom up and texts of 1 to kMaxLength bytes;
// lists are held in ascending id order, which GlobalAddAtom needs to find a free id.
struct Entry {
    ATOM atom = 0;
    std::uint16_t references = 0;
    std::string text;
};

void PutU16(std::string& out, std::uint32_t v)
{
    unsigned char bytes[2];
    PutLe16(bytes, static_cast<std::uint16_t>(v));
    out.append(reinterpret_cast<const char*>(bytes), 2);
}

// A damaged table reads as empty rather than failing every later call.
std::vector<Entry> Load(const std::string& path)
{
    std::vector<Entry> entries;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return entries;
    std::string bytes;
    char chunk[8192];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 8 || std::memcmp(p, "HATM", 4) != 0)
        return entries;
    std::uint32_t count = GetLe32(p + 4);
    std::size_t at = 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The count comes from the file, so each entry's header and text are checked against the
        // bytes really read. One bad entry discards those already collected too.
        if (at + 6 > bytes.size())
            return {};
        Entry e;
        e.atom = GetLe16(p + at);
        e.references = GetLe16(p + at + 2);
        std::size_t length = GetLe16(p + at + 4);
        at += 6;
        if (at + length > bytes.size() || e.atom < kFirstAtom || length == 0 || length > kMaxLength)
            return {};
        e.text = bytes.substr(at, length);
        // With the text "abc" in the first entry, the next one starts at 8 + 6 + 3 = 17.
        at += length;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.atom < b.atom; });
    return entries;
}

bool Save(const std::string& path, const std::vector<Entry>& entries)
{
    std::string out = "HATM";
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    // Low half first, so the two 16-bit writes form the little-endian 32-bit count that Load
    // reads.
    PutU16(out, count & 0xFFFF);
    PutU16(out, count >> 16);
    for (const Entry& e : entries) {
        PutU16(out, e.atom);
        PutU16(out, e.references);
        PutU16(out, static_cast<std::uint32_t>(e.text.size()));
        out += e.text;
    }
    std::string temp = path + ".new";
    // Truncation clears what an interrupted save may have left under this name.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetLastError(ErrnoToWinError(errno));
        return false;
    }
    bool ok = write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    // close stands first in the condition so that the descriptor is released even after a failed
    // write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        // ok is still true only when rename was what failed, so errno belongs to it; a failed
        // write or close is reported as a full disk.
        SetLastError(ok ? ErrnoToWinError(errno) : ERROR_DISK_FULL);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// "#nnn" with decimal digits only: 1 = integer atom (value set), 0 = a string atom,
// -1 = an integer form out of range.
int IntegerAtom(std::string_view text, ATOM& value)
{
    if (text.size() < 2 || text[0] != '#')
        return 0;
    std::uint32_t n = 0;
    for (char c : text.substr(1)) {
        // One other character makes the whole text a string atom, so "#12a" is stored in the
        // table, while "#0" and "#70000" are refused below.
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
        if (n >= kFirstAtom)
            n = kFirstAtom;   // stays out of range, never overflows
    }
    if (n == 0 || n >= kFirstAtom)
        return -1;
    value = static_cast<ATOM>(n);
    return 1;
}

// Runs `change` on the table under the guard; saves when it says so.
template <typename Change>
bool WithTable(Change change)
{
    std::string folder = kobj::PrivateFolder("atoms");
    if (folder.empty())
        return false;
    // Held until the function returns, so loading, changing and saving form one step and no other
    // program's update is lost in between.
    kobj::GuardLock guard(folder + "/.guard");
    if (!guard.ok())
        return false;
    std::string path = folder + "/table";
    std::vector<Entry> entries = Load(path);
    bool save = false;
    change(entries, save);
    // False means the change did not reach the file, so callers must not hand out results their
    // callback has captured.
    return !save || Save(path, entries);
}

} // namespace

void kobj::SweepAtoms()
{
    const std::string folder = RuntimeRoot() + "/atoms";
    // A table without entries qualifies, and so does a damaged one, because Load returns an empty
    // list for both.
    kobj::SweepFolder("atoms", [&](const std::string& name) { return name == "table" && Load(folder + "/table").empty(); });
}

namespace {

// The pointer leads into the vector, so it is good only until an entry is inserted or erased.
Entry* FindText(std::vector<Entry>& entries, std::string_view text)
{
    for (Entry& e : entries)
        if (kobj::SameIgnoringCase(e.text, text))
            return &e;
    return nullptr;
}

// Checks a string for add and find: false with the error set; `integer` is set
// (and the error cleared) when the string names an integer atom.
bool Acceptable(const char* text, ATOM& integer)
{
    integer = 0;
    if (!text || !*text || std::strlen(text) > kMaxLength || IntegerAtom(text, integer) < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (integer)
        SetLastError(ERROR_SUCCESS);
    return true;
}

} // namespace

ATOM GlobalAddAtom(const char* text)
{
    ATOM integer = 0;
    // One return serves two cases: integer is 0 after a refused text and holds the value for
    // "#nnn", which never touches the table.
    if (!Acceptable(text, integer) || integer)
        return integer;
    ATOM atom = 0;
    DWORD error = ERROR_SUCCESS;
    bool ok = WithTable([&](std::vector<Entry>& entries, bool& save) {
        if (Entry* e = FindText(entries, text)) {
            if (e->references < 0xFFFF)   // a full count pins the atom, as on Windows
                ++e->references;
            atom = e->atom;
            save = true;
            return;
        }
        // The lowest free id; entries are kept in id order.
        ATOM next = kFirstAtom;
        // Walks while the ids run without a gap. With 0xC000, 0xC001 and 0xC003 in use it stops at
        // index 2 with next 0xC002, and inserting there keeps the order.
        std::size_t at = 0;
        while (at < entries.size() && entries[at].atom == next) {
            ++at;
            // Checked before the increment, which would wrap to 0. save stays false, so a full
            // table is left as it is and the error is reported after the lock is released.
            if (next == 0xFFFF) {
                error = ERROR_NOT_ENOUGH_MEMORY;
                return;
            }
            ++next;
        }
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), Entry {next, 1, text});
        atom = next;
        save = true;
    });
    // Leaves before the SetLastError below, which would otherwise overwrite the code a failed Save
    // has set.
    if (!ok)
        return 0;
    SetLastError(error);
    return error == ERROR_SUCCESS ? atom : 0;
}

ATOM GlobalFindAtom(const char* text)
{
    ATOM integer = 0;
    if (!Acceptable(text, integer) || integer)
        return integer;
    ATOM atom = 0;
    // save is left untouched, so a lookup takes the lock but does not rewrite the file.
    if (!WithTable([&](std::vector<Entry>& entries, bool&) {
            if (Entry* e = FindText(entries, text))
                atom = e->atom;
        }))
        return 0;
    SetLastError(atom ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return atom;
}

unsigned GlobalGetAtomName(ATOM atom, char* buffer, int size)
{
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string text;
    if (atom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (atom < kFirstAtom) {
        text = "#" + std::to_string(atom);
    } else {
        if (!WithTable([&](std::vector<Entry>& entries, bool&) {
                for (const Entry& e : entries)
                    if (e.atom == atom)
                        text = e.text;
            }))
            return 0;
        // Load accepts no empty text, so an empty string here can only mean that the id was not
        // found.
        if (text.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    // One byte is kept for the terminator: size 4 turns "hello" into "hel" and returns 3. Size 1
    // gives an empty string and 0 with ERROR_SUCCESS, so the error code tells this from a failure.
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<unsigned>(length);
}

ATOM GlobalDeleteAtom(ATOM atom)
{
    // Integer atoms hold no references, so there is nothing to drop. Atom 0 goes on to the table,
    // where no entry can match, and ends with ERROR_INVALID_HANDLE.
    if (atom != 0 && atom < kFirstAtom) {
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    bool found = false;
    if (!WithTable([&](std::vector<Entry>& entries, bool& save) {
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->atom != atom)
                    continue;
                found = true;
                save = true;
                // Adding stops counting at 0xFFFF, so the true number of users is unknown and
                // counting down could free an atom still in use.
                if (it->references == 0xFFFF)
                    return;   // pinned
                // Once the last reference goes, the id is free for the next add. Erasing
                // invalidates the iterator, so the loop must end right after it.
                if (--it->references == 0)
                    entries.erase(it);
                return;
            }
        }))
        return atom;
    // Reached only when the table was processed; if it could not be locked or saved, the atom is
    // returned above and the reference still counts.
    SetLastError(found ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return found ? 0 : atom;
}

} // namespace platform
