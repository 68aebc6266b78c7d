/*
 * Converts control text between code page bytes and Qt's UTF-16; lengths are passed explicitly, so
 * neither direction relies on a terminating zero.
 */
#include "platform/vcl/text.h"

#include "platform/codepage.h"

namespace vcl {

QString ToQ(std::string_view ansi)
{
    std::u16string wide = platform::AnsiToUtf16(ansi);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string FromQ(const QString& text)
{
    return platform::Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                     static_cast<size_t>(text.size())));
}

} // namespace vcl
