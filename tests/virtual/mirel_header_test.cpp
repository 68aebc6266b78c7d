/*
 * Checks the 4096-byte disc header both as raw bytes and as a MirelHeader. Images built by hand go
 * in through the constructor and come out through Bytes(), which pins the field offsets, the
 * upgrade of older versions and the survival of reserved bytes. Other tests change a header in
 * memory, by reopening it, laying out its optional blocks or setting its capacity, and check the
 * fields that result. The raw offsets rest on a track table that starts at byte 896 and has 99
 * entries of 32 bytes. The last tests fix which headers count as valid and which as mountable.
 */
#include <gtest/gtest.h>

#include "disc_fixture.h"
#include "support/test_roots.h"
#include "virtual/format/mirel_header.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace disctest;
using halverd::test::TempDir;

namespace {

// The fixture: offset -> expected byte.
std::map<std::size_t, std::uint8_t> LoadHexFixture(const std::string& name)
{
    // Only listed offsets get an entry, so a caller can tell a byte the fixture leaves out from
    // one it lists as zero.
    std::map<std::size_t, std::uint8_t> bytes;
    // A file that does not open gives an empty map and no error here; the size check in the
    // writing test catches that.
    std::ifstream in(std::string(VIRTUAL_TEST_FIXTURES) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::size_t offset = 0;
        char colon = 0;
        // The offset is read as decimal, since hex is switched on only for the values after the
        // colon. A row "16: 53 61" sets byte 16 to 0x53 and byte 17 to 0x61.
        s >> offset >> colon;
        unsigned v = 0;
        while (s >> std::hex >> v)
            bytes[offset++] = static_cast<std::uint8_t>(v);
    }
    return bytes;
}

// The header that the fixture file describes byte by byte. Both the writing and the reading test
// compare against it, so a change here needs the same change in the file.
MirelHeader FixtureHeader()
{
    MirelHeader h;
    h.SetDiscName("Sample Disc");
    // Has to come before the tracks are filled in, because the first track's Offset is taken from
    // the HeaderSize set here.
    h.LayOutOptionalBlocks(true, true, true, true);
    // Added with |= because the layout call has already set the compressed and CD-TEXT bits, which
    // a plain assignment would drop.
    h.Status |= DISC_CLOSED | DISC_AT_ONCE | DISC_FINALISED_SOURCE;
    h.SessionCount = 1;
    h.TrackCount = 2;
    h.NextWritableAddress = -1;
    h.OldCompressed = 57;
    // Assigning a braced value replaces the whole entry, and fields not named fall back to their
    // defaults. That is why Index is given again, and why entry 1 must say 1.
    h.Tracks[0] = {.Index = 0, .Mode = TRACK_MODE1, .Session = 1, .Number = 1,
                   .Offset = static_cast<std::uint32_t>(h.HeaderSize), .BlockSize = 2048,
                   .Start = 0, .Count = 300000};
    h.Tracks[1] = {.Index = 1, .Mode = TRACK_AUDIO, .Session = 1, .Number = 2, .BlockSize = 2352,
                   .Storage = STORAGE_WAVE_FILE, .Start = 300000, .Count = 1000};
    return h;
}

} // namespace

TEST(MirelHeader, WritesEveryFieldAtItsOffset)
{
    auto expected = LoadHexFixture("header_v28.hex");
    // Without this, a missing fixture would show up only as a puzzling mismatch at some offset.
    ASSERT_GT(expected.size(), 80u);
    Bytes image = FixtureHeader().Bytes();
    ASSERT_EQ(image.size(), 4096u);
    for (std::size_t i = 0; i < image.size(); ++i) {
        std::uint8_t want = 0;
        // A listed byte wins. Otherwise the first byte of a track entry must hold its index, so
        // offset 1056 wants (1056 - 896) / 32 = 5, and whatever else is unlisted must be zero.
        if (auto it = expected.find(i); it != expected.end())
            want = it->second;
        else if (i >= 896 && i < 896 + 99 * 32 && (i - 896) % 32 == 0)
            want = static_cast<std::uint8_t>((i - 896) / 32);
        ASSERT_EQ(image[i], want) << "at offset " << i;
    }
}

TEST(MirelHeader, ReadsEveryFieldFromItsOffset)
{
    Bytes image(4096, 0);
    for (int i = 0; i < 99; ++i)
        image[896 + 32 * i] = static_cast<std::uint8_t>(i);
    // Laid over the index bytes, so that a listed value wins, in the same order of precedence as
    // in the writing test.
    for (auto [offset, value] : LoadHexFixture("header_v28.hex"))
        image[offset] = value;
    MirelHeader h(image.data());
    EXPECT_EQ(h, FixtureHeader());
    EXPECT_EQ(h.DiscName(), "Sample Disc");
    EXPECT_EQ(h.Tracks[1].Start, 300000);
    EXPECT_EQ(h.Tracks[0].BlockSize, 2048);
    EXPECT_EQ(h.CountTracks(TRACK_AUDIO), 1);
    EXPECT_EQ(h.CountTracks(TRACK_DATA_BITS), 1);
    // A mask of 0 counts both tracks, while the two masks above pick out one track each.
    EXPECT_EQ(h.CountTracks(0), 2);
}

TEST(MirelHeader, KeepsReservedBytesOfACurrentHeaderThroughARoundTrip)
{
    Bytes image = FixtureHeader().Bytes();
    // Offsets 100 and 4090 lie in ranges that the upgrade from older versions clears (96-127 and
    // 4064-4095), so this holds only for a header that needs no upgrade.
    for (std::size_t at : {14u, 100u, 130u, 150u, 500u, 896u + 11, 896u + 25, 4090u})
        image[at] = 0xA5;
    EXPECT_EQ(MirelHeader(image.data()).Bytes(), image);
}

TEST(MirelHeader, ClearGivesTheEmptyDiscOfTheCurrentVersion)
{
    MirelHeader h = FixtureHeader();
    // Starts from a filled header, so that a field Clear() forgot would still show its old value.
    h.Clear();
    Bytes image = h.Bytes();
    EXPECT_EQ(PeekU32(image, 0), 4096u);
    EXPECT_EQ(h.MagicText(), "RVQUARN ");
    EXPECT_EQ(h.Version, 28);
    EXPECT_EQ(h.NextWritableAddress, -150);
    EXPECT_EQ(h.Capacity, 358875);
    EXPECT_EQ(h.DiscName(), "");
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(image[896 + 32 * i], i);
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(h.TrackCount, 0);
    EXPECT_TRUE(h.IsValid());
}

TEST(MirelHeader, DiscNameIsBoundedEvenWithoutItsTerminator)
{
    Bytes image = MirelHeader().Bytes();
    // Fills the name's 80 bytes from offset 16 and the 32 bytes after them, so no zero byte is
    // near to end the text. Reading must stop by itself at 79 characters.
    for (int i = 16; i < 96 + 32; ++i)
        image[i] = 'x';
    MirelHeader h(image.data());
    EXPECT_EQ(h.DiscName(), std::string(79, 'x'));
    h.SetDiscName(std::string(200, 'y'));
    EXPECT_EQ(h.DiscName(), std::string(79, 'y'));
    // Byte 95, the last of the name, stays zero however long the given name is.
    EXPECT_EQ(h.Bytes()[16 + 79], 0);
}

// Older headers are upgraded on reading: each row builds a raw image of one version.
TEST(MirelHeader, UpgradesOlderVersions)
{
    // poke alters an otherwise zeroed image that already has its size, magic and version; check
    // then looks at the header read from it.
    struct Case {
        const char* what;
        std::uint16_t version;
        std::function<void(Bytes&)> poke;
        std::function<void(const MirelHeader&)> check;
    };
    // A header size of 1444096, which leaves room for the 1440000-byte access table behind the
    // fixed 4096 bytes.
    const std::uint32_t withTable = 4096 + 1440000;
    std::vector<Case> cases = {
        {"v18 old compression without table bytes stays plain", 18,
         [](Bytes& b) { b[148] = 1; },
         [](const MirelHeader& h) {
             // Byte 148 asks for compression, but a header of 4096 bytes has no room for a table,
             // so the disc is read as plain.
             EXPECT_FALSE(h.IsCompressed());
             EXPECT_EQ(h.AccessTableOffset, 0u);
             // The upgrade stops at 27, not at the current 28.
             EXPECT_EQ(h.Version, 27);
         }},
        {"v18 old compression with table bytes becomes compressed", 18,
         [&](Bytes& b) { b[148] = 1; PokeU32(b, 0, withTable); },
         [](const MirelHeader& h) {
             EXPECT_TRUE(h.IsCompressed());
             EXPECT_EQ(h.AccessTableOffset, 4096u);
             EXPECT_EQ(h.Version, 27);
         }},
        {"v18 old start offsets are added and cleared", 18,
         [](Bytes& b) {
             // Bytes 12 and 20 of an entry are its start and a signed 16-bit offset: 1000 + (-150)
             // gives 850. The offset is then zeroed, or the next reading would add it again.
             PokeU32(b, 896 + 12, 1000);
             PokeU16(b, 896 + 20, static_cast<std::uint16_t>(-150));
             // The last entry, 98, shows that the step runs to the end of the table: 5 + 7 = 12.
             PokeU32(b, 896 + 98 * 32 + 12, 5);
             PokeU16(b, 896 + 98 * 32 + 20, 7);
         },
         [](const MirelHeader& h) {
             EXPECT_EQ(h.Tracks[0].Start, 850);
             EXPECT_EQ(h.Tracks[0].OldOffset, 0);
             EXPECT_EQ(h.Tracks[98].Start, 12);
             EXPECT_EQ(h.Tracks[98].OldOffset, 0);
         }},
        {"v18 old start offsets that would overflow stop at the field's limits", 18,
         [](Bytes& b) {
             // 2147451008 + 32767 is 2147483775, which is 128 above INT32_MAX, so the start stops
             // at that limit.
             PokeU32(b, 896 + 12, 2147451008u);
             PokeU16(b, 896 + 20, 32767);
             // Read as signed this is -2147483632, and adding -32768 would pass INT32_MIN.
             PokeU32(b, 896 + 32 + 12, 0x80000010u);
             PokeU16(b, 896 + 32 + 20, static_cast<std::uint16_t>(-32768));
         },
         [](const MirelHeader& h) {
             EXPECT_EQ(h.Tracks[0].Start, INT32_MAX);
             EXPECT_EQ(h.Tracks[1].Start, INT32_MIN);
         }},
        {"v19 keeps old start offsets", 19,
         [](Bytes& b) { PokeU32(b, 896 + 12, 1000); PokeU16(b, 896 + 20, 10); b[148] = 1; PokeU32(b, 0, 5000); },
         [](const MirelHeader& h) {
             // The start stays 1000 rather than 1010: adding the old offset is a step for version
             // 18, not for 19.
             EXPECT_EQ(h.Tracks[0].Start, 1000);
             EXPECT_EQ(h.Tracks[0].OldOffset, 10);
             EXPECT_FALSE(h.IsCompressed());
         }},
        {"v20 audio entry gains the wave-file bit; bytes 96-127 cleared", 20,
         [](Bytes& b) { b[896 + 32 + 1] = TRACK_AUDIO; b[100] = 9; b[127] = 9; },
         [](const MirelHeader& h) {
             // Entry 1 was poked as audio and gains the bit; entry 0 has mode 0 and stays without
             // it.
             EXPECT_EQ(h.Tracks[1].Storage, STORAGE_WAVE_FILE);
             EXPECT_EQ(h.Tracks[0].Storage, 0);
             EXPECT_EQ(h.Version, 27);
             Bytes out = h.Bytes();
             for (int i = 96; i < 128; ++i)
                 EXPECT_EQ(out[i], 0) << i;
         }},
        {"v22 keeps bytes 96-127 but clears 4064-4095 and rewrites indexes", 22,
         [](Bytes& b) {
             // Byte 100 lies in the range that a version 20 header loses, and here it must
             // survive. The other pokes fall in the tail at 4064-4095 or replace an index.
             b[100] = 9;
             PokeU32(b, 4068, 77);
             PokeU32(b, 4076, 88);
             b[4090] = 3;
             b[896 + 5 * 32] = 44;
         },
         [](const MirelHeader& h) {
             Bytes out = h.Bytes();
             EXPECT_EQ(out[100], 9);
             for (int i = 4064; i < 4096; ++i)
                 EXPECT_EQ(out[i], 0) << i;
             EXPECT_EQ(h.Tracks[5].Index, 5);
         }},
        {"v26 compressed gets its table at 4096 and no CD-TEXT", 26,
         [](Bytes& b) { PokeU16(b, 140, DISC_COMPRESSED | DISC_CDTEXT); PokeU32(b, 4064, 9999); PokeU32(b, 4068, 5000); },
         [](const MirelHeader& h) {
             // The stored table offset 9999 gives way to 4096, and the CD-TEXT offset 5000 is
             // dropped although its status bit is set.
             EXPECT_EQ(h.AccessTableOffset, 4096u);
             EXPECT_EQ(h.CdTextOffset, 0u);
             EXPECT_EQ(h.Version, 27);
         }},
        {"v27 needs no step", 27,
         [](Bytes& b) { PokeU32(b, 4068, 5000); b[896 + 1] = TRACK_AUDIO; b[896 + 5 * 32] = 44; b[100] = 9; },
         [](const MirelHeader& h) {
             // Much the same pokes that older versions have corrected are left alone here: the
             // CD-TEXT offset stays, the audio entry gains no wave-file bit and index 44 is kept.
             EXPECT_EQ(h.CdTextOffset, 5000u);
             EXPECT_EQ(h.Tracks[0].Storage, 0);
             EXPECT_EQ(h.Tracks[5].Index, 44);
             EXPECT_EQ(h.Version, 27);
             EXPECT_EQ(h.Bytes()[100], 9);
         }},
        {"v28 needs no step", 28,
         [](Bytes& b) { PokeU32(b, 4072, 6000); },
         [](const MirelHeader& h) {
             EXPECT_EQ(h.ErrMapOffset, 6000u);
             EXPECT_EQ(h.Version, 28);
         }},
        {"capacity 0 reads as 358875", 28, [](Bytes&) {},
         [](const MirelHeader& h) { EXPECT_EQ(h.Capacity, 358875); }},
        {"capacity kept when set", 10, [](Bytes& b) { PokeU32(b, 152, 1234); },
         [](const MirelHeader& h) { EXPECT_EQ(h.Capacity, 1234); }},
    };
    for (const Case& c : cases) {
        // The checks run inside lambdas that do not know their row, so the trace names it when one
        // fails.
        SCOPED_TRACE(c.what);
        Bytes image(4096, 0);
        PokeU32(image, 0, 4096);
        Poke(image, 4, {'R', 'V', 'Q', 'U', 'A', 'R', 'N', ' '});
        PokeU16(image, 12, c.version);
        // Runs after the common fields are set, so that a row can replace them, as those that poke
        // the header size at offset 0 do.
        c.poke(image);
        MirelHeader h(image.data());
        c.check(h);
        // An upgraded header is stable: reading it again changes nothing.
        Bytes once = h.Bytes();
        EXPECT_EQ(MirelHeader(once.data()).Bytes(), once);
    }
}

TEST(MirelHeader, ReopenRule)
{
    struct Case { std::uint16_t status; std::uint8_t sessions; std::int32_t expected; };
    // The data ends at block 300000. One session adds 11250 and more than one adds 6750, whether
    // there are two or three; a disc not written at once adds 2 more. So the last row gives 300000
    // + 6750 + 2 = 306752.
    const Case cases[] = {
        {DISC_CLOSED | DISC_AT_ONCE, 1, 311250},
        {DISC_CLOSED, 1, 311252},
        {DISC_CLOSED | DISC_AT_ONCE, 2, 306750},
        {DISC_CLOSED, 3, 306752},
    };
    for (const Case& c : cases) {
        MirelHeader h = DataDisc("D", 300000);
        h.Status = c.status;
        h.SessionCount = c.sessions;
        ASSERT_TRUE(h.OpenDisc());
        EXPECT_EQ(h.NextWritableAddress, c.expected) << c.status << "/" << int(c.sessions);
        EXPECT_FALSE(h.Status & DISC_CLOSED);
    }
}

TEST(MirelHeader, ReopenCountsFromTheLastEntryAndRefusesADiscWithoutTracks)
{
    MirelHeader h = DataDisc("D", 1000);
    h.TrackCount = 2;
    h.Tracks[1] = {.Index = 1, .Mode = TRACK_MODE1, .Number = 2, .BlockSize = 2048, .Start = 20000, .Count = 500};
    ASSERT_TRUE(h.OpenDisc());
    // Counts from the end of the last entry, 20000 + 500, and not from the 1500 blocks the two
    // tracks hold together.
    EXPECT_EQ(h.NextWritableAddress, 20500 + 11250);

    MirelHeader blank;
    // Closed and with one session, so the missing tracks are the only reason left to refuse. A
    // refused call must leave the header as it was.
    blank.Status = DISC_CLOSED;
    blank.SessionCount = 1;
    MirelHeader before = blank;
    EXPECT_FALSE(blank.OpenDisc());
    EXPECT_FALSE(blank.OpenSession());
    EXPECT_EQ(blank, before);
}

TEST(MirelHeader, OpenSessionOnlyOnAOneSessionDisc)
{
    MirelHeader h = DataDisc("D", 300000);
    h.Status = DISC_CLOSED;   // track at once
    ASSERT_TRUE(h.OpenSession());
    // Only the 2 blocks for a disc not written at once are added to 300000. The 11250 of
    // OpenDisc() is left out, since writing goes on in the same session.
    EXPECT_EQ(h.NextWritableAddress, 300002);
    // An exact comparison: the closed bit must be gone as well as the session bit set.
    EXPECT_EQ(h.Status, DISC_SESSION_OPEN);
    EXPECT_EQ(h.SessionCount, 0);

    MirelHeader two = DataDisc("D", 300000);
    two.SessionCount = 2;
    MirelHeader before = two;
    EXPECT_FALSE(two.OpenSession());
    EXPECT_EQ(two, before);
}

TEST(MirelHeader, ReopenedHeaderWrittenToAFolderReadsBack)
{
    TempDir dir;
    MirelHeader h = DataDisc("Reopen", 300000);
    WriteDisc(dir.path(), h.Bytes());
    MirelHeader loaded;
    ASSERT_TRUE(loaded.Load(dir.path()));
    ASSERT_TRUE(loaded.OpenDisc());
    // Overwrites the header in the same folder, so the last load proves that the reopened state
    // survives the trip through the file.
    WriteDisc(dir.path(), loaded.Bytes());
    MirelHeader again;
    ASSERT_TRUE(again.Load(dir.path()));
    EXPECT_EQ(again.NextWritableAddress, 311250);
    EXPECT_EQ(again.Status, DISC_AT_ONCE);
}

TEST(MirelHeader, TrackOfABlockAddress)
{
    MirelHeader h = DataDisc("D", 100);
    h.TrackCount = 3;
    h.Tracks[1] = {.Index = 1, .Mode = TRACK_AUDIO, .Number = 2, .BlockSize = 2352, .Start = 100, .Count = 50};
    h.Tracks[2] = {.Index = 2, .Mode = TRACK_AUDIO, .Number = 3, .BlockSize = 2352, .Start = 300, .Count = 10};
    // Blocks 150 to 299 lie between the second and third entries and count as the second's, so 299
    // gives 1. The last entry has no follower and ends at 310. The address 1 << 40 would become 0
    // if cut to 32 bits, and then wrongly find track 0.
    const std::pair<std::int64_t, int> cases[] = {
        {-1, -1}, {0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {309, 2}, {310, -1}, {1LL << 40, -1}};
    for (auto [address, track] : cases)
        EXPECT_EQ(h.GetTrack(address), track) << address;
    EXPECT_EQ(MirelHeader().GetTrack(0), -1);
}

TEST(MirelHeader, CapacityOfANewDisc)
{
    struct Case { std::int32_t asked; std::int32_t capacity; bool large; int split; };
    // Asking for 0 gives 358400, not the 358875 of a cleared header. Above 450000 the disc becomes
    // large with a shift of 17. Requests from 0x1000001 to 0x10FFFFF come down to 0x1000000, and
    // 0x1100000 is kept with a shift of 19.
    const Case cases[] = {
        {0, 358400, false, 0},
        {450000, 450000, false, 0},
        {450001, 450001, true, 17},
        {0x1000000, 0x1000000, true, 17},
        {0x1000001, 0x1000000, true, 17},
        {0x10FFFFF, 0x1000000, true, 17},
        {0x1100000, 0x1100000, true, 19},
    };
    for (const Case& c : cases) {
        MirelHeader h;
        h.SetNewCapacity(c.asked);
        EXPECT_EQ(h.Capacity, c.capacity) << c.asked;
        EXPECT_EQ((h.Status & DISC_LARGE) != 0, c.large) << c.asked;
        EXPECT_EQ(h.SplitShift, c.split) << c.asked;
    }
}

TEST(MirelHeader, OptionalBlocksFollowTheHeaderInOrder)
{
    MirelHeader h = DataDisc("Copy");
    h.LayOutOptionalBlocks(true, true, true, true);
    // Blocks follow one another without gaps: table at 4096, CD-TEXT at 1444096, error map at
    // 1460480, titles at 1516730, and the header ends at 1518330.
    EXPECT_EQ(h.AccessTableOffset, 4096u);
    EXPECT_EQ(h.CdTextOffset, 4096u + 1440000);
    EXPECT_EQ(h.ErrMapOffset, 4096u + 1440000 + 0x4000);
    EXPECT_EQ(h.TitlesOffset, 4096u + 1440000 + 0x4000 + 56250);
    EXPECT_EQ(h.HeaderSize, static_cast<std::int32_t>(4096 + 1440000 + 0x4000 + 56250 + 1600));
    EXPECT_EQ(h.Status & (DISC_COMPRESSED | DISC_CDTEXT), DISC_COMPRESSED | DISC_CDTEXT);

    // A second call lays everything out anew. Blocks left out get offset 0, the error map moves up
    // to 4096, and the status bits of the dropped blocks are cleared.
    h.LayOutOptionalBlocks(false, false, true, false);
    EXPECT_EQ(h.AccessTableOffset, 0u);
    EXPECT_EQ(h.ErrMapOffset, 4096u);
    EXPECT_EQ(h.HeaderSize, 4096 + 56250);
    EXPECT_FALSE(h.Status & (DISC_COMPRESSED | DISC_CDTEXT));
}

// Headers that cannot be followed safely are not discs.
TEST(MirelHeader, ValidityRefusals)
{
    // change is applied to a sound one-track disc, so a refusal comes from that row's change
    // alone.
    struct Case { const char* what; std::function<void(MirelHeader&)> change; bool valid; };
    const std::vector<Case> cases = {
        {"sound disc", [](MirelHeader&) {}, true},
        {"old magic", [](MirelHeader& h) { std::memcpy(h.Magic.data(), "RVMIREL ", 8); }, true},
        {"foreign magic", [](MirelHeader& h) { std::memcpy(h.Magic.data(), "RVQUARNX", 8); }, false},
        {"header size 4095", [](MirelHeader& h) { h.HeaderSize = 4095; }, false},
        {"negative header size", [](MirelHeader& h) { h.HeaderSize = -4096; }, false},
        {"track count 99", [](MirelHeader& h) {
             h.TrackCount = 99;
             for (auto& t : h.Tracks) t.BlockSize = 2352;
         }, true},
        {"track count 100", [](MirelHeader& h) { h.TrackCount = 100; }, false},
        {"track count 255", [](MirelHeader& h) { h.TrackCount = 255; }, false},
        {"block size 2449", [](MirelHeader& h) { h.Tracks[0].BlockSize = 2449; }, false},
        {"block size 0x7FFF", [](MirelHeader& h) { h.Tracks[0].BlockSize = 0x7FFF; }, false},
        {"block size -2048", [](MirelHeader& h) { h.Tracks[0].BlockSize = -2048; }, false},
        {"track declared by the drive, not yet written", [](MirelHeader& h) { h.Tracks[0].BlockSize = 0; }, true},
        {"sizes the drive stores as sent", [](MirelHeader& h) {
             // These unusual sizes are accepted on a plain disc; the next row shows that
             // compression makes 2056 unacceptable.
             h.TrackCount = 3;
             h.Tracks[0].BlockSize = 2056;
             h.Tracks[1] = {.BlockSize = 2332, .Start = 20, .Count = 5};
             h.Tracks[2] = {.BlockSize = 2324, .Start = 25, .Count = 5};
         }, true},
        {"compressed track of block size 2056", [](MirelHeader& h) {
             h.LayOutOptionalBlocks(true, false, false, false);
             h.Tracks[0].BlockSize = 2056;
         }, false},
        {"compressed track of block size 0", [](MirelHeader& h) {
             h.LayOutOptionalBlocks(true, false, false, false);
             h.Tracks[0].BlockSize = 0;
         }, false},
        {"block sizes 2336 and 2448", [](MirelHeader& h) {
             h.TrackCount = 2;
             h.Tracks[0].BlockSize = 2336;
             h.Tracks[1] = {.BlockSize = 2448, .Start = 20, .Count = 5};
         }, true},
        {"unused entry with a bad block size", [](MirelHeader& h) { h.Tracks[5].BlockSize = -7; }, true},
        {"compressed disc within the table", [](MirelHeader& h) {
             h.LayOutOptionalBlocks(true, false, false, false);
             // The table reaches 360000 blocks: 359000 + 1000 just fits, and the next row is one
             // block over.
             h.Tracks[0].Start = 359000;
             h.Tracks[0].Count = 1000;
         }, true},
        {"compressed track past the table", [](MirelHeader& h) {
             h.LayOutOptionalBlocks(true, false, false, false);
             h.Tracks[0].Start = 359000;
             h.Tracks[0].Count = 1001;
         }, false},
        {"compressed track at a negative address", [](MirelHeader& h) {
             h.LayOutOptionalBlocks(true, false, false, false);
             h.Tracks[0].Start = -1;
         }, false},
        {"compressed track with a huge count", [](MirelHeader& h) {
             h.LayOutOptionalBlocks(true, false, false, false);
             h.Tracks[0].Count = 0x7FFFFFFF;
         }, false},
        {"compressed disc with a wave track past the table", [](MirelHeader& h) {
             h.LayOutOptionalBlocks(true, false, false, false);
             h.TrackCount = 2;
             // This track runs to 364000, past the table, but its data is in a wave file, so the
             // limit does not apply to it.
             h.Tracks[1] = {.Mode = TRACK_AUDIO, .BlockSize = 2352, .Storage = STORAGE_WAVE_FILE,
                            .Start = 359000, .Count = 5000};
         }, true},
        {"plain disc past the table", [](MirelHeader& h) { h.Tracks[0].Start = 400000; }, true},
    };
    for (const Case& c : cases) {
        MirelHeader h = DataDisc("V");
        c.change(h);
        EXPECT_EQ(h.IsValid(), c.valid) << c.what;
        Bytes image = h.Bytes();
        // The check on raw bytes must reach the same verdict as IsValid() on the object.
        EXPECT_EQ(IsDiscHeader(image.data()), c.valid) << c.what;
    }
}

TEST(MirelHeader, VersionAbove255IsNotMounted)
{
    MirelHeader h = DataDisc("V");
    h.Version = 255;
    EXPECT_TRUE(h.IsMountable());
    // A header of version 256 is still a valid disc header; only mounting is refused, so the two
    // questions must stay separate.
    h.Version = 256;
    EXPECT_TRUE(h.IsValid());
    EXPECT_FALSE(h.IsMountable());
}
