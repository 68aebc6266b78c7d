#include "platform/localeinfo.h"

#include <atomic>
#include <cstdlib>
#include <langinfo.h>

namespace platform {

namespace {

std::atomic<char> overrideSeparator{0};

// The first byte between the first two conversions of the locale's date format.
char FromLocale()
{
    const char* format = nl_langinfo(D_FMT);
    for (const char* p = format; p != nullptr && *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '\0')
            break;
        ++p;   // the conversion letter
        if (p[1] != '\0' && p[1] != '%')
            return p[1];
    }
    return '/';
}

} // namespace

char GetDateSeparator()
{
    if (const char c = overrideSeparator.load(); c != 0)
        return c;
    if (const char* env = std::getenv("HALVERD_DATESEP"); env != nullptr && *env != '\0')
        return env[0];
    return FromLocale();
}

void SetDateSeparator(char separator)
{
    overrideSeparator.store(separator);
}

} // namespace platform
