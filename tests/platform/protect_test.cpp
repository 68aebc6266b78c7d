// Data sealed for the user: only the same user's key opens it, and unchanged.
#include "platform/protect.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(Protect, OnlyTheSameUsersKeyOpensTheSealedTextUnchanged)
{
    // Declared outside the block, so that the text outlives the roots it was sealed under and can
    // be tried under others.
    std::string sealed, sealedAgain;
    {
        halverd::test::TestRoots roots;
        ASSERT_TRUE(platform::ProtectText("c2VjcmV0", sealed));
        ASSERT_TRUE(platform::ProtectText("c2VjcmV0", sealedAgain));
        EXPECT_NE(sealed, sealedAgain);   // a fresh nonce each time
        EXPECT_EQ(sealed.find("c2VjcmV0"), std::string::npos);
        std::string plain;
        ASSERT_TRUE(platform::UnprotectText(sealed, plain));
        EXPECT_EQ(plain, "c2VjcmV0");

        struct stat info {};
        ASSERT_EQ(::stat((roots.home() + "/protect.key").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        std::string changed = sealed;
        // Picks a letter that differs from the one there, since writing the same one would leave
        // the text whole: 'A' becomes 'B', anything else 'A'.
        changed[20] = changed[20] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(platform::UnprotectText(changed, plain));
        EXPECT_FALSE(platform::UnprotectText("not sealed", plain));
        EXPECT_FALSE(platform::UnprotectText("", plain));
    }
    // The first roots are gone by now, so the text meets a set in which it was not sealed.
    halverd::test::TestRoots otherUser;
    std::string plain;
    EXPECT_FALSE(platform::UnprotectText(sealed, plain));
}

} // namespace
