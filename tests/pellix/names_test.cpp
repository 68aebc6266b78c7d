/*
 * Checks the text rules behind accounts: how versions, user ids, aliases and names are read, and
 * how passwords are encoded, hashed and compared. Several tests are tables of accepted and refused
 * input, so a changed rule shows up as one named case. Both base64 encoders are also compared with
 * the coreutils program, run through a shell. The password cases form a chain: a password is
 * encoded, the encoded text is hashed, and the check takes encoded text against either stored
 * form.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "pellix/server/names.h"
#include "pellix/server/passhash.h"
#include "support/run_capture.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

std::string Hex(const std::uint8_t* p, std::size_t n)
{
    std::string s;
    // Two hex digits and the NUL that snprintf writes behind them.
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Runs a shell command of the test's own making and returns what it printed.
std::string Shell(const std::string& command)
{
    std::string out = halverd::test::RunCapture(command);
    // Trailing newlines are cut, as the shell's own $(...) does, so the output compares directly
    // with a string.
    while (!out.empty() && (out.back() == '\n'))
        out.pop_back();
    return out;
}

// Holds code page 932 for one scope. The destructor runs even when an assertion leaves the test
// early; it sets 0 rather than the page that was set before, so these do not nest.
struct Japanese {
    Japanese() { platform::SetSystemCodePage(932); }
    ~Japanese() { platform::SetSystemCodePage(0); }
};

} // namespace

TEST(Names, VersionNumber)
{
    EXPECT_EQ(VersionNumber("0.04"), 4);
    EXPECT_EQ(VersionNumber("0.03"), 3);
    // The part before the dot counts 256 times the part after it: 1 * 256 + 2 = 258. Text without
    // a dot gives 0.
    EXPECT_EQ(VersionNumber("1.2"), 258);
    EXPECT_EQ(VersionNumber("1.00"), 256);
    EXPECT_EQ(VersionNumber("104"), 0);
    // Digits beyond a long read as the largest one: 0x7FFF...FF * 256 + 4, low 16 bits.
    EXPECT_EQ(VersionNumber("55555555555555555555555555.04"), 0xFF04);
    // -1 * 256 + 0 is -256, whose low 16 bits are 0xFF00.
    EXPECT_EQ(VersionNumber("-1.0"), 0xFF00);
    EXPECT_EQ(VersionNumber(nullptr), 0);
}

TEST(Names, UserIds)
{
    // The form is three letters in either case and five digits, but the letters may not spell ALL
    // in any case.
    struct { const char* text; bool id; } cases[] = {
        {"USR00001", true}, {"abc12345", true}, {"ALL12345", false}, {"aLl12345", false},
        {"USR0001", false}, {"USR000001", false}, {"USR0000A", false}, {"US100001", false},
        {"", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsUserId(c.text), c.id) << c.text;
    EXPECT_FALSE(IsUserId(nullptr));
}

TEST(Names, Aliases)
{
    std::string of32(32, 'a'), of33(33, 'a');
    EXPECT_TRUE(IsAlias(of32.c_str()));
    EXPECT_FALSE(IsAlias(of33.c_str()));
    EXPECT_TRUE(IsAlias("Alice_B-1"));
    EXPECT_TRUE(IsAlias(""));
    EXPECT_FALSE(IsAlias("al ice"));
    EXPECT_FALSE(IsAlias("al.ice"));
    EXPECT_FALSE(IsAlias("a|b"));
    EXPECT_FALSE(IsAlias("\x82\xa0"));
    // Made of permitted characters, yet refused because it has the form of a user id.
    EXPECT_FALSE(IsAlias("usr00001"));
}

TEST(Names, ValidNames)
{
    Japanese sjis;
    EXPECT_TRUE(IsValidName("Alice_1-x"));
    EXPECT_FALSE(IsValidName(" alice"));
    EXPECT_FALSE(IsValidName("alice "));
    EXPECT_FALSE(IsValidName(""));
    EXPECT_FALSE(IsValidName("a.b"));
    // Two double-byte characters, then ASCII letters. The last trail byte, 0x7B, is '{' when read
    // alone, so the check must step over pairs and not single bytes.
    EXPECT_TRUE(IsValidName("\x93\xfa\x96\x7b" "go"));
    EXPECT_FALSE(IsValidName("abc\x93"));   // ends in a lone lead byte
}

TEST(Names, ReservedNames)
{
    for (const char* name : {"a", "abc", "ALL", "ALLUSER", "allison", "AlLx", "ADMIN", "GUEST", "MYSERVER",
                             "administrator", "Anonymity"})
        EXPECT_TRUE(IsReservedName(name)) << name;
    // Near misses: "administrators" shows that the longer words match whole, "alice_b" that the
    // reserved prefix is "all" and not "al", and "alex" that four characters are enough where
    // "abc" is reserved.
    for (const char* name : {"alex", "administrators", "alice_b"})
        EXPECT_FALSE(IsReservedName(name)) << name;
}

TEST(Names, SamePassword)
{
    // Each text counts only up to its first '=', so "ab=x" and "ab=y" both come down to "ab".
    EXPECT_TRUE(SamePassword("abc", "abc="));
    EXPECT_TRUE(SamePassword("abc", "abc=="));
    EXPECT_TRUE(SamePassword("ab=x", "ab=y"));
    EXPECT_TRUE(SamePassword("", "="));
    EXPECT_FALSE(SamePassword("abc", "abd"));
    EXPECT_FALSE(SamePassword("abc", "ab"));
    EXPECT_FALSE(SamePassword(nullptr, "a"));
}

TEST(Names, OwnBase64IsAPermutedStandardBase64)
{
    std::string alphabet = PasswordAlphabet();
    ASSERT_EQ(alphabet.size(), 64u);
    EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 64u);

    // No padding is written, so the length is 4n/3 rounded up: 4 bytes give 6 characters, not 8.
    EXPECT_EQ(STRING("a").ToBase64().size(), 2u);
    EXPECT_EQ(STRING("ab").ToBase64().size(), 3u);
    EXPECT_EQ(STRING("abc").ToBase64().size(), 4u);
    EXPECT_EQ(STRING("abcd").ToBase64().size(), 6u);
    EXPECT_EQ(STRING("").ToBase64(), "");
    EXPECT_NE(STRING(std::string("a\0b", 3)).ToBase64(), STRING("ab").ToBase64());

    // An independent check: coreutils base64 through the same permutation.
    std::string password = "S3cret-pass";
    // Padding is removed first because the own form has none; tr then swaps each standard
    // character for the one at the same place in the own alphabet. The password stands in single
    // quotes and must not contain one.
    std::string expected = Shell("printf %s '" + password + "' | base64 -w0 | tr -d = | tr "
                                 "'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/' '" +
                                 alphabet + "'");
    EXPECT_EQ(STRING(password).ToBase64(), expected);
}

TEST(Names, StandardBase64)
{
    // Eight bytes are two groups of three and a rest of two: 12 characters, the last a '='.
    EXPECT_EQ(Base64Encode("abcdefgh"), "YWJjZGVmZ2g=");
    EXPECT_EQ(Base64Encode("abcdefgh").size(), 12u);
    EXPECT_EQ(Base64Encode("Zq7"), Shell("printf %s Zq7 | base64 -w0"));
    EXPECT_EQ(Base64Encode(""), "");
}

TEST(PasswordHash, StoredHashesOfPublishedVectorsOpen)
{
    // Published PBKDF2-HMAC-SHA-256 vectors ("password", "salt"), written in the stored
    // form: lists hashed by any earlier build still open with the same passwords.
    std::string salt = Hex(reinterpret_cast<const std::uint8_t*>("salt"), 4);
    struct { const char* iterations; const char* hash; } vectors[] = {
        {"1", "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"4096", "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto& v : vectors) {
        // The iteration count is taken from the stored text, so 1 and 4096 both open. The salt is
        // in hex: "salt" becomes 73616c74.
        std::string stored = std::string("$pbkdf2-sha256$") + v.iterations + "$" + salt + "$" + v.hash;
        EXPECT_TRUE(IsPasswordHash(stored.c_str())) << stored;
        EXPECT_TRUE(CheckPassword(stored.c_str(), "password")) << stored;
        EXPECT_TRUE(CheckPassword(stored.c_str(), "password==")) << stored;
        EXPECT_FALSE(CheckPassword(stored.c_str(), "passwore")) << stored;
    }
}

TEST(PasswordHash, StoredFormChecksLikeSamePassword)
{
    STRING encoded = STRING("pa55word").ToBase64();
    STRING stored = HashPassword(encoded.c_str());
    EXPECT_TRUE(IsPasswordHash(stored.c_str()));
    EXPECT_EQ(stored.find(encoded), std::string::npos);
    // A '|' would split the field, since list lines are divided at that character.
    EXPECT_EQ(stored.find('|'), std::string::npos);
    EXPECT_NE(HashPassword(encoded.c_str()), stored);   // salted
    EXPECT_TRUE(CheckPassword(stored.c_str(), encoded.c_str()));
    EXPECT_TRUE(CheckPassword(stored.c_str(), (encoded + "=").c_str()));
    EXPECT_FALSE(CheckPassword(stored.c_str(), (encoded + "x").c_str()));
    EXPECT_FALSE(CheckPassword(stored.c_str(), stored.c_str()));   // a stored hash is no password
    // The older stored form is the encoded password itself.
    EXPECT_FALSE(IsPasswordHash(encoded.c_str()));
    EXPECT_TRUE(CheckPassword(encoded.c_str(), (encoded + "==").c_str()));
    EXPECT_FALSE(CheckPassword(nullptr, encoded.c_str()));
}
