/*
 * Brings the global state the writer's forms rely on to a known start before each test. SetUp lets
 * the base go first, puts the language files in place before LoadLanguage reads them, then makes
 * the form stack and overwrites the project settings, so that values set by an earlier test do not
 * carry over. TearDown deletes the stack while the base's set-up still stands.
 */
#include "ostrel_fixture.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/projectsettings.h"
#include "common/settings.h"

#include <cstring>
#include <filesystem>

namespace halverd::test {

void OstrelTest::SetUp()
{
    CommonTest::SetUp();
    InstallTestLang();
    // ostrel's own texts where the shared numbers mean another program's.
    ASSERT_TRUE(WriteFile(HostOf("C:\\Suite\\bin\\ostrel.SOE"), ReadFile(BinaryDir() + "/lang/test-ostrel.SOE")));
    CreateKey(21);
    LoadLanguage();
    SetStartupMacros();
    RVFormStack2::SetAnnounce(false);
    TheFormStack = new RVFormStack2;
    std::filesystem::create_directories(HostOf("C:\\Temp"));
    std::strcpy(TempDirectory, "C:\\Temp");
    ProjectMode = 0;
    ProjectModified = false;
    ProjectName[0] = '\0';
    CustomMode = ExpertMode = DebugMode = false;
    CipherProjectFileMode = false;
    WriteType = 0;
    CloseDiscMode = 0;
    CloseSessionMode = 1;
    OnTheFlyMode = 0;
    FileSystem = 19;
    std::strcpy(VolumeName, "20240506");
}

void OstrelTest::TearDown()
{
    delete TheFormStack;
    TheFormStack = nullptr;
    ProjectMode = 0;
    CommonTest::TearDown();
}

std::string OstrelTest::Setting(const char* name)
{
    char value[300];
    ReadSettingString(name, value, sizeof value, "");
    return value;
}

} // namespace halverd::test
