// The running program names its own file in Windows form, and that name leads back
// to the program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/fs.h"
#include "platform/module.h"

TEST(ProgramFileName, NamesTheRunningProgram)
{
    std::string win;
    ASSERT_TRUE(platform::GetProgramFileName(win));
    ASSERT_GE(win.size(), 3u);
    EXPECT_EQ(win[1], ':');
    std::string host;
    ASSERT_TRUE(platform::WinToHostPath(win, host));
    struct stat self {};
    struct stat named {};
    ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
    ASSERT_EQ(::stat(host.c_str(), &named), 0);
    EXPECT_EQ(self.st_ino, named.st_ino);
    EXPECT_EQ(self.st_dev, named.st_dev);
}
