/*
 * Checks the code page functions with byte strings whose results are known in advance. The tests
 * go from classifying single bytes, through stepping and cutting by whole characters, to
 * conversions, width folding and tokenizing. Nearly all calls name their code page; the
 * process-wide setting, fed by an override and the environment, has a test of its own that puts it
 * back to the default at its end. The small helpers turn codes and bytes into strings that can be
 * compared and printed.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::CP_JAPANESE;
using platform::CP_UTF8;
using platform::CP_WESTERN;

// Used where raw bytes may not be printable text, so that a failed comparison shows readable
// digits.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    // Through unsigned char the byte 0xE9 stays 233. A signed char would reach the format as a
    // negative int and print as FFFFFFE9, cut to FFF by the buffer.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

// Encodes one code point in one to three bytes, so callers must stay below 0x10000. 0xFF01 takes
// the last branch and gives EF BC 81.
std::string Utf8(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string DoubleByte(unsigned code)
{
    // The braces choose the constructor that lists characters; parentheses would mean a count and
    // a fill character. The high byte goes first, so 0x8140 becomes 81 40, and a code below 0x100
    // gets a leading zero byte that exposes it in a comparison.
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

TEST(CodePage, LeadBytesOfEachCodePage)
{
    // The values sit on both sides of each edge of the two lead ranges, 0x81 to 0x9F and 0xE0 to
    // 0xFC. Between them lie the half-width katakana, which are single bytes.
    struct Case { unsigned char c; bool lead932; } cases[] = {
        {0x40, false}, {0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
        {0xA1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}, {0xFF, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::IsLeadByte(c.c, CP_JAPANESE), c.lead932) << int(c.c);
        EXPECT_FALSE(platform::IsLeadByte(c.c, CP_WESTERN)) << int(c.c);
    }
}

TEST(CodePage, DefaultIsUtf8AndFollowsTheEnvironmentAndTheOverride)
{
    unsetenv("HALVERD_CODEPAGE");
    setenv("HALVERD_LANGUAGE", "ja", 1);   // a Japanese desktop is UTF-8 too
    // Zero removes the override, so the environment decides again.
    platform::SetSystemCodePage(0);
    EXPECT_EQ(platform::SystemCodePage(), CP_UTF8);
    // A number outside the supported three and text that is no number both fall back to UTF-8
    // instead of failing.
    struct Case { const char* env; unsigned cp; } cases[] = {
        {"932", CP_JAPANESE}, {"1252", CP_WESTERN}, {"65001", CP_UTF8}, {"437", CP_UTF8}, {"junk", CP_UTF8},
    };
    for (const Case& c : cases) {
        setenv("HALVERD_CODEPAGE", c.env, 1);
        platform::SetSystemCodePage(0);
        EXPECT_EQ(platform::SystemCodePage(), c.cp) << c.env;
    }
    unsetenv("HALVERD_CODEPAGE");
    // With the variable gone, 1252 can only come from the override.
    platform::SetSystemCodePage(CP_WESTERN);
    EXPECT_EQ(platform::SystemCodePage(), CP_WESTERN);
    // Without a code page argument the system setting applies; under 932 this byte would be a lead
    // byte.
    EXPECT_FALSE(platform::IsLeadByte(0x88));
    unsetenv("HALVERD_LANGUAGE");
    platform::SetSystemCodePage(0);
}

TEST(CodePage, Utf8HasNoLeadBytesButStepsByWholeCharacters)
{
    // The counter is wider than a byte, since an unsigned char could never reach 256 and the loop
    // would not end.
    for (unsigned c = 0; c < 256; ++c)
        EXPECT_FALSE(platform::IsLeadByte(static_cast<unsigned char>(c), CP_UTF8)) << c;
    // A well-formed sequence counts in full; in a malformed one the first byte counts alone, so a
    // scan can still move on. Literals are split after an escape where the next letter is a hex
    // digit, because "\x80abc" would be read as one long escape.
    struct Case { std::string text; int length; } cases[] = {
        {"a", 1}, {"\xC3\xA9x", 2}, {"\xE6\x97\xA5", 3}, {"\xF0\x9F\x98\x80", 4},
        {"\xC3", 1},                  // cut off by the terminator
        {"\xE6\x97", 1},              // likewise
        {"\xC0\x80", 1},              // overlong NUL
        {"\xE0\x80\x80", 1},          // overlong
        {"\xED\xA0\x80", 1},          // a surrogate
        {"\xF4\x90\x80\x80", 1},      // above U+10FFFF
        {"\x80" "abc", 1},            // a stray continuation byte
        {"\xFF", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CharLength(c.text.c_str(), CP_UTF8), c.length) << Hex(c.text);
        EXPECT_EQ(platform::CharBytes(c.text, 0, CP_UTF8), std::size_t(c.length)) << Hex(c.text);
    }
    // A view that ends inside a sequence never reports bytes beyond its end.
    const std::string sun = "\xE6\x97\xA5";
    // The third byte does exist in the buffer behind the view, so an answer of 3 would show that
    // the view's end was ignored.
    EXPECT_EQ(platform::CharBytes(std::string_view(sun).substr(0, 2), 0, CP_UTF8), 1u);
    // At the end the step is 0, so a loop that advances by it must test for the end itself.
    EXPECT_EQ(platform::CharBytes(sun, 3, CP_UTF8), 0u);
}

TEST(CodePage, CharLengthNeverLooksPastTheTerminator)
{
    EXPECT_EQ(platform::CharLength("\x88\x9f", CP_JAPANESE), 2);
    EXPECT_EQ(platform::CharLength("\x88", CP_JAPANESE), 1);   // lead byte at the end
    EXPECT_EQ(platform::CharLength("\x88\x9f", CP_WESTERN), 1);
    EXPECT_EQ(platform::CharLength("", CP_JAPANESE), 0);
    EXPECT_EQ(platform::CharLength(nullptr, CP_JAPANESE), 0);
}

TEST(CodePage, CutLength)
{
    // The cut is the longest run of whole characters within max. With max 3, "ab" fits and the
    // pair would need a fourth byte, hence 2. A lone lead byte at the end is still counted as
    // needing two bytes: max 3 drops it, max 4 keeps it and gives 3.
    struct Case { std::string text; std::size_t max, cut; } cases[] = {
        {"ab\x88\x9f", 3, 2}, {"ab\x88\x9f", 4, 4}, {"ab\x88\x9f", 10, 4},
        {"abc", 0, 0}, {"ab\x88", 3, 2}, {"ab\x88", 4, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::MbcsCutLength(c.text, c.max, CP_JAPANESE), c.cut) << Hex(c.text) << "/" << c.max;
    EXPECT_EQ(platform::MbcsCutLength("ab\x88\x9f", 3, CP_WESTERN), 3u);
}

TEST(CodePage, ConversionsRoundTrip)
{
    const std::string nihongo = "\x93\xFA\x96\x7B\x8C\xEA";   // three kanji in Shift-JIS
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    // Starts as the opposite of the expected value, so the call itself must set it.
    bool lossless = false;
    EXPECT_EQ(platform::AnsiToUtf8(nihongo, CP_JAPANESE, &lossless), utf8);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(platform::Utf8ToAnsi(utf8, CP_JAPANESE, &lossless), nihongo);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(platform::AnsiToUtf8("C:\\caf\xE9", CP_WESTERN), "C:\\caf\xC3\xA9");
    EXPECT_EQ(platform::Utf8ToAnsi("caf\xC3\xA9", CP_WESTERN), "caf\xE9");
    EXPECT_EQ(platform::AnsiToUtf16(nihongo, CP_JAPANESE), u"\u65E5\u672C\u8A9E");
    EXPECT_EQ(platform::Utf16ToAnsi(u"\u65E5\u672C\u8A9E", CP_JAPANESE), nihongo);
    // Bytes 5C and 7E stay backslash and tilde; they do not become the yen sign and overline that
    // some Shift-JIS tables have there. Paths depend on this.
    EXPECT_EQ(platform::AnsiToUtf8("\\~", CP_JAPANESE), "\\~");
}

TEST(CodePage, NamedCharacterSets)
{
    EXPECT_EQ(platform::AnsiToCharset("caf\xE9", "UTF-8", CP_WESTERN), "caf\xC3\xA9");
    EXPECT_EQ(platform::AnsiToCharset("caf\xE9", "ISO-8859-1", CP_WESTERN), "caf\xE9");
    EXPECT_EQ(platform::AnsiToCharset("\x93\xFA", "UTF-8", CP_JAPANESE), "\xE6\x97\xA5");
    // The two bytes are one kanji that Latin-1 lacks, so they give a single '?', and conversion
    // goes on with the next character.
    EXPECT_EQ(platform::AnsiToCharset("\x93\xFA!", "ISO-8859-1", CP_JAPANESE), "?!");
    EXPECT_EQ(platform::CharsetToAnsi("caf\xC3\xA9", "UTF-8", CP_WESTERN), "caf\xE9");
    EXPECT_EQ(platform::CharsetToAnsi("\xE6\x97\xA5", "UTF-8", CP_WESTERN), "?");
    EXPECT_EQ(platform::CharsetToAnsi("caf\xE9", "ISO-8859-1", CP_WESTERN), "caf\xE9");
}

// The replacement depends on the direction: U+FFFD when the result is Unicode, '?' when it is in a
// code page.
TEST(CodePage, BadInputIsReplacedAndReported)
{
    bool lossless = true;
    // A lead byte at the end of the text.
    EXPECT_EQ(platform::AnsiToUtf8("a\x88", CP_JAPANESE, &lossless), "a\xEF\xBF\xBD");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(platform::AnsiToUtf16("a\x88", CP_JAPANESE, &lossless), u"a\uFFFD");
    EXPECT_FALSE(lossless);
    // A byte 1252 leaves undefined.
    EXPECT_EQ(platform::AnsiToUtf8("x\x81y", CP_WESTERN, &lossless), "x\xEF\xBF\xBDy");
    EXPECT_FALSE(lossless);
    // A character the code page lacks, and broken UTF-8.
    EXPECT_EQ(platform::Utf8ToAnsi("a\xED\x95\x9C" "b", CP_JAPANESE, &lossless), "a?b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(platform::Utf8ToAnsi("a\xFF" "b", CP_WESTERN, &lossless), "a?b");
    // Both bytes of the cut-off sequence together make one '?', although CharLength steps over
    // such a sequence one byte at a time.
    EXPECT_EQ(platform::Utf8ToAnsi("a\xE6\x97", CP_JAPANESE, &lossless), "a?");
    // A character outside the basic plane is one '?', and a lone surrogate too.
    EXPECT_EQ(platform::Utf16ToAnsi(u"a\U0001F600b", CP_JAPANESE, &lossless), "a?b");
    EXPECT_FALSE(lossless);
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(platform::Utf16ToAnsi(lone, CP_WESTERN, &lossless), "a?b");
}

TEST(CodePageWidth, AsciiMatchesTheFullWidthFormsOfTheCodePage)
{
    // The space is checked apart because its wide form lies outside the row that starts at U+FF01.
    EXPECT_EQ(platform::ToFullWidthChar(' ', CP_JAPANESE), 0x8140u);
    for (unsigned c = 0x21; c <= 0x7E; ++c) {
        if (c == '"' || c == '\'')
            continue;   // the code page has these two only in its vendor rows
        // The wide forms keep ASCII order, so 'A' (0x41) is U+FF21, which the converter turns into
        // 0x8260. This checks the width table against the conversion table.
        const std::string expected = platform::Utf8ToAnsi(Utf8(0xFF01 + (c - 0x21)), CP_JAPANESE);
        EXPECT_EQ(Hex(DoubleByte(platform::ToFullWidthChar(static_cast<unsigned char>(c), CP_JAPANESE))),
                  Hex(expected))
            << char(c);
    }
    // The two quotes go to the closing curly quotes instead.
    EXPECT_EQ(platform::ToFullWidthChar('"', CP_JAPANESE), 0x8168u);
    EXPECT_EQ(platform::ToFullWidthChar('\'', CP_JAPANESE), 0x8166u);
}

TEST(CodePageWidth, KatakanaMatchesPython)
{
    if (std::system("python3 -c 'import unicodedata' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    // The full-width form of each half-width katakana byte: the kana composed back,
    // the voiced marks as their spacing forms.
    const char* script =
        "python3 -c \"import unicodedata as u\n"
        "for b in range(0xA1, 0xE0):\n"
        "    h = bytes([b]).decode('cp932')\n"
        "    f = {'\\uff9e': '\\u309b', '\\uff9f': '\\u309c'}.get(h) or u.normalize('NFKC', h)\n"
        "    print(f.encode('cp932').hex().upper())\n\"";
    std::FILE* pipe = popen(script, "r");
    ASSERT_NE(pipe, nullptr);
    char line[16];
    // Runs in step with the script's own range, which is how a line is matched to its byte.
    unsigned b = 0xA1;
    while (std::fgets(line, sizeof line, pipe) != nullptr && b < 0xE0) {
        std::string expected(line);
        expected.erase(expected.find_last_not_of("\r\n") + 1);
        const unsigned full = platform::ToFullWidthChar(static_cast<unsigned char>(b), CP_JAPANESE);
        EXPECT_EQ(Hex(DoubleByte(full)), expected) << std::hex << b;
        ++b;
    }
    pclose(pipe);
    // Fails when the script ended early; without this, missing lines would pass unnoticed.
    EXPECT_EQ(b, 0xE0u);
}

TEST(CodePageWidth, HalfWidthIsTheInverse)
{
    for (unsigned c = 0x20; c <= 0xDF; ++c) {
        if (c > 0x7E && c < 0xA1)
            continue;
        const unsigned full = platform::ToFullWidthChar(static_cast<unsigned char>(c), CP_JAPANESE);
        // A result of 0 or an unchanged byte would also be a number, so the code must be shown to
        // be double-byte before it is folded back.
        ASSERT_GT(full, 0xFFu) << c;
        EXPECT_EQ(platform::ToHalfWidthChar(full, CP_JAPANESE), c);
    }
    // Zero says that the byte has no wide form.
    EXPECT_EQ(platform::ToFullWidthChar(0x01, CP_JAPANESE), 0u);
    EXPECT_EQ(platform::ToFullWidthChar(0x80, CP_JAPANESE), 0u);
    EXPECT_EQ(platform::ToHalfWidthChar(0x889F, CP_JAPANESE), 0);   // a kanji
    // Folding to half width accepts more codes than widening produces: the wide yen sign also
    // becomes a backslash, and 0xFA57 a quote, although '"' widens to 0x8168.
    EXPECT_EQ(platform::ToHalfWidthChar(0x818F, CP_JAPANESE), '\\');
    EXPECT_EQ(platform::ToHalfWidthChar(0xFA57, CP_JAPANESE), '"');
    // Outside 932 the two directions differ: widening hands the byte back, narrowing answers 0.
    EXPECT_EQ(platform::ToFullWidthChar('A', CP_WESTERN), unsigned('A'));
    EXPECT_EQ(platform::ToHalfWidthChar(0x8260, CP_WESTERN), 0);
}

TEST(CodePageWidth, WholeTexts)
{
    // The letter becomes 8281, the katakana byte B1 becomes 8341, and the kanji, already
    // double-byte, passes unchanged.
    EXPECT_EQ(Hex(platform::ToFullWidth("a\xB1\x88\x9f", CP_JAPANESE)), "8281834188" "9F");
    EXPECT_EQ(platform::ToHalfWidth("\x82\x81\x83\x41\x88\x9f", CP_JAPANESE), "a\xB1");
    EXPECT_EQ(platform::ToHalfWidth("x\x82", CP_JAPANESE), "x\x82");   // lone lead byte kept
    EXPECT_EQ(platform::ToFullWidth("x\x82", CP_JAPANESE), "\x82\x98");  // and dropped here
}

TEST(CodePage, MultibyteTokenizer)
{
    using V = std::vector<std::string>;
    // Leading, doubled and trailing separators produce no empty tokens.
    EXPECT_EQ(platform::TokenizeMbcs(",a,,b,", ",", CP_JAPANESE), (V{"a", "b"}));
    EXPECT_EQ(platform::TokenizeMbcs("", ",", CP_JAPANESE), V{});
    EXPECT_EQ(platform::TokenizeMbcs("abc", "", CP_JAPANESE), V{"abc"});
    // A double-byte separator, and a trail byte equal to a separator byte.
    EXPECT_EQ(platform::TokenizeMbcs("a\x81\x45" "E\x81\x45", "\x81\x45", CP_JAPANESE), (V{"a", "E"}));
    // The trail byte 5C equals the backslash. Under 932 it belongs to the kana and only the second
    // 5C splits; under 1252 both split, which leaves 83 alone.
    EXPECT_EQ(platform::TokenizeMbcs("\x83\x5C\\x", "\\", CP_JAPANESE), (V{"\x83\x5C", "x"}));
    EXPECT_EQ(platform::TokenizeMbcs("\x83\x5C\\x", "\\", CP_WESTERN), (V{"\x83", "x"}));
    // A lead byte at the very end is a character of its own.
    EXPECT_EQ(platform::TokenizeMbcs("a,\x88", ",", CP_JAPANESE), (V{"a", "\x88"}));
}

TEST(CodePage, Utf8CutsConvertsAndTokenizesByCharacter)
{
    const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";   // a é 日 😀
    // Characters end at 1, 3, 6 and 10, and each cut is the largest of these, or 0, that does not
    // exceed max.
    struct Cut { std::size_t max, cut; } cuts[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
    for (const Cut& c : cuts) EXPECT_EQ(platform::MbcsCutLength(text, c.max, CP_UTF8), c.cut) << c.max;

    bool lossless = false;
    EXPECT_EQ(platform::AnsiToUtf8(text, CP_UTF8, &lossless), text);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(platform::AnsiToUtf16(text, CP_UTF8), u"a\u00E9\u65E5\U0001F600");
    EXPECT_EQ(platform::Utf16ToAnsi(u"a\u00E9\u65E5\U0001F600", CP_UTF8), text);
    // A byte that is no UTF-8 becomes one replacement, the rest still converts.
    EXPECT_EQ(platform::AnsiToUtf16("x\xFFy\xC3", CP_UTF8, &lossless), u"x\uFFFDy\uFFFD");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(platform::Utf8ToAnsi("caf\xC3\xA9", CP_UTF8), "caf\xC3\xA9");
    EXPECT_EQ(platform::Utf8ToAnsi("caf\xC3\xA9", CP_WESTERN), "caf\xE9");

    using V = std::vector<std::string>;
    // The separator is a whole character: its bytes inside another character do not split.
    const std::string dot = "\xE3\x83\xBB";   // ・
    // The character between the dots shares its first two bytes, E3 83, with the separator, so
    // only a comparison of all three keeps it whole.
    EXPECT_EQ(platform::TokenizeMbcs("ab" + dot + "\xE3\x83\xBC" + dot + dot + "c", dot, CP_UTF8),
              (V{"ab", "\xE3\x83\xBC", "c"}));
    // Width folding leaves UTF-8 text as it is.
    EXPECT_EQ(platform::ToFullWidth("ab", CP_UTF8), "ab");
    EXPECT_EQ(platform::ToHalfWidth(text, CP_UTF8), text);
}

} // namespace
