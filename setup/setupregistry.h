#pragma once
// The pieces of the registry lines of a setup script, and the removal of a key with
// everything below it.
#include <cstdint>
#include <string>

class RVRegistry2;

// Whether a condition line ("& Windows 9x, Windows NT, Pirsel") applies to this
// system and edition.
bool ConditionHolds(const std::string& line);
// The text of an "int" value as a 32-bit number: blanks skipped, a sign, decimal,
// "0x" hexadecimal or "0" octal digits up to the first other character; a number
// beyond the range becomes its nearest end.
std::int32_t ParseIntValue(const std::string& text);

// The bytes of a "bin" value, gathered line by line. The most a value holds.
inline constexpr std::size_t kBinaryValueLimit = 32768;
enum class BinTokens { Done, Continued, Refused };
// Appends the comma-separated two-digit hexadecimal tokens of text; Continued when a
// token begins with "\" (the next line carries on), Refused for a token that is not
// two hexadecimal digits or a value that would pass the limit.
BinTokens AppendBinTokens(const std::string& text, std::string& bytes);

// Deletes the key at path (a root name may lead it) with all its values and subkeys;
// false when it does not open or cannot be deleted.
bool DeleteKeyTree(RVRegistry2& registry, const std::string& path);
