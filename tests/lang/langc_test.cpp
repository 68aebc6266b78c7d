/*
 * Runs the langc program through the shell on small sources in a temporary folder and compares the
 * file it writes, byte for byte, with records built here. The last test looks at language files
 * the build has already made, so it needs a finished build.
 */
#include <gtest/gtest.h>

#include "support/test_roots.h"

#include <cstdlib>
#include <string>

using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

std::string Langc() { return LANGC_PROGRAM; }

int RunLangc(const std::string& args)
{
    // The result is a shell status, not a plain exit code, so callers only compare it with 0.
    return std::system((Langc() + " " + args + " 2>/dev/null").c_str());
}

// Number and length go low byte first, then each text byte plus its index modulo 256, then a zero
// the length leaves out: 40 with "OK" gives 28 00 02 00 4F 4C 00.
std::string Record(unsigned number, const std::string& text)
{
    std::string r;
    r += static_cast<char>(number & 0xFF);
    r += static_cast<char>(number >> 8);
    r += static_cast<char>(text.size() & 0xFF);
    r += static_cast<char>(text.size() >> 8);
    for (size_t i = 0; i < text.size(); ++i)
        r += static_cast<char>((static_cast<unsigned char>(text[i]) + i) & 0xFF);
    r += '\0';
    return r;
}

} // namespace

TEST(Langc, StoresEachByteWithItsPositionAdded)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "src.txt", "# comment\n\n40 OK\n4095 last\\tone\n7\n"));
    ASSERT_EQ(RunLangc(dir / "src.txt " + dir / "out.SOE"), 0);
    // Records come out in number order, not source order, and a bare number gives an empty text.
    EXPECT_EQ(ReadFile(dir / "out.SOE"), Record(7, "") + Record(40, "OK") + Record(4095, "last\tone"));
}

TEST(Langc, TestFileNumbersTextsAndKeepsTheirConversions)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "src.txt", "21! \\Software\\Key\n130 Cannot start %s while %d of %%s run.\n"));
    ASSERT_EQ(RunLangc("--test " + dir / "src.txt " + dir / "t.SOE"), 0);
    // The ! after 21 keeps its text; 130 is reduced to its number and conversions, and %%s is not
    // one of them.
    EXPECT_EQ(ReadFile(dir / "t.SOE"), Record(21, "\\Software\\Key") + Record(130, "#130 %s %d"));
}

TEST(Langc, ProgramSourceReplacesSharedTextsOfItsNumbers)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "src.txt", "16 Ostrel\n40 OK\n1022 Boot Image\n"));
    ASSERT_TRUE(WriteFile(dir / "own.txt", "16 Halverd\n1022 Disc Password %s\n1023 Type it.\n"));
    ASSERT_EQ(RunLangc("--over " + dir / "own.txt " + dir / "src.txt " + dir / "m.SOE"), 0);
    // 16 and 1022 are replaced, 40 stays, and 1023 is added though src.txt lacks it.
    EXPECT_EQ(ReadFile(dir / "m.SOE"), Record(16, "Halverd") + Record(40, "OK") + Record(1022, "Disc Password %s") +
                                           Record(1023, "Type it."));
    ASSERT_EQ(RunLangc("--test --over " + dir / "own.txt " + dir / "src.txt " + dir / "t.SOE"), 0);
    // The conversions come from the replacing text: 1022 has the %s found only in own.txt.
    EXPECT_EQ(ReadFile(dir / "t.SOE"), Record(16, "#16") + Record(40, "#40") + Record(1022, "#1022 %s") +
                                           Record(1023, "#1023"));
    EXPECT_NE(RunLangc("--over " + dir / "missing.txt " + dir / "src.txt " + dir / "x.SOE"), 0);
}

TEST(Langc, JapaneseSourceBecomesShiftJis)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "src.txt", "1 \xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF\n"));  // "disc" in katakana
    ASSERT_EQ(RunLangc("--codepage 932 " + dir / "src.txt " + dir / "j.SOJ"), 0);
    // Four characters of three UTF-8 bytes become two bytes each, so the length is 8 and positions
    // count converted bytes.
    EXPECT_EQ(ReadFile(dir / "j.SOJ"), Record(1, "\x83\x66\x83\x42\x83\x58\x83\x4E"));
}

TEST(Langc, RefusesBadSources)
{
    // 4096 is one past the highest number the first test stores.
    const char* bad[] = {
        "40 OK\n40 again\n",        // a number twice
        "4096 too high\n",          // outside the catalogue
        "x12 no number\n",
        "12 bad hex \\xZZ\n",
        "12 \xE3\x83\x87\n",        // not in code page 1252
    };
    for (const char* src : bad) {
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / "src.txt", src));
        EXPECT_NE(RunLangc(dir / "src.txt " + dir / "out.SOE"), 0) << src;
    }
}

TEST(Langc, BuildMadeTheProgramsLanguageFiles)
{
    for (const char* name : {"ostrel.SOE", "mirel.SOE", "lurven.SOE"})
        EXPECT_FALSE(ReadFile(halverd::test::BinaryDir() + "/bin/" + name).empty()) << name;
    EXPECT_FALSE(ReadFile(halverd::test::BinaryDir() + "/lang/test.SOE").empty());
    EXPECT_FALSE(ReadFile(halverd::test::BinaryDir() + "/lang/test-mirel.SOE").empty());
}
