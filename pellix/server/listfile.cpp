#include "pellix/server/listfile.h"

#include "pellix/server/settings.h"
#include "platform/clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {

std::string HostPath(const std::string& path)
{
    std::string p = path;
    if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':')
        p.erase(0, 2);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::int64_t FileTime(const std::string& path)
{
    struct stat st {};
    if (path.empty() || stat(HostPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    std::int64_t t = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return t == 0 ? 1 : t;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(HostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CreateNewFile(const std::string& path)
{
    int fd = open(HostPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool CreateFolder(const std::string& path)
{
    std::string host = HostPath(path);
    if (host.empty())
        return false;
    for (std::size_t slash = host.find('/', 1); ; slash = host.find('/', slash + 1)) {
        std::string part = host.substr(0, slash);
        if (!part.empty())
            mkdir(part.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
    struct stat st {};
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path)
{
    std::string host = HostPath(path);
    if (unlink(host.c_str()) == 0)
        return true;
    struct stat st {};
    return lstat(host.c_str(), &st) != 0 && errno == ENOENT;
}

bool ReadLines(const std::string& path, std::size_t maxLength, std::vector<std::optional<std::string>>& lines)
{
    lines.clear();
    FILE* f = std::fopen(HostPath(path).c_str(), "rb");
    if (!f)
        return false;
    std::string line;
    bool tooLong = false;
    bool hasNul = false;
    auto finish = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (tooLong || hasNul || line.size() > maxLength)
            lines.emplace_back(std::nullopt);
        else
            lines.emplace_back(line);
        line.clear();
        tooLong = hasNul = false;
    };
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            finish();
            continue;
        }
        if (c == 0)
            hasNul = true;
        // Keep one byte beyond the limit (a CR may still be dropped) and no more.
        if (line.size() <= maxLength)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    bool ok = !std::ferror(f);
    if (!line.empty() || tooLong || hasNul)
        finish();
    std::fclose(f);
    return ok;
}

bool ReplaceFile(const std::string& path, const std::string& contents)
{
    std::string host = HostPath(path);
    if (host.empty())
        return false;
    std::string temp = host + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), host.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string folder = host.substr(0, host.find_last_of('/') == std::string::npos ? 0 : host.find_last_of('/'));
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool DelayedSave::WriteDue(bool now, bool* result)
{
    std::int64_t t = platform::WallClockSeconds();
    *result = true;
    if (!now) {
        if (IsSaved()) {
            unsavedSince_ = t;
            return false;
        }
        // A clock set back makes the change look younger than it is: write it anyway.
        if (t - unsavedSince_ < kDelay && t >= unsavedSince_)
            return false;
        return true;
    }
    return !IsSaved();
}

std::size_t ReservationFor(const char* countText)
{
    long long n = countText ? std::atoll(countText) : 0;
    long long cap = static_cast<long long>(ItemMaximum()) + 100;
    if (n <= 0)
        return 0;
    return static_cast<std::size_t>(n < cap ? n : cap);
}

} // namespace pellix

#include <sys/statvfs.h>

namespace pellix {

std::uint64_t FreeBytes(const std::string& path)
{
    std::string host = HostPath(path);
    while (!host.empty()) {
        struct stat st {};
        if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            break;
        std::size_t slash = host.find_last_of('/');
        host = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : host.substr(0, slash);
        if (host == "/")
            break;
    }
    struct statvfs vs {};
    if (statvfs(host.empty() ? "." : host.c_str(), &vs) != 0)
        return 0;
    return static_cast<std::uint64_t>(vs.f_bavail) * vs.f_frsize;
}

} // namespace pellix
