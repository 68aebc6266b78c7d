// Volumes, free space and temporary files.
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/fs_internal.h"
#include "platform/roots.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

// Answers Win32-style questions about volumes and picks temporary paths on a POSIX host. Incoming
// Windows names are resolved to host paths first, and the host's answer is turned into Win32
// results. Failures return false or 0, with the reason left as the last error. The space query
// needs an existing path, while the volume and temporary-file calls resolve the name and then
// check for a folder themselves.
bool GetDiskFreeSpaceEx(std::string_view name, std::uint64_t* freeToCaller, std::uint64_t* total,
                        std::uint64_t* totalFree)
{
    fsi::Resolved r;
    if (!fsi::ResolveExisting(name, r))
        return false;
    struct statvfs vfs {};
    if (statvfs(r.host.c_str(), &vfs) != 0) {
        fsi::SetErrnoError(errno, r);
        return false;
    }
    // The block counts are in units of f_frsize; f_bsize stands in when that is reported as zero.
    // With 1000 blocks available and a unit of 4096, the caller gets 4096000 bytes.
    std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    if (freeToCaller)
        *freeToCaller = std::uint64_t(vfs.f_bavail) * unit;
    if (total)
        *total = std::uint64_t(vfs.f_blocks) * unit;
    if (totalFree)
        *totalFree = std::uint64_t(vfs.f_bfree) * unit;
    return true;
}

bool GetVolumeInformation(std::string_view root, std::string* volumeName)
{
    fsi::Resolved r;
    if (!fsi::ResolveName(root, r))
        return false;
    if (!r.exists || !S_ISDIR(r.st.st_mode)) {
        SetLastError(r.exists ? ERROR_DIRECTORY : fsi::NotFoundError(r));
        return false;
    }
    if (volumeName) {
        volumeName->clear();
        DriveEntry drive;
        // Only a root that starts with a drive letter and colon can have a label; for others the
        // name stays empty and the call still succeeds.
        if (root.size() >= 2 && root[1] == ':' && LookupDrive(root[0], drive))
            *volumeName = drive.label;
    }
    return true;
}

bool GetTempPath(std::string& path)
{
    std::string host = HomeRoot() + "/temp";
    if (!EnsureDirectory(host, 0700)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!HostToWinPath(host, path))
        return false;
    if (path.back() != '\\')
        path += '\\';
    return true;
}

unsigned GetTempFileName(std::string_view folder, std::string_view prefix, unsigned unique, std::string& name)
{
    std::string base(folder);
    if (base.empty() || (base.back() != '\\' && base.back() != '/'))
        base += '\\';
    // Three characters of the prefix, a character of several bytes counting as one.
    std::size_t cut = 0;
    for (int chars = 0; chars < 3 && cut < prefix.size(); ++chars)
        cut += CharBytes(prefix, cut);
    // substr clamps the length, so a multibyte character cut off at the end of the prefix cannot
    // push it past the text.
    base += std::string(prefix.substr(0, cut));
    auto form = [&](unsigned number) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
        return base + hex + ".TMP";
    };
    // A caller's own number only forms a name: nothing is created or checked for existence. The
    // name uses the low 16 bits, so 0x12345 gives 2345.TMP, yet the full number is returned.
    if (unique != 0) {
        name = form(unique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        return unique;
    }
    fsi::Resolved dir;
    if (!fsi::ResolveName(folder.empty() ? std::string_view(".") : folder, dir))
        return 0;
    if (!dir.exists || !S_ISDIR(dir.st.st_mode)) {
        SetLastError(dir.exists ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Clock and process number spread the starting points, so that concurrent programs seldom try
    // the same names.
    unsigned start = (GetTickCount() ^ static_cast<unsigned>(getpid())) & 0xFFFFu;
    for (unsigned i = 0; i < 0x10000u; ++i) {
        unsigned number = (start + i) & 0xFFFFu;
        // Zero is the failure result, so it cannot be a file's number. From 0xFFFF the search
        // wraps past it to 1.
        if (number == 0)
            continue;
        std::string candidate = form(number);
        fsi::Resolved r;
        if (!fsi::ResolveName(candidate, r))
            return 0;
        if (r.exists)
            continue;
        // O_EXCL settles the race with another process that takes the name after the check above;
        // the loser moves on to the next number.
        int fd = open(r.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            fsi::SetErrnoError(errno, r);
            return 0;
        }
        // The empty file stays behind to reserve the name.
        close(fd);
        name = candidate;
        return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

} // namespace platform
