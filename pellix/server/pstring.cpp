/*
 * Gives the server its text string: printf-style building, case change, path joining, trimming and
 * number reading. Formatting runs through one helper shared by the string's own methods,
 * FormatText and LogText, which differ in what they do when a format fails. Code that changes or
 * judges single characters steps over double-byte pairs as a whole, because a second byte may have
 * the value of a letter, a "|" or a backslash. Null text counts as empty, or as 0 for a number.
 */
#include "pellix/server/pstring.h"

#include "pellix/server/dbcs.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Formats into a string; false when the format faults. Longer texts than the
// usual 4096 bytes are kept whole rather than cut.
bool Format(std::string& out, const char* format, va_list args)
{
    if (!format)
        return false;
    char buffer[4096];
    // The first pass uses up a copy, since a va_list cannot be read twice and args is still needed
    // when the text outgrows the buffer.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0)
        return false;
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.assign(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // n leaves out the final NUL: 4095 characters still fit the buffer, 4096 come here and need
    // 4097 bytes.
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    if (std::vsnprintf(big.data(), big.size(), format, args) < 0)
        return false;
    out.assign(big.data(), static_cast<std::size_t>(n));
    return true;
}

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

STRING::STRING(std::time_t seconds)
{
    struct tm local {};
    localtime_r(&seconds, &local);
    printf("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
}

STRING& STRING::Assign(const char* text)
{
    assign(text ? text : "");
    return *this;
}

STRING& STRING::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatted beside the string, so an argument may point into this string's own text.
    std::string text;
    bool ok = Format(text, format, args);
    va_end(args);
    assign(ok ? text : "Error: STRING& STRING::printf(const char *String,...)");
    return *this;
}

STRING& STRING::Addf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text;
    bool ok = Format(text, format, args);
    va_end(args);
    append(ok ? text : "Error: STRING& STRING::Addf(const char *String,...)");
    return *this;
}

STRING& STRING::ToUpper()
{
    for (std::size_t i = 0; i < size(); ++i) {
        unsigned char c = static_cast<unsigned char>((*this)[i]);
        // A second byte of 0x61 would read as "a" and be changed, which would turn the pair into
        // another character.
        if (pellix::IsLeadByte(c) && i + 1 < size())
            ++i;
        else if (c >= 'a' && c <= 'z')
            (*this)[i] = static_cast<char>(c - 32);
    }
    return *this;
}

STRING& STRING::ToLower()
{
    for (std::size_t i = 0; i < size(); ++i) {
        unsigned char c = static_cast<unsigned char>((*this)[i]);
        if (pellix::IsLeadByte(c) && i + 1 < size())
            ++i;
        else if (c >= 'A' && c <= 'Z')
            (*this)[i] = static_cast<char>(c + 32);
    }
    return *this;
}

STRING& STRING::AppendPath(const char* text)
{
    if (!text)
        text = "";
    bool endsWithSlash = !empty() && back() == '\\';
    // A trail byte of 0x5C is no separator: look at the last character as a whole.
    if (endsWithSlash && size() >= 2) {
        // Pairs can be told apart only from the start. For the bytes 0x83 0x5C last stays 0 while
        // size() - 1 is 1, so the 0x5C belongs to a character and a separator is still added.
        std::size_t i = 0, last = 0;
        while (i < size()) {
            last = i;
            i += (pellix::IsLeadByte(static_cast<unsigned char>((*this)[i])) && i + 1 < size()) ? 2 : 1;
        }
        endsWithSlash = last == size() - 1;
    }
    if (!endsWithSlash && text[0] != '\\')
        push_back('\\');
    append(text);
    return *this;
}

PATH PATH::operator+(const char* text) const
{
    PATH joined(*this);
    joined.AppendPath(text);
    return joined;
}

STRING Trim(const char* text)
{
    if (!text)
        return STRING();
    std::string s(text);
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsSpace(static_cast<unsigned char>(s[begin])))
        ++begin;
    // Second bytes of Shift-JIS pairs start at 0x40, so none is taken for white space here.
    while (end > begin && IsSpace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return STRING(s.substr(begin, end - begin));
}

STRING SanitiseField(const char* text)
{
    STRING out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (pellix::IsLeadByte(c) && i + 1 < out.size())
            ++i;
        else if (c == '|')
            out[i] = '-';
    }
    return out;
}

std::uint32_t ToUnsigned(const char* text)
{
    if (!text)
        return 0;
    while (IsSpace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 reads "0x10" as 16 and "010" as 8. The sign is taken off above, so the range check
    // sees the magnitude: "-1" passes as 1 and ends as 0xFFFFFFFF.
    unsigned long long value = std::strtoull(text, &end, 0);
    if (errno == ERANGE || value > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    std::uint32_t v = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

std::uint32_t ToDecimal(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    // A number below the range of long long gives 0; other negatives keep their low 32 bits, so
    // "-1" gives 0xFFFFFFFF.
    if (errno == ERANGE || value > 0xFFFFFFFFll)
        return value < 0 ? 0 : 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

bool FormatText(std::string& out, const char* format, va_list args)
{
    return Format(out, format, args);
}

STRING LogText(const char* format, va_list args)
{
    std::string text;
    if (!Format(text, format, args))
        text = std::string(format ? format : "").substr(0, 8191);
    return STRING(std::move(text));
}
