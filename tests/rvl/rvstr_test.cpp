/*
 * Pins down the string class, the string list, the tokenizer built on it, path normalisation and
 * the free copy, search and width helpers. Most tests run a table of inputs through one operation
 * and compare the whole result, with list contents copied out by Entries. Capacities, returned
 * pointers and bytes beyond a given size are checked too, since callers can depend on them.
 * Double-byte cases need the Japanese object, and the path tests need a NextVersion object, alive
 * while the calls run.
 */
#include "rvl/rvstr.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "rvl_test_modes.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

using halverd::test::TempDir;
using halverd::test::WriteFile;

using rvltest::Japanese;
using rvltest::NextVersion;

// Copies the entries out by index, so that a whole list, including its order and its empty
// entries, compares with a Lines value in one check.
std::vector<std::string> Entries(const RVStrs& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.emplace_back(list.Item(i));
    return out;
}

using Lines = std::vector<std::string>;

// The full-width space of Shift-JIS. Its trail byte 0x40 is also the code of "@", so blanks have
// to be recognised by whole characters.
const char kFullSpace[] = "\x81\x40";
const char kKanji[] = "\x88\x9f";   // a double-byte character (lead 0x88)

// ---- RVStr ----

TEST(RVStrTrim, BlanksAndFullWidthSpaces)
{
    Japanese jp;
    // In the "x\x88\x81\x40" case a trim that looked at the last two bytes alone would see a
    // full-width space, cut it and leave the lead byte 0x88 without its trail.
    struct Case { std::string in, out; } cases[] = {
        {std::string(kFullSpace) + "  inner text \t" + kFullSpace + " ", "inner text"},
        {kFullSpace, ""},
        {" \t\r\n\v\f", ""},
        {"", ""},
        {"abc", "abc"},
        {std::string(" ") + kKanji + " ", kKanji},
        // 0x88 0x81 is one character followed by '@': not a full-width space.
        {"x\x88\x81\x40", "x\x88\x81\x40"},
        // A trail byte that looks like a blank's neighbour stays with its lead.
        {std::string(kFullSpace) + kFullSpace + "a" + kFullSpace + kFullSpace, "a"},
    };
    for (const Case& c : cases) {
        RVStr s(c.in.c_str());
        // An argument of 0 sets no length limit, so this only strips blanks from both ends.
        EXPECT_EQ(s.Trim(0).Str(), c.out) << "in: " << c.in;
    }
}

TEST(RVStrTrim, CutNeverSplitsADoubleByteCharacter)
{
    Japanese jp;
    // The limit counts bytes. "ab" plus the kanji is 4 bytes: a limit of 3 falls inside the
    // character and leaves "ab", while 4 keeps it whole. A lone lead byte that ends exactly at the
    // limit is dropped as well, but stays when the limit lies beyond it.
    struct Case { std::string in; unsigned n; std::string out; } cases[] = {
        {std::string("ab") + kKanji, 3, "ab"},
        {std::string("ab") + kKanji, 4, std::string("ab") + kKanji},
        {"abcdef", 2, "ab"},
        {"abc", 10, "abc"},
        {"ab\x88", 3, "ab"},     // a lead byte at the end with no trail byte
        {"ab\x88", 4, "ab\x88"},
    };
    for (const Case& c : cases) {
        RVStr s(c.in.c_str());
        EXPECT_EQ(s.Trim(c.n).Str(), c.out) << c.in << " / " << c.n;
    }
}

TEST(RVStrEquals, EmptyNullCaseAndPathMode)
{
    RVStr empty;
    // The cast selects the text overload. Null counts as equal to an empty string and differs from
    // any text.
    EXPECT_TRUE(empty.Equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(empty.Equals(""));
    EXPECT_FALSE(empty.Equals("a"));
    RVStr a("abc");
    EXPECT_FALSE(a.Equals(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(a.Equals("abc"));
    EXPECT_FALSE(a.Equals("ABC"));
    EXPECT_TRUE(a.NotEquals("ABC"));

    RVStr p1("C:\\Data\\File.txt"), p2("c:\\data\\file.TXT");
    EXPECT_FALSE(p1.Equals(p2));
    // The setters return the previous setting, not success: SetIgnoreCase(true) below gives false,
    // and the later SetIgnoreCase(false) gives true.
    p1.SetPathMode(true);
    EXPECT_TRUE(p1.Equals(p2));
    EXPECT_FALSE(p2.Equals(p1));   // only the flags of the string asked count
    EXPECT_FALSE(p2.SetIgnoreCase(true));
    EXPECT_TRUE(p2.Equals(p1));
    EXPECT_TRUE(p2.SetIgnoreCase(false));
}

TEST(RVStrEquals, PathModeSetsIgnoreCaseAndNormalises)
{
    // Turning path mode on rewrites the stored text at once: the leading blanks, the doubled
    // backslash and the closing one all go.
    RVStr p("  C:\\a\\\\b\\");
    EXPECT_FALSE(p.SetPathMode(true));
    EXPECT_TRUE(p.IgnoreCase());
    EXPECT_EQ(p.Str(), "C:\\a\\b");
    EXPECT_TRUE(p.SetPathMode(false));
}

TEST(RVStr, BufferGrowsInStepsOf256AndKeepsText)
{
    RVStr s;
    // A fresh string holds 260 bytes, and larger needs round up to multiples of 256. "ab" plus 300
    // characters and the terminator take 303 bytes, giving 512; 1000 gives 1024 and 700 gives 768.
    // Clear(0) returns to 260.
    EXPECT_EQ(s.Capacity(), 260u);
    std::string big(300, 'x');
    s.Append("ab");
    s.Append(big.c_str());
    EXPECT_EQ(s.Capacity(), 512u);
    EXPECT_EQ(s.Str(), "ab" + big);
    s.Clear(1000);
    EXPECT_EQ(s.Capacity(), 1024u);
    EXPECT_TRUE(s.IsEmpty());
    s.Clear(0);
    EXPECT_EQ(s.Capacity(), 260u);

    // A number passed to the constructor is a capacity, and the text starts empty.
    RVStr sized(700);
    EXPECT_EQ(sized.Capacity(), 768u);
    EXPECT_TRUE(sized.IsEmpty());
}

TEST(RVStr, MinCapacityNeverShrinksOrCutsTheText)
{
    RVStr s(std::string(800, 'y'));
    const unsigned before = s.Capacity();
    // A minimum below the present size still returns true, but neither the buffer nor the text is
    // touched.
    EXPECT_TRUE(s.SetMinCapacity(300));
    EXPECT_EQ(s.Length(), 800u);
    EXPECT_EQ(s.Capacity(), before);
    RVStr t("abc");
    // The minimum is remembered by the string. Without that, the Clear(0) below would fall back to
    // the 260 bytes of a fresh string.
    EXPECT_TRUE(t.SetMinCapacity(2000));
    EXPECT_GE(t.Capacity(), 2000u);
    EXPECT_EQ(t.Str(), "abc");
    t.Clear(0);
    EXPECT_GE(t.Capacity(), 2000u);   // never below the minimum
}

TEST(RVStr, AssignTakesOverTheOthersCapacity)
{
    RVStr big(2000);
    big.Assign("short");
    RVStr s("x");
    // Assigning another RVStr takes its capacity along with its text. The length of "short" does
    // not decide the size here, and the next assignment ends at the 260 bytes of the temporary.
    s.Assign(big);
    EXPECT_EQ(s.Capacity(), big.Capacity());
    EXPECT_EQ(s.Str(), "short");
    s.Assign(RVStr("y"));
    EXPECT_EQ(s.Capacity(), 260u);
}

TEST(RVStr, AssignAndAppendOwnText)
{
    RVStr s("hello world");
    // The source points into the string's own buffer, at offset 6. Clearing the buffer before the
    // copy would destroy "world".
    s.Assign(s.CStr() + 6);
    EXPECT_EQ(s.Str(), "world");
    s.Append(s.CStr());
    EXPECT_EQ(s.Str(), "worldworld");
    // Appending 500 of the 600 characters makes 1100, more than the first buffer needs to hold.
    // The piece must be copied before the old buffer is released.
    std::string big(600, 'z');
    RVStr t(big);
    t.Append(t.CStr() + 100);   // the buffer moves while appending a piece of itself
    EXPECT_EQ(t.Str(), big + std::string(500, 'z'));
    t.Assign(static_cast<const char*>(nullptr));
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.Capacity(), 260u);
}

TEST(RVStr, AssignNConcatAppendChar)
{
    RVStr s;
    s.AssignN("abcdef", 3);
    EXPECT_EQ(s.Str(), "abc");
    s.AppendChar('!');
    EXPECT_EQ(s.Str(), "abc!");
    // Called on an object, Concat builds a new string and leaves the original as it was.
    RVStr c = s.Concat("?");
    EXPECT_EQ(c.Str(), "abc!?");
    EXPECT_EQ(s.Str(), "abc!");
    RVStr copy(c);
    EXPECT_TRUE(copy.Equals(c));
    EXPECT_NE(copy.CStr(), c.CStr());
}

TEST(RVStr, AtGivesTheTerminatorOrAnEmptyText)
{
    RVStr s("abc");
    // Index 3 is the terminator inside the buffer. Index 4 lies beyond it, so the call hands out a
    // separate empty text that can still be read as a C string.
    EXPECT_STREQ(s.At(1), "bc");
    EXPECT_EQ(s.At(3), s.CStr() + 3);
    EXPECT_STREQ(s.At(4), "");
    EXPECT_NE(s.At(4), s.CStr() + 4);
}

TEST(RVStr, FormatIsBoundedAndCutOnACharacterBoundary)
{
    Japanese jp;
    RVStr s;
    EXPECT_EQ(s.Format("%d-%s", 42, "x").Str(), "42-x");
    // Output stops at 8191 characters. In the next case 8190 bytes come before a two-byte
    // character, which would end at byte 8192, so it is dropped together with the tail.
    const std::string longText(9000, 'a');
    s.Format("%s", longText.c_str());
    EXPECT_EQ(s.Length(), 8191u);
    // A double-byte character across the last byte is left out whole.
    const std::string straddle = std::string(8190, 'b') + kKanji + "tail";
    s.Format("%s", straddle.c_str());
    EXPECT_EQ(s.Str(), std::string(8190, 'b'));
    // Formatting its own text works.
    RVStr t("in");
    t.Format("<%s>", t.CStr());
    EXPECT_EQ(t.Str(), "<in>");
}

TEST(RVStr, FormatFailureGivesTheErrorText)
{
    RVStr s("before");
    const wchar_t bad[] = {0xD800, 0};   // cannot be written as a multibyte character
    // The old text does not survive a failed conversion; the message takes the place of "before".
    s.Format("%ls", bad);
    EXPECT_EQ(s.Str(), "Error: RVStr::Format(const char *,...)");
}

TEST(RVStr, CopyToAlwaysTerminatesInsideTheBuffer)
{
    Japanese jp;
    char buffer[16];
    RVStr s("abcdef");
    // Filling the buffer with 'X' first makes it visible which bytes the copy wrote. The size
    // includes the terminator, so 4 gives room for "abc".
    std::memset(buffer, 'X', sizeof buffer);
    s.CopyTo(buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'X');   // nothing written past the size given
    RVStr d((std::string("ab") + kKanji).c_str());
    std::memset(buffer, 'X', sizeof buffer);
    d.CopyTo(buffer, 4);
    EXPECT_STREQ(buffer, "ab");   // the character that does not fit is left out
    std::memset(buffer, 'X', sizeof buffer);
    // A size of 0 leaves no room even for a terminator, so nothing may be written.
    d.CopyTo(buffer, 0);
    EXPECT_EQ(buffer[0], 'X');
    EXPECT_EQ(d.CopyTo(nullptr, 4), nullptr);
    std::memset(buffer, 'X', sizeof buffer);
    s.CopyTo(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(buffer[15], '\0');   // padded like a bounded copy
}

TEST(RVStr, OrdersByteWiseForMaps)
{
    EXPECT_TRUE(RVStr("a") < RVStr("b"));
    EXPECT_FALSE(RVStr("b") < RVStr("a"));
}

// ---- RVNormalizePath ----

std::string Normalized(const std::string& in)
{
    // RVNormalizePath edits its argument in place, so it gets a writable, terminated copy. The
    // result becomes a std::string before the buffer goes out of scope.
    std::vector<char> buffer(in.begin(), in.end());
    buffer.push_back('\0');
    return RVNormalizePath(buffer.data());
}

TEST(RVNormalizePath, NextVersionModeOff)
{
    NextVersion mode(false);
    // Two leading backslashes survive as the start of a share name, and three shrink to two. "C:\"
    // and "ab\" are both three bytes long, but only the drive root keeps its closing backslash.
    // Tabs and newlines inside the path vanish, while slashes, the blank before a backslash and
    // the final "\r" stay in this mode.
    struct Case { std::string in, out; } cases[] = {
        {"  C:\\dir\\\\sub\\", "C:\\dir\\sub"},
        {"\\\\SERVER\\share\\\\x", "\\\\SERVER\\share\\x"},
        {"\\\\\\SERVER\\share", "\\\\SERVER\\share"},
        {"C:\\", "C:\\"},
        {"\\\\", "\\\\"},
        {"C:\\a\tb\nc", "C:\\abc"},
        {"C:\\my dir \\f\r", "C:\\my dir \\f\r"},
        {"C:/dir/x", "C:/dir/x"},
        {"", ""},
        {"\\", "\\"},
        {"a\\", "a\\"},         // two bytes or fewer keep their backslash
        {"ab\\", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalized(c.in), c.out) << "in: " << c.in;
    EXPECT_EQ(RVNormalizePath(nullptr), nullptr);
}

TEST(RVNormalizePath, NextVersionModeOn)
{
    NextVersion mode(true);
    // Here slashes count as backslashes, so "C:/dir//sub/" also loses its doubled and closing
    // separators. Blanks on either side of a backslash and at the end go too, which the other mode
    // keeps.
    struct Case { std::string in, out; } cases[] = {
        {"  C:\\dir\\\\sub\\", "C:\\dir\\sub"},
        {"C:/dir//sub/", "C:\\dir\\sub"},
        {"C:\\my dir \\  f  ", "C:\\my dir\\f"},
        {"\\\\SERVER\\share", "\\\\SERVER\\share"},
        {"\\\\\\SERVER", "\\\\SERVER"},
        {"C:\\a\tb\nc", "C:\\abc"},
        {"C:\\", "C:\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalized(c.in), c.out) << "in: " << c.in;
}

TEST(RVNormalizePath, TrailBytesThatLookLikeBackslashesStay)
{
    Japanese jp;
    NextVersion mode(false);
    const std::string so = "\x83\x5C";   // a character whose trail byte is 0x5C
    // The last byte is 0x5C but belongs to the character, so it must stay. In the next check a
    // real backslash follows it, and only that one is removed.
    EXPECT_EQ(Normalized("C:\\a" + so), "C:\\a" + so);
    EXPECT_EQ(Normalized("C:\\a" + so + "\\"), "C:\\a" + so);
    // A double-byte first character is stepped over whole.
    EXPECT_EQ(Normalized(so + "\\x"), so + "\\x");
    EXPECT_EQ(Normalized(so + "\\\\x"), so + "\\x");
}

// ---- RVStrs ----

TEST(RVStrs, AddItemDeleteSwap)
{
    RVStrs list;
    EXPECT_EQ(list.Last(), nullptr);
    // Add returns the list so calls can be chained. An empty text is a real entry, whereas a null
    // adds none.
    list.Add("a").Add("").Add("c");
    list.Add(static_cast<const char*>(nullptr));
    EXPECT_EQ(Entries(list), (Lines{"a", "", "c"}));
    EXPECT_STREQ(list.Last(), "c");
    EXPECT_EQ(list.Item(3), nullptr);
    EXPECT_EQ(list.Item(-1), nullptr);
    EXPECT_TRUE(list.Swap(0, 2));
    EXPECT_FALSE(list.Swap(0, 3));
    EXPECT_EQ(Entries(list), (Lines{"c", "", "a"}));
    EXPECT_TRUE(list.Delete(0));
    EXPECT_FALSE(list.Delete(2));
    EXPECT_EQ(Entries(list), (Lines{"", "a"}));
    // The entries left are "" and "a"; the total counts characters without terminators, hence 1.
    EXPECT_EQ(list.TotalLength(), 1u);
}

TEST(RVStrs, GrowsPastManySlots)
{
    RVStrs list;
    // Checking the first and the last entry shows that growth carries the earlier entries over in
    // order.
    for (int i = 0; i < 2500; ++i)
        list.Add(std::to_string(i));
    ASSERT_EQ(list.Count(), 2500);
    EXPECT_STREQ(list.Item(0), "0");
    EXPECT_STREQ(list.Item(2499), "2499");
}

TEST(RVStrs, RemoveUniqueAndTheEntryItself)
{
    RVStrs list;
    list.Add("x").Add("X").Add("y").Add("x");
    // Remove takes out every equal entry, not just the first: both "x" go. The flag asks for a
    // comparison without case, so the later call drops "X" and "x" together.
    EXPECT_TRUE(list.Remove("x", false));
    EXPECT_EQ(Entries(list), (Lines{"X", "y"}));
    list.Add("x");
    EXPECT_TRUE(list.Remove("X", true));
    EXPECT_EQ(Entries(list), (Lines{"y"}));
    EXPECT_FALSE(list.Remove("z", true));

    // The list is now y, y, k, y. The argument points into the list, so its text cannot be used
    // for comparing once its own entry is deleted; that is why the last "y" stays.
    list.Add("y").Add("k").Add("y");
    // Equal entries before it go, then the entry itself, and the walk stops there.
    EXPECT_TRUE(list.Remove(list.Item(1)));
    EXPECT_EQ(Entries(list), (Lines{"k", "y"}));

    RVStrs dups;
    // The first of several equal entries is kept, with its spelling. Exact comparison drops only
    // the second "a"; without case, "A" and "B" go as well.
    dups.Add("a").Add("A").Add("b").Add("a").Add("B");
    RVStrs copy(dups);
    dups.Unique(false);
    EXPECT_EQ(Entries(dups), (Lines{"a", "A", "b", "B"}));
    copy.Unique(true);
    EXPECT_EQ(Entries(copy), (Lines{"a", "b"}));
}

TEST(RVStrs, UniqueAddsInsertFindJoin)
{
    RVStrs list;
    EXPECT_TRUE(list.AddUnique("One"));
    EXPECT_FALSE(list.AddUnique("One"));
    EXPECT_TRUE(list.AddUnique("one"));
    EXPECT_FALSE(list.AddUniqueNoCase("ONE"));
    EXPECT_TRUE(list.AddUniqueNoCase("two"));
    // The list is One, one, two at this point. Position 2 is counted after "zero" has gone in, so
    // "mid" lands behind "One". An index past the end or below zero appends.
    EXPECT_STREQ(list.Insert(0, "zero"), "zero");
    EXPECT_STREQ(list.Insert(2, "mid"), "mid");
    EXPECT_STREQ(list.Insert(99, "end"), "end");
    EXPECT_STREQ(list.Insert(-1, "last"), "last");
    EXPECT_EQ(Entries(list), (Lines{"zero", "One", "mid", "one", "two", "end", "last"}));
    EXPECT_EQ(list.Find("ONE"), nullptr);
    // Without case both "One" and "one" match, and the earlier one is returned. The exact search
    // for "one" skips to index 3.
    EXPECT_EQ(list.Find("ONE", true), list.Item(1));
    EXPECT_EQ(list.Find("one"), list.Item(3));
    EXPECT_EQ(list.Join(",").Str(), "zero,One,mid,one,two,end,last");
    EXPECT_EQ(RVStrs().Join(",").Str(), "");
}

TEST(RVStrs, SetReplacesInPlaceOrReallocates)
{
    RVStrs list;
    list.Add("abcdef");
    char* before = list.Item(0);
    // A shorter text is written into the same memory, so the old pointer remains valid. A longer
    // one may move the entry, which makes the returned pointer the one to use.
    EXPECT_EQ(list.Set(0, "xy"), before);
    EXPECT_STREQ(list.Item(0), "xy");
    EXPECT_STREQ(list.Set(0, "a longer text"), "a longer text");
    // Index 1 is just past the only entry; Set refuses it and does not append.
    EXPECT_EQ(list.Set(1, "x"), nullptr);
    EXPECT_EQ(list.Set(0, nullptr), nullptr);
}

TEST(RVStrs, AssignAndAddAll)
{
    RVStrs a;
    a.Add("1").Add("2");
    RVStrs b("x");
    b.AddAll(a);
    EXPECT_EQ(Entries(b), (Lines{"x", "1", "2"}));
    // Adding a list to itself has to stop at the count it had on entry, or each added entry would
    // feed the loop again. Three entries become six.
    b.AddAll(b);
    EXPECT_EQ(Entries(b), (Lines{"x", "1", "2", "x", "1", "2"}));
    b.Assign(a);
    EXPECT_EQ(Entries(b), (Lines{"1", "2"}));
    // The argument belongs to the list being replaced, so its text must be saved before the
    // entries are freed.
    b.Assign(b.Item(1));
    EXPECT_EQ(Entries(b), (Lines{"2"}));
    b = a;
    EXPECT_EQ(Entries(b), (Lines{"1", "2"}));
}

TEST(RVStrs, MultiStrings)
{
    RVStrs list;
    // An empty entry would read as the end of the block, so it is left out: "a" and "b" take 5
    // bytes with the closing NUL.
    list.Add("a").Add("").Add("b");
    const char expected[] = {'a', 0, 'b', 0, 0};
    EXPECT_EQ(std::memcmp(list.MultiString(), expected, 5), 0);

    int size = 0;
    // A null buffer makes this a size query. It reports 6, one more than the 5 bytes compared
    // above.
    EXPECT_EQ(list.GetMultiString(nullptr, &size), nullptr);
    EXPECT_EQ(size, 6);

    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // With room for 3 bytes the block does not fit: those 3 are zeroed, the fourth stays
    // untouched, and size returns the 6 that are needed.
    size = 3;
    EXPECT_EQ(list.GetMultiString(buffer, &size), buffer);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::string(buffer, 4), std::string("\0\0\0X", 4));   // zero-filled, not written

    std::memset(buffer, 'X', sizeof buffer);
    size = 6;
    EXPECT_EQ(list.GetMultiString(buffer, &size), buffer);
    EXPECT_EQ(std::memcmp(buffer, expected, 5), 0);
    EXPECT_EQ(buffer[5], 'X');
    EXPECT_EQ(list.GetMultiString(buffer, nullptr), nullptr);   // no bound, no writing

    RVStrs back;
    // Reading ends at the empty string after "two", so "three" is not taken.
    EXPECT_EQ(back.SetMultiString("one\0two\0\0three\0"), 2);
    EXPECT_EQ(Entries(back), (Lines{"one", "two"}));
    EXPECT_EQ(back.SetMultiString(nullptr), 0);

    RVStrs empty;
    // Even an empty list gives two NULs, so a reader looking for a double terminator finds one.
    const char* block = empty.MultiString();
    EXPECT_EQ(block[0], '\0');
    EXPECT_EQ(block[1], '\0');
}

TEST(RVStrs, AddLines)
{
    // A "\r" separates lines only if the text has no "\n": "a\rb" gives two entries, but in
    // "a\rb\nc" it stays inside the first. A "\r" just before "\n" is dropped, and a final line
    // end adds no empty entry.
    struct Case { std::string in; Lines out; } cases[] = {
        {"a\rb", {"a", "b"}},
        {"a\rb\nc", {"a\rb", "c"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"solo", {"solo"}},
        {"", {}},
        {"x\r", {"x"}},
    };
    for (const Case& c : cases) {
        RVStrs list;
        list.Add("first");
        // The result is the count of the whole list, so "first" adds one to the lines taken from
        // the text.
        EXPECT_EQ(list.AddLines(c.in.c_str()), 1 + static_cast<int>(c.out.size())) << c.in;
        Lines expected{"first"};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(Entries(list), expected) << c.in;
    }
}

TEST(RVStrs, LoadFromFile)
{
    TempDir dir;
    const std::string longLine(9000, 'L');
    // Six lines give seven entries, because the 9000-character line is split into 8191 and 809.
    // Both line endings occur, and the last line has none.
    ASSERT_TRUE(WriteFile(dir / "list.txt", "one\r\ntwo\n\nthree\n" + longLine + "\nlast"));
    std::string name;
    ASSERT_TRUE(platform::HostToWinPath(dir / "list.txt", name));
    RVStrs list;
    list.Add("stale");
    ASSERT_TRUE(list.LoadFromFile(name.c_str()));
    ASSERT_EQ(list.Count(), 7);
    EXPECT_EQ(Entries(list)[0], "one");
    EXPECT_EQ(Entries(list)[1], "two");
    EXPECT_EQ(Entries(list)[2], "");
    EXPECT_EQ(Entries(list)[3], "three");
    EXPECT_EQ(Entries(list)[4], std::string(8191, 'L'));   // an over-long line arrives in pieces
    EXPECT_EQ(Entries(list)[5], std::string(9000 - 8191, 'L'));
    EXPECT_EQ(Entries(list)[6], "last");

    // A failed load also empties the list, so the old entries do not remain after an error.
    list.Add("stale");
    EXPECT_FALSE(list.LoadFromFile((name + "-missing").c_str()));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.LoadFromFile(nullptr));
    // The name is matched ignoring case, as on the system.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(list.LoadFromFile(name.c_str()));
    EXPECT_EQ(list.Count(), 7);
}

// ---- RVTokens ----

TEST(RVTokensSplit, WordsWithQuotes)
{
    // A blank as separator selects word mode, in which tabs and line ends separate too. A quote
    // starts a new token even in the middle of a word, so ab"cd gives two. A doubled quote stands
    // for one literal quote, both inside and outside a quoted part.
    struct Case { std::string in; Lines out; } cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"ab\"cd", {"ab", "cd"}},
        {"\"\"hi\"\"", {"\"hi\""}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\t one\ttwo\r\n", {"one", "two"}},
        {"x \"", {"x"}},             // a lone opening quote at the end adds nothing
        {"\"quoted \"\"inner\"\" end\" z", {"quoted \"inner\" end", "z"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        RVTokens t;
        EXPECT_EQ(t.Split(c.in.c_str(), " "), static_cast<int>(c.out.size())) << c.in;
        EXPECT_EQ(Entries(t), c.out) << c.in;
    }
    RVTokens blank("p \"q r\"", ' ');
    EXPECT_EQ(Entries(blank), (Lines{"p", "q r"}));
}

TEST(RVTokensSplit, WordsStepOverDoubleByteCharacters)
{
    Japanese jp;
    const std::string kana = "\x83\x41";   // katakana A
    // The blank lies inside the quotes, behind a double-byte character. Stepping over that
    // character whole keeps the scan aligned, so the blank stays in the first token.
    RVTokens t((std::string("\"") + kana + " x\" y").c_str(), " ");
    EXPECT_EQ(Entries(t), (Lines{kana + " x", "y"}));
}

TEST(RVTokensSplit, Lines)
{
    // With "\n" as separator empty lines are kept, unlike the blanks in word mode. "\n\n" gives
    // two empty entries, and a closing newline does not open another line.
    struct Case { std::string in; Lines out; } cases[] = {
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"one", {"one"}},
        {"\n\n", {"", ""}},
        {"a\rb\nc", {"a\rb", "c"}},
    };
    for (const Case& c : cases) {
        RVTokens t(c.in.c_str(), "\n");
        EXPECT_EQ(Entries(t), c.out) << c.in;
    }
    RVTokens byChar("x\ny", '\n');
    EXPECT_EQ(Entries(byChar), (Lines{"x", "y"}));
}

TEST(RVTokensSplit, SeparatorSets)
{
    Japanese jp;
    // Each character of the set separates, and a run of them counts as one: ",a;b,;c," gives a, b
    // and c. Separators at either end add no empty tokens, so ",,," gives none.
    struct Case { std::string in, seps; Lines out; } cases[] = {
        {"a,,b", ",", {"a", "b"}},
        {",a;b,;c,", ",;", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},
        {",,,", ",", {}},
        // 0x83 0x5C is one character: its trail byte is not a backslash.
        {"x\\\x83\x5C\\y", "\\", {"x", "\x83\x5C", "y"}},
    };
    for (const Case& c : cases) {
        RVTokens t;
        t.Split(c.in.c_str(), c.seps.c_str());
        EXPECT_EQ(Entries(t), c.out) << c.in;
    }
    RVTokens comma("p,q", ',');
    EXPECT_EQ(Entries(comma), (Lines{"p", "q"}));
    RVTokens none;
    EXPECT_EQ(none.Split(nullptr, ","), 0);
}

TEST(RVTokensSplit, DoubleNulBlock)
{
    RVTokens t;
    // The NUL separator reads a block of strings up to the first empty one, so "c" is not reached.
    EXPECT_EQ(t.Split("a\0bb\0\0c\0", '\0'), 2);
    EXPECT_EQ(Entries(t), (Lines{"a", "bb"}));
}

TEST(RVTokens, TokenFindAndFindNumber)
{
    RVTokens t("Alpha 0x1F 12 beta 017", " ");
    EXPECT_STREQ(t.Token(0), "Alpha");
    EXPECT_EQ(t.Token(5), nullptr);
    EXPECT_EQ(t.Find("ALPHA"), t.Token(0));
    EXPECT_EQ(t.Find("gamma"), nullptr);
    // The tokens are parsed in the given base until one has the value asked for: "0x1F" is 31 in
    // base 16, so token 1 is returned.
    EXPECT_EQ(t.FindNumber(31, 16), t.Token(1));
    EXPECT_EQ(t.FindNumber(12, 10), t.Token(2));
    EXPECT_EQ(t.FindNumber(15, 0), t.Token(4));   // octal when the base is 0
    EXPECT_EQ(t.FindNumber(0, 10), t.Token(0));    // "Alpha" reads as 0
    EXPECT_EQ(t.FindNumber(99, 10), nullptr);
    // Base 1 is not a valid base for number parsing, and the search then finds nothing.
    EXPECT_EQ(t.FindNumber(1, 1), nullptr);
}

// ---- free helpers ----

TEST(RVStrHelpers, StrCopyN)
{
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // The size counts the terminator, so 4 keeps "abc". A shorter source is padded up to the size,
    // and a size of 0 writes nothing.
    EXPECT_EQ(RVStrCopyN(buffer, "abcdef", 4), buffer);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'X');
    std::memset(buffer, 'X', sizeof buffer);
    RVStrCopyN(buffer, "ab", 6);
    EXPECT_EQ(std::string(buffer, 7), std::string("ab\0\0\0\0X", 7));   // padded with NULs
    std::memset(buffer, 'X', sizeof buffer);
    RVStrCopyN(buffer, "ab", 0);
    EXPECT_EQ(buffer[0], 'X');
    // A null source acts as an empty text and still overwrites the old contents.
    RVStrCopyN(buffer, nullptr, 3);
    EXPECT_STREQ(buffer, "");
}

TEST(RVStrHelpers, MemFind)
{
    const char data[] = {'x', 'a', 0, 'b', 'c', 'd'};
    EXPECT_EQ(RVMemFind(data, 6, "cd", 2), data + 4);   // ends at the buffer's end
    // A length of -1 means the pattern is measured as a C string. A pattern with a NUL inside,
    // like the 3-byte one below, needs its length given.
    EXPECT_EQ(RVMemFind(data, 6, "cd", -1), data + 4);
    // With 5 bytes the data ends at "c", so "cd" must not match by reading the byte beyond.
    EXPECT_EQ(RVMemFind(data, 5, "cd", 2), nullptr);
    EXPECT_EQ(RVMemFind(data, 6, "a\0b", 3), data + 1);
    EXPECT_EQ(RVMemFind(data, 6, "zz", 2), nullptr);
    EXPECT_EQ(RVMemFind(data, 1, "xa", 2), nullptr);
    EXPECT_EQ(RVMemFind(nullptr, 6, "x", 1), nullptr);
}

TEST(RVStrHelpers, WidthConversion)
{
    Japanese jp;
    // Each half-width byte widens to two, so 0xB1 0xDE becomes four bytes: the voiced mark keeps
    // its own character and is not merged into the letter before it. The output buffer therefore
    // needs twice the input plus a terminator.
    struct Case { std::string half, full; } cases[] = {
        {"A1 z", "\x82\x60\x82\x50\x81\x40\x82\x9a"},
        {"\xB1\xDE", "\x83\x41\x81\x4A"},   // half-width katakana a and the voiced mark
        {"", ""},
    };
    char buffer[64];
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(RVToFullWidthCopy(c.half.c_str(), buffer)), c.full);
        EXPECT_EQ(std::string(RVToHalfWidthCopy(c.full.c_str(), buffer)), c.half);
    }
    // Double-byte characters without a single-byte form are dropped; single bytes
    // and a lead byte without a trail are copied.
    EXPECT_EQ(std::string(RVToHalfWidthCopy("a\x88\x9f\x82\x60\x88", buffer)), "aA\x88");
    // Kanji stay double-byte when widening; a control byte has no wide form.
    EXPECT_EQ(std::string(RVToFullWidthCopy("\x88\x9f\x01", buffer)), "\x88\x9f");

    // These two calls convert in place. "ab" grows from 2 to 4 bytes, so the array needs spare
    // room behind the text.
    char text[32] = "ab";
    EXPECT_STREQ(RVToFullWidth(text), "\x82\x81\x82\x82");
    EXPECT_STREQ(RVToHalfWidth(text), "ab");
}

TEST(RVStrHelpers, WidthConversionIsIdentityInTheWesternCodePage)
{
    // No scoped object restores the code page here, so the last line sets it to 0 again before
    // other tests run. In the western page 0x82 0x60 are two separate characters, and both
    // directions leave the text alone.
    platform::SetSystemCodePage(platform::CP_WESTERN);
    char buffer[16];
    EXPECT_STREQ(RVToFullWidthCopy("Ab\xE9", buffer), "Ab\xE9");
    EXPECT_STREQ(RVToHalfWidthCopy("\x82\x60", buffer), "\x82\x60");
    platform::SetSystemCodePage(0);
}

TEST(RVStrHelpers, WideToAnsi)
{
    Japanese jp;
    char buffer[8];
    // The katakana becomes two bytes, so 5 with the terminator fit into 8. A size of 4 leaves
    // three characters, and null gives an empty text.
    EXPECT_STREQ(RVWideToAnsi(buffer, u"ab\u30A2", sizeof buffer), "ab\x83\x41");
    EXPECT_STREQ(RVWideToAnsi(buffer, u"abcdefghijk", 4), "abc");
    EXPECT_STREQ(RVWideToAnsi(buffer, nullptr, 4), "");
}

} // namespace
