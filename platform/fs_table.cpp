// Small tab-separated tables (drive table, share table): read whole, changed under a
// lock file and replaced by rename, so readers never see half a table.
#include "platform/fs_internal.h"
#include "platform/roots.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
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

} // namespace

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

} // namespace platform::fsi
