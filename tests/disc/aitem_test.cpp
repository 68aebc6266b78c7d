/*
 * Checks how audio items are made from wave files and disc tracks, and how a list of them handles
 * gaps, totals and temporary files. Test files are written on the host and handed over as Windows
 * paths. A track file is resolved through a drive lookup that reads two globals, so a test sets
 * these before installing the lookup and removes it before its local drive object ends. Ownership
 * of a temporary file is checked by letting items go out of scope and looking for the file on the
 * host.
 */
#include "disc/aitem.h"
#include "disc/disckind.h"
#include "disc/wave.h"
#include "platform/fs.h"
#include "support/test_roots.h"
#include "tests/disc/test_drives.h"
#include "tests/disc/wave_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace disctest;
using disc_test::PutLe;
using disc_test::Wave;

namespace {

class AudioFiles : public ::testing::Test {
protected:
    // Both checks are non-fatal, so a failure is reported but a path, possibly empty, is still
    // returned to the caller.
    std::string Put(const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE(halverd::test::WriteFile(dir_ / name, bytes));
        std::string win;
        EXPECT_TRUE(platform::HostToWinPath(dir_ / name, win));
        return win;
    }
    halverd::test::TempDir dir_;
};

// Track 1 ends at block 19850 and track 2 starts at 20000, which leaves 150 blocks between them.
// The block modes differ so that track 1 counts as audio and track 2 as data.
class AudioDisc : public TestDrive {
public:
    int TrackCount() override { return 2; }
    int TrackStart(int t) override { return t == 1 ? 0 : 20000; }
    int TrackLength(int t) override { return t == 1 ? 19850 : 5000; }
    int TrackBlockMode(int t) override { return t == 1 ? 0x08 : 0x10; }
    bool IsReadableAfterTrack(int) override { return true; }
};

AudioDisc* theDisc = nullptr;
char theLetter = 0;

DiscDrive* LookUp(char letter)
{
    return letter == theLetter ? theDisc : nullptr;
}

} // namespace

TEST_F(AudioFiles, WaveHeadersAndOddFiles)
{
    // Length is in blocks of 2352 bytes at 44100 Hz, and lower rates are scaled up first. 1176
    // bytes at 22050 Hz double to 2352, one block; 589 bytes at 11025 Hz become 2356, four bytes
    // over one block, so the length rounds up to 2.
    const struct {
        const char* what;
        std::string bytes;
        std::int16_t kind;
        std::int32_t length;
    } cases[] = {
        {"44100 Hz", Wave(44100, 2, 2352 * 3), AITEM_WAVE_FILE, 3},
        {"22050 Hz, one block of 1176 bytes", Wave(22050, 2, 1176), AITEM_WAVE_FILE, 1},
        {"11025 Hz, partial block", Wave(11025, 2, 589), AITEM_WAVE_FILE, 2},
        {"format size 18", Wave(44100, 2, 2352, 18), AITEM_WAVE_FILE, 1},
        {"mono", Wave(44100, 1, 2352), AITEM_NONE, 0},
        {"48000 Hz", Wave(48000, 2, 2352), AITEM_NONE, 0},
        {"short file", "RIFF", AITEM_NONE, 0},
        {"empty file", "", AITEM_NONE, 0},
    };
    for (const auto& c : cases) {
        AITEM item;
        item.SetFromFile(Put("t.wav", c.bytes).c_str());
        EXPECT_EQ(item.Kind, c.kind) << c.what;
        EXPECT_EQ(item.Length, c.length) << c.what;
    }
    // A header whose RIFF size disagrees with the file.
    std::string cut = Wave(44100, 2, 2352 * 3);
    // Losing the last 100 bytes keeps the file a wave but makes its length unknown, given as -1.
    cut.resize(cut.size() - 100);
    AITEM item;
    item.SetFromFile(Put("cut.wav", cut).c_str());
    EXPECT_EQ(item.Kind, AITEM_WAVE_FILE);
    EXPECT_EQ(item.Length, -1);
    // A size field that would put the samples inside the header.
    std::string odd = Wave(44100, 2, 16);
    std::memcpy(&odd[36], "LIST", 4);
    PutLe(odd, 36, 0xFFF0, 2);
    std::uint8_t head[WAVE_HEADER_BYTES] = {};
    std::memcpy(head, odd.data(), odd.size());
    EXPECT_EQ(WaveDataOffset(head), -1);
}

TEST_F(AudioFiles, TrackFileNeedsAKnownDrive)
{
    // Byte 22 holds the track number; beyond the two tags the rest stays zero.
    std::string cda(44, '\0');
    std::memcpy(&cda[0], "RIFF", 4);
    std::memcpy(&cda[8], "CDDAfmt ", 8);
    cda[22] = 1;
    const std::string path = Put("Track01.cda", cda);
    AITEM unknown;
    unknown.SetFromFile(path.c_str());
    EXPECT_EQ(unknown.Kind, AITEM_NONE);

    AudioDisc disc;
    theDisc = &disc;
    // The lookup answers for the drive letter of the temporary folder, because the track file is
    // found by the letter of its own path.
    theLetter = path[0];
    SetDiscDriveLookup(LookUp);
    AITEM item;
    item.SetFromFile(path.c_str());
    EXPECT_EQ(item.Kind, AITEM_CDDA_FILE);
    EXPECT_STREQ(item.Path, path.c_str());
    EXPECT_EQ(item.Drive, &disc);
    // The length comes from the drive's TrackLength for track 1, since the file itself carries
    // none.
    EXPECT_EQ(item.Length, 19850);
    EXPECT_STREQ(item.Caption, "(Q:)TEST DRIVE");
    EXPECT_EQ(item.ReadableTail, 1);
    cda[22] = 2;   // the data track
    // The item still holds track 1 here, so a refused file has to reset its kind.
    item.SetFromFile(Put("Track02.cda", cda).c_str());
    EXPECT_EQ(item.Kind, AITEM_NONE);
    AITEMS items;
    EXPECT_EQ(items.AddTrack(&disc, 2), nullptr);   // a data track
    ASSERT_NE(items.AddTrack(&disc, 1), nullptr);
    // The lookup is removed because disc is a local object and the global pointer would outlive
    // it.
    SetDiscDriveLookup(nullptr);
    theDisc = nullptr;
}

TEST(AudioItems, GapsAndTotals)
{
    AITEMS items;
    for (int i = 0; i < 3; ++i) {
        AITEM a;
        a.Kind = i == 0 ? AITEM_CDDA_TRACK : AITEM_WAVE_FILE;
        a.Length = 1000;
        // 77 appears in no expected value below, which shows that each pause is set anew.
        a.Pause = 77;
        items.AddItemCopy(a);
    }
    items.Item(0)->NoTrackGap = 1;
    items.Item(0)->ReadableTail = 1;
    items.ApplyTrackGaps();
    // Item 0 takes the 150 blocks after it into its own length, 1000 + 150, and item 1 then has no
    // pause. Item 2 keeps its pause because item 1 has no such flag.
    EXPECT_EQ(items.Item(0)->Length, 1150);
    EXPECT_EQ(items.Item(1)->Length, 1000);
    EXPECT_EQ(items.Item(0)->Pause, 150);
    EXPECT_EQ(items.Item(1)->Pause, 0);
    EXPECT_EQ(items.Item(2)->Pause, 150);

    AITEMS two;
    AITEM a;
    a.Length = 1000;
    two.AddItemCopy(a);
    two.AddItemCopy(a);
    // One gap of 150 lies between the two items, giving 2 * 1000 + 150; the pause before the first
    // item is not counted.
    EXPECT_EQ(two.TotalBlocks(false), 2150);
    EXPECT_EQ(two.TotalBlocks(true), 2000);
    // False is no failure here: the setting is on right afterwards, as the getter shows.
    EXPECT_FALSE(two.SetNoTrackGap(true));
    EXPECT_TRUE(two.GetNoTrackGap());
    EXPECT_EQ(two.TotalBlocks(false), 2000);
    EXPECT_TRUE(two.SwapItems(0, 1));
    // With two items, index 2 is one past the end.
    EXPECT_FALSE(two.DeleteItem(2));
}

TEST(AudioItems, CopiesNeverDeleteTheTemporaryFile)
{
    halverd::test::TempDir dir;
    ASSERT_TRUE(halverd::test::WriteFile(dir / "track.tmp", "pcm"));
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(dir / "track.tmp", win));
    struct stat st;
    {
        // The item never sets OwnsTempFile, yet its end removes the file: an item owns its
        // temporary file unless told otherwise.
        AITEM owner;
        std::strcpy(owner.TempFile, win.c_str());
        {
            AITEMS list;
            list.AddItemCopy(owner);
            EXPECT_EQ(list.Item(0)->OwnsTempFile, 0);
            // Both the list and its copy end at the next brace, and the file must survive them.
            AITEMS copy(list);
        }
        EXPECT_EQ(stat((dir / "track.tmp").c_str(), &st), 0);
        CDTRACK track;
        track.BlockMode = 0x08;
        std::strcpy(track.TempFile, win.c_str());
        track.OwnsTempFile = 0;
        // An item made from a track takes over the track's flag and must not claim the file.
        AITEM fromTrack(track);
        EXPECT_EQ(fromTrack.OwnsTempFile, 0);
    }
    // The owner has ended, and the file with it.
    EXPECT_NE(stat((dir / "track.tmp").c_str(), &st), 0);
}
