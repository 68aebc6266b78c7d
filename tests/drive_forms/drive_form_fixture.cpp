#include "common/langtext.h"
#include "platform/fs.h"
#include "support/test_roots.h"

namespace drivetest {

bool UseTestTexts()
{
    ResetLanguage();
    std::string win;
    return platform::HostToWinPath(halverd::test::BinaryDir() + "/lang/test.SOE", win)
           && LoadLangFile(win.c_str()) != nullptr;
}

} // namespace drivetest
