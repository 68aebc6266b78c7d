#pragma once
// The own server listens on the exchange protocol's fixed port, so the tests that
// start it take turns, across the test processes that run side by side.
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace pellixtest {

class OwnServerPort {
public:
    OwnServerPort()
    {
        const std::string lock = (std::filesystem::temp_directory_path() / "halverd-pellix-own-server.lock").string();
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~OwnServerPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OwnServerPort(const OwnServerPort&) = delete;
    OwnServerPort& operator=(const OwnServerPort&) = delete;

private:
    int fd_ = -1;
};

} // namespace pellixtest
