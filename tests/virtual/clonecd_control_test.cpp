// The CloneCD control file as real ones are written (CR LF, mixed case, INDEX 0 for
// pregaps) and as hostile ones may be, and the track table a disc gets from it.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "support/clonecd_image.h"
#include "virtual/clonecd_disc.h"

#include <string>
#include <vector>

using halverd::test::ToCrlf;

namespace {

TEST(CcdControl, ReadsTracksCatalogAndLeadOutWithEitherLineEnd)
{
    // The lead-out comes from the PLBA of the entry whose Point is 0xa2; the entry for point 0x01
    // follows with PLBA=0 and must not replace it. The second track's section is in lower case
    // with blanks around its key and value, and must read like the first.
    const std::string text = "[CloneCD]\nVersion=3\n[Disc]\nCATALOG=0123456789012\n"
                             "[Entry 0]\nPoint=0xa2\nPLBA=20000\n[Entry 1]\nPoint=0x01\nPLBA=0\n"
                             "[TRACK 1]\nMODE=1\nINDEX 1=0\n"
                             "[track 2]\n mode = 0 \nINDEX 0=850\nINDEX 1=1000\nISRC=JPXX01234567\n";
    for (const std::string& form : {text, ToCrlf(text)}) {
        CcdControl c;
        ASSERT_EQ(ParseCcdControl(form, c), CloneCdFault::None);
        EXPECT_EQ(c.Catalog, "0123456789012");
        EXPECT_EQ(c.LeadOut, 20000);
        ASSERT_EQ(c.Tracks.size(), 2u);
        EXPECT_EQ(c.Tracks[0].Mode, 1);
        // Track 1 gives no INDEX 0, and -1 says so; 0 would be a real block number.
        EXPECT_EQ(c.Tracks[0].Index0, -1);
        EXPECT_EQ(c.Tracks[0].Index1, 0);
        EXPECT_EQ(c.Tracks[1].Mode, 0);
        EXPECT_EQ(c.Tracks[1].Index0, 850);
        EXPECT_EQ(c.Tracks[1].Index1, 1000);
        EXPECT_EQ(c.Tracks[1].Isrc, "JPXX01234567");
    }
}

TEST(CcdControl, TheHighestTrackCountsAndOutOfRangeTracksAreRefused)
{
    struct Case {
        const char* text;
        CloneCdFault fault;
        std::size_t tracks;
    };
    // The highest number sets the size of the table, so sections 3 and 1 give three entries.
    // 4294967297 is 2^32 + 1 and would pass for track 1 if cut to 32 bits. Numbers below 1 make no
    // track. A fault leaves Tracks empty even where a good section came before the bad one.
    const Case cases[] = {
        {"[TRACK 3]\r\nMODE=1\r\n[TRACK 1]\r\nMODE=1\r\n", CloneCdFault::None, 3},   // track 2 as defaults
        {"[TRACK 99]\r\n", CloneCdFault::None, 99},
        {"[TRACK 100]\r\n", CloneCdFault::TrackNumberTooHigh, 0},
        {"[TRACK 1]\r\n[TRACK 4294967297]\r\n", CloneCdFault::TrackNumberTooHigh, 0},
        {"[CloneCD]\r\n[Disc]\r\n", CloneCdFault::NoTracks, 0},
        {"[TRACK 0]\r\n[TRACK -3]\r\n", CloneCdFault::NoTracks, 0},
        {"", CloneCdFault::NoTracks, 0},
    };
    for (const Case& c : cases) {
        CcdControl control;
        EXPECT_EQ(ParseCcdControl(c.text, control), c.fault) << c.text;
        EXPECT_EQ(control.Tracks.size(), c.tracks) << c.text;
    }
    CcdControl control;
    // The same section appears twice with different values for INDEX 1, and tracks 1 and 2 have no
    // section at all.
    ASSERT_EQ(ParseCcdControl("[TRACK 3]\r\nMODE=1\r\nINDEX 1=5\r\n[TRACK 3]\r\nINDEX 1=9\r\n", control),
              CloneCdFault::None);
    EXPECT_EQ(control.Tracks[1].Mode, -1);   // not given
    EXPECT_EQ(control.Tracks[1].Index1, 0);
    // Tracks 1 and 2 both lack a mode, yet the answer is 1 and not 0, so it must not be taken for
    // the first such index into Tracks.
    EXPECT_EQ(UnknownModeTrack(control), 1);
    EXPECT_EQ(control.Tracks[2].Index1, 5);   // the first of a name counts
}

// INDEX 1 comes before INDEX 0 in the arguments, against their order on the disc, so that a track
// without a pregap can leave the last one out.
CcdTrack Track(int mode, std::int64_t index1, std::int64_t index0 = -1)
{
    CcdTrack t;
    t.Mode = mode;
    t.Index1 = index1;
    t.Index0 = index0;
    return t;
}

// One row of the layout table: blocks is the length of the image, and counts holds the expected
// length of each track, left empty where a fault is expected.
struct LayoutCase {
    const char* what;
    std::vector<CcdTrack> tracks;
    std::int32_t blocks;
    CloneCdFault fault;
    std::vector<std::int32_t> counts;
};

TEST(CloneCdLayout, TracksEndWhereTheNextPregapBegins)
{
    // A track runs from its INDEX 1 to the next track's INDEX 0, or to the next INDEX 1 if there
    // is no pregap; the last one runs to the end of the image. In the first row track 1 gets 850 -
    // 0 = 850 blocks and track 2 gets 20000 - 1000 = 19000. A last track that starts at block 3000
    // of a 3000-block image would have no blocks, so it is refused.
    const LayoutCase cases[] = {
        {"data then audio after the usual pregap", {Track(1, 0), Track(0, 1000, 850)}, 20000, CloneCdFault::None,
         {850, 19000}},
        {"gapless audio keeps every block", {Track(0, 0), Track(0, 1000), Track(0, 2500)}, 3000, CloneCdFault::None,
         {1000, 1500, 500}},
        {"pregap as long as the track before", {Track(0, 0), Track(0, 1150, 1000)}, 2000, CloneCdFault::None,
         {1000, 850}},
        {"one track starting late", {Track(1, 150)}, 1000, CloneCdFault::None, {850}},
        {"decreasing INDEX 1", {Track(0, 0), Track(0, 2000), Track(0, 1500)}, 3000,
         CloneCdFault::IndexOutOfOrder, {}},
        {"equal INDEX 1", {Track(0, 0), Track(0, 0)}, 3000, CloneCdFault::IndexOutOfOrder, {}},
        {"INDEX 0 after INDEX 1", {Track(0, 0), Track(0, 1000, 1200)}, 3000, CloneCdFault::IndexOutOfOrder, {}},
        {"pregap reaching into the track before", {Track(0, 500), Track(0, 1000, 400)}, 3000,
         CloneCdFault::IndexOutOfOrder, {}},
        {"negative INDEX 1", {Track(0, -10)}, 3000, CloneCdFault::IndexOutOfOrder, {}},
        {"last track past the image", {Track(1, 0), Track(0, 3000)}, 3000, CloneCdFault::ImageShorterThanDisc, {}},
        {"middle track past the image", {Track(1, 0), Track(0, 5000), Track(0, 6000)}, 3000,
         CloneCdFault::ImageShorterThanDisc, {}},
        {"mode 3", {Track(3, 0)}, 3000, CloneCdFault::UnknownMode, {}},
        {"no mode", {Track(1, 0), Track(-1, 1000)}, 3000, CloneCdFault::UnknownMode, {}},
    };
    for (const LayoutCase& c : cases) {
        CcdControl control;
        control.Tracks = c.tracks;
        MirelHeader header;
        // A marker name: if it is still there after a fault, the layout did not set the caller's
        // disc name before refusing.
        header.SetDiscName("untouched");
        ASSERT_EQ(LayOutCloneCdDisc(control, c.blocks, "Disc", header), c.fault) << c.what;
        if (c.fault != CloneCdFault::None) {
            EXPECT_EQ(header.DiscName(), "untouched") << c.what;
            continue;
        }
        // Stops the test on a wrong track count, before the loop compares tracks that were not
        // laid out.
        ASSERT_EQ(header.TrackCount, c.counts.size()) << c.what;
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(header.Tracks[i].Count, c.counts[i]) << c.what << ", track " << i + 1;
            // Start is INDEX 1, so the pregap blocks belong to neither the track before nor this
            // one.
            EXPECT_EQ(header.Tracks[i].Start, c.tracks[i].Index1) << c.what;
        }
    }
}

TEST(CloneCdLayout, HeaderFieldsAndDataOffsets)
{
    CcdControl control;
    control.Tracks = {Track(1, 0), Track(0, 1000, 850), Track(2, 5000, 4850)};
    MirelHeader h;
    ASSERT_EQ(LayOutCloneCdDisc(control, 20000, "Mixed", h), CloneCdFault::None);
    EXPECT_EQ(h.HeaderSize, 61946);
    EXPECT_EQ(h.Status, 5);
    EXPECT_EQ(h.SessionCount, 1);
    EXPECT_EQ(h.TrackCount, 3);
    EXPECT_EQ(h.Capacity, 20000);
    EXPECT_EQ(h.NextWritableAddress, -150);
    EXPECT_EQ(h.ErrMapOffset, 4096u);
    EXPECT_EQ(h.TitlesOffset, 60346u);
    EXPECT_EQ(h.DiscName(), "Mixed");
    // Only data tracks take room in the header file. Track 1 moves the offset on by 850 * 2352
    // bytes; track 2 is audio with storage 1 and adds nothing, so track 3 has the same offset as
    // track 2. The counts are 850, 4850 - 1000 = 3850 and 20000 - 5000 = 15000. Index counts from
    // 0, Number from 1.
    const MirelTrack expected[] = {
        {.Index = 0, .Mode = 0x10, .Session = 1, .Number = 1, .Offset = 61946, .BlockSize = 2352, .Storage = 0,
         .Start = 0, .Count = 850},
        {.Index = 1, .Mode = 0x08, .Session = 1, .Number = 2, .Offset = 61946 + 850 * 2352, .BlockSize = 2352,
         .Storage = 1, .Start = 1000, .Count = 3850},
        {.Index = 2, .Mode = 0x21, .Session = 1, .Number = 3, .Offset = 61946 + 850 * 2352, .BlockSize = 2352,
         .Storage = 0, .Start = 5000, .Count = 15000},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.Tracks[i], expected[i]) << "track " << i + 1;
    EXPECT_EQ(h.Tracks[3].Index, 3);   // the rest as cleared

    control.LeadOut = 20001;   // the image ends before the disc's lead-out
    EXPECT_EQ(LayOutCloneCdDisc(control, 20000, "Mixed", h), CloneCdFault::ImageShorterThanDisc);
}

TEST(CloneCdDiscName, OneFolderNameThatFitsTheHeader)
{
    // The limit is in bytes: 79 pass and 80 do not. Separators, a colon, control characters and a
    // dot or blank at the end are refused, as are the two dot names, while a name in UTF-8 passes.
    const struct {
        std::string name;
        CloneCdFault fault;
    } cases[] = {
        {"Summer Live 2024", CloneCdFault::None},
        {std::string(79, 'a'), CloneCdFault::None},
        {std::string(80, 'a'), CloneCdFault::NameTooLong},
        {"\xE5\xA4\x8F", CloneCdFault::None},
        {"", CloneCdFault::NameInvalid},
        {".", CloneCdFault::NameInvalid},
        {"..", CloneCdFault::NameInvalid},
        {"..\\up", CloneCdFault::NameInvalid},
        {"../up", CloneCdFault::NameInvalid},
        {"a:b", CloneCdFault::NameInvalid},
        {"ends.", CloneCdFault::NameInvalid},
        {"ends ", CloneCdFault::NameInvalid},
        {"tab\there", CloneCdFault::NameInvalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCloneCdDiscName(c.name), c.fault) << c.name;
    // In Shift-JIS a trail byte may be a backslash; the character is a letter all the same.
    const std::string hyou = "\x95\x5C";
    // Under the default code page the second byte, 0x5C, is read as a backslash of its own.
    EXPECT_EQ(CheckCloneCdDiscName(hyou), CloneCdFault::NameInvalid);
    platform::SetSystemCodePage(platform::CP_JAPANESE);
    EXPECT_EQ(CheckCloneCdDiscName(hyou), CloneCdFault::None);
    // A backslash that follows the whole two-byte character is still a separator.
    EXPECT_EQ(CheckCloneCdDiscName(hyou + "\\x"), CloneCdFault::NameInvalid);
    // The code page outlives this test, so it is put back for the others. The checks above are
    // EXPECTs, which do not return on failure, so this line is still reached.
    platform::SetSystemCodePage(0);
}

} // namespace
