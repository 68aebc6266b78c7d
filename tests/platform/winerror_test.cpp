// Error numbers in plain words, as a program shows them after a file's name.
#include <gtest/gtest.h>

#include "platform/winerror.h"

#include <cerrno>

using namespace platform;

TEST(ErrorText, SaysWhatTheNumberMeansInPlainWords)
{
    const struct {
        DWORD error;
        const char* text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "no such file or folder"},
        {ERROR_ACCESS_DENIED, "permission denied"},
        {ERROR_DISK_FULL, "the disk is full"},
        {ERROR_FILE_TOO_LARGE, "the file would grow past the size allowed"},
        {ERROR_ALREADY_EXISTS, "already exists"},
        {ERROR_DIRECTORY, "not a folder"},
        {9999, "error 9999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText(c.error), c.text) << c.error;
    // A file past the process's size limit is told apart from a full disk.
    EXPECT_EQ(ErrnoToWinError(EFBIG), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(ErrnoToWinError(ENOSPC), ERROR_DISK_FULL);
}
