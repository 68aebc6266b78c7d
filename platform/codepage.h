#pragma once
// The system code page: suite text is bytes in 1252 (default) or 932 (Shift-JIS,
// when the language is Japanese). Conversions happen only at the boundaries:
// UTF-8 for file names, UTF-16 for Qt.
#include <string>
#include <string_view>

namespace platform {

enum : unsigned { CP_WESTERN = 1252, CP_JAPANESE = 932 };

// The current ANSI code page: $HALVERD_CODEPAGE when set, else 932 when the system
// language is Japanese, else 1252. SetSystemCodePage overrides it (tests).
unsigned SystemCodePage();
void SetSystemCodePage(unsigned codePage);   // 0 restores the default rule

// Lead byte of a double-byte character in the given (0 = current) code page.
bool IsLeadByte(unsigned char c, unsigned codePage = 0);

// Conversions; bytes that do not convert become '?' (ANSI) or U+FFFD (Unicode), and
// *lossless (when given) says whether every character converted.
std::string AnsiToUtf8(std::string_view ansi, unsigned codePage = 0, bool* lossless = nullptr);
std::string Utf8ToAnsi(std::string_view utf8, unsigned codePage = 0, bool* lossless = nullptr);
std::u16string AnsiToUtf16(std::string_view ansi, unsigned codePage = 0, bool* lossless = nullptr);
std::string Utf16ToAnsi(std::u16string_view wide, unsigned codePage = 0, bool* lossless = nullptr);

} // namespace platform
