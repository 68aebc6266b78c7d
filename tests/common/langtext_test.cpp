/*
 * Tests how the text file is chosen, read and turned into the strings a program shows, and the
 * scratch ring that holds formatted results. The search tests write files whose text 1 is their
 * own path, so reading text 1 after LoadLanguage tells which file won. The remaining tests go on
 * to the catalogue's limits, macro expansion, code page conversion and checked formatting. What is
 * loaded is global state, so a second load within a test follows ResetLanguage. The ring tests use
 * ScratchAlloc directly and rely on its position carrying over from one call to the next.
 */
#include "common/support/common_fixture.h"

#include "common/langtext.h"
#include "common/regvalues.h"
#include "platform/codepage.h"
#include "platform/sysinfo.h"
#include "rvl/rvsys.h"

#include <cstdlib>
#include <cstring>

using halverd::test::CommonTest;

namespace {

class LangText_ : public CommonTest {};

struct SearchCase {
    const char* name;
    std::vector<const char*> present;   // files written, each holding its own name as text 1
    const char* loaded;                 // which one text 1 names
};

// A file at each step of the search; the first existing one wins (no file with the
// chosen extension sits beside the "SO" ones, so the choice keeps it).
TEST_F(LangText_, SearchOrder)
{
    // A file beside the program beats one in the sibling folder, whichever of the two extensions
    // it has: in the second case the .SOE in bin wins over the .so in the other folder.
    const SearchCase cases[] = {
        {"so beside the program", {"C:\\Suite\\bin\\ostrel.SO", "C:\\Suite\\ostrel\\ostrel.so"}, "C:\\Suite\\bin\\ostrel.SO"},
        {"national beside the program", {"C:\\Suite\\bin\\ostrel.SOE", "C:\\Suite\\ostrel\\ostrel.so"}, "C:\\Suite\\bin\\ostrel.SOE"},
        {"sibling folder", {"C:\\Suite\\ostrel\\ostrel.so"}, "C:\\Suite\\ostrel\\ostrel.so"},
        {"sibling national", {"C:\\Suite\\ostrel\\ostrel.SOE"}, "C:\\Suite\\ostrel\\ostrel.SOE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New roots and a reset for each case; files left by the case before would otherwise be
        // found first.
        halverd::test::TestRoots fresh;
        ResetLanguage();
        for (const char* p : c.present) WriteLang(p, {{1, p}});
        ASSERT_TRUE(LoadLanguage());
        EXPECT_STREQ(LangText(1), c.loaded);
        EXPECT_TRUE(EnglishTexts);
    }
}

// A Japanese system takes the Japanese file where there is one, and the English one
// where the program has no other, rather than refusing to start.
TEST_F(LangText_, AJapaneseSystemWithoutJapaneseTextsTakesTheEnglishOnes)
{
    // The third case is the telling one: the language outranks the folder, so a .SOJ in the
    // sibling folder wins over a .SOE beside the program.
    const SearchCase cases[] = {
        {"english beside the program", {"C:\\Suite\\bin\\ostrel.SOE"}, "C:\\Suite\\bin\\ostrel.SOE"},
        {"english in the sibling folder", {"C:\\Suite\\ostrel\\ostrel.SOE"}, "C:\\Suite\\ostrel\\ostrel.SOE"},
        {"japanese in the sibling folder", {"C:\\Suite\\bin\\ostrel.SOE", "C:\\Suite\\ostrel\\ostrel.SOJ"},
         "C:\\Suite\\ostrel\\ostrel.SOJ"},
        {"both beside the program", {"C:\\Suite\\bin\\ostrel.SOE", "C:\\Suite\\bin\\ostrel.SOJ"}, "C:\\Suite\\bin\\ostrel.SOJ"},
    };
    setenv("HALVERD_LANGUAGE", "ja", 1);
    // The system language is cached, so changing the variable has no sure effect until the caches
    // are dropped. The same pair of steps at the end undoes it for later tests.
    RVResetSystemCaches();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        halverd::test::TestRoots fresh;
        ResetLanguage();
        for (const char* p : c.present) WriteLang(p, {{1, p}});
        EXPECT_TRUE(LoadLanguage()) << LangFailedPath();
        EXPECT_STREQ(LangText(1), c.loaded);
        // The flag must follow the file that was really loaded, not the language of the system.
        EXPECT_EQ(EnglishTexts, std::string(c.loaded).ends_with(".SOE"));
    }
    unsetenv("HALVERD_LANGUAGE");
    RVResetSystemCaches();
}

TEST_F(LangText_, SoBesideTheProgramIsUsedUntilTheChosenFileExists)
{
    // Text 22 names the registry key that holds LanguageMode. A file has to be loaded before the
    // choice can be looked up, which is why the .SO file carries it.
    WriteLang("C:\\Suite\\bin\\ostrel.SO", {{1, "so"}, {22, "\\Software\\KAVRIN\\Halverd"}});
    ASSERT_TRUE(LoadLanguage());
    EXPECT_STREQ(LangText(1), "so");

    ResetLanguage();
    // The .SO file is still there. With the stored choice SOJ and a .SOJ file now present, the
    // second load moves on from it to the Japanese one.
    ASSERT_TRUE(common::WriteRegString(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd", "LanguageMode", "SOJ"));
    WriteLang("C:\\Suite\\bin\\ostrel.SOJ", {{1, "japanese"}});
    ASSERT_TRUE(LoadLanguage());
    EXPECT_STREQ(LangText(1), "japanese");
    EXPECT_FALSE(EnglishTexts);
}

TEST_F(LangText_, ShiftF12TogglesTheChoiceAndStoresIt)
{
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{1, "english"}, {22, "\\Software\\KAVRIN\\Halverd"}});
    WriteLang("C:\\Suite\\bin\\ostrel.SOJ", {{1, "japanese"}, {22, "\\Software\\KAVRIN\\Halverd"}});
    // Reports Shift (0x10) and F12 (0x7B) as held; -32768 sets the top bit, which means down in a
    // key state. No choice is stored yet, so the first load toggles from English to SOJ and writes
    // that down.
    platform::SetKeyStateHook([](int vk) -> std::int16_t { return (vk == 0x10 || vk == 0x7B) ? -32768 : 0; });
    ASSERT_TRUE(LoadLanguage());
    EXPECT_STREQ(LangText(1), "japanese");
    std::string stored;
    ASSERT_TRUE(common::ReadRegString(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd", "LanguageMode", stored));
    EXPECT_EQ(stored, "SOJ");

    ResetLanguage();
    ASSERT_TRUE(LoadLanguage());   // held again: back to English
    EXPECT_STREQ(LangText(1), "english");
    EXPECT_TRUE(EnglishTexts);
}

// Records are simply joined to make one file. Number 5 occurs twice and the later one wins; 4095
// is the highest number kept, so 4096 reads as empty, as do negative and absent numbers.
TEST_F(LangText_, CatalogueLimitsDuplicatesAndCutRecords)
{
    std::string bytes = halverd::test::EncodeLangFile({{5, "first"}, {4095, "last"}});
    bytes += halverd::test::EncodeLangFile({{5, "second"}});
    std::string big = halverd::test::EncodeLangFile({{4096, "beyond"}});
    bytes += big;
    std::string cut = halverd::test::EncodeLangFile({{7, "cut short"}});
    // Four bytes are missing from the last record, so text 7 must be dropped and not returned in
    // part. It stands at the end, where the cut harms no other record.
    bytes += cut.substr(0, cut.size() - 4);
    ASSERT_TRUE(halverd::test::WriteFile(halverd::test::HostOf("C:\\Suite\\bin\\ostrel.SOE"), bytes));
    ASSERT_TRUE(LoadLanguage());
    EXPECT_STREQ(LangText(5), "second");
    EXPECT_STREQ(LangText(4095), "last");
    EXPECT_STREQ(LangText(4096), "");
    EXPECT_STREQ(LangText(-1), "");
    EXPECT_STREQ(LangText(6), "");
    EXPECT_STREQ(LangText(7), "");
}

// A file without records still counts as loaded; failure is kept for files that cannot be read.
TEST_F(LangText_, EmptyFileLoadsWithEveryTextEmpty)
{
    ASSERT_TRUE(halverd::test::WriteFile(halverd::test::HostOf("C:\\Suite\\bin\\ostrel.SOE"), ""));
    EXPECT_TRUE(LoadLanguage());
    EXPECT_STREQ(LangText(1), "");
}

// A failed load does not fall back on the earlier texts: text 1 was there before and is empty
// afterwards.
TEST_F(LangText_, LoadLangFileFailureEmptiesTheCatalogue)
{
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{1, "one"}});
    ASSERT_TRUE(LoadLanguage());
    EXPECT_EQ(LoadLangFile("C:\\Suite\\bin\\missing.SOE"), nullptr);
    EXPECT_STREQ(LangText(1), "");
}

// Two dollars give one, and the scan goes on after them, so $$V ends as $V and is not expanded
// again. An unknown letter such as Q stays as written, while M, a macro with no value set,
// vanishes.
TEST_F(LangText_, Macros)
{
    struct Case { const char* text; const char* expanded; } cases[] = {
        {"$V writes discs", "Ostrel writes discs"},
        {"100$$", "100$"},
        {"$Q stays", "$Q stays"},
        {"ends in $", "ends in $"},
        {"[$M]", "[]"},
        {"$P/$C$E", "Ostrel/KAVRINHalverd"},
        {"$$V", "$V"},
    };
    std::map<int, std::string> texts;
    for (int i = 0; i < int(std::size(cases)); ++i) texts[100 + i] = cases[i].text;
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", texts);
    SetLangMacro('V', "Ostrel");
    SetLangMacro('P', "Ostrel");
    SetLangMacro('C', "KAVRIN");
    SetLangMacro('E', "Halverd");
    for (int i = 0; i < int(std::size(cases)); ++i) EXPECT_STREQ(LangText(100 + i), cases[i].expanded) << cases[i].text;
}

TEST_F(LangText_, StartupMacros)
{
    WriteLang("C:\\Suite\\bin\\ostrel.SOE",
              {{14, "Halverd"}, {15, "KAVRIN"}, {16, "Ostrel"}, {17, "Ostrel 100%%"}, {19, "Halverd CD"}, {1, "$P|$M|$X|$E|$C"}});
    SetStartupMacros();
    EXPECT_STREQ(LangText(1), "Ostrel|Ostrel 100%|Halverd CD|Halverd|KAVRIN");

    ResetLanguage();
    // Texts 15 and 17 are left out here. P, M and X then stay empty although 16 and 19 are
    // present, and V alone receives text 16.
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{14, "Halverd"}, {16, "Ostrel"}, {19, "Halverd CD"}, {1, "$P|$M|$X|$V"}});
    SetStartupMacros();
    EXPECT_STREQ(LangText(1), "|||Ostrel");   // without D the others stay empty
}

TEST_F(LangText_, LongMacrosFitTheirSlot)
{
    std::string many(200, 'x');
    for (int i = 0; i < 40; ++i) many += "$D";
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{1, many}});
    std::string value(259, 'd');
    // The value is 262 characters long and 259 are kept, so the trailing "cut" is lost. Forty uses
    // after 200 plain characters make 200 + 40 * 259 = 10560.
    SetLangMacro('D', (value + "cut").c_str());
    std::string got = LangText(1);
    EXPECT_EQ(got.size(), 200 + 40 * 259u);
}

// The files keep their own code page (English 1252, Japanese 932); the texts reach
// the program in the system's, whichever that is.
TEST_F(LangText_, TextsArriveInTheSystemCodePage)
{
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{1, "Caf\xE9 \xA9"}, {2, "plain"}, {26, "Halverd Mutex"}});
    WriteLang("C:\\Suite\\bin\\ostrel.SOJ", {{1, "\x93\xFA\x96\x7B"}, {2, "plain"}});
    // The byte E9 becomes C3 A9 under UTF-8 and stays E9 under the Western page. Code page 932 has
    // neither of the two special characters, so each turns into a question mark.
    struct Case { unsigned system; const char* file; const char* text1; } cases[] = {
        {platform::CP_UTF8, "C:\\Suite\\bin\\ostrel.SOE", "Caf\xC3\xA9 \xC2\xA9"},
        {platform::CP_WESTERN, "C:\\Suite\\bin\\ostrel.SOE", "Caf\xE9 \xA9"},
        {platform::CP_JAPANESE, "C:\\Suite\\bin\\ostrel.SOE", "Caf? ?"},
        {platform::CP_UTF8, "C:\\Suite\\bin\\ostrel.SOJ", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {platform::CP_JAPANESE, "C:\\Suite\\bin\\ostrel.SOJ", "\x93\xFA\x96\x7B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " under " + std::to_string(c.system));
        platform::SetSystemCodePage(c.system);
        ResetLanguage();
        ASSERT_NE(LoadLangFile(c.file), nullptr);
        EXPECT_STREQ(LangText(1), c.text1);
        EXPECT_STREQ(LangText(2), "plain");
        EXPECT_STREQ(LangText(3), "");
    }
    // The code page is global; without this the last case's setting would reach later tests.
    platform::SetSystemCodePage(0);
}

TEST_F(LangText_, TextsWithoutMacrosPointIntoTheFile)
{
    WriteLang("C:\\Suite\\bin\\ostrel.SOE", {{1, "plain"}});
    // Both sides are char pointers, so this compares addresses, not letters. A new copy made at
    // each call would fail it.
    EXPECT_EQ(LangText(1), LangText(1));
}

// The argument types are checked against the conversions before formatting; on a mismatch the text
// comes back raw, since printf would read the wrong kind of argument. %n is refused even with an
// argument given.
TEST_F(LangText_, FormatsOnlyWhenTheConversionsFit)
{
    WriteLang("C:\\Suite\\bin\\ostrel.SOE",
              {{1, "%d discs in %s"}, {2, "%s crashes"}, {3, "%n writes"}, {4, "%5.1f%% done"}, {5, "%*d|%ld"}, {6, "no conversions"}});
    EXPECT_STREQ(LangTextF(1, 3, "Alpha"), "3 discs in Alpha");
    EXPECT_STREQ(LangTextF(1, "Alpha", 3), "%d discs in %s");   // swapped: shown as it stands
    EXPECT_STREQ(LangTextF(2, 42), "%s crashes");
    EXPECT_STREQ(LangTextF(2), "%s crashes");
    EXPECT_STREQ(LangTextF(3, 1), "%n writes");
    EXPECT_STREQ(LangTextF(4, 12.5), " 12.5% done");
    // The star takes an int of its own: width 3 and value 7 give two spaces and a 7. %ld wants a
    // long, so 8L passes, while the plain 8 on the next line does not.
    EXPECT_STREQ(LangTextF(5, 3, 7, 8L), "  7|8");
    EXPECT_STREQ(LangTextF(5, 3, 7, 8), "%*d|%ld");
    EXPECT_STREQ(LangTextF(6), "no conversions");
    EXPECT_STREQ(LangTextF(6, 1), "no conversions");   // an argument too many
}

// A text that sits in the ring, in the slot the next allocation hands out, is still
// formatted whole instead of being wiped first.
TEST(ScratchRing, FormattingATextFromTheRingKeepsIt)
{
    const std::size_t ring = 0x20000;
    char* source = ScratchAlloc(ring);   // the whole ring: the next slot starts where it does
    std::strcpy(source, "disc %d of %s");
    EXPECT_STREQ(langfmt::FormatSlot(source, 2, "three"), "disc 2 of three");
    // The same overlap once more for PlainSlot, which takes a text without arguments.
    source = ScratchAlloc(ring);
    std::strcpy(source, "plain text");
    EXPECT_STREQ(langfmt::PlainSlot(source), "plain text");
}

// Slots follow one another without padding and are never split across the end of the ring; one
// that does not fit in what remains starts again at the first byte.
TEST(ScratchRing, SlotsAdvanceWrapAndAreZeroed)
{
    char* a = ScratchAlloc(16);
    std::memset(a, 'a', 16);
    char* b = ScratchAlloc(16);
    EXPECT_EQ(b, a + 16);
    // A whole-ring slot always starts at the ring's first byte.
    char* start = ScratchAlloc(0x20000);
    char* first = ScratchAlloc(0x1000);
    EXPECT_EQ(first, start);   // the whole-ring slot ended exactly at the end, so this wraps
    char* rest = ScratchAlloc(0x20000 - 0x1000);
    EXPECT_EQ(rest, start + 0x1000);   // ends exactly at the end: no wrap
    char* again = ScratchAlloc(1);
    EXPECT_EQ(again, start);
    // Leaves a mark in the first byte, so the zero found there after the next allocation must come
    // from the clearing of the slot.
    std::memset(again, 'z', 1);
    char* reused = ScratchAlloc(0x20000);
    EXPECT_EQ(reused, start);
    EXPECT_EQ(reused[0], 0);
}

} // namespace
