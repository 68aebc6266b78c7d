/*
 * Selects a combo box item by the number its text begins with, searching from the end; without a
 * match nothing stays selected.
 */
#include "forms/utility_controls.h"

#include "platform/vcl/stdctrls.h"

#include <cstdlib>
#include <string>

bool SelectComboByNumber(vcl::TComboBox* combo, int n)
{
    if (!combo) return false;
    combo->SetItemIndex(-1);
    for (int i = combo->Items().Count() - 1; i >= 0; --i) {
        std::string text = combo->Items().Get(i);
        // Without this test atoi would read a word as 0 and match n = 0.
        if (text.empty() || text[0] < '0' || text[0] > '9') continue;
        if (std::atoi(text.c_str()) == n) {
            combo->SetItemIndex(i);
            return true;
        }
    }
    return false;
}
