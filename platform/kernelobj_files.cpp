/*
 * Provides the file-level pieces that named objects rest on: private per-user folders, file names
 * made from object names, and flock-based guards and holder checks. A lock lasts as long as its
 * open descriptor, so a process that dies leaves files behind but no locks, and NoHolder
 * recognises such files. SweepFolder puts these together to clear out a folder under its guard.
 */
#include "platform/kernelobj_files.h"

#include "platform/codepage.h"
#include "platform/roots.h"
#include "platform/winerror.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::kobj {

namespace {

// The folder must be ours and closed to everybody else: a folder another user made
// (the /tmp fallback can be pre-created) is refused rather than used.
bool MakePrivate(const std::string& path)
{
    if (!EnsureDirectory(path, 0700)) {
        SetLastError(ErrnoToWinError(errno ? errno : ENOENT));
        return false;
    }
    struct stat st {};
    // Uses lstat so that a link is refused as not being a folder, even when it points to a folder
    // of ours. Ownership is settled before the mode is touched.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

bool Keeps(unsigned char c)
{
    // The dot is left out, so an encoded name can never be .guard or end in .own: a.own becomes
    // a%2Eown. Escaping % and ~ as well keeps different names apart and leaves ~ to the digest
    // tail.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

std::uint64_t Fnv1a(std::string_view s, std::uint64_t seed)
{
    std::uint64_t h = seed;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    // Final avalanche so that the two halves differ in every bit.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

std::string PrivateFolder(const std::string& sub)
{
    std::string root = RuntimeRoot();
    if (!MakePrivate(root))
        return {};
    if (sub.empty())
        return root;
    std::string path = root + "/" + sub;
    return MakePrivate(path) ? path : std::string();
}

std::string EncodeName(std::string_view name, std::size_t maxLength)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if (Keeps(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() <= maxLength)
        return out;
    // Digest tail: 1 + 32 characters; cut the head on an escape boundary.
    std::size_t head = maxLength > 33 ? maxLength - 33 : 0;
    // With maxLength 40 the head is 7; in abcde%2E the cut would leave abcde%2, so the % found at
    // index 5 moves it back to 5, giving abcde.
    if (head >= 1 && out[head - 1] == '%')
        head -= 1;
    else if (head >= 2 && out[head - 2] == '%')
        head -= 2;
    char digest[40];
    // Hashes the whole original name, so long names that share a head still differ; zero padding
    // keeps the tail at 33 characters.
    std::snprintf(digest, sizeof digest, "~%016llx%016llx",
                  static_cast<unsigned long long>(Fnv1a(name, 0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(Fnv1a(name, 0x84222325cbf29ce4ULL)));
    out.resize(head);
    return out + digest;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (FoldAscii(ca) != FoldAscii(cb))
            return false;
        // The byte after a lead byte must match exactly, since in double-byte code pages it can
        // have the value of an ASCII letter and folding would equate different characters.
        if (IsLeadByte(ca) && i + 1 < a.size()) {
            ++i;
            if (a[i] != b[i])
                return false;
        }
    }
    return true;
}

int OpenLockFile(const std::string& path, bool create)
{
    // O_CLOEXEC keeps the descriptor from programs started later, which would otherwise keep the
    // lock alive after this process closes it.
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0)
        SetLastError(ErrnoToWinError(errno));
    return fd;
}

GuardLock::GuardLock(const std::string& path)
{
    fd_ = OpenLockFile(path);
    if (fd_ < 0)
        return;
    // A signal can interrupt the blocking call, so EINTR just tries again; any other error leaves
    // fd_ at -1, which the destructor skips.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            SetLastError(ErrnoToWinError(errno));
            close(fd_);
            fd_ = -1;
            return;
        }
    }
}

GuardLock::~GuardLock()
{
    if (fd_ >= 0)
        close(fd_);
}

bool NoHolder(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Only a missing file counts as free. Any other failure to open reports a holder, so that
    // callers do not delete what they could not check.
    if (fd < 0)
        return errno == ENOENT;
    // The exclusive try fails against shared and exclusive locks alike, including those this
    // process holds through other descriptors; closing drops the probe's own lock.
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

void SweepFolder(const std::string& sub, const std::function<bool(const std::string& name)>& mayGo)
{
    const std::string folder = RuntimeRoot() + "/" + sub;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return;
    {
        GuardLock guard(folder + "/.guard");
        if (!guard.ok())
            return;
        // Names are collected before anything is unlinked, so that removals do not disturb the
        // listing.
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir))
                names.emplace_back(entry->d_name);
            closedir(dir);
        }
        bool left = false;
        for (const std::string& name : names) {
            if (name == "." || name == ".." || name == ".guard")
                continue;
            const std::string path = folder + "/" + name;
            if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !NoHolder(path) || (mayGo && !mayGo(name))) {
                left = true;
                continue;
            }
            // unlink stands first so that it runs even when left is already true.
            left = unlink(path.c_str()) != 0 || left;
        }
        if (left)
            return;
        // Unlinked while held; this runs once the suite's programs have ended.
        unlink((folder + "/.guard").c_str());
    }
    // Removes only an empty folder, so an entry added meanwhile keeps it in place.
    rmdir(folder.c_str());
}

} // namespace platform::kobj
