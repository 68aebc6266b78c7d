// The setup script's text: sections, Common values, macros and the confinement of
// names, each as a table of cases.
#include "setup_fixture.h"

#include "setup/setupregistry.h"

using namespace setuptest;

namespace {

// Table-driven checks of how the setup script is split into sections and how single values are
// expanded, confined and parsed. Tests that need a script write it through Script(), which also
// forgets the text loaded before, so the next lookup reads the new file. The others call the
// helpers directly on literals. Macro values come from the shared EngineValues(), which the
// fixture refills before each test, so a test may change them freely.
class Script_ : public SetupTest {};

TEST_F(Script_, SectionsAreCollectedByTheirExactHeaders)
{
    struct Case {
        const char* text;
        const char* section;
        std::vector<std::string> lines;
    };
    // Headers must match the whole line, so "[A] " and "[a]" find nothing. Comment lines starting
    // with ; or / are dropped, but a blank line is kept as an empty string. A section reopened
    // after another one adds to the same list.
    const Case cases[] = {
        {"[A]\none\n\ntwo\n[B]\nthree\n", "A", {"one", "", "two"}},
        {"[A]\r\none\r\n; a comment\r\n/ another\r\ntwo\r\n", "A", {"one", "two"}},
        {"[A] \none\n", "A", {}},
        {"[a]\none\n", "A", {}},
        {"[A]\none\n[B]\nx\n[A]\ntwo\n", "A", {"one", "two"}},
        // A header right after the first run ends it and is not compared itself.
        {"[A]\none\n[A]\ntwo\n", "A", {"one"}},
        {"[A]\none", "A", {"one"}},
    };
    for (const Case& c : cases) {
        Script(c.text);
        std::vector<std::string> lines;
        // The return value must be true exactly when lines were found; a header that does not
        // match gives false and an empty list.
        EXPECT_EQ(GetScriptSection(c.section, lines), !c.lines.empty()) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST_F(Script_, LongLinesComeInPiecesAndCommonTakesTheFirstValue)
{
    // The empty ProductName is passed over and the first one with a value wins. Key shows that
    // only the first = separates, leaving "a=b" as the value.
    Script("[Common]\nProductName=\nProductName=Pirsel\nProductName=Other\nKey=a=b\n[L]\n" + std::string(600, 'x') +
           "\n");
    EXPECT_EQ(GetCommonValue("ProductName"), "Pirsel");
    EXPECT_EQ(GetCommonValue("Key"), "a=b");
    EXPECT_EQ(GetCommonValue("Missing"), "");
    std::vector<std::string> lines;
    ASSERT_TRUE(GetScriptSection("L", lines));
    // 511 + 89 = 600, so an overlong line is cut into pieces without losing a character.
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(511, 'x'), std::string(89, 'x')}));
}

TEST_F(Script_, WithoutAScriptEverySectionIsEmpty)
{
    // The stale entry shows that a failed lookup clears the caller's list too.
    std::vector<std::string> lines{"old"};
    EXPECT_FALSE(LoadSetupScript());
    EXPECT_FALSE(GetScriptSection("Common", lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(Script_, MacrosAreReplacedOnceWhateverTheValuesHold)
{
    // Both values contain macro names themselves; expanding the result again would alter the
    // folder and never settle for the owner.
    EngineValues().installDirectory = "C:\\Pro<WINDIR>";
    EngineValues().owner = "<OWNER><OWNER>";
    EngineValues().organization = "Org";
    EXPECT_EQ(ExpandMacros("<WINDIR>\\SYSTEM32"), "C:\\WINDOWS\\SYSTEM32");
    EXPECT_EQ(ExpandMacros("<INSTALLDIR>\\mirel"), "C:\\Pro<WINDIR>\\mirel");
    // Macro names are case-sensitive, so <owner> stays as it is.
    EXPECT_EQ(ExpandMacros("<OWNER>/<ORGANIZATION>/<owner>"), "<OWNER><OWNER>/Org/<owner>");
}

TEST_F(Script_, OnlyNamesInsideTheirFolderAreAccepted)
{
    // An accepted name is relative and has no empty, "." or ".." part and no drive colon.
    // "a\..\..\x" shows that a harmless first part does not excuse what follows.
    const std::pair<const char*, bool> names[] = {
        {"mirel", true},          {"SYSTEM\\IOSUBSYS\\gavlin", true}, {"", false},
        {"..\\x", false},         {"a\\..\\..\\x", false},            {"C:\\x", false},
        {"\\x", false},           {"\\\\SRV\\share\\x", false},       {"a\\\\b", false},
        {".\\x", false},          {"a/../x", false},                  {"x:", false},
    };
    for (const auto& [name, accepted] : names)
        EXPECT_EQ(IsConfinedName(name), accepted) << name;
    EXPECT_TRUE(IsBelowFolder("C:\\Install\\sub", "C:\\install"));
    EXPECT_TRUE(IsBelowFolder("C:\\Install", "C:\\Install"));
    // A shared prefix is not enough: the match must end at a path separator or at the end of the
    // path.
    EXPECT_FALSE(IsBelowFolder("C:\\Installer", "C:\\Install"));
    EXPECT_FALSE(IsBelowFolder("C:\\Install\\..\\x", "C:\\Install"));
    EXPECT_FALSE(IsBelowFolder("C:\\x", ""));
}

TEST_F(Script_, IntegersAndBinaryTokensReadAsTheScriptMeansThem)
{
    // 0x means hexadecimal and a leading 0 octal, so "010" is 8. Reading stops at the first
    // character that is no digit, and values out of range are clamped: 0xFFFFFFFF gives INT32_MAX,
    // not -1.
    const std::pair<const char*, std::int32_t> ints[] = {
        {"0x10", 16},  {"010", 8},        {"-1", -1},         {"  42abc", 42},   {"", 0},
        {"+7", 7},     {"99999999999", INT32_MAX},            {"-99999999999", INT32_MIN},
        {"0xFFFFFFFF", INT32_MAX},
    };
    for (const auto& [text, value] : ints)
        EXPECT_EQ(ParseIntValue(text), value) << text;

    std::string bytes;
    EXPECT_EQ(AppendBinTokens("00, 0a,FF", bytes), BinTokens::Done);
    // The trailing comma and backslash announce another line; the bytes are appended to those
    // already collected.
    EXPECT_EQ(AppendBinTokens(" 14,\\", bytes), BinTokens::Continued);
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // string.
    EXPECT_EQ(bytes, std::string("\x00\x0a\xff\x14", 4));
    std::string bad;
    EXPECT_EQ(AppendBinTokens("0g", bad), BinTokens::Refused);
    EXPECT_EQ(AppendBinTokens("123", bad), BinTokens::Refused);
    // The buffer is already at the limit, so even one valid byte more is refused.
    std::string full(kBinaryValueLimit, '\0');
    EXPECT_EQ(AppendBinTokens("01", full), BinTokens::Refused);
}

} // namespace
