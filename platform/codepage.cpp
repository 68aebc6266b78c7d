/*
 * Works on text held as bytes in Windows-1252, Shift-JIS (932) or UTF-8, with the code page chosen
 * at run time. Callers pass 0 for the current code page, and the loops and conversions turn it
 * into a real number once through Resolve, so a change made by another thread can't split one pass
 * over a text. Character stepping and width mapping decide from byte ranges and tables. The
 * charset conversions all run through Convert, which drives iconv and asks a skip function how far
 * to move past input that does not convert. The current code page sits in two atomics, an override
 * and a cached default.
 */
#include "platform/codepage.h"

#include "platform/byteorder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

namespace platform {

namespace {

// 0 means no override; any other value wins over the cached default.
std::atomic<unsigned> overrideCodePage{0};
std::atomic<unsigned> defaultCodePage{0};   // 0 until computed

unsigned Resolve(unsigned codePage)
{
    return codePage != 0 ? codePage : SystemCodePage();
}

// Full-width forms of 0x20..0x7E in the JIS rows of the code page.
const unsigned short asciiFullWidth[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166,   // 20-27
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,   // 28-2F
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,   // 30-37
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,   // 38-3F
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,   // 40-47
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,   // 48-4F
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,   // 50-57
    0x8277, 0x8278, 0x8279, 0x816D, 0x815F, 0x816E, 0x814F, 0x8151,   // 58-5F
    0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,   // 60-67
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,   // 68-6F
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,   // 70-77
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160,           // 78-7E
};

// Full-width forms of the half-width katakana 0xA1..0xDF.
const unsigned short kanaFullWidth[63] = {
            0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340,   // A1-A7
    0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362,   // A8-AF
    0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C,   // B0-B7
    0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C,   // B8-BF
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,   // C0-C7
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D,   // C8-CF
    0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,   // D0-D7
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,   // D8-DF
};

// Other double-byte spellings of the same characters: the vendor rows' quotes, and
// the yen sign and overline that 0x5C and 0x7E show as in the JIS roman set.
struct Alias { unsigned short doubleByte; unsigned char single; };
// Searched only from double-byte to single, after both tables, so these spellings do not survive a
// round trip: 0x818F becomes 0x5C, and 0x5C widens to 0x815F.
const Alias halfWidthAliases[] = {
    {0xEEFC, '"'}, {0xFA57, '"'}, {0xEEFB, '\''}, {0xFA56, '\''},
    {0x818F, '\\'}, {0x8150, '~'},
};

// 0x7F is left out of the trail range. Only SkipAnsi is this strict; the stepping functions pair a
// lead byte with bytes outside the range too.
bool IsTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// 932 gives "CP932"; UTF-8 goes by its charset name instead of its number.
std::string IconvName(unsigned codePage)
{
    return codePage == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

// How many input bytes one unconvertible character takes.
using SkipFn = std::size_t (*)(const unsigned char* p, std::size_t left, unsigned codePage);

// Declared ahead because SkipAnsi hands UTF-8 text on to it.
std::size_t SkipUtf8(const unsigned char* p, std::size_t left, unsigned);

std::size_t SkipAnsi(const unsigned char* p, std::size_t left, unsigned codePage)
{
    if (codePage == CP_UTF8)
        return SkipUtf8(p, left, codePage);
    // A lead byte with an invalid trail is skipped alone, so the second byte still gets converted:
    // of 0x81 0x20 only 0x81 is replaced and the space stays.
    if (left >= 2 && IsLeadByte(p[0], codePage) && IsTrailByte(p[1]))
        return 2;
    return 1;
}

// Length of the well-formed UTF-8 sequence at p (overlong forms, surrogates and
// code points above U+10FFFF are not), else 1.
std::size_t SkipUtf8(const unsigned char* p, std::size_t left, unsigned)
{
    std::size_t n = 1;
    unsigned char lo = 0x80, hi = 0xBF;   // the second byte's range
    // 0xC0 and 0xC1 are missing because they could only start overlong forms of ASCII.
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        n = 2;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        n = 3;
        // After 0xE0 a second byte below 0xA0 would spell a code point under U+0800, which fits in
        // two bytes.
        if (p[0] == 0xE0) lo = 0xA0;
        // 0xED followed by 0xA0 or more would be a surrogate, U+D800 to U+DFFF.
        if (p[0] == 0xED) hi = 0x9F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        n = 4;
        // The same two bounds for four bytes: 0xF0 needs at least 0x90 to reach U+10000, and 0xF4
        // at most 0x8F to stay within U+10FFFF.
        if (p[0] == 0xF0) lo = 0x90;
        if (p[0] == 0xF4) hi = 0x8F;
    }
    // The order of the tests matters: p[1] is read only once n is known to be at least 2 and to
    // fit in the bytes left.
    if (n == 1 || n > left || p[1] < lo || p[1] > hi)
        return 1;
    for (std::size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

// Counts bytes, not units: 4 for a surrogate pair, 2 for any other unit, and 1 for an odd byte at
// the end. The pair D83D DE00 therefore yields one replacement, not two.
std::size_t SkipUtf16(const unsigned char* p, std::size_t left, unsigned)
{
    if (left < 2)
        return left;
    auto unitAt = [p](std::size_t i) -> unsigned {
        return std::endian::native == std::endian::little ? GetLe16(p + i) : GetBe16(p + i);
    };
    const unsigned unit = unitAt(0);
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4 && unitAt(2) >= 0xDC00 && unitAt(2) <= 0xDFFF)
        return 4;
    return 2;
}

// Converts with iconv, putting the replacement in place of what does not convert.
std::string Convert(const std::string& from, const std::string& to, const char* in, std::size_t inBytes,
                    std::string_view replacement, SkipFn skip, unsigned codePage, bool* lossless)
{
    // Turns false at the first replacement and stays so; it is what *lossless reports.
    bool clean = true;
    std::string out;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv does not know one of the two names. The result is empty, which loses nothing only if
    // the input was empty too.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (lossless)
            *lossless = inBytes == 0;
        return out;
    }
    char buffer[1024];
    // iconv takes a non-const pointer by its signature but only reads the input through it.
    char* src = const_cast<char*>(in);
    std::size_t left = inBytes;
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        // Moves src and left past what it converted and dst and room past what it wrote, so each
        // round picks up where the last one stopped.
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, dst - buffer);
        if (r != static_cast<std::size_t>(-1))
            continue;
        // Only the buffer was full. It has been emptied into out, so the next round goes on from
        // src: 3000 ASCII bytes make 6000 bytes of UTF-16 and take six rounds.
        if (errno == E2BIG)
            continue;
        clean = false;
        // Appended as raw bytes without passing through iconv, so it must already be in the
        // target's encoding.
        out.append(replacement);
        if (errno == EINVAL)
            break;   // a sequence cut off at the end of the input
        // src stands at the character that failed. The skip functions return at least 1 and no
        // more than left, so the loop moves on and left can't wrap below zero.
        const std::size_t n = skip(reinterpret_cast<const unsigned char*>(src), left, codePage);
        src += n;
        left -= n;
        // Puts the converter back in its initial state, so that nothing remembered from before the
        // skipped bytes affects those after them.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    // A call without input writes what a stateful charset needs to close the text, such as the
    // return to ASCII in ISO-2022-JP.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, dst - buffer);
    iconv_close(cd);
    if (lossless)
        *lossless = clean;
    return out;
}

// The byte order is named because iconv's plain "UTF-16" may put a byte order mark at the front of
// its output.
const char* Utf16Name()
{
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

} // namespace

unsigned SystemCodePage()
{
    if (unsigned cp = overrideCodePage.load(std::memory_order_relaxed))
        return cp;
    if (unsigned cp = defaultCodePage.load(std::memory_order_relaxed))
        return cp;
    unsigned cp = 0;
    // Text that is not a number parses as 0, and like any number but 1252 and 932 it ends as
    // UTF-8: "932" is kept, "1251" gives 65001.
    if (const char* env = std::getenv("HALVERD_CODEPAGE"))
        cp = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
    if (cp != CP_WESTERN && cp != CP_JAPANESE)
        cp = CP_UTF8;
    // Relaxed order is enough because the number stands alone. Threads that get here together work
    // out the same value from the same environment.
    defaultCodePage.store(cp, std::memory_order_relaxed);
    return cp;
}

void SetSystemCodePage(unsigned codePage)
{
    overrideCodePage.store(codePage, std::memory_order_relaxed);
    // Dropping the cached default makes the next SystemCodePage read the environment again.
    if (codePage == 0)
        defaultCodePage.store(0, std::memory_order_relaxed);
}

bool IsLeadByte(unsigned char c, unsigned codePage)
{
    if (Resolve(codePage) != CP_JAPANESE)
        return false;
    // The gap from 0xA0 to 0xDF holds the half-width katakana, which are single bytes: 0xB1 is a
    // whole character.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

int CharLength(const char* p, unsigned codePage)
{
    if (p == nullptr || *p == '\0')
        return 0;
    if (Resolve(codePage) == CP_UTF8) {
        // A NUL inside is not a continuation byte, so the sequence stops before it.
        std::size_t left = 1;
        while (left < 4 && p[left] != '\0')
            ++left;
        return static_cast<int>(SkipUtf8(reinterpret_cast<const unsigned char*>(p), left, CP_UTF8));
    }
    if (IsLeadByte(static_cast<unsigned char>(*p), codePage) && p[1] != '\0')
        return 2;
    return 1;
}

std::size_t CharBytes(std::string_view text, std::size_t at, unsigned codePage)
{
    if (at >= text.size())
        return 0;
    const unsigned cp = Resolve(codePage);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + at);
    const std::size_t left = text.size() - at;
    if (cp == CP_UTF8)
        return SkipUtf8(p, left, cp);
    // Only the end of the view stops a pair here; a NUL after a lead byte counts as its trail.
    // Code for which NUL ends the text cuts the view first, as TokenizeMbcs does.
    return left >= 2 && IsLeadByte(p[0], cp) ? 2 : 1;
}

std::size_t MbcsCutLength(std::string_view text, std::size_t maxBytes, unsigned codePage)
{
    const unsigned cp = Resolve(codePage);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = IsLeadByte(static_cast<unsigned char>(text[i]), cp) ? 2 : 1;
        if (cp == CP_UTF8)
            len = CharBytes(text, i, cp);
        // Stops before the character that would not fit: with the bytes 41 82 A0 42 in 932 and
        // maxBytes 2, 'A' fits, 1 + 2 exceeds 2, and the result is 1.
        if (i + len > maxBytes)
            return i;
        i += len;
    }
    // Not i, which a lead byte at the very end carries one past the size.
    return text.size();
}

unsigned ToFullWidthChar(unsigned char c, unsigned codePage)
{
    if (Resolve(codePage) != CP_JAPANESE)
        return c;
    // 'A' is 0x41, index 0x21, which holds 0x8260.
    if (c >= 0x20 && c <= 0x7E)
        return asciiFullWidth[c - 0x20];
    if (c >= 0xA1 && c <= 0xDF)
        return kanaFullWidth[c - 0xA1];
    // Control characters, 0x7F and bytes that are no character by themselves, lead bytes among
    // them.
    return 0;
}

unsigned char ToHalfWidthChar(unsigned doubleByte, unsigned codePage)
{
    if (Resolve(codePage) != CP_JAPANESE || doubleByte <= 0xFF)
        return 0;
    // The position in the table gives the character back: 0x8340 is entry 6 of the katakana table,
    // so it returns 0xA1 + 6 = 0xA7.
    for (unsigned i = 0; i < 95; ++i)
        if (asciiFullWidth[i] == doubleByte)
            return static_cast<unsigned char>(0x20 + i);
    for (unsigned i = 0; i < 63; ++i)
        if (kanaFullWidth[i] == doubleByte)
            return static_cast<unsigned char>(0xA1 + i);
    for (const Alias& a : halfWidthAliases)
        if (a.doubleByte == doubleByte)
            return a.single;
    return 0;
}

std::string ToHalfWidth(std::string_view text, unsigned codePage)
{
    const unsigned cp = Resolve(codePage);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c, cp) && i + 1 < text.size() && text[i + 1] != '\0') {
            const unsigned code = c << 8 | static_cast<unsigned char>(text[i + 1]);
            // A pair without a half-width form adds nothing: 0x8260 becomes 'A', while 0x834B is
            // in no table and disappears.
            if (unsigned char half = ToHalfWidthChar(code, cp))
                out += static_cast<char>(half);
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string ToFullWidth(std::string_view text, unsigned codePage)
{
    const unsigned cp = Resolve(codePage);
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Characters that are double-byte already pass through unchanged.
        if (IsLeadByte(c, cp) && i + 1 < text.size() && text[i + 1] != '\0') {
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        // Above 0xFF the form is written lead byte first; up to 0xFF it is the byte itself, as
        // outside 932; 0 drops the character. A NUL in the text is dropped in any code page, as
        // its form is 0.
        const unsigned full = ToFullWidthChar(c, cp);
        if (full > 0xFF) {
            out += static_cast<char>(full >> 8);
            out += static_cast<char>(full & 0xFF);
        } else if (full != 0) {
            out += static_cast<char>(full);
        }
        ++i;
    }
    return out;
}

std::vector<std::string> TokenizeMbcs(std::string_view text, std::string_view separators, unsigned codePage)
{
    const unsigned cp = Resolve(codePage);
    // Cutting s at the next NUL keeps CharBytes from taking that NUL as a trail byte. At a NUL
    // itself CharBytes returns 0, and the minimum of 1 keeps the callers' loops moving.
    auto charAt = [cp](std::string_view s, std::size_t i) {
        return s.substr(i, std::max<std::size_t>(1, CharBytes(s.substr(0, s.find('\0', i)), i, cp)));
    };
    // Compares whole characters, so a backslash separator (0x5C) does not match the second byte of
    // 0x83 0x5C.
    auto isSeparator = [&](std::string_view ch) {
        for (std::size_t j = 0; j < separators.size();) {
            std::string_view sep = charAt(separators, j);
            if (sep == ch)
                return true;
            j += sep.size();
        }
        return false;
    };
    std::vector<std::string> tokens;
    std::string current;
    for (std::size_t i = 0; i < text.size() && text[i] != '\0';) {
        std::string_view ch = charAt(text, i);
        if (isSeparator(ch)) {
            // Skipping empty pieces is what merges a run of separators: "a,,b" gives "a" and "b".
            if (!current.empty())
                tokens.push_back(std::move(current));
            current.clear();
        } else {
            current.append(ch);
        }
        i += ch.size();
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

std::string AnsiToUtf8(std::string_view ansi, unsigned codePage, bool* lossless)
{
    const unsigned cp = Resolve(codePage);
    return Convert(IconvName(cp), "UTF-8", ansi.data(), ansi.size(), "\xEF\xBF\xBD", SkipAnsi, cp, lossless);
}

// SkipUtf8 measures the input, so a character the code page lacks costs one '?', not one for each
// byte: E3 81 82 becomes a single '?' in 1252.
std::string Utf8ToAnsi(std::string_view utf8, unsigned codePage, bool* lossless)
{
    const unsigned cp = Resolve(codePage);
    return Convert("UTF-8", IconvName(cp), utf8.data(), utf8.size(), "?", SkipUtf8, cp, lossless);
}

std::string AnsiToCharset(std::string_view ansi, const std::string& charset, unsigned codePage)
{
    const unsigned cp = Resolve(codePage);
    return Convert(IconvName(cp), charset, ansi.data(), ansi.size(), "?", SkipAnsi, cp, nullptr);
}

std::string CharsetToAnsi(std::string_view text, const std::string& charset, unsigned codePage)
{
    const unsigned cp = Resolve(codePage);
    // Only the exact name "UTF-8" gets one '?' for a whole sequence; for other names each byte
    // that fails gets its own.
    const SkipFn skip = charset == "UTF-8" ? SkipUtf8 : [](const unsigned char*, std::size_t, unsigned) {
        return std::size_t(1);
    };
    return Convert(charset, IconvName(cp), text.data(), text.size(), "?", skip, cp, nullptr);
}

std::u16string AnsiToUtf16(std::string_view ansi, unsigned codePage, bool* lossless)
{
    const unsigned cp = Resolve(codePage);
    const char16_t replacement = u'\uFFFD';
    // The replacement is passed as the char16_t's own bytes, which are in native order and so
    // match Utf16Name.
    const std::string bytes = Convert(IconvName(cp), Utf16Name(), ansi.data(), ansi.size(),
                                      std::string_view(reinterpret_cast<const char*>(&replacement), 2),
                                      SkipAnsi, cp, lossless);
    std::u16string out(bytes.size() / 2, u'\0');
    // Copied rather than cast, since a string's bytes need not be aligned for char16_t.
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string Utf16ToAnsi(std::u16string_view wide, unsigned codePage, bool* lossless)
{
    const unsigned cp = Resolve(codePage);
    return Convert(Utf16Name(), IconvName(cp), reinterpret_cast<const char*>(wide.data()), wide.size() * 2, "?",
                   SkipUtf16, cp, lossless);
}

} // namespace platform
