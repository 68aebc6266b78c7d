/*
 * Checks names, user IDs, aliases and file names, and encodes and compares passwords in their text
 * form. The checks work on raw bytes and need no state; those for names and versions step over
 * double-byte characters as pairs. One encoder serves two alphabets: the own one without padding
 * for STRING::ToBase64, the standard one with padding for Base64Encode. SamePassword accepts
 * either padding style.
 */
#include "pellix/server/names.h"

#include "pellix/server/dbcs.h"

#include <cstdlib>
#include <cstring>

namespace {

// IsReservedName walks this list up to the closing nullptr, which must stay last.
const char* const kReservedWords[] = {
    "all", "root", "master", "unknown", "known", "nolvaromaster", "webmaster", "mailmaster",
    "host", "remote", "slave", "mail", "kavrin", "nolvaro", "quesk", "lurven", "ostrel",
    "tamrelix", "administer", "administrator", "admin", "general", "error", "success", "ready",
    "guest", "quintave", "contact", "myserver", "anonymous", "anonymity", nullptr};

// Every client and server must use this very order: servers compare encoded passwords.
const char kOwnAlphabet[] = "F2YP7fL9TmwjnoOKJMzbQcvZpqXi5urV/asIERCgy3GtAD01UN+BH6dxle8h4SWk";

const char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsNameByte(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '-'; }

// Three bytes make 24 bits, read as four 6-bit indexes into the alphabet. A rest of one or two
// bytes is filled with zero bits and gives two or three characters: "M" (77) has the indexes 19
// and 16, in the standard alphabet "TQ", or "TQ==" with pad.
STRING Encode(const unsigned char* bytes, std::size_t length, const char* alphabet, bool pad)
{
    STRING out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    std::size_t rest = length - i;
    if (rest == 1) {
        std::uint32_t v = bytes[i] << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (pad)
            out.append("==");
    } else if (rest == 2) {
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        if (pad)
            out.push_back('=');
    }
    return out;
}

} // namespace

const char* PasswordAlphabet() { return kOwnAlphabet; }

// The major number goes above the low eight bits: "3.12" gives 3 * 256 + 12 = 780. A minor number
// over 255 runs into the major one, so "1.300" and "2.44" both give 556. Text without a dot gives
// 0.
std::uint16_t VersionNumber(const char* text)
{
    if (!text)
        return 0;
    const char* dot = nullptr;
    for (const char* p = text; *p; ++p) {
        if (pellix::IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '.') {
            dot = p;
            break;
        }
    }
    if (!dot)
        return 0;
    // Kept to its low 16 bits like the field it goes into; a number too long for a
    // long reads as the largest one instead of overflowing.
    unsigned long major = static_cast<unsigned long>(std::strtol(std::string(text, dot).c_str(), nullptr, 10));
    unsigned long minor = static_cast<unsigned long>(std::strtol(dot + 1, nullptr, 10));
    return static_cast<std::uint16_t>(major * 256 + minor);
}

bool IsValidName(const char* text)
{
    if (!text)
        return false;
    std::size_t n = std::strlen(text);
    // The check of the last byte also stops a space or control byte that the loop would accept as
    // the trail byte of a final lead byte.
    if (n == 0 || static_cast<unsigned char>(text[0]) <= 32 || static_cast<unsigned char>(text[n - 1]) <= 32)
        return false;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (pellix::IsLeadByte(c) && p[1]) {
            ++p;
            continue;
        }
        if (!IsNameByte(c))
            return false;
    }
    return true;
}

// Three ASCII letters and five digits, as in "abc12345". IDs starting with "all" in any case are
// refused, since IsReservedName keeps that prefix back.
bool IsUserId(const char* text)
{
    if (!text || std::strlen(text) != 8)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!IsLetter(static_cast<unsigned char>(text[i])))
            return false;
    for (int i = 3; i < 8; ++i)
        if (!IsDigit(static_cast<unsigned char>(text[i])))
            return false;
    return !pellix::StartsWithIgnoreCase(text, "all");
}

bool IsAlias(const char* text)
{
    // Text in the form of a user ID is refused, so one name can never be read as both. Double-byte
    // characters do not pass here, unlike in IsValidName, and empty text does.
    if (!text || std::strlen(text) > 32 || IsUserId(text))
        return false;
    for (const char* p = text; *p; ++p)
        if (!IsNameByte(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

bool IsReservedName(const char* text)
{
    // Null and names of up to three bytes count as reserved too.
    if (!text || std::strlen(text) <= 3)
        return true;
    if (pellix::StartsWithIgnoreCase(text, "all"))
        return true;
    // Listed words must match as a whole: "Admin" is reserved, "admin1" is not. Only "all" above
    // works as a prefix and also catches "allen".
    for (const char* const* w = kReservedWords; *w; ++w)
        if (pellix::SameTextIgnoreCase(text, *w))
            return true;
    return false;
}

bool SamePassword(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        // The first "=" ends a text just as the terminator does, so "TQ==" equals "TQ". If only
        // one side has ended, the bytes differ below, and the loop never runs past either end.
        bool endA = *a == '\0' || *a == '=';
        bool endB = *b == '\0' || *b == '=';
        if (endA && endB)
            return true;
        if (*a != *b)
            return false;
    }
}

STRING STRING::ToBase64() const
{
    // Takes size() bytes, so a NUL inside the string is encoded as well, whereas Base64Encode
    // stops at the first one.
    return Encode(reinterpret_cast<const unsigned char*>(data()), size(), PasswordAlphabet(), false);
}

STRING Base64Encode(const char* text)
{
    if (!text)
        return STRING();
    return Encode(reinterpret_cast<const unsigned char*>(text), std::strlen(text), kStandardAlphabet, true);
}

bool IsPlainFileName(const char* text)
{
    // ".." is refused anywhere, so "a..b" fails too.
    if (!text || !*text || std::strlen(text) > 255 || std::strstr(text, ".."))
        return false;
    // The search goes byte by byte, so a double-byte character whose trail byte equals a backslash
    // is refused as well.
    return std::strpbrk(text, "\\/:") == nullptr;
}
