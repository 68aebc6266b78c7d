// Small tab-separated tables (drive table, share table): read whole, changed under a
// lock file and replaced by rename, so readers never see half a table.
#include "platform/fs_internal.h"
#include "platform/roots.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fsi {

namespace {

class LockFile {
public:
    explicit LockFile(const std::string& path)
    {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~LockFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

std::string ParentOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What a table file was when it was read; a rename over it or a write changes one of these.
struct TableVersion {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {}, ctime {};

    static TableVersion Of(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const TableVersion& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct CachedTable {
    TableVersion version;
    TableRows rows;
    bool settled = false;   // changed well before it was read
};

// A file's times advance in coarse steps, so a change in the same step as the read
// could leave them as they were: only a table older than that is kept.
constexpr time_t kSettledSeconds = 1;

std::mutex cacheLock;
std::map<std::string, CachedTable> cache;

} // namespace

bool ReadTableCached(const std::string& hostPath, TableRows& rows)
{
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) {
        rows.clear();
        return false;
    }
    const TableVersion version = TableVersion::Of(st);
    std::lock_guard<std::mutex> guard(cacheLock);
    auto it = cache.find(hostPath);
    if (it != cache.end() && it->second.settled && it->second.version == version) {
        rows = it->second.rows;
        return true;
    }
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Read after the stat: a change in between is seen by the next call's stat.
    if (!ReadTable(hostPath, rows))
        return false;
    const bool settled = version.mtime.tv_sec + kSettledSeconds < now.tv_sec && version.ctime.tv_sec + kSettledSeconds < now.tv_sec;
    cache[hostPath] = CachedTable{version, rows, settled};
    return true;
}

bool ReadTable(const std::string& hostPath, TableRows& rows)
{
    rows.clear();
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            auto tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(std::move(fields));
    }
    return true;
}

bool WriteTableAtomically(const std::string& hostPath, const TableRows& rows)
{
    if (!EnsureDirectory(ParentOf(hostPath)))
        return false;
    std::ostringstream text;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            text << (i ? "\t" : "") << row[i];
        text << '\n';
    }
    std::string tmp = hostPath + ".new." + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) {
            unlink(tmp.c_str());
            return false;
        }
    }
    if (rename(tmp.c_str(), hostPath.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool UpdateTable(const std::string& hostPath, const std::function<TableRows()>& fallback,
                 const std::function<bool(TableRows&)>& update)
{
    if (!EnsureDirectory(ParentOf(hostPath)))
        return false;
    LockFile lock(hostPath + ".lock");
    if (!lock.ok())
        return false;
    TableRows rows;
    if (!ReadTable(hostPath, rows) && fallback)
        rows = fallback();
    if (!update(rows))
        return false;
    return WriteTableAtomically(hostPath, rows);
}

bool RemoveTableIf(const std::string& hostPath, const std::function<bool(const TableRows&)>& idle)
{
    struct stat st;
    if (stat((hostPath + ".lock").c_str(), &st) != 0 && stat(hostPath.c_str(), &st) != 0)
        return true;
    LockFile lock(hostPath + ".lock");
    if (!lock.ok())
        return false;
    TableRows rows;
    if (ReadTable(hostPath, rows) && !idle(rows))
        return false;
    // The lock goes while still held, so that a later writer starts on a new one.
    unlink(hostPath.c_str());
    unlink((hostPath + ".lock").c_str());
    return true;
}

} // namespace platform::fsi
