#include "rvl/rvstr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RVStrEncode, EveryByteRoundTripsAndBadTextsAreRefused)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    RVStr text(all);
    ASSERT_TRUE(text.Encode());
    EXPECT_EQ(text.Length(), 2 * all.size());
    EXPECT_EQ(text.Str().find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/"),
              std::string::npos);
    ASSERT_TRUE(text.Decode());
    EXPECT_EQ(text.Str(), all);

    for (const char* bad : {"abc", "a-", "!!"}) {
        RVStr s(bad);
        EXPECT_FALSE(s.Decode()) << bad;
        EXPECT_STREQ(s.CStr(), bad);
    }
    RVStr empty;
    EXPECT_FALSE(empty.Encode());
    EXPECT_FALSE(empty.Decode());
}

} // namespace
