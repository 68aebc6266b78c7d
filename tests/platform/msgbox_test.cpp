// The buttons of each MessageBox type and the default one the flags choose.
#include "platform/msgbox.h"

#include <gtest/gtest.h>

using namespace platform::msgbox;

TEST(MessageBoxValues, ButtonsInTheOrderTheBoxShowsThem)
{
    // The icon bits added to one case must not change its buttons, and the unlisted type 0x7 falls
    // back to a single OK.
    const std::pair<unsigned, std::vector<int>> cases[] = {
        {MB_OK, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
        {0x7, {IDOK}},
    };
    for (const auto& [flags, buttons] : cases) {
        EXPECT_EQ(platform::MessageBoxButtons(flags), buttons) << flags;
        EXPECT_EQ(platform::MessageBoxDefault(flags), buttons.front()) << flags;
    }
    // The third of Yes, No and Cancel is Cancel.
    EXPECT_EQ(platform::MessageBoxDefault(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    // OK has no second button, so the default falls back to the first.
    EXPECT_EQ(platform::MessageBoxDefault(MB_OK | MB_DEFBUTTON2), IDOK);
}
