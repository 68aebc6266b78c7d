/*
 * Checks how a disc kind is derived, from a name or from the modes of the tracks in a table, and
 * how tracks are probed from a drive. ScriptedDrive takes the place of hardware: it answers from
 * rows of TrackSpec and from public switches that a test flips between calls, and it counts reads
 * and subcode queries. Tests that need no drive fill their tables through AddTrack. The temporary
 * file test works on real files, since deletion is what it observes.
 */
#include "disc/aitem.h"
#include "disc/disckind.h"
#include "platform/fs.h"
#include "support/test_roots.h"
#include "tests/disc/test_drives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

using namespace disctest;

namespace {

// Start and length count blocks. The mode uses the track table's values, such as 0x08 for audio
// and 0x10 or 0x20 for data.
struct TrackSpec {
    int start, length, mode;
};

// A disc whose tracks, reads and sub-channel follow a table.
class ScriptedDrive : public TestDrive {
public:
    explicit ScriptedDrive(std::vector<TrackSpec> tracks) : tracks_(std::move(tracks)) {}
    int TrackCount() override { return static_cast<int>(tracks_.size()); }
    // Track numbers start at 1, so track t is row t - 1. A number outside the table gives -1 for
    // start and length and 0 for the mode instead of indexing past the vector.
    int TrackStart(int t) override { return Has(t) ? tracks_[t - 1].start : -1; }
    int TrackLength(int t) override { return Has(t) ? tracks_[t - 1].length : -1; }
    int TrackBlockMode(int t) override { return Has(t) ? tracks_[t - 1].mode : 0; }
    // Success depends on the block size in size_: 2448 needs subchannelReads and 2336 needs
    // mode2Reads, so a caller can find the usable sizes by trying them. The buffer is left
    // untouched, and a count other than 1 is refused.
    bool Read(int address, int count, void*) override
    {
        ++reads;
        if (size_ == 2448 && !subchannelReads)
            return false;
        if (size_ == 2336 && !mode2Reads)
            return false;
        return address >= 0 && count == 1 && address < unreadableFrom;
    }
    bool ReadSubChannel(int format, int track, void* buffer, int size) override
    {
        // The reply echoes the format in byte 4, flags valid text with 0x80 in byte 8 and holds
        // the text from byte 9. The longer text has 13 characters and ends at byte 21, inside the
        // 24. The copy is cut to the caller's size.
        std::uint8_t reply[24] = {};
        reply[4] = static_cast<std::uint8_t>(format);
        reply[8] = 0x80;
        const char* text = format == 3 ? "JPXX01234567" : "4901234567890";
        // Track 2 alone has a valid ISRC. The text is still copied for other tracks, so a caller
        // has to test the flag and not the text.
        if (format == 3 && track != 2)
            reply[8] = 0;
        std::memcpy(reply + 9, text, std::strlen(text));
        std::memcpy(buffer, reply, static_cast<std::size_t>(std::min<int>(size, sizeof reply)));
        return true;
    }
    int GetTrackAt(int address) override
    {
        ++subcodeQueries;
        if (lostSubcode)
            return 99;
        // Searches backwards, so the last track that starts at or before the address wins and a
        // gap belongs to the track before it. With tracks at 0 and 20150, address 20100 gives 1
        // although track 1 holds 20000 blocks.
        for (int t = TrackCount(); t >= 1; --t)
            if (address >= tracks_[t - 1].start)
                return t;
        return 1;
    }
    // Goes through GetTrackAt, so start and length lookups count as subcode queries too. With
    // lostSubcode set the track is 99, which is outside the test tables, and the result is -1.
    int GetTrackStartFromSubcode(int address) override { return TrackStart(GetTrackAt(address)); }
    int GetTrackLengthFromSubcode(int address) override { return TrackLength(GetTrackAt(address)); }
    bool IsReadableAfterTrack(int) override { return true; }
    bool HasAudioAfterTrack(int) override { return true; }
    bool IsMixedSessionToc() override { return true; }

    bool subchannelReads = false;
    bool mode2Reads = true;
    bool lostSubcode = false;
    // First address that fails to read. The default lies far above the tracks in these tests, so
    // reads are not limited by address.
    int unreadableFrom = 1 << 30;
    int reads = 0;
    int subcodeQueries = 0;

private:
    bool Has(int t) const { return t >= 1 && t <= static_cast<int>(tracks_.size()); }
    std::vector<TrackSpec> tracks_;
};

// Puts the track in session 1. The default pregap of 150 blocks is two seconds at 75 blocks a
// second.
CDTRACK* AddTrack(CDTRACKS& table, int mode, int length, int pregap = 150)
{
    CDTRACK t;
    t.BlockMode = static_cast<std::uint8_t>(mode);
    t.Length = length;
    t.Pregap = pregap;
    t.Session = 1;
    return table.AddTrackCopy(t);
}

} // namespace

TEST(DiscKind, FromName)
{
    // Matching respects case, so "audiocd" gives 0 like an unknown name. Text that begins with
    // digits gives their value and the rest is dropped, so "35abc" is 35.
    const struct {
        const char* text;
        std::int32_t kind;
    } cases[] = {
        {"AudioCd", 1}, {"Data", 2}, {"DataCd", 2}, {"MixCd", 0x13}, {"CdExtra", 0x23}, {"PhotoCd", 0x40},
        {"VideoCd", 0x80}, {"Blank", 0x10000}, {"BlankCd", 0x10000}, {"Magazine", 0x100000},
        {"Copy", 0x10000000}, {"CopyCd", 0x10000000}, {"35", 35}, {"35abc", 35}, {"audiocd", 0}, {"", 0},
        {"Unknown", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiscKindFromName(c.text), c.kind) << c.text;
}

TEST(TrackTable, KindFollowsTheTracks)
{
    // The order of tracks counts as well as their types. Data first with audio after it is mixed,
    // even if data follows again; audio first with data last is CD Extra; data between audio
    // tracks gives DISC_KIND_AUDIODATA.
    const struct {
        std::vector<int> modes;
        std::int32_t kind;
    } cases[] = {
        {{}, DISC_KIND_BLANK},
        {{0x08, 0x08}, DISC_KIND_AUDIO},
        {{0x10}, DISC_KIND_DATA},
        {{0x10, 0x08, 0x08}, DISC_KIND_MIXED},
        {{0x08, 0x08, 0x21}, DISC_KIND_CDEXTRA},
        {{0x10, 0x08, 0x10}, DISC_KIND_MIXED},
        {{0x08, 0x10, 0x08}, DISC_KIND_AUDIODATA},
    };
    for (const auto& c : cases) {
        CDTRACKS table;
        for (int m : c.modes)
            AddTrack(table, m, 100);
        table.Recount();
        EXPECT_EQ(table.DiscKind, c.kind) << c.modes.size();
    }
}

TEST(TrackTable, CountsIndexesAndLengths)
{
    CDTRACKS table;
    AddTrack(table, 0x10, 1000, 0);
    AddTrack(table, 0x08, 200, 0);
    AddTrack(table, 0x09, 300, 150);
    table.Item(2)->Session = 2;
    table.Recount();
    EXPECT_EQ(table.AudioTracks, 2);
    EXPECT_EQ(table.DataTracks, 1);
    EXPECT_EQ(table.Sessions, 2);
    EXPECT_EQ(table.HasPregap, 1);
    // Mode 0x09 is counted as audio along with 0x08, so the sum is 200 + 300. Mode 0 selects no
    // type and adds the data track's 1000 as well.
    EXPECT_EQ(table.TotalLength(0x08), 500);
    EXPECT_EQ(table.TotalLength(0), 1500);
    // Removes the one data track. The tracks behind it move down and are renumbered, and the kind
    // turns to audio without a call to Recount from here.
    ASSERT_TRUE(table.DeleteTrack(0));
    EXPECT_EQ(table.Item(1)->Index, 1);
    EXPECT_EQ(table.DiscKind, DISC_KIND_AUDIO);
    EXPECT_FALSE(table.DeleteTrack(5));
    EXPECT_EQ(table.LastTrack(), table.Item(1));

    // A kind set by hand survives the adding of a track. Clear resets it to 0, which differs from
    // blank: that value comes from Recount on an empty table.
    table.DiscKind = DISC_KIND_PHOTOCD;
    AddTrack(table, 0x10, 10);
    EXPECT_EQ(table.DiscKind, DISC_KIND_PHOTOCD);
    table.Clear();
    EXPECT_EQ(table.DiscKind, 0);
    EXPECT_EQ(table.Count(), 0);
    table.Recount();
    EXPECT_EQ(table.DiscKind, DISC_KIND_BLANK);
}

TEST(TrackTable, OnlyTheOwnerDeletesATemporaryFile)
{
    halverd::test::TempDir dir;
    std::string tmp, wav;
    ASSERT_TRUE(halverd::test::WriteFile(dir / "TRACK01.TMP", "x"));
    ASSERT_TRUE(halverd::test::WriteFile(dir / "TRACK01.WAV", "x"));
    ASSERT_TRUE(platform::HostToWinPath(dir / "TRACK01.TMP", tmp));
    ASSERT_TRUE(platform::HostToWinPath(dir / "TRACK01.WAV", wav));
    struct stat st;
    {
        // Copying a track drops TempFile, so two objects cannot both delete the file. The copy in
        // the table goes first, at Clear, and the file must still be there; it disappears when
        // owner leaves this block.
        CDTRACK owner;
        std::strcpy(owner.TempFile, tmp.c_str());
        CDTRACK copy(owner);
        EXPECT_EQ(copy.TempFile[0], '\0');
        CDTRACKS table;
        table.AddTrackCopy(owner);
        table.Clear();
        EXPECT_EQ(stat((dir / "TRACK01.TMP").c_str(), &st), 0);
    }
    EXPECT_NE(stat((dir / "TRACK01.TMP").c_str(), &st), 0);
    {
        // A .WAV path in TempFile survives even the track that holds it.
        CDTRACK wave;
        std::strcpy(wave.TempFile, wav.c_str());
    }
    EXPECT_EQ(stat((dir / "TRACK01.WAV").c_str(), &st), 0);
}

TEST(TrackTable, TrackIsProbedFromTheDrive)
{
    ScriptedDrive drive({{0, 1000, 0x08}, {11400, 5000, 0x20}});
    CDTRACK audio;
    audio.ReadFromDrive(&drive, 1);
    EXPECT_EQ(audio.BlockSize, 2352);
    EXPECT_EQ(audio.RawReadSize, 2352);
    EXPECT_EQ(audio.ReadableTail, 1);
    EXPECT_EQ(audio.ActiveTail, 1);
    EXPECT_EQ(audio.Isrc[0], '\0');

    // Reads of 2448 bytes now succeed, so the raw size rises from the 2352 seen above to 2448,
    // while the data block size stays at 2336.
    drive.subchannelReads = true;
    CDTRACK data;
    data.ReadFromDrive(&drive, 2);
    EXPECT_EQ(data.TocBlockMode, 0x20);
    EXPECT_EQ(data.BlockSize, 2336);
    EXPECT_EQ(data.RawReadSize, 2448);
    EXPECT_STREQ(data.Isrc, "JPXX01234567");
    // The drive answers yes for both tracks, yet the tail is set for the audio track and not for
    // the data track.
    EXPECT_EQ(data.ReadableTail, 0);
    EXPECT_EQ(drive.BlockSize(), 2336);   // the reading size is restored

    // With 2336 refused, the probe falls back to 2048. The object is used again, so the new result
    // must replace the earlier size. A null drive is accepted and leaves Drive null.
    drive.mode2Reads = false;
    data.ReadFromDrive(&drive, 2);
    EXPECT_EQ(data.BlockSize, 2048);
    EXPECT_EQ(data.ReadFromDrive(nullptr, 1).Drive, nullptr);
}

TEST(TrackTable, SubchannelScanFindsTheAudioTracks)
{
    // The rows leave gaps of 150 blocks: track 1 ends at 20000 with the next at 20150, and track 2
    // ends at 35150 with the next at 35300. The middle track reports its gap as pregap; the first
    // and last report 0.
    ScriptedDrive drive({{0, 20000, 0x08}, {20150, 15000, 0x08}, {35300, 3000, 0x08}});
    CDTRACKS table;
    ASSERT_TRUE(table.ReadTracksFromSubchannel(&drive));
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Item(0)->Start, 0);
    EXPECT_EQ(table.Item(0)->Length, 20000);
    EXPECT_EQ(table.Item(0)->Pregap, 0);
    EXPECT_EQ(table.Item(1)->Start, 20150);
    EXPECT_EQ(table.Item(1)->Length, 15000);
    EXPECT_EQ(table.Item(1)->Pregap, 150);
    EXPECT_EQ(table.Item(1)->FoundBySubchannel, 1);
    EXPECT_EQ(table.Item(2)->Pregap, 0);
    EXPECT_EQ(table.LastSessionStart, 35300);
    EXPECT_STREQ(table.Mcn, "4901234567890");
    EXPECT_STREQ(table.Item(1)->Isrc, "JPXX01234567");
    EXPECT_EQ(table.DiscClosed, 1);
    EXPECT_EQ(table.DiscKind, DISC_KIND_AUDIO);

    AITEMS items;
    ASSERT_TRUE(items.ReadTracksFromSubchannel(&drive));
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.Item(0)->Kind, AITEM_SUBCHANNEL_TRACK);
    EXPECT_STREQ(items.Item(0)->Caption, "(Q:)TEST DRIVE");
}

TEST(TrackTable, SubchannelScanThatNeverFindsItsTrackEnds)
{
    ScriptedDrive drive({{0, 20000, 0x08}, {20150, 15000, 0x08}, {35300, 3000, 0x08}});
    drive.lostSubcode = true;
    CDTRACKS table;
    EXPECT_FALSE(table.ReadTracksFromSubchannel(&drive));
    // Track 99 never matches the one being looked for, so the scan has to give up by itself. The
    // limit is 35300 / 75 + 2 = 472 queries, about one for a second of disc up to the last start.
    EXPECT_LE(drive.subcodeQueries, 35300 / 75 + 2);
}
