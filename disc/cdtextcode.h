#pragma once
// The character codes a CD-TEXT block declares in its size information, and the
// conversions between them and the system code page the suite's text is held in.
#include <cstdint>
#include <string>
#include <string_view>

enum : std::uint8_t {
    CDTEXT_CODE_LATIN1 = 0x00,   // ISO 8859-1
    CDTEXT_CODE_ASCII = 0x01,
    CDTEXT_CODE_MSJIS = 0x80,    // Shift-JIS
};

// The text in the given code; a character the code cannot hold becomes '?' and
// clears *lossless.
std::string CdTextEncode(std::string_view text, std::uint8_t code, bool* lossless = nullptr);
// Bytes of a block back into the system code page. An undeclared code leaves them as
// they are.
std::string CdTextDecode(std::string_view bytes, std::uint8_t code);
// Whether every character of a text typed for the English or the Japanese block can
// be written in that block's code.
bool CdTextEncodable(std::string_view text, bool japanese);
// The Japanese block's form of a text: single-byte characters widened as the
// Shift-JIS page widens them, in whatever code page the suite runs.
std::string CdTextFullWidth(std::string_view text);
