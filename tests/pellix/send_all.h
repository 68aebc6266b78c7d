#pragma once
// Writes all bytes to a connected POSIX socket (test peers written without the suite's
// socket class).
#include <string>
#include <sys/socket.h>

namespace pellixtest {

inline bool SendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace pellixtest
