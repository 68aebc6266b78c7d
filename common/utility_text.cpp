// Text helpers of the utility functions.
#include "common/utility.h"

#include "common/langtext.h"
#include "platform/codepage.h"
#include "rvl/rvdate.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The longest result, "2,147,483,647", takes 14 bytes with its terminator, so no int can be cut
// short.
constexpr std::size_t kThousandsSize = 32;

bool IsAsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The second byte is looked at only after 0x81 matches, so a call at the terminating zero never
// reads past it.
bool IsFullWidthBlank(const unsigned char* p)
{
    return p[0] == 0x81 && p[1] == 0x40;
}

// Bytes of the character at p: 2 for a lead byte with its trail, 1 otherwise.
std::size_t Step(const char* p)
{
    // A length of zero or less counts as 1, so loops that advance by Step always move on.
    int n = platform::CharLength(p);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

// The trail bytes of the Japanese code page; other pages have no double-byte text.
bool IsTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

} // namespace

// A null format gives null. Otherwise the result is the slot VFormatSlot returns, not a buffer of
// this function.
const char* FormatStr(const char* format, ...)
{
    if (!format) return nullptr;
    va_list args;
    va_start(args, format);
    const char* slot = langfmt::VFormatSlot(format, args);
    va_end(args);
    return slot;
}

const char* FormatThousands(int n)
{
    char* slot = ScratchAlloc(kThousandsSize);
    // The branch picks the number of groups: 1234567 splits into 1, 234 and 567 and prints
    // "1,234,567". Groups after the first use %03d to keep their zeros, as in "1,000,005". A
    // negative number takes the last branch and prints without commas.
    if (n >= 1000000000)
        std::snprintf(slot, kThousandsSize, "%d,%03d,%03d,%03d", n / 1000000000, n / 1000000 % 1000, n / 1000 % 1000,
                      n % 1000);
    else if (n >= 1000000)
        std::snprintf(slot, kThousandsSize, "%d,%03d,%03d", n / 1000000, n / 1000 % 1000, n % 1000);
    else if (n >= 1000)
        std::snprintf(slot, kThousandsSize, "%d,%03d", n / 1000, n % 1000);
    else
        std::snprintf(slot, kThousandsSize, "%d", n);
    return slot;
}

const char* ScratchCopy(const std::string& text)
{
    char* slot = ScratchAlloc(text.size() + 1);
    std::memcpy(slot, text.data(), text.size());
    return slot;
}

// Trims ASCII white space and full-width blanks from both ends, in place. "  ab c " gives start 2
// and end 6, so four bytes move to the front. Text of blanks alone becomes empty.
char* TrimBlanks(char* text)
{
    if (!text) return text;
    auto* p = reinterpret_cast<unsigned char*>(text);
    std::size_t start = 0;
    for (;;) {
        if (IsAsciiSpace(p[start])) ++start;
        else if (IsFullWidthBlank(p + start)) start += 2;
        else break;
    }
    // Walk forward so that a trail byte 0x40 is never taken for half a blank.
    std::size_t end = start, i = start;
    while (p[i]) {
        if (IsFullWidthBlank(p + i)) { i += 2; continue; }
        if (IsAsciiSpace(p[i])) { ++i; continue; }
        i += Step(text + i);
        // Only a character that is no blank moves the end, so inner blanks are kept once more text
        // follows them and trailing ones are not.
        end = i;
    }
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
    return text;
}

// Drops leading and trailing ASCII white space and turns each run of spaces into one, in place: "
// a  b " becomes "a b". Tabs and line breaks inside the text stay, and a full-width blank counts
// as a character.
char* TrimSpaces(char* text)
{
    if (!text) return text;
    auto* p = reinterpret_cast<unsigned char*>(text);
    std::size_t r = 0;
    while (p[r] && p[r] < 0x80 && IsAsciiSpace(p[r])) ++r;
    std::size_t w = 0, end = 0;
    while (p[r]) {
        if (p[r] == ' ') {
            if (w == 0 || text[w - 1] != ' ') text[w++] = ' ';
            ++r;
            continue;
        }
        if (IsAsciiSpace(p[r])) {
            text[w++] = text[r++];
            continue;
        }
        std::size_t n = Step(text + r);
        // The write position never passes the read position, but the two ranges can overlap, hence
        // memmove.
        std::memmove(text + w, text + r, n);
        w += n;
        r += n;
        end = w;
    }
    text[end] = '\0';
    return text;
}

char* CutMbcs(char* text, int n)
{
    // A negative n means no cut at all.
    if (!text || n < 0) return text;
    std::size_t keep = platform::MbcsCutLength(text, static_cast<std::size_t>(n));
    text[keep] = '\0';
    return text;
}

char* CopyCutMbcs(char* buffer, std::size_t size, const char* text)
{
    // The zero size must be caught here, since size - 1 below would wrap to a huge limit.
    if (!buffer || size == 0) return buffer;
    if (!text) text = "";
    const std::size_t n = platform::MbcsCutLength(text, size - 1);
    std::memmove(buffer, text, n);   // the text may be the buffer itself
    buffer[n] = '\0';
    return buffer;
}

// A negative count means zero-terminated text. Empty data is not plain text, and a control
// character other than tab and line feed, carriage return included, makes the answer false.
bool IsPlainText(const void* data, int count)
{
    if (!data) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t length = count < 0 ? std::strlen(reinterpret_cast<const char*>(p)) : static_cast<std::size_t>(count);
    if (length == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = p[i];
        if ((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n') continue;
        const std::size_t bytes = platform::CharBytes(std::string_view(reinterpret_cast<const char*>(p), length), i);
        if (bytes >= 2 && IsTrailByte(p[i + 1])) {
            // The loop's own ++i steps over the last byte of the character.
            i += bytes - 1;
            continue;
        }
        return false;
    }
    return true;
}

int ParseFirstNumber(const char* text, int defaultValue)
{
    if (!text) return defaultValue;
    for (const char* p = text; *p; p += Step(p)) {
        if (*p < '0' || *p > '9') continue;
        // The minus sign counts only directly before the first digit: "a-12b" gives -12, "- 12"
        // gives 12.
        bool negative = p > text && p[-1] == '-';
        long long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            // The limit is one above the largest int so that a negative number can still reach
            // -2147483648. Line by line, "9999999999" stops at 2147483648 here and is lowered to
            // 2147483647 after the sign is applied.
            if (value > 0x80000000LL) value = 0x80000000LL;   // stays in range, never overflows
        }
        if (negative) value = -value;
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
        return static_cast<int>(value);
    }
    return defaultValue;
}

// The count is in pairs, not bytes, and a pair of two zeros ends the work early. The bytes 41 00
// 42 00 become 00 41 00 42.
void SwapBytePairs(void* data, int count)
{
    auto* p = static_cast<unsigned char*>(data);
    for (int i = 0; p && i < count; ++i, p += 2) {
        if (p[0] == 0 && p[1] == 0) break;
        std::swap(p[0], p[1]);
    }
}

char* FormatDateFields(char* buffer, const std::int16_t* f)
{
    return RVFormatDateTime(buffer, f[0], f[1], f[2], f[3], f[4], f[5]);
}

char* FormatDirRecordDate(char* buffer, const void* record)
{
    // An ISO 9660 directory record holds its date from byte 18 on, with the year counted from
    // 1900: 99 gives 1999 and 124 gives 2024. The time zone byte after the seconds is not used.
    const auto* d = static_cast<const unsigned char*>(record) + 18;
    return RVFormatDateTime(buffer, 1900 + d[0], d[1], d[2], d[3], d[4], d[5]);
}
