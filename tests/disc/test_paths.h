#pragma once
// Paths of the disc tests: host paths in the Windows form the library takes.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace disc_test {

inline std::string Win(const std::string& host)
{
    std::string win;
    EXPECT_TRUE(platform::HostToWinPath(host, win)) << host;
    return win;
}

inline bool Exists(const std::string& host)
{
    struct stat st{};
    return ::stat(host.c_str(), &st) == 0;
}

} // namespace disc_test
