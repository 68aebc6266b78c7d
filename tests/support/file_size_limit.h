#pragma once
// A disk that fills up: while the step runs, writes beyond the limit fail (with
// SIGXFSZ ignored) instead of ending the test.
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace halverd::test {

inline bool WithFileSizeLimit(rlim_t bytes, const std::function<void()>& step)
{
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (limited)
        step();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return limited;
}

} // namespace halverd::test
