// Making the boot image from a floppy: the floppy is a device node or an image file
// named by HALVERD_FLOPPY. And the image file the settings remember.
#include "disc/bootcfg.h"
#include "disc/bootcfg2.h"
#include "disc_texts.h"
#include "platform/clock.h"
#include "platform/floppy.h"
#include "platform/fs.h"
#include "support/scoped_9x.h"
#include "support/test_roots.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace {

using disc_test::Exists;
using disc_test::Win;

using halverd::test::ReadFile;
using halverd::test::WriteFile;

// Each test gets a fresh file standing in for the floppy and a copy of its bytes in content,
// against which tracks and images are compared.
class BootCfgTest : public ::testing::Test {
protected:
    halverd::test::TempDir dir;
    // Built from dir, so it has to be declared after it.
    std::string floppy = dir / "fd0";
    std::string content;
    void SetUp() override
    {
        content.resize(FLOPPY_IMAGE_BYTES);
        // The index alone would repeat in each sector, since 512 is a multiple of 256. Adding 31
        // per sector makes neighbours differ: sector 0 starts with 0, sector 1 with 31, so a
        // misplaced sector shows.
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = char((i / 512) * 31 + i);
        ASSERT_TRUE(WriteFile(floppy, content));
        setenv("HALVERD_FLOPPY", floppy.c_str(), 1);
    }
    void TearDown() override { unsetenv("HALVERD_FLOPPY"); }
};

} // namespace

TEST_F(BootCfgTest, FloppyBecomesAnImageOfEveryTrackInOrder)
{
    std::vector<int> positions;
    FloppyReadFailure error;
    ASSERT_TRUE(ReadFloppyImage('A', Win(dir / "boot.img").c_str(),
                                [&](int position, int) { positions.push_back(position); return true; }, &error))
        << error.text;
    // 80 cylinders with two heads make 160 tracks, reported as positions up to 159.
    EXPECT_EQ(positions.size(), 160u);
    EXPECT_EQ(positions.back(), 159);
    EXPECT_TRUE(ReadFile(dir / "boot.img") == content);
}

TEST_F(BootCfgTest, CancelAndReadErrorsLeaveNoImage)
{
    FloppyReadFailure error;
    // Drive 1 is the same as 'A'. The callback returns false at position 3, which cancels the copy
    // after some tracks were read.
    EXPECT_FALSE(ReadFloppyImage(1, Win(dir / "boot.img").c_str(), [](int position, int) { return position < 3; },
                                 &error));
    EXPECT_FALSE(Exists(dir / "boot.img"));

    // A floppy that ends early fails at the first track it cannot give.
    ASSERT_TRUE(WriteFile(floppy, content.substr(0, 18 * 512 * 5)));
    // Five whole tracks are left, positions 0 to 4. Position 5 is cylinder 5 / 2 = 2, head 5 % 2 =
    // 1. The progress callback may be null.
    EXPECT_FALSE(ReadFloppyImage(1, Win(dir / "boot.img").c_str(), nullptr, &error));
    EXPECT_EQ(error.kind, FloppyReadFailure::READ);
    EXPECT_EQ(error.cylinder, 2);
    EXPECT_EQ(error.head, 1);
    EXPECT_NE(error.text.find("cylinder 2, head 1"), std::string::npos) << error.text;
    EXPECT_FALSE(Exists(dir / "boot.img"));

    // This path names no file, so the floppy cannot even be opened.
    setenv("HALVERD_FLOPPY", (dir / "none").c_str(), 1);
    EXPECT_FALSE(ReadFloppyImage(1, Win(dir / "boot.img").c_str(), nullptr, &error));
    EXPECT_FALSE(Exists(dir / "boot.img"));
}

TEST_F(BootCfgTest, DiskIoOpensOnceAndReusesFreshParameters)
{
    platform::ScopedManualClock clock;
    RVDiskIo disk;
    ASSERT_TRUE(disk.Open('A'));
    // An open disk refuses a second Open; after Close, at the end of the test, it can be opened
    // again.
    EXPECT_FALSE(disk.Open('A'));
    EXPECT_EQ(disk.Drive, 1);
    const int requests = disk.Requests;
    // Zero makes the kept parameters count as old. The first call below then asks the drive and
    // the second is answered from what was kept, hence one more request.
    disk.ParametersTime = 0;
    ASSERT_TRUE(disk.GetDeviceParameters());
    ASSERT_TRUE(disk.GetDeviceParameters());
    EXPECT_EQ(disk.Requests, requests + 1);
    // Advancing the clock by 150 ages the parameters enough for another request.
    clock->Advance(150);
    ASSERT_TRUE(disk.GetDeviceParameters());
    EXPECT_EQ(disk.Requests, requests + 2);
    std::string track(18 * 512, '\0');
    ASSERT_TRUE(disk.ReadSectors(1, 1, track.data(), 18, 0));
    // Cylinder 1, head 1 is track 1 * 2 + 1 = 3, so its bytes start after three tracks of 18
    // sectors.
    EXPECT_EQ(track, content.substr(3 * 18 * 512, 18 * 512));
    EXPECT_TRUE(disk.Close());
    EXPECT_TRUE(disk.Open(1));
}

// Windows 9x reads a track again after a passing fault of the medium, three tries in
// all; a drive that is not ready, or NT, fails at once.
TEST_F(BootCfgTest, AReadIsTriedAgainOnlyForPassingFaultsOnWindows9x)
{
    // Each request uses up one fault from the list, and error is the code of the last try. With
    // 0x1E then 0x15 the first is tried again and the second ends the read, so two requests and
    // 0x15 remain.
    struct Case {
        bool win9x;
        std::vector<platform::DWORD> faults;
        bool read;
        int requests;
        std::int32_t error;
    } cases[] = {
        {true, {0x15}, false, 1, 0x15},
        {true, {0x17}, true, 2, 0},
        {true, {0x17, 0x17}, true, 3, 0},
        {true, {0x17, 0x17, 0x17}, false, 3, 0x17},
        {true, {0x05, 0x1F}, true, 3, 0},
        {true, {0x19, 0x1B, 0x1D}, false, 3, 0x1D},
        {true, {0x1E, 0x15}, false, 2, 0x15},
        {true, {platform::ERROR_CANTREAD}, false, 1, std::int32_t(platform::ERROR_CANTREAD)},
        {false, {0x17}, false, 1, 0x17},
    };
    // A clock that stands still keeps the parameters from ageing, which would add requests to the
    // counts.
    platform::ScopedManualClock clock;
    for (const Case& c : cases) {
        // Holding the flavour in an optional switches to Windows 9x for this pass when the case
        // wants it; it is undone when the pass ends.
        std::optional<halverd::test::Scoped9x> flavour;
        if (c.win9x)
            flavour.emplace();
        RVDiskIo disk;
        ASSERT_TRUE(disk.Open('A'));
        // The parameters just read stay fresh: only reads count below.
        const int requests = disk.Requests;
        platform::SetFloppyReadFaults(c.faults);
        std::string track(18 * 512, '\0');
        EXPECT_EQ(disk.ReadSectors(2, 0, track.data(), 18, 0), c.read) << c.win9x << " " << c.faults[0];
        EXPECT_EQ(disk.Requests - requests, c.requests) << c.win9x << " " << c.faults[0];
        if (c.read) {
            EXPECT_EQ(track, content.substr(4 * 18 * 512, 18 * 512));
        } else {
            EXPECT_EQ(disk.LastError, c.error) << c.win9x << " " << c.faults[0];
        }
        // Faults a failed read did not use up must not reach the next case.
        platform::SetFloppyReadFaults({});
    }
}

// A fault that stays makes no image on Windows 9x either, and names the error.
TEST_F(BootCfgTest, AFaultThatStaysEndsTheImageWithItsCode)
{
    halverd::test::Scoped9x flavour;
    // Three faults use up the three tries of the very first track, so the failure is at cylinder
    // 0.
    platform::SetFloppyReadFaults({0x17, 0x17, 0x17});
    FloppyReadFailure error;
    EXPECT_FALSE(ReadFloppyImage(1, Win(dir / "boot.img").c_str(), nullptr, &error));
    EXPECT_EQ(error.kind, FloppyReadFailure::READ);
    EXPECT_EQ(error.cylinder, 0);
    EXPECT_EQ(error.code, 0x17);
    EXPECT_FALSE(Exists(dir / "boot.img"));
    // Passing faults leave the image whole.
    platform::SetFloppyReadFaults({0x17, 0x1B});
    EXPECT_TRUE(ReadFloppyImage(1, Win(dir / "boot.img").c_str(), nullptr, &error)) << error.text;
    EXPECT_TRUE(ReadFile(dir / "boot.img") == content);
    platform::SetFloppyReadFaults({});
}

TEST(BootImage, TheImageFileIsRememberedInTheSettings)
{
    halverd::test::TestRoots roots;
    disc_test::UseTestTexts();
    // BootImagePath is a global. It is cleared here so that no earlier value counts, and again at
    // the end so that none is left for later tests.
    BootImagePath.clear();
    // With no image remembered the answer is a text from the language table, not an empty path.
    EXPECT_EQ(StoredBootImageFile(), "#152");
    UseBootImage("C:\\Boot\\floppy.img");
    EXPECT_EQ(BootImagePath, "C:\\Boot\\floppy.img");
    EXPECT_EQ(StoredBootImageFile(), "C:\\Boot\\floppy.img");
    BootImagePath.clear();
    ResetLanguage();
}
