/*
 * Drives the command-line registry tool as a separate process and checks it against the registry
 * API called in the test itself. Values the tool sets are read back through the API, and what the
 * API stores is then printed by the tool's list and get, so both sides must meet in the same
 * registry. All of it is built only when REGTOOL_PROGRAM gives the tool's path.
 */
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/run_capture.h"
#include "support/test_roots.h"

#ifdef REGTOOL_PROGRAM

using namespace platform;

namespace {

// Runs the real tool through the shell (fixed arguments only) and returns what it printed.
std::string RunTool(const std::string& args, int& exitCode)
{
    // Quoting keeps a path with spaces one word. Error text is dropped, so failures show only in
    // the exit code.
    std::string command = std::string("'") + REGTOOL_PROGRAM + "' " + args + " 2>/dev/null";
    return halverd::test::RunCapture(command, &exitCode);
}

} // namespace

TEST(RegTool, SetsWhatTheRegistryReadsAndListsWhatItHolds)
{
    halverd::test::TestRoots roots;
    int code = -1;
    RunTool(R"(set 'HKLM\Software\App' Count dword 0x10)", code);
    EXPECT_EQ(code, 0);
    RunTool(R"(set 'HKEY_LOCAL_MACHINE\Software\App' Dirs multi_sz 'C:\a' 'D:\b c')", code);
    EXPECT_EQ(code, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\App", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value, type = 0;
    ASSERT_EQ(RegQueryValueEx(key, "count", &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 16u);
    char multi[32];
    // The first query left its own byte count in size, so the full capacity is given again.
    size = sizeof multi;
    ASSERT_EQ(RegQueryValueEx(key, "Dirs", &type, reinterpret_cast<BYTE*>(multi), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // 13 bytes: 4 and a NUL, 6 and a NUL, then the NUL that ends the list. The explicit length
    // keeps std::string from stopping at the first NUL.
    EXPECT_EQ(std::string(multi, size), std::string("C:\\a\0D:\\b c\0\0", 13));

    const char text[] = "x\0";
    ASSERT_EQ(RegSetValueEx(key, "", REG_SZ, reinterpret_cast<const BYTE*>(text), 2), ERROR_SUCCESS);
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyEx(key, "Sub", KEY_READ, &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
    RegCloseKey(key);
    EXPECT_EQ(RunTool(R"(list 'HKLM\Software\App')", code),
              "Sub\\\nCount = REG_DWORD 16\nDirs = REG_MULTI_SZ C:\\a;D:\\b c\n(default) = REG_SZ x\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RunTool(R"(get 'HKLM\Software\App' dirs)", code), "C:\\a\nD:\\b c\n");
    // A key that is not there is a failure; a malformed request is wrong usage.
    RunTool(R"(get 'HKLM\Software\Missing')", code);
    EXPECT_EQ(code, 1);
    RunTool(R"(set 'HKLM\Software\App' Bad dword 12x)", code);
    EXPECT_EQ(code, 2);
    RunTool(R"(get 'HKXX\Software')", code);
    EXPECT_EQ(code, 2);
}

#endif
