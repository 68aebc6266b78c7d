/*
 * Covers the less common string and list operations: text encoding, deletion and replacement that
 * respect double-byte characters, wide text, environment names, formatted entries and saving to a
 * file. The tests build a string or list, call one operation and compare both the result and the
 * text left behind, because a refused call must leave the text as it was. Those with double-byte
 * text first create a Japanese object, which stays in scope until the test ends.
 */
#include "rvl/rvstr.h"

#include "platform/fs.h"
#include "rvl_test_modes.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>

namespace {

TEST(RVStrEncode, EveryByteRoundTripsAndBadTextsAreRefused)
{
    std::string all;
    // Byte 0 is left out because it terminates a C text. The other 255 values encode to two
    // characters each, 510 in all.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    RVStr text(all);
    ASSERT_TRUE(text.Encode());
    EXPECT_EQ(text.Length(), 2 * all.size());
    EXPECT_EQ(text.Str().find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/"),
              std::string::npos);
    ASSERT_TRUE(text.Decode());
    EXPECT_EQ(text.Str(), all);

    // "abc" has an odd length, which pairs of characters cannot give; the other two hold
    // characters outside the alphabet checked above. A refused text stays unchanged.
    for (const char* bad : {"abc", "a-", "!!"}) {
        RVStr s(bad);
        EXPECT_FALSE(s.Decode()) << bad;
        EXPECT_STREQ(s.CStr(), bad);
    }
    RVStr empty;
    EXPECT_FALSE(empty.Encode());
    EXPECT_FALSE(empty.Decode());
}

// "\x83\x41" is a double-byte character whose trail byte is "A"; "\x82\xA0" one whose
// trail byte lies in the lead range.
TEST(RVStrDelete, NeverSplitsADoubleByteCharacter)
{
    rvltest::Japanese japanese;
    struct Case {
        const char* text;
        int index, count;
        const char* left;
        bool removed;
    };
    // Index and count are in bytes. With index 1 and count 2, the range in the third double-byte
    // case covers "b" and the lead byte, and the trail byte goes with them, leaving "acd". An
    // index at the end, a negative index or a zero count is refused.
    const Case cases[] = {
        {"!abc", 0, 1, "abc", true},
        {"ab\x82\xA0" "cd", 3, 1, "abcd", true},        // on the trail byte: the character goes
        {"ab\x82\xA0" "cd", 2, 1, "abcd", true},        // on the lead byte: it goes, nothing after
        {"ab\x82\xA0" "cd", 1, 2, "a" "cd", true},      // the count ends inside it: it goes whole
        {"ab\x82\xA0" "cd", 1, 100, "a", true},
        {"\x82\x82" "X", 2, 1, "\x82\x82", true},       // "X" follows a whole character
        {"abc", 3, 1, "abc", false},
        {"abc", -1, 1, "abc", false},
        {"abc", 1, 0, "abc", false},
        {"", 0, 1, "", false},
    };
    for (const Case& c : cases) {
        RVStr s(c.text);
        EXPECT_EQ(s.Delete(c.index, c.count), c.removed) << c.text << " " << c.index;
        EXPECT_EQ(s.Str(), c.left) << c.text << " " << c.index << "," << c.count;
    }
}

TEST(RVStrReplace, FirstPlaceOnlyByCharacters)
{
    // "xxabab" holds "ab" at 2 and at 4; one call changes the place at 2 and leaves the other for
    // the next call.
    RVStr s("xxabab");
    EXPECT_TRUE(s.Replace("ab", "Z"));
    EXPECT_EQ(s.Str(), "xxZab");
    EXPECT_FALSE(s.Replace("AB", "-"));
    EXPECT_TRUE(s.ReplaceNoCase("AB", "-"));
    EXPECT_EQ(s.Str(), "xxZ-");
    // An empty replacement deletes the match, whereas an empty or null search text is refused
    // further down.
    EXPECT_TRUE(s.Replace("xx", ""));
    EXPECT_EQ(s.Str(), "Z-");
    RVStr empty;
    EXPECT_FALSE(empty.Replace("a", "b"));
    EXPECT_FALSE(s.Replace("", "b"));
    EXPECT_FALSE(s.Replace(nullptr, "b"));

    rvltest::Japanese japanese;
    RVStr kana("\x83\x41" "a");
    EXPECT_TRUE(kana.ReplaceNoCase("A", "b"));   // not the trail byte of the first character
    EXPECT_EQ(kana.Str(), "\x83\x41" "b");
    RVStr lone("x\x83\x41");
    EXPECT_FALSE(lone.Replace("x\x83", "y"));   // would cut the character in two
}

TEST(RVFindTextNoCase, StepsByCharacters)
{
    rvltest::Japanese japanese;
    // The bytes are 0x83, 0x41, then "bcAB". A byte-wise search for "A" would stop at offset 1,
    // inside the first character; the right match is at offset 4.
    const char text[] = "\x83\x41" "bcAB";
    EXPECT_EQ(RVFindTextNoCase(text, "ab"), text + 4);
    EXPECT_EQ(RVFindTextNoCase(text, "A"), text + 4);
    EXPECT_EQ(RVFindTextNoCase(text, "\x83\x41" "B"), text);
    EXPECT_EQ(RVFindTextNoCase(text, ""), text);
    EXPECT_EQ(RVFindTextNoCase(text, "zz"), nullptr);
    EXPECT_EQ(RVFindTextNoCase(nullptr, "a"), nullptr);
}

TEST(RVStrWide, RoundTripsThroughTheCodePage)
{
    rvltest::Japanese japanese;
    RVStr s("A\x82\xA0");
    EXPECT_EQ(std::u16string(s.Wide()), u"A\u3042");
    RVStr back(u"\u3042z");
    EXPECT_EQ(back.Str(), "\x82\xA0z");
    // The cast selects the wide overload; a null there empties the string.
    back.Assign(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(std::u16string(back.Wide()), u"");
}

TEST(RVStrExpandEnvironment, ExpandsKnownNamesAndKeepsTheRest)
{
    // The value is far longer than a fresh string's buffer, so expansion has to grow it. The name
    // is looked up in another letter case, while the unknown name and the single "%" stay as
    // written.
    halverd::test::ScopedEnv env("HALVERD_TEST_LONG", std::string(5000, 'v'));
    RVStr s("[%halverd_test_long%] %NO_SUCH_NAME_X% 100%");
    ASSERT_TRUE(s.ExpandEnvironment());
    EXPECT_EQ(s.Str(), "[" + std::string(5000, 'v') + "] %NO_SUCH_NAME_X% 100%");
    RVStr empty;
    EXPECT_FALSE(empty.ExpandEnvironment());
}

TEST(RVStrEquals, FormsLayerStrings)
{
    RVStr empty;
    EXPECT_TRUE(empty.Equals(std::string()));
    EXPECT_FALSE(empty.Equals(std::string("a")));
    RVStr s("Abc");
    EXPECT_FALSE(s.Equals(std::string()));
    EXPECT_TRUE(s.Equals(std::string("Abc")));
    EXPECT_FALSE(s.Equals(std::string("abc")));
    // This text has 5 bytes with a NUL after "Abc". A comparison that stopped at the NUL would
    // take the two for equal.
    EXPECT_FALSE(s.Equals(std::string("Abc\0x", 5)));
    s.SetIgnoreCase(true);
    EXPECT_TRUE(s.Equals(std::string("aBC")));
    RVStr both = RVStr::Concat(RVStr("ab"), RVStr("cd"));
    // The source is the string being extended, so its length must be fixed before the copy: "abcd"
    // doubles once, to 8 characters.
    both.Append(both);
    EXPECT_EQ(both.Str(), "abcdabcd");
}

TEST(RVStrsAddF, FormatsAndReportsAFaultyFormat)
{
    RVStrs list;
    // The returned pointer is the stored entry itself, as the comparison with Last() shows.
    char* entry = list.AddF("%s-%03d", "disc", 7);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry, "disc-007");
    EXPECT_EQ(list.Last(), entry);
    const std::string big(9000, 'x');
    EXPECT_EQ(std::string(list.AddF("%s", big.c_str())).size(), 8191u);
    // A null format still adds an entry, holding the error text, which is why the count ends at 3.
    const char* noFormat = nullptr;
    EXPECT_STREQ(list.AddF(noFormat), "Error: RVStrs::Addf(const char *, ...);");
    EXPECT_EQ(list.Count(), 3);
}

TEST(RVStrsAssignWideMulti, ReplacesTheListWithTheBlock)
{
    rvltest::Japanese japanese;
    RVStrs list("old");
    // The literal's own terminator follows the last written "\0", and the two together close the
    // block.
    const char16_t block[] = u"one\0\u3042\0three\0";
    EXPECT_EQ(list.AssignWideMulti(block), 3);
    EXPECT_STREQ(list[0], "one");
    EXPECT_STREQ(list[1], "\x82\xA0");
    EXPECT_STREQ(list[2], "three");
    EXPECT_EQ(list.AssignWideMulti(u""), 0);
    EXPECT_EQ(list.AssignWideMulti(nullptr), 0);
}

TEST(RVStrsSaveToFile, WritesEveryLineAndFailsWhereItCannot)
{
    halverd::test::TestRoots roots;
    const std::string host = roots.scratch() + "/out";
    // Once this file is written the folder exists, so its path can be translated and the list
    // saved into it.
    ASSERT_TRUE(halverd::test::WriteFile(host + "/.keep", ""));
    std::string dir;
    ASSERT_TRUE(platform::HostToWinPath(host, dir));
    RVStrs list;
    // The empty entry becomes an empty line and comes back as an entry. The newline after "gamma"
    // ends that line and adds no fourth one.
    list.Add("alpha").Add("").Add("gamma");
    ASSERT_TRUE(list.SaveToFile((dir + "\\list.txt").c_str()));
    EXPECT_EQ(halverd::test::ReadFile(host + "/list.txt"), "alpha\n\ngamma\n");
    RVStrs back;
    ASSERT_TRUE(back.LoadFromFile((dir + "\\list.txt").c_str()));
    EXPECT_EQ(back.Count(), 3);
    EXPECT_FALSE(list.SaveToFile((dir + "\\missing\\list.txt").c_str()));
    EXPECT_FALSE(list.SaveToFile(nullptr));
}

TEST(RVSwapStrings, CutsToTheSizeBelowIntMax)
{
    // Size 6 leaves room for 5 characters and the terminator, so "a longer text" arrives as "a
    // lon" while "short" just fits. The second swap cuts nothing more, but the lost tail does not
    // come back.
    char a[16] = "short";
    char b[16] = "a longer text";
    RVSwapStrings(a, b, 6);
    EXPECT_STREQ(a, "a lon");
    EXPECT_STREQ(b, "short");
    RVSwapStrings(a, b, INT_MAX);
    EXPECT_STREQ(a, "short");
    EXPECT_STREQ(b, "a lon");
}

TEST(RVWideFindChar, FindsTheCharacterOrTheEnd)
{
    const char16_t text[] = u"ab\u3042c";
    EXPECT_EQ(RVWideFindChar(text, u'\u3042'), text + 2);
    // Searching for the terminator succeeds and gives its position, 4; a character that is absent
    // gives null.
    EXPECT_EQ(RVWideFindChar(text, u'\0'), text + 4);
    EXPECT_EQ(RVWideFindChar(text, u'z'), nullptr);
    EXPECT_EQ(RVWideFindChar(nullptr, u'a'), nullptr);
}

} // namespace
