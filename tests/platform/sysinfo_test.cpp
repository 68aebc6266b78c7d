/*
 * Checks the system queries whose answers can be steered: the version and language by environment
 * variables, the screen cursor by hooks, and the version also by an override. It also covers
 * expanding, setting and removing environment variables. These settings belong to the whole
 * process, so the tests put back what they change before they end.
 */
#include "platform/sysinfo.h"
#include "platform/winerror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SysInfo, VersionFromThePlatformSwitch)
{
    platform::OsVersionInfo info;
    unsetenv("HALVERD_PLATFORM");
    ASSERT_TRUE(platform::GetVersionEx(&info));
    EXPECT_EQ(info.platformId, platform::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.majorVersion, 5u);
    EXPECT_EQ(info.minorVersion, 0u);
    setenv("HALVERD_PLATFORM", "9x", 1);
    ASSERT_TRUE(platform::GetVersionEx(&info));
    EXPECT_EQ(info.platformId, platform::VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(info.majorVersion, 4u);
    EXPECT_EQ(info.minorVersion, 10u);
    unsetenv("HALVERD_PLATFORM");
    EXPECT_FALSE(platform::GetVersionEx(nullptr));
    // A null override makes the query itself fail, until it is cleared.
    platform::SetVersionOverride(nullptr);
    EXPECT_FALSE(platform::GetVersionEx(&info));
    platform::ClearVersionOverride();
    EXPECT_TRUE(platform::GetVersionEx(&info));
}

TEST(SysInfo, LanguageTextIsFourHexDigits)
{
    setenv("HALVERD_LANGUAGE", "ja", 1);
    // A language name and a decimal id are both accepted: ja gives 0x0411, and 1033 below is
    // 0x0409.
    EXPECT_EQ(platform::GetSystemDefaultLangID(), 0x0411);
    EXPECT_EQ(platform::GetSystemLanguageText(), "0411");
    setenv("HALVERD_LANGUAGE", "1033", 1);
    EXPECT_EQ(platform::GetSystemLanguageText(), "0409");
    setenv("HALVERD_LANGUAGE", "99999", 1);   // not a language id: the locale decides
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(platform::GetSystemDefaultLangID(), 0x0411);
    setenv("LC_ALL", "jam_JM", 1);           // another language that starts with "ja"
    // Only the whole language part counts, so jam does not match ja and the default 0x0409 is
    // used.
    EXPECT_EQ(platform::GetSystemDefaultLangID(), 0x0409);
    unsetenv("LC_ALL");
    unsetenv("HALVERD_LANGUAGE");
}

TEST(SysInfo, HooksAndTheirDefaults)
{
    EXPECT_EQ(platform::GetKeyState(0x10), 0);
    int window = 0;
    EXPECT_FALSE(platform::ForceForegroundWindow(&window));

    platform::SetScreenCursor(-11);
    EXPECT_EQ(platform::GetScreenCursor(), -11);   // kept without a hook
    std::int16_t shown = 0;
    // With hooks in place the getter asks the first one and the setter calls the second.
    platform::SetScreenCursorHooks([] { return std::int16_t(-2); }, [&shown](std::int16_t c) { shown = c; });
    EXPECT_EQ(platform::GetScreenCursor(), -2);
    platform::SetScreenCursor(-19);
    EXPECT_EQ(shown, -19);
    platform::SetScreenCursorHooks(nullptr, nullptr);
    // The value set while the hooks were in place was remembered too, and it shows once they are
    // gone.
    EXPECT_EQ(platform::GetScreenCursor(), -19);
    platform::SetScreenCursor(0);
}

} // namespace

namespace {

TEST(ExpandEnvironmentStrings, SizesAndNames)
{
    setenv("HALVERD_TEST_VAR", "value", 1);
    const char* source = "a%Halverd_Test_Var%b%%c%UNKNOWN_HALVERD%d%";
    // The variable is found whatever its case. The empty name in %%, the unknown name and the
    // single percent sign at the end stay as they are.
    const std::string expected = "avalueb%%c%UNKNOWN_HALVERD%d%";
    // A call without a buffer asks for the size: 29 characters and the terminator make 30.
    EXPECT_EQ(platform::ExpandEnvironmentStrings(source, nullptr, 0), expected.size() + 1);
    char small[8] = "keep";
    EXPECT_EQ(platform::ExpandEnvironmentStrings(source, small, sizeof small), expected.size() + 1);
    EXPECT_STREQ(small, "keep");   // nothing written when it does not fit
    char buffer[64];
    EXPECT_EQ(platform::ExpandEnvironmentStrings(source, buffer, sizeof buffer), expected.size() + 1);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(platform::ExpandEnvironmentStrings(nullptr, buffer, sizeof buffer), 0u);
    unsetenv("HALVERD_TEST_VAR");
}

TEST(SetEnvironmentVariable, SetsAndRemoves)
{
    std::string value;
    ASSERT_TRUE(platform::SetEnvironmentVariable("HALVERD_TEST_SET", "one"));
    ASSERT_TRUE(platform::GetEnvironmentVariable("HALVERD_TEST_SET", value));
    EXPECT_EQ(value, "one");
    // The C library sees the change as well, so code using getenv agrees with the platform call.
    EXPECT_STREQ(std::getenv("HALVERD_TEST_SET"), "one");
    // A null value removes the variable, which is not the same as setting it to an empty text.
    ASSERT_TRUE(platform::SetEnvironmentVariable("HALVERD_TEST_SET", nullptr));
    EXPECT_FALSE(platform::GetEnvironmentVariable("HALVERD_TEST_SET", value));
    // A name cannot be empty or hold the equals sign that separates it from its value.
    for (const char* bad : {"", "A=B"}) {
        EXPECT_FALSE(platform::SetEnvironmentVariable(bad, "x")) << bad;
        EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER) << bad;
    }
    EXPECT_FALSE(platform::SetEnvironmentVariable(nullptr, "x"));
}

} // namespace
