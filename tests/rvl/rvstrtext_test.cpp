// The string members of the exchange program: lower case, a list's text, a key's
// value and the quoting join.
#include "platform/codepage.h"
#include "rvl/rvstr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RVStrText, ValuePrefersTheKeyAsWrittenAndTextEndsEveryLine)
{
    RVStrs list;
    list.Add("host=early").Add("Host=exact").Add("Other=1").Add("Hostname=no");
    ASSERT_NE(list.Value("Host"), nullptr);
    EXPECT_STREQ(list.Value("Host"), "exact");
    EXPECT_STREQ(list.Value("HOST"), "early");
    EXPECT_EQ(list.Value("Missing"), nullptr);
    EXPECT_STREQ(list.Text(), "host=early\nHost=exact\nOther=1\nHostname=no\n");
    EXPECT_STREQ(RVStrs().Text(), "");
}

TEST(RVStrText, JoinQuotesATokenThatHoldsTheSeparator)
{
    const struct {
        std::vector<const char*> tokens;
        char separator;
        const char* joined;
    } cases[] = {
        {{"a", "b,c", "d"}, ',', "a,\"b,c\",d"},
        {{"say \"hi\"", "x"}, '"', "\"say \"\"hi\"\"\"\"x"},
        {{"one", "two"}, '\n', "one\ntwo\n"},
        {{}, ';', ""},
    };
    for (const auto& c : cases) {
        RVTokens tokens;
        for (const char* t : c.tokens)
            tokens.Add(t);
        EXPECT_STREQ(tokens.Join(c.separator), c.joined);
    }
}

TEST(RVStrText, ToLowerLeavesDoubleByteCharactersAlone)
{
    RVStr text("User-ABC");
    EXPECT_STREQ(text.ToLower().CStr(), "user-abc");
    // In Shift-JIS the katakana A ends in the byte of the letter A.
    platform::SetSystemCodePage(932);
    RVStr mixed("\x83\x41Z");
    EXPECT_STREQ(mixed.ToLower().CStr(), "\x83\x41z");
    platform::SetSystemCodePage(0);
}

} // namespace
