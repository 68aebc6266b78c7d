/*
 * Keeps the one set of hooks that the core reaches through Ui(), and supplies the box answers for
 * programs that install none.
 */
#include "common/uihooks.h"

#include "platform/msgbox.h"

#include <cstdio>

namespace {

// Constant-initialised: the GUI half may install its hooks during static initialisation.
constinit UiHooks fallbacks;
// Not owned: SetUiHooks only stores the pointer, and nothing here deletes it.
constinit UiHooks* installed = nullptr;

void ToStderr(const std::string& caption, const char* text)
{
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text);
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text);
}

} // namespace

int UiHooks::StartupBox(const std::string& text, const std::string& caption, unsigned flags)
{
    ToStderr(caption, text.c_str());
    return platform::MessageBoxDefault(flags);
}

int UiHooks::MessageBox(const char* caption, unsigned flags, const char* text)
{
    // A null caption becomes empty, so the line carries the text alone.
    ToStderr(caption ? caption : "", text);
    return platform::MessageBoxDefault(flags);
}

UiHooks& Ui() { return installed ? *installed : fallbacks; }

void SetUiHooks(UiHooks* hooks) { installed = hooks; }
