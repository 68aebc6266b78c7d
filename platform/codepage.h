#pragma once
// The system code page: suite text is bytes in UTF-8 (65001, the default, so every
// file name a Linux user has works), 1252 or 932 (Shift-JIS). Conversions happen
// only at the boundaries: UTF-8 for file names, UTF-16 for Qt.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum : unsigned { CP_WESTERN = 1252, CP_JAPANESE = 932, CP_UTF8 = 65001 };

// The current ANSI code page: $HALVERD_CODEPAGE when set (1252, 932 or 65001), else
// UTF-8; the rule is applied on first use and kept. SetSystemCodePage overrides it
// (tests).
unsigned SystemCodePage();
void SetSystemCodePage(unsigned codePage);   // 0 restores the default rule

// Lead byte of a double-byte character in the given (0 = current) code page. As on
// Windows, UTF-8 has none: step through its characters with CharLength.
bool IsLeadByte(unsigned char c, unsigned codePage = 0);

// Conversions; bytes that do not convert become '?' (ANSI) or U+FFFD (Unicode), and
// *lossless (when given) says whether every character converted.
std::string AnsiToUtf8(std::string_view ansi, unsigned codePage = 0, bool* lossless = nullptr);
std::string Utf8ToAnsi(std::string_view utf8, unsigned codePage = 0, bool* lossless = nullptr);
std::u16string AnsiToUtf16(std::string_view ansi, unsigned codePage = 0, bool* lossless = nullptr);
std::string Utf16ToAnsi(std::u16string_view wide, unsigned codePage = 0, bool* lossless = nullptr);

// Between the code page and a character set named as the C library names it (the
// console's "UTF-8", "ISO-8859-1", ...); what does not convert becomes '?'.
std::string AnsiToCharset(std::string_view ansi, const std::string& charset, unsigned codePage = 0);
std::string CharsetToAnsi(std::string_view text, const std::string& charset, unsigned codePage = 0);

// Bytes of the character that starts at p: 2 for a lead byte followed by a byte
// other than NUL, in UTF-8 the length of a whole well-formed sequence, 1 for any
// other byte (a lead byte right before the terminator included), 0 at the
// terminator. Never looks past the terminator.
int CharLength(const char* p, unsigned codePage = 0);
// The same within a text that need not end in NUL: never more than the bytes left.
std::size_t CharBytes(std::string_view text, std::size_t at, unsigned codePage = 0);

// The longest prefix of text of at most maxBytes bytes that does not split a
// character: a lead byte counts as two bytes even when it is the last.
std::size_t MbcsCutLength(std::string_view text, std::size_t maxBytes, unsigned codePage = 0);

// Width mapping of the Japanese code page: ASCII and half-width katakana to their
// full-width double-byte forms (lead << 8 | trail) and back; 0 when there is none.
// In a single-byte code page every byte is its own form and nothing is double-byte.
unsigned ToFullWidthChar(unsigned char c, unsigned codePage = 0);
unsigned char ToHalfWidthChar(unsigned doubleByte, unsigned codePage = 0);
// Whole texts: characters without a form in the other width are dropped; a lead byte
// without a trail byte is kept as it is (half-width) or dropped (full-width).
std::string ToHalfWidth(std::string_view text, unsigned codePage = 0);
std::string ToFullWidth(std::string_view text, unsigned codePage = 0);

// The multibyte tokenizer: the pieces of text between runs of separator characters
// (each separator one character of the code page); never empty, and a double-byte
// character is never split.
std::vector<std::string> TokenizeMbcs(std::string_view text, std::string_view separators,
                                      unsigned codePage = 0);

} // namespace platform
