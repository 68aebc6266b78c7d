#pragma once
// A host path in the Windows form the suite's libraries take.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <string>

namespace halverd::test {

inline std::string Win(const std::string& host)
{
    std::string win;
    EXPECT_TRUE(platform::HostToWinPath(host, win)) << host;
    return win;
}

} // namespace halverd::test
