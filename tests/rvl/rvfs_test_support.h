#pragma once
// Set-up shared by the path, listing and file tests: fresh roots with a work folder
// C:\t, and host-side helpers for what the Windows-form calls cannot make
// (names that differ only in case, links, set times, sparse sizes).
#include "platform/fs.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace rvfstest {

inline std::string Host(const std::string& win)
{
    std::string host;
    EXPECT_TRUE(platform::WinToHostPath(win, host)) << win;
    return host;
}

inline bool HostExists(const std::string& win)
{
    struct stat st {};
    return lstat(Host(win).c_str(), &st) == 0;
}

// Writes a file through the host, so that the name is taken exactly as written.
inline void Put(const std::string& win, const std::string& bytes)
{
    ASSERT_TRUE(halverd::test::WriteFile(Host(win), bytes)) << win;
}

inline std::string Get(const std::string& win)
{
    return halverd::test::ReadFile(Host(win));
}

inline void MakeDir(const std::string& win)
{
    ASSERT_TRUE(platform::CreateDirectory(win)) << win << " " << platform::GetLastError();
}

struct Fixture : ::testing::Test {
    halverd::test::TestRoots roots;
    void SetUp() override { MakeDir("C:\\t"); }
};

} // namespace rvfstest
