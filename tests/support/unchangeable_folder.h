#pragma once
// A folder whose entries cannot be changed while the object lives: immutable for the
// superuser, whom permissions do not bind, read-only for anyone else.
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace halverd::test {

struct UnchangeableFolder {
    explicit UnchangeableFolder(std::string folder) : path(std::move(folder)) { ok = Lock(true); }
    ~UnchangeableFolder()
    {
        if (ok)
            Lock(false);
    }
    UnchangeableFolder(const UnchangeableFolder&) = delete;
    UnchangeableFolder& operator=(const UnchangeableFolder&) = delete;

    std::string path;
    bool ok = false;   // false where it cannot be made so; the caller skips its check

private:
    bool Lock(bool on)
    {
        if (::geteuid() != 0)
            return ::chmod(path.c_str(), on ? 0555 : 0755) == 0;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    }
};

} // namespace halverd::test
