/*
 * Adds to the common reset what a program log needs; the base SetUp comes first because it resets
 * the language.
 */
#include "common/support/log_fixture.h"

#include "common/keeper.h"

#include <filesystem>

namespace halverd::test {

void LogTest::SetUp()
{
    CommonTest::SetUp();
    InstallTestLang();
    ASSERT_TRUE(WriteFile(HostOf(kProgram), "program"));
    ASSERT_TRUE(std::filesystem::create_directories(HostOf("C:\\Logs")) || true);
    SetProgramFileVersion("2.1.0.57");
}

} // namespace halverd::test
