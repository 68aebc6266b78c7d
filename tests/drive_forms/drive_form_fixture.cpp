/*
 * Switches the language file under the tests: the current texts are dropped first, the host path
 * becomes the Windows path the loader takes, and a path or file that fails gives false.
 */
#include "common/langtext.h"
#include "platform/fs.h"
#include "support/test_roots.h"

namespace drivetest {

namespace {

bool UseTexts(const std::string& hostPath)
{
    ResetLanguage();
    std::string win;
    return platform::HostToWinPath(hostPath, win) && LoadLangFile(win.c_str()) != nullptr;
}

} // namespace

bool UseTestTexts() { return UseTexts(halverd::test::BinaryDir() + "/lang/test.SOE"); }
bool UseManagerTestTexts() { return UseTexts(halverd::test::BinaryDir() + "/lang/test-mirel.SOE"); }
bool UseEnglishTexts() { return UseTexts(halverd::test::BinaryDir() + "/bin/ostrel.SOE"); }
bool UseMirelTexts() { return UseTexts(halverd::test::BinaryDir() + "/bin/mirel.SOE"); }

} // namespace drivetest
