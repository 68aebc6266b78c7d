/*
 * Drives the disc reader over folders written to a temporary place: a sound disc must give back
 * its header and paths, a broken one an error code and the file it concerns. A second group builds
 * a compressed disc in memory, writes it out and fetches blocks through the access table; its
 * tests must call Write first, because that opens the header file and loads the table the reads
 * use. The last test feeds damaged copies of one good header file to the reader, from a fixed seed
 * so that a failure can be repeated.
 */
#include <gtest/gtest.h>

#include "disc_fixture.h"
#include "support/test_roots.h"
#include "virtual/format/header_file.h"
#include "virtual/format/rle_codec.h"

#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace disctest;
using halverd::test::TempDir;
using halverd::test::WriteFile;

namespace {

// A disc with one track whose data is in a file named by a VDAltRecord.
Bytes AltDisc(const std::string& name, const Bytes& record)
{
    MirelHeader h = DataDisc(name);
    // The track keeps the offset DataDisc gave it, just behind the header, and the record is
    // appended exactly there.
    h.Tracks[0].Storage = STORAGE_ALT_FILE;
    Bytes all = h.Bytes();
    all.insert(all.end(), record.begin(), record.end());
    return all;
}

Bytes AltRecordBytes(const std::string& path)
{
    Bytes r(2048);
    VDAltRecord(path).Write(r.data());
    return r;
}

} // namespace

TEST(DiscReader, ReadsASoundDisc)
{
    TempDir dir;
    std::string folder = dir / "Good";
    WriteDisc(folder, AltDisc("Good", AltRecordBytes("/data/disc.iso")));
    DiscInfo info;
    DiscError error;
    ASSERT_TRUE(ReadDiscInfo(folder, info, error)) << std::hex << error.Code << " " << error.File;
    EXPECT_EQ(info.HeaderPath, folder + "/DISCINFO.QMR");
    EXPECT_EQ(info.Header.DiscName(), "Good");
    // FileSize is the size of the header file, here 4096 of header and 2048 of record, not the
    // size of the image the record names.
    EXPECT_EQ(info.FileSize, 4096u + 2048);
    ASSERT_EQ(info.AltPaths.size(), 1u);
    EXPECT_EQ(info.AltPaths[0], "/data/disc.iso");
    EXPECT_EQ(error.Code, 0u);
}

// Each broken disc gives its code and names the file concerned.
TEST(DiscReader, RefusesBrokenDiscsWithTheirCodeAndFile)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> make;
        std::uint32_t code;
        std::string file;   // relative to the folder; "" for the folder itself
    };
    // Changes fields before the header is turned into bytes. The inner lambda holds change by
    // value because it runs in the loop below, long after this call has returned.
    auto header = [](std::function<void(MirelHeader&)> change) {
        return [change](const std::string& f) {
            MirelHeader h = DataDisc("Disc");
            change(h);
            WriteDisc(f, h.Bytes());
        };
    };
    auto image = [](std::function<void(Bytes&)> change) {
        return [change](const std::string& f) {
            Bytes b = DataDisc("Disc").Bytes();
            change(b);
            WriteDisc(f, b);
        };
    };
    Bytes unterminated(2048, 0);
    for (int i = 128; i < 128 + 260; ++i)
        unterminated[i] = 'a';
    const std::vector<Case> cases = {
        {"missing folder", [](const std::string&) {}, VDERR_UNREACHABLE, ""},
        {"folder without header", [](const std::string& f) { ::mkdir(f.c_str(), 0755); },
         VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"marker file", [](const std::string& f) {
             // The header is a good one, so the refusal comes from the marker alone, and the error
             // names the marker.
             WriteDisc(f, DataDisc("Disc").Bytes());
             WriteFile(f + "/DISCINFO.MNG", "");
         }, VDERR_NOT_A_DISC, "/DISCINFO.MNG"},
        {"empty header file", image([](Bytes& b) { b.clear(); }), VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"truncated header", image([](Bytes& b) { b.resize(4000); }), VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"wrong magic", image([](Bytes& b) { b[11] = '_'; }), VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"version 256", header([](MirelHeader& h) { h.Version = 256; }), VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"track count 100", header([](MirelHeader& h) { h.TrackCount = 100; }), VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"block size 4096", header([](MirelHeader& h) { h.Tracks[0].BlockSize = 4096; }),
         VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"compressed track past the table", [](const std::string& f) {
             MirelHeader h = DataDisc("Disc");
             h.LayOutOptionalBlocks(true, false, false, false);
             // 20 blocks from 359990 end at 360010, beyond the 360000 entries of the table. The
             // table itself is complete, so the range is the one fault.
             h.Tracks[0].Start = 359990;
             WriteDisc(f, h.Bytes(), Bytes(ACCESS_TABLE_BYTES, 0));
         }, VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"compressed without its table in the file", [](const std::string& f) {
             MirelHeader h = DataDisc("Disc");
             h.LayOutOptionalBlocks(true, false, false, false);
             WriteDisc(f, h.Bytes(), Bytes(1000, 0));
         }, VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"compressed flag without a table offset", header([](MirelHeader& h) { h.Status |= DISC_COMPRESSED; }),
         VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"error map offset inside the header", header([](MirelHeader& h) { h.ErrMapOffset = 100; }),
         VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"alt record without terminator", [&](const std::string& f) { WriteDisc(f, AltDisc("Disc", unterminated)); },
         VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"alt record cut short", [&](const std::string& f) {
             Bytes b = AltDisc("Disc", AltRecordBytes("x"));
             b.resize(b.size() - 1);
             WriteDisc(f, b);
         }, VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"alt record offset past the end", [](const std::string& f) {
             MirelHeader h = DataDisc("Disc");
             h.Tracks[0].Storage = STORAGE_ALT_FILE;
             // Added to 2048 in 32 bits this offset wraps to 0x700, which would look like a place
             // inside the file. The check has to hold for such a sum too.
             h.Tracks[0].Offset = 0xFFFFFF00u;
             WriteDisc(f, h.Bytes());
         }, VDERR_NOT_A_DISC, "/DISCINFO.QMR"},
        {"header file is a folder", [](const std::string& f) {
             ::mkdir(f.c_str(), 0755);
             ::mkdir((f + "/DISCINFO.QMR").c_str(), 0755);
         }, VDERR_HEADER_OPEN, "/DISCINFO.QMR"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string folder = dir / ("disc" + std::to_string(n++));
        c.make(folder);
        DiscInfo info;
        DiscError error;
        EXPECT_FALSE(ReadDiscInfo(folder, info, error)) << c.what;
        EXPECT_EQ(error.Code, c.code) << c.what << ": 0x" << std::hex << error.Code;
        EXPECT_EQ(error.File, folder + c.file) << c.what;
    }
}

TEST(DiscReader, UnreadableHeaderCannotBeOpened)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    std::string folder = WriteDisc(dir / "Locked", DataDisc("Locked").Bytes());
    ::chmod((folder + "/DISCINFO.QMR").c_str(), 0);
    DiscInfo info;
    DiscError error;
    EXPECT_FALSE(ReadDiscInfo(folder, info, error));
    EXPECT_EQ(error.Code, VDERR_HEADER_OPEN);
}

TEST(DiscReader, FolderPathTooLongForItsFilesIsUnreachable)
{
    TempDir dir;
    std::string folder = dir.path();
    // Ends with at least 250 characters, and /DISCINFO.QMR adds 13, which passes the limit of 259.
    // The file is really written, so the refusal comes from the length and not from a missing
    // header.
    while (folder.size() < 250)
        folder += "/abcdefghij";
    ASSERT_TRUE(WriteFile(folder + "/DISCINFO.QMR", AsString(DataDisc("abcdefghij").Bytes())));
    DiscInfo info;
    DiscError error;
    EXPECT_FALSE(ReadDiscInfo(folder, info, error));
    EXPECT_EQ(error.Code, VDERR_UNREACHABLE);
    EXPECT_EQ(error.File, folder);
}

TEST(DiscReader, HeaderLoadRunsTheUpgradeEvenOnAShortRead)
{
    TempDir dir;
    Bytes image = DataDisc("Short").Bytes();
    image[12] = 18;   // version 18
    image[13] = 0;
    // 200 bytes still hold the version and the name but not the whole header. Load returns false
    // and yet leaves version 27 and the name behind, so its result has to be checked before the
    // fields are used.
    image.resize(200);
    WriteDisc(dir / "Short", image);
    MirelHeader h;
    EXPECT_FALSE(h.Load(dir / "Short"));
    EXPECT_EQ(h.Version, 27);
    EXPECT_EQ(h.DiscName(), "Short");
    EXPECT_FALSE(h.Load(dir / "Missing"));
}

// A compressed disc as the copier lays it out: block table, then records.
class CompressedDisc : public ::testing::Test {
protected:
    void SetUp() override
    {
        header_ = DataDisc("Packed", 4);
        header_.LayOutOptionalBlocks(true, false, false, false);
        // Track 2 begins at address 4, right after the four blocks of the first, so an address is
        // also the index into blocks_. Its 2448-byte blocks put a second size through the codec.
        header_.TrackCount = 2;
        header_.Tracks[1] = {.Index = 1, .Mode = TRACK_MODE1, .Session = 1, .Number = 2,
                             .BlockSize = 2448, .Start = 4, .Count = 2};
        blocks_.push_back(Bytes(2048, 0));                       // pair-coded
        Bytes noise(2048);
        std::mt19937 rng(7);
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(rng());
        blocks_.push_back(noise);                                // stored
        blocks_.push_back(Bytes(2048, 0x55));
        blocks_.push_back(Bytes(2048, 0x66));
        Bytes raw(2448);
        for (auto& b : raw)
            b = static_cast<std::uint8_t>(rng());
        blocks_.push_back(raw);                                  // stored 2448-byte block
        blocks_.push_back(Bytes(2448, 1));
        Bytes table(ACCESS_TABLE_BYTES, 0);
        Bytes records;
        // Offsets in the table count from the start of the file. HeaderSize covers the header and
        // the table, so it is where the first record lies.
        std::uint32_t at = static_cast<std::uint32_t>(header_.HeaderSize);
        for (std::size_t a = 0; a < blocks_.size(); ++a) {
            // The packed form may be two bytes longer than the block; afterwards the record is cut
            // to the length it states about itself.
            Bytes rec(blocks_[a].size() + 2);
            CompressSector(blocks_[a].data(), blocks_[a].size(), rec.data());
            rec.resize(RecordSize(rec.data()));
            // Must come before the insert: records.size() is the start of this record only until
            // its bytes are added.
            PokeU32(table, 4 * a, at + static_cast<std::uint32_t>(records.size()));
            records.insert(records.end(), rec.begin(), rec.end());
        }
        tail_ = table;
        tail_.insert(tail_.end(), records.begin(), records.end());
    }

    // Writes the disc (with the last record as given) and opens its header file.
    void Write(const Bytes& tail)
    {
        WriteDisc(dir_.path(), header_.Bytes(), tail);
        DiscError error;
        ASSERT_TRUE(file_.Open(dir_ / "DISCINFO.QMR", error));
        ASSERT_TRUE(ReadAccessTable(file_, header_, table_, error));
    }

    TempDir dir_;
    MirelHeader header_;
    std::vector<Bytes> blocks_;
    // What follows the header in the file: table, then records. A file offset less
    // MIREL_HEADER_SIZE is an index into it.
    Bytes tail_;
    HeaderFile file_;
    AccessTable table_;
};

TEST_F(CompressedDisc, EveryBlockReadsBack)
{
    Write(tail_);
    for (std::size_t a = 0; a < blocks_.size(); ++a) {
        Bytes out(blocks_[a].size());
        DiscError error;
        ASSERT_TRUE(ReadCompressedBlock(file_, table_, static_cast<std::int64_t>(a),
                                        static_cast<int>(out.size()), out.data(), error))
            << a;
        EXPECT_EQ(out, blocks_[a]) << a;
    }
}

TEST_F(CompressedDisc, BadRecordsAndAddressesFailWithTheHeaderFile)
{
    // Record of block 2 rewritten: nibble 0x2, and block 3: decodes to 2000 bytes.
    Bytes tail = tail_;
    std::uint32_t at2 = PeekU32(tail, 8) - MIREL_HEADER_SIZE;   // the tail starts after the header
    tail[at2 + 1] = 0x20;
    std::uint32_t at3 = PeekU32(tail, 12) - MIREL_HEADER_SIZE;
    // 48 fewer than 2048 gives 2000: the record can be decoded but does not fill the block.
    tail[at3 + 4] = static_cast<std::uint8_t>(tail[at3 + 4] - 48);   // last run shorter
    // Block 6 points two bytes before the end of the file: under 4 bytes at hand.
    PokeU32(tail, 4 * 6, MIREL_HEADER_SIZE + static_cast<std::uint32_t>(tail.size()) - 2);
    // Block 7 points past the end of the file.
    PokeU32(tail, 4 * 7, 0x3FFFFFF0);
    // The changes to the table have to be in place by now, since Write loads table_ from the file
    // and the reads do not look at the tail again.
    Write(tail);
    Bytes out(2448, 0xCC);
    // 1 << 40 becomes 0 when cut to 32 bits and would then fetch the good block 0, so the range
    // has to be checked at full width.
    const std::pair<std::int64_t, int> cases[] = {
        {2, 2048}, {3, 2048}, {6, 2048}, {7, 2048},
        {0, 2352},          // decodes to 2048, not the asked block size
        {0, 1000},          // not a block size of the format
        {-1, 2048}, {360000, 2048}, {1LL << 40, 2048},
    };
    for (auto [address, size] : cases) {
        DiscError error;
        EXPECT_FALSE(ReadCompressedBlock(file_, table_, address, size, out.data(), error))
            << address << "/" << size;
        EXPECT_EQ(error.Code, VDERR_NOT_A_DISC);
        EXPECT_EQ(error.File, dir_ / "DISCINFO.QMR");
    }
    DiscError error;
    EXPECT_TRUE(ReadCompressedBlock(file_, table_, 1, 2048, out.data(), error));
}

// Random and truncated header files: the reader must refuse or accept them, never crash
// or read outside what it holds.
TEST(DiscReader, SurvivesRandomAndTruncatedHeaderFiles)
{
    TempDir dir;
    std::mt19937 rng(42);
    MirelHeader base = DataDisc("Fuzz", 10);
    base.TrackCount = 3;
    base.Tracks[1] = {.Index = 1, .Mode = TRACK_AUDIO, .BlockSize = 2352, .Storage = STORAGE_ALT_FILE,
                      .Start = 10, .Count = 5};
    base.Tracks[1].Offset = 4096;
    base.Tracks[2] = {.Index = 2, .Mode = TRACK_MODE2, .BlockSize = 2336, .Start = 15, .Count = 5};
    Bytes good = base.Bytes();
    Bytes alt = AltRecordBytes("/somewhere/track.wav");
    good.insert(good.end(), alt.begin(), alt.end());
    int accepted = 0;
    for (int iteration = 0; iteration < 400; ++iteration) {
        Bytes file = good;
        // 0 to 11 changes, so some files stay intact and reach the accepting branch.
        int flips = static_cast<int>(rng() % 12);
        for (int k = 0; k < flips; ++k) {
            // Mostly the meaningful bytes: sizes, counts, track table, offsets.
            std::size_t at = rng() % 3 ? (rng() % 2 ? 140 + rng() % 16 : 896 + rng() % 96)
                                       : rng() % file.size();
            // About a third of the positions fall in 140 to 155, a third in 896 to 991 and the
            // rest anywhere. The new value may equal the old one.
            file[at] = static_cast<std::uint8_t>(rng());
        }
        if (iteration % 3 == 0)
            file.resize(rng() % (file.size() + 1));
        std::string folder = dir / ("f" + std::to_string(iteration));
        WriteDisc(folder, file);
        DiscInfo info;
        DiscError error;
        if (ReadDiscInfo(folder, info, error)) {
            ++accepted;
            ASSERT_TRUE(info.Header.IsValid());
            ASSERT_LE(info.Header.TrackCount, 99);
            ASSERT_EQ(info.AltPaths.size(), info.Header.TrackCount);
            // The good tracks cover 0 to 19, so this asks before the first and beyond the last as
            // well. The lookups have to survive whatever track table was accepted.
            for (int a = -2; a < 40; ++a)
                info.Header.GetTrack(a);
        } else {
            ASSERT_NE(error.Code, 0u);
            ASSERT_FALSE(error.File.empty());
        }
        // Run for refused files too, as these calls take a folder without asking ReadDiscInfo
        // first. Their results do not matter here, just that they return.
        IsHalverd(folder);
        MirelHeader loaded;
        loaded.Load(folder);
        loaded.OpenDisc();
        loaded.OpenSession();
    }
    // Without an accepted file the checks in the first branch would not have run at all.
    EXPECT_GT(accepted, 0);
}
