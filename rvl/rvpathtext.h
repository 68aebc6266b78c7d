#pragma once
// Byte-level helpers of the path and listing classes: each walks the text a
// character at a time, so that a trail byte 0x5C is never taken for a backslash and
// the trail byte of a double-byte character is never folded.
#include <string>
#include <string_view>
#include <vector>

namespace rvpathtext {

// Offset of the last c (an ASCII byte) outside double-byte characters, or npos.
std::size_t LastOf(std::string_view text, char c);
inline std::size_t LastBackslash(std::string_view text) { return LastOf(text, '\\'); }
// The text after the last backslash (else after a colon), or the whole text.
std::string_view FileNamePart(std::string_view text);
// The text up to and including the last backslash, else up to and including a colon,
// else empty.
std::string DirectoryPart(std::string_view text);
// Non-empty components between backslashes.
std::vector<std::string> SplitComponents(std::string_view text);
std::string TrimBlanks(std::string_view text);

// Comparisons folding ASCII letters only (never a trail byte); results as strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }
// The first n bytes (or fewer when a text is shorter).
int ComparePrefixNoCase(std::string_view a, std::string_view b, std::size_t n);
// ASCII letters to upper case, trail bytes left alone.
std::string UpperCase(std::string_view text);

// "\\server\share\rest": the text from the third byte up to the next backslash, the
// component after it, and what follows that component's backslash.
struct NetParts {
    std::string server, share, rest;
};
NetParts NetworkParts(std::string_view text);

} // namespace rvpathtext
