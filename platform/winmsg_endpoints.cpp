/*
 * Keeps window endpoints as files in one folder, so every process of the user sees the same state
 * and nothing is cached in memory here. A handle, written in hex by HexId, is the stem of its file
 * names. AllocateId picks an unused number, WriteInfo publishes the record, and ReadInfo and
 * ListWindows read records back. ConnectTo turns a handle into a connected socket and doubles as
 * the liveness probe, dropping endpoints whose socket refuses.
 */
#include "platform/winmsg_endpoints.h"

#include "platform/byteorder.h"
#include "platform/kernelobj_files.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::winmsg_detail {

namespace {

// Lowest handle given out; staying above 0 leaves 0 free as AllocateId's failure result.
const std::uint32_t kFirstHandle = 0x10000;

// Record layout, little-endian: u32 pid, u32 class length, u32 title length, class, title.
std::string InfoBytes(const WindowInfo& info)
{
    std::string out(12, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    PutLe32(p, info.pid);
    PutLe32(p + 4, static_cast<std::uint32_t>(info.className.size()));
    PutLe32(p + 8, static_cast<std::uint32_t>(info.title.size()));
    return out + info.className + info.title;
}

} // namespace

std::string WindowFolder() { return kobj::PrivateFolder("windows"); }

// Zero-padded, so 0x10000 gives "00010000"; ListWindows relies on the fixed width.
std::string HexId(std::uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", id);
    return text;
}

bool ReadInfo(const std::string& folder, std::uint32_t id, WindowInfo& info)
{
    int fd = open((folder + "/" + HexId(id) + ".win").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    // Stops growing at 1 MiB; a longer record loses its tail and then fails the length check
    // below.
    while ((n = read(fd, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20))
        bytes.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    if (bytes.size() < 12)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Summed in 64 bits: in 32 bits, lengths 0xFFFFFFFF and 1 would wrap to 0 and match a bare
    // 12-byte file.
    std::uint64_t classSize = GetLe32(p + 4), titleSize = GetLe32(p + 8);
    if (12 + classSize + titleSize != bytes.size())
        return false;
    // Assigned only after the checks, so a rejected record leaves info untouched.
    info.id = id;
    info.pid = GetLe32(p);
    info.className = bytes.substr(12, classSize);
    info.title = bytes.substr(12 + classSize, titleSize);
    return true;
}

bool WriteInfo(const std::string& folder, const WindowInfo& info)
{
    std::string temp = folder + "/" + HexId(info.id) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetLastError(ErrnoToWinError(errno));
        return false;
    }
    std::string bytes = InfoBytes(info);
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close comes first in the expression, so the descriptor is released even after a short write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), (folder + "/" + HexId(info.id) + ".win").c_str()) != 0) {
        // If ok still holds, rename failed and errno is its own; it is read before unlink can
        // change it.
        SetLastError(ok ? ErrnoToWinError(errno) : ERROR_DISK_FULL);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveEndpoint(const std::string& folder, std::uint32_t id)
{
    // The record goes first, so the window leaves listings before its socket disappears.
    unlink((folder + "/" + HexId(id) + ".win").c_str());
    unlink((folder + "/" + HexId(id) + ".sock").c_str());
}

std::vector<WindowInfo> ListWindows(const std::string& folder)
{
    std::vector<WindowInfo> found;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return found;
    std::vector<std::uint32_t> ids;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // In "00010000.win" the first non-hex character is the dot at index 8. This skips sockets,
        // temporary files and ".next", and guarantees stoul eight valid digits.
        if (name.size() != 12 || name.compare(8, 4, ".win") != 0 ||
            name.find_first_not_of("0123456789abcdef") != 8)
            continue;
        ids.push_back(static_cast<std::uint32_t>(std::stoul(name.substr(0, 8), nullptr, 16)));
    }
    closedir(dir);
    std::sort(ids.rbegin(), ids.rend());
    for (std::uint32_t id : ids) {
        WindowInfo info;
        // A record removed since the folder was scanned is skipped; liveness is not tested here.
        if (ReadInfo(folder, id, info))
            found.push_back(std::move(info));
    }
    return found;
}

std::uint32_t AllocateId(const std::string& folder)
{
    int fd = kobj::OpenLockFile(folder + "/.next");
    if (fd < 0)
        return 0;
    unsigned char bytes[4] = {};
    std::uint32_t next = pread(fd, bytes, 4, 0) == 4 ? GetLe32(bytes) : kFirstHandle;
    struct stat st {};
    for (int tries = 0; tries < 1 << 20; ++tries, ++next) {
        // Also catches the counter wrapping past 0xFFFFFFFF to 0.
        if (next < kFirstHandle)
            next = kFirstHandle;
        std::string base = folder + "/" + HexId(next);
        if (lstat((base + ".sock").c_str(), &st) != 0 && lstat((base + ".win").c_str(), &st) != 0)
            break;
    }
    // Storing the successor keeps a just-destroyed handle from being reused at once: after 0x10000
    // the file holds 0x10001.
    PutLe32(bytes, next + 1);
    bool ok = pwrite(fd, bytes, 4, 0) == 4;
    close(fd);
    return ok ? next : 0;
}

int ConnectTo(const std::string& folder, std::uint32_t id)
{
    std::string name = HexId(id) + ".sock";
    struct stat st {};
    // lstat does not follow links, so a symlink, a plain file or another user's socket counts as
    // no window.
    if (lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // Must outlive connect, since the path may run through the descriptor it holds.
    SocketAddress address(folder, name);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !address.ok()) {
        SetLastError(ErrnoToWinError(errno));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (connect(fd, address.get(), address.size()) != 0) {
        // Saved because close and RemoveEndpoint may overwrite errno.
        int err = errno;
        close(fd);
        if (err == ECONNREFUSED)
            RemoveEndpoint(folder, id);
        SetLastError(err == ECONNREFUSED || err == ENOENT ? ERROR_INVALID_WINDOW_HANDLE : ErrnoToWinError(err));
        return -1;
    }
    return fd;
}

// Sends no datagram, but a failed probe sets the last error and may remove the endpoint.
bool IsLive(const std::string& folder, std::uint32_t id)
{
    int fd = ConnectTo(folder, id);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

SocketAddress::SocketAddress(const std::string& folder, const std::string& name)
{
    std::string path = folder + "/" + name;
    // The terminating zero needs a byte too, hence >=. With descriptor 7 the path shrinks to
    // "/proc/self/fd/7/00010000.sock", 29 characters.
    if (path.size() >= sizeof addr_.sun_path) {
        dirFd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        path = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + name;
    }
    addr_.sun_family = AF_UNIX;
    ok_ = path.size() < sizeof addr_.sun_path;
    if (ok_)
        std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
}

SocketAddress::~SocketAddress()
{
    if (dirFd_ >= 0)
        close(dirFd_);
}

} // namespace platform::winmsg_detail
