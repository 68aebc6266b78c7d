#include "platform/console.h"

#include "platform/codepage.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace platform {

bool IsConsole(std::FILE* stream) { return stream && ::isatty(::fileno(stream)) == 1; }

const std::string& ConsoleCharset()
{
    static const std::string charset = [] {
        std::string name;
        // A locale object of its own, so that the process's own locale stays as it is.
        if (locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
            name = ::nl_langinfo_l(CODESET, locale);
            ::freelocale(locale);
        }
        return name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" ? std::string("UTF-8") : name;
    }();
    return charset;
}

std::string AnsiToConsole(std::string_view ansi) { return AnsiToCharset(ansi, ConsoleCharset()); }

std::string ConsoleToAnsi(std::string_view text) { return CharsetToAnsi(text, ConsoleCharset()); }

} // namespace platform
