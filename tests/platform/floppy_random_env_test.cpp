// Raw floppy reading, random bytes and environment values, on a real image file and
// the real process environment.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/floppy.h"
#include "platform/random.h"
#include "platform/sysinfo.h"
#include "platform/winerror.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"

#include <cstring>

using halverd::test::ScopedEnv;
using halverd::test::TempDir;
using halverd::test::WriteFile;
using namespace platform;

TEST(Floppy, DriveAReadsTheConfiguredDeviceAtAnyOffset)
{
    TempDir dir;
    std::string image(4 * 512, '\0');
    // Adding the sector number makes the sectors differ; the index alone repeats every 256 bytes,
    // so a read from the wrong sector would go unnoticed.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i / 512 + i);
    ASSERT_TRUE(WriteFile(dir / "fd.img", image));
    // The variable replaces the device of drive 1 only; drive 2 keeps its default.
    ScopedEnv floppy("HALVERD_FLOPPY", dir / "fd.img");
    EXPECT_EQ(FloppyDevice(1), dir / "fd.img");
    EXPECT_EQ(FloppyDevice(2), "/dev/fd1");

    const int handle = OpenFloppy(1);
    ASSERT_GE(handle, 0);
    FloppyGeometry geometry;
    EXPECT_FALSE(GetFloppyGeometry(handle, geometry));   // an image file tells none
    char sector[512];
    ASSERT_TRUE(ReadFloppy(handle, 2 * 512, sector, sizeof sector));
    EXPECT_EQ(std::memcmp(sector, image.data() + 2 * 512, sizeof sector), 0);
    // The volume ends inside the request: nothing half read passes.
    SetLastError(0);
    // The request runs from 1792 to 2304, but the image ends at 2048, so only 256 of the 512 bytes
    // exist.
    EXPECT_FALSE(ReadFloppy(handle, 3 * 512 + 256, sector, sizeof sector));
    EXPECT_EQ(GetLastError(), ERROR_CANTREAD);
    EXPECT_TRUE(CloseFloppy(handle));
    EXPECT_FALSE(CloseFloppy(-1));

    // Names a file that was never made, so opening must fail with -1 and a Win32 error.
    ScopedEnv none("HALVERD_FLOPPY", dir / "none");
    EXPECT_EQ(OpenFloppy(1), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Random, FillsTheWholeBufferDifferentlyEachTime)
{
    unsigned char a[64] = {}, b[64] = {}, zero[64] = {};
    ASSERT_TRUE(GenRandom(a, sizeof a));
    ASSERT_TRUE(GenRandom(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    // A fill that stopped early would leave zeros here; 16 random bytes are all zero with a chance
    // of only 1 in 2^128.
    EXPECT_NE(std::memcmp(a + 48, zero, 16), 0);   // the tail too, not just the head
    // An empty request counts as success.
    EXPECT_TRUE(GenRandom(a, 0));
}

TEST(Environment, ValuesByNameInAnyCaseInTheAnsiCodePage)
{
    ScopedEnv exact("HALVERD_TEST_VALUE", "exact");
    ScopedEnv accented("HALVERD_TEST_Accent", "caf\xC3\xA9");
    ScopedEnv empty("HALVERD_TEST_EMPTY", "");
    ScopedEnv unset("HALVERD_TEST_UNSET", nullptr);
    std::string value;
    EXPECT_TRUE(GetEnvironmentVariable("HALVERD_TEST_VALUE", value));
    EXPECT_EQ(value, "exact");
    EXPECT_TRUE(GetEnvironmentVariable("halverd_test_value", value));
    EXPECT_EQ(value, "exact");
    EXPECT_TRUE(GetEnvironmentVariable("HALVERD_TEST_ACCENT", value));
    // The environment holds UTF-8, while the caller gets the value in the system code page.
    EXPECT_EQ(value, Utf8ToAnsi("caf\xC3\xA9"));
    // A variable set to nothing exists: the call succeeds, unlike the unset one below.
    EXPECT_TRUE(GetEnvironmentVariable("HALVERD_TEST_EMPTY", value));
    EXPECT_EQ(value, "");
    // The cast is needed because the list's element type cannot be deduced from strings mixed with
    // a bare nullptr.
    for (const char* name : {"HALVERD_TEST_UNSET", "", static_cast<const char*>(nullptr)}) {
        // The old content must be gone after a failure, so a caller cannot mistake it for the
        // variable's value.
        value = "left";
        SetLastError(0);
        EXPECT_FALSE(GetEnvironmentVariable(name, value));
        EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
        EXPECT_EQ(value, "");
    }
}
