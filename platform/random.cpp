/*
 * Fills a buffer by calling getrandom until all bytes are there, going on after short or
 * interrupted reads.
 */
#include "platform/random.h"

#include "platform/winerror.h"

#include <cerrno>
#include <sys/random.h>

namespace platform {

bool GenRandom(void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t r = ::getrandom(out + got, size - got, 0);
        if (r < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, hence EIO.
        if (r <= 0) {
            SetLastError(ErrnoToWinError(r < 0 ? errno : EIO));
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace platform
