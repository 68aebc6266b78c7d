// Signalling without windows: named mutexes and the atoms of a failed post.
#include "common/support/common_fixture.h"

#include "common/signal.h"
#include "platform/atoms.h"

using halverd::test::CommonTest;

namespace {

// The base SetUp has to run before the language file is installed, since it resets the language
// and sets the program path.
class Signal_ : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        InstallTestLang();
    }
};

TEST_F(Signal_, AFailedAtomPostDeletesTheAtom)
{
    // With no window to take the message the post fails, and the lookup must then find no atom for
    // the text.
    EXPECT_FALSE(PostWithAtom(nullptr, WM_OSTREL_OPENFILE, 0, "C:\\Discs\\a.pfl"));
    EXPECT_EQ(platform::GlobalFindAtom("C:\\Discs\\a.pfl"), 0);
}

TEST_F(Signal_, NamedMutexReportsWhetherItExisted)
{
    platform::HANDLE h = nullptr;
    EXPECT_FALSE(CreateNamedMutex("KAVRIN Test = #1.", &h));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(CreateNamedMutex("KAVRIN Test = #1.", nullptr));
    // Closing h has to free the name, so the call with a null pointer must not have kept a handle
    // of its own open.
    platform::CloseHandle(h);
    EXPECT_FALSE(CreateNamedMutex("KAVRIN Test = #1.", nullptr));
}

} // namespace
