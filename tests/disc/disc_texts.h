#pragma once
// The disc tests read numbered texts from the test language file, in which text n
// reads "#n" (with its conversions), so a test sees which text was shown.
#include "common/langtext.h"
#include "platform/fs.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

namespace disc_test {

inline void UseTestTexts()
{
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/lang/test.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
}

// The English texts the programs show, for looking at a form.
inline void UseEnglishTexts()
{
    ResetLanguage();
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(halverd::test::BinaryDir() + "/bin/ostrel.SOE", win));
    ASSERT_NE(LoadLangFile(win.c_str()), nullptr);
}

} // namespace disc_test
