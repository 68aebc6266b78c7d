#pragma once
// Paths of the disc tests: host paths in the Windows form the library takes.
#include "platform/fs.h"
#include "support/win_path.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace disc_test {

using halverd::test::Win;

inline bool Exists(const std::string& host)
{
    struct stat st{};
    return ::stat(host.c_str(), &st) == 0;
}

} // namespace disc_test
