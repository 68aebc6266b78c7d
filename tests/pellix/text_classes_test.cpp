/*
 * Runs the server's text types and free helpers on short literals and compares exact results:
 * splitting into tokens, lists of lines, formatting, paths, trimming, number reading, addressee
 * lists and the guard that holds a key. Expectations are bytes, so double-byte cases first switch
 * the code page through a scoped object and rely on its destructor to switch it back. Other tests
 * share nothing but the process settings, such as the time zone.
 */
#include <gtest/gtest.h>

#include "pellix/server/addressees.h"
#include "platform/codepage.h"
#include "pellix/server/key.h"
#include "pellix/server/names.h"
#include "pellix/server/strings.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies each token into its own string, so the result stays valid after the TOKENS object is
// gone.
std::vector<std::string> TokensOf(const char* text, char separator)
{
    TOKENS t(text, separator);
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < t.Count(); ++i)
        out.emplace_back(t[i]);
    return out;
}

using V = std::vector<std::string>;

// Shift-JIS for the tests that need double-byte characters.
struct Japanese {
    Japanese() { platform::SetSystemCodePage(932); }
    // The setting lives outside this object, so it must be put back even when a failed ASSERT
    // leaves the test early.
    ~Japanese() { platform::SetSystemCodePage(0); }
};

} // namespace

// An empty text gives one empty token for a bar but none for a space. Quotes group words only
// where they open a token, so wo"rd keeps its quote. Separator 0 splits at line feeds if there are
// some between texts, otherwise at spaces.
TEST(Tokens, SplitsAsTheRulesSay)
{
    struct Case {
        const char* text;
        char separator;
        V expected;
    } cases[] = {
        {"a||b", '|', {"a", "", "b"}},
        {"", '|', {""}},
        {"", ' ', {}},
        {"one \"two three\" four", ' ', {"one", "two three", "four"}},
        {"a  b", ' ', {"a", "", "b"}},
        {"a \"open end", ' ', {"a", "open end"}},
        {"wo\"rd x", ' ', {"wo\"rd", "x"}},
        {"word\r\n", 0, {"word"}},
        {"x|y\n", '|', {"x", "y"}},
        {"l1\nl2\nl3", 0, {"l1", "l2", "l3"}},
        {"a b", 0, {"a", "b"}},
        {"ab\x01z", '|', {"ab"}},   // a control byte next to last cuts the last byte too
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokensOf(c.text, c.separator), c.expected) << "text: " << c.text;

    // A null text counts as no tokens, and an unused slot reads as an empty text, not as null.
    TOKENS none(nullptr, '|');
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_STREQ(none[63], "");
}

TEST(Tokens, SixtyFourthTokenKeepsTheRest)
{
    std::string text;
    // Seventy numbers meet 64 slots: index 62 holds "63", and index 63 takes everything from "64"
    // on with its bars unsplit.
    for (int i = 1; i <= 70; ++i)
        text += (i > 1 ? "|" : "") + std::to_string(i);
    TOKENS t(text.c_str(), '|');
    ASSERT_EQ(t.Count(), 64u);
    EXPECT_STREQ(t[62], "63");
    EXPECT_STREQ(t[63], "64|65|66|67|68|69|70");
    EXPECT_STREQ(t[64], "");   // beyond the slots: still a text
}

TEST(Tokens, TrailByteIsNeverASeparator)
{
    Japanese sjis;
    // 0x83 0x7C is one katakana character whose trail byte is "|".
    auto t = TokensOf("\x83\x7C" "a|b", '|');
    // The literal is written in two pieces because "a" is a hex digit and would otherwise be read
    // into the \x7C escape.
    EXPECT_EQ(t, (V{"\x83\x7C" "a", "b"}));
}

TEST(Tokens, ValuePrefersTheExactKey)
{
    // "KEY" has no exact match, so the first entry that differs only in letter case answers, which
    // is "Key=first". A part of a key, "nam", finds nothing and gives null.
    TOKENS t("name=lower|Key=first|key=second|NAME=upper", '|');
    EXPECT_STREQ(t.Value("key"), "second");
    EXPECT_STREQ(t.Value("Key"), "first");
    EXPECT_STREQ(t.Value("KEY"), "first");
    EXPECT_STREQ(t.Value("NAME"), "upper");
    EXPECT_EQ(t.Value("nam"), nullptr);
    // A null key looks up the entry whose name is empty.
    TOKENS blank("=x|a=b", '|');
    EXPECT_STREQ(blank.Value(nullptr), "x");
}

TEST(Strings, SetTextLineEnds)
{
    STRINGS s;
    // The final line feed closes the third line and does not open an empty fourth.
    s.SetText("a\r\n\r\nb\rc\n");
    ASSERT_EQ(s.Count(), 3u);
    EXPECT_EQ(s[0], "a");
    EXPECT_EQ(s[1], "");
    EXPECT_EQ(s[2], "b\rc");   // a carriage return is a line end only where no line feed follows
    s.SetText("x\ry\rz");
    EXPECT_EQ(s.Count(), 3u);
    s.SetText(nullptr);
    EXPECT_EQ(s.Count(), 0u);
}

TEST(Strings, GetTakesTheFirstNonEmptyValue)
{
    STRINGS s;
    // The key must match whole and in letter case: "Names=no" does not answer for "Name", and the
    // empty "Name=" is passed over.
    s.SetText("PELLIXP 0.04 LIST\nNames=no\nName=\nName=USR00001\nName=USR00002\n");
    EXPECT_EQ(s.Get("Name"), "USR00001");
    EXPECT_EQ(s.Get("name"), "");
    EXPECT_EQ(s.Get("Nam"), "");
}

TEST(Strings, ConstructorChoosesTheSeparator)
{
    // A line feed in the text outranks spaces, so this gives two lines and not four words.
    EXPECT_EQ(STRINGS("a b\nc d").Count(), 2u);
    EXPECT_EQ(STRINGS("a b c").Count(), 3u);
    EXPECT_EQ(STRINGS("a,b", ',').Count(), 2u);
    STRINGS s;
    s.Addf("%s=%d", "Count", 5);
    EXPECT_EQ(s[0], "Count=5");
}

TEST(Strings, LockIsSharedAcrossThreads)
{
    STRINGS s;
    std::vector<std::thread> threads;
    // The lambda takes t by value because the loop goes on changing it. Four threads adding 500
    // lines must give 2000; a lost addition would show in the count.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 500; ++i)
                s.Addf("%d-%d", t, i);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(s.Count(), 2000u);
}

TEST(String, FormattingAndCase)
{
    STRING s;
    s.printf("%s-%05d", "IDX", 42);
    EXPECT_EQ(s, "IDX-00042");
    s.Addf("|%u", 7u);
    EXPECT_EQ(s, "IDX-00042|7");
    std::string big(5000, 'x');
    s.printf("%s", big.c_str());
    EXPECT_EQ(s.size(), 5000u);   // longer than the usual buffer: kept whole
    EXPECT_TRUE(STRING("").IsEmpty());
    // The length passed is 2, yet a text that starts with a zero byte counts as empty.
    EXPECT_TRUE(STRING(std::string("\0x", 2)).IsEmpty());
    EXPECT_EQ(STRING(nullptr), "");
    EXPECT_EQ(STRING("Mixed Case 1").ToUpper(), "MIXED CASE 1");
    EXPECT_EQ(STRING("Mixed Case 1").ToLower(), "mixed case 1");
}

TEST(String, CaseLeavesTrailBytesAlone)
{
    Japanese sjis;
    // 0x82 0x61 is a full-width letter whose trail byte reads as "a".
    EXPECT_EQ(STRING("\x82\x61" "b").ToUpper(), "\x82\x61" "B");
    // The same rule for lower case: the trail byte 0x41 reads as "A" and has to stay.
    EXPECT_EQ(STRING("\x82\x41" "B").ToLower(), "\x82\x41" "b");
}

TEST(String, TimeText)
{
    // The expected text is in UTC, so the zone is fixed first; tzset makes the C library take it
    // up.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(STRING(static_cast<std::time_t>(1700000000)), "2023-11-14 22:13:20");
}

TEST(String, AppendPathPutsOneBackslash)
{
    EXPECT_EQ(STRING("C:\\data").AppendPath("IDX00001"), "C:\\data\\IDX00001");
    EXPECT_EQ(STRING("C:\\data\\").AppendPath("IDX00001"), "C:\\data\\IDX00001");
    EXPECT_EQ(STRING("C:\\data").AppendPath("\\IDX00001"), "C:\\data\\IDX00001");
    // An empty base still gets the backslash.
    EXPECT_EQ(STRING("").AppendPath("x"), "\\x");
    EXPECT_EQ(PATH("D:\\a") + "b", "D:\\a\\b");
}

TEST(String, AppendPathAfterADoubleByteEnding)
{
    Japanese sjis;
    // 0x95 0x5C ends in a byte that reads as a backslash but is part of a character.
    EXPECT_EQ(STRING("C:\\\x95\x5C").AppendPath("f"), "C:\\\x95\x5C\\f");
}

TEST(FreeHelpers, TrimSanitiseNumbers)
{
    EXPECT_EQ(Trim("\tname\r\n"), "name");
    // 0x81 0x40 is the full-width space of Shift-JIS, which Trim keeps while removing the plain
    // spaces around it.
    EXPECT_EQ(Trim("  \x81\x40 "), "\x81\x40");
    EXPECT_EQ(Trim(nullptr), "");
    EXPECT_EQ(SanitiseField("a|b||c"), "a-b--c");
    // The prefix chooses the base: 0x is hexadecimal and a leading 0 octal. Values above 32 bits
    // stop at 0xFFFFFFFF, and those above the signed range keep their top bit.
    EXPECT_EQ(ToUnsigned(" 0x10"), 16u);
    EXPECT_EQ(ToUnsigned("010"), 8u);
    EXPECT_EQ(ToUnsigned("42"), 42u);
    EXPECT_EQ(ToUnsigned("99999999999"), 0xFFFFFFFFu);
    EXPECT_EQ(ToUnsigned("3221225472"), 0xC0000000u);
    EXPECT_EQ(ToUnsigned(nullptr), 0u);
}

TEST(FreeHelpers, SanitiseKeepsTrailBytes)
{
    Japanese sjis;
    EXPECT_EQ(SanitiseField("\x83\x7C|x"), "\x83\x7C-x");
}

TEST(Addressees, SetInBothForms)
{
    TOS to;
    // A semicolon anywhere selects the "name,time;" form; without one, commas separate plain
    // names. The plain form keeps empty names, the other drops entries without a name, and a
    // missing time is 0.
    to.Set("alice,5;bob,0;");
    ASSERT_EQ(to.Count(), 2u);
    EXPECT_EQ(to.Item(0).Name, "alice");
    EXPECT_EQ(to.Item(0).Time, 5u);
    EXPECT_EQ(to.Item(1).Name, "bob");

    to.Set("a,,b");
    ASSERT_EQ(to.Count(), 3u);
    EXPECT_EQ(to.Item(1).Name, "");
    EXPECT_EQ(to.Item(2).Time, 0u);

    to.Set(" carol ,7;;,9;dave");
    ASSERT_EQ(to.Count(), 2u);
    EXPECT_EQ(to.Item(0).Name, "carol");
    EXPECT_EQ(to.Item(1).Name, "dave");
    EXPECT_EQ(to.Item(1).Time, 0u);
}

TEST(Addressees, JoinFindContainsRemove)
{
    TOS to;
    to.Add("alice, 5");
    to.Add("Bob", 0);
    to.Add(TO{0, "ALL"});
    // The separator selects the form: a comma gives names alone, a semicolon adds the times, and a
    // bar gives an empty text.
    EXPECT_EQ(to.Join(','), "alice,Bob,ALL");
    EXPECT_EQ(to.Join(';'), "alice,5;Bob,0;ALL,0;");
    EXPECT_EQ(to.Join('|'), "");

    // Only the part before the comma is looked up, so 99 plays no role. The result refers to the
    // list's own entry, so writing to it changes the list.
    EXPECT_EQ(to.Find("alice,99").Time, 5u);
    to.Find("alice").Time = 6;
    EXPECT_EQ(to.Item(0).Time, 6u);
    TO& missing = to.Find("nobody");
    EXPECT_TRUE(missing.Name.empty());
    missing.Time = 77;   // the spare: no effect on the list
    EXPECT_EQ(to.Count(), 3u);

    // Contains ignores letter case while Remove does not, so "bob" is found but needs
    // RemoveIgnoreCase to go.
    EXPECT_TRUE(to.Contains("bob"));
    EXPECT_FALSE(to.Remove("bob"));
    EXPECT_TRUE(to.RemoveIgnoreCase("bob"));
    EXPECT_FALSE(to.Contains("bob"));
    EXPECT_TRUE(to.HasReserved());
    EXPECT_TRUE(to.Remove("ALL"));
    EXPECT_FALSE(to.HasReserved());
    EXPECT_FALSE(to.HasEmpty());
    // An empty name is no reserved one, though every name of three bytes or fewer is.
    TOS empty;
    empty.Set("alice,");
    EXPECT_TRUE(empty.HasEmpty());
    EXPECT_FALSE(empty.HasReserved());
    EXPECT_TRUE(IsReservedName(""));
    EXPECT_FALSE(IsReservedAddressee(""));
    EXPECT_TRUE(IsReservedAddressee("ALL"));
    EXPECT_TRUE(IsReservedAddressee("bo"));

    TOS copy;
    copy = to;
    EXPECT_TRUE(copy == to);
}

TEST(Keys, AutoKeyLeavesEveryEntry)
{
    KEY key;
    {
        AUTOKEY guard(key);
        guard.Enter();
        guard.Enter();
    }
    // Another thread can take the section, so it was left three times.
    bool taken = false;
    // The attempt needs a thread of its own: the section lets its owner enter again, so trying
    // here would succeed even if still held. The join makes reading taken valid.
    std::thread([&] {
        taken = key.Section().try_lock();
        if (taken)
            key.Section().unlock();
    }).join();
    EXPECT_TRUE(taken);
}
