/*
 * Turns MessageBox flag bits into button ids, with the default looked up by position in the type's
 * button list.
 */
#include "platform/msgbox.h"

namespace platform {

std::vector<int> MessageBoxButtons(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefault(unsigned flags)
{
    const std::vector<int> buttons = MessageBoxButtons(flags);
    // The field is a zero-based index: for MB_YESNO with MB_DEFBUTTON2, 0x100 >> 8 gives 1, so
    // IDNO.
    const std::size_t chosen = (flags & MB_DEFMASK) >> 8;
    return chosen < buttons.size() ? buttons[chosen] : buttons.front();
}

} // namespace platform
