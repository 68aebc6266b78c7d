// Test entry point shared by every test binary: the whole process runs on fresh
// roots (so no test can touch a real user's data) and can serve as a child process.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/test_roots.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (halverd::test::RunChildIfRequested(argc, argv, exitCode))
        return exitCode;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    halverd::test::TestRoots roots;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
