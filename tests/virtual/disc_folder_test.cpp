/*
 * Checks how a disc folder is recognised and how the small fixed-size blocks of the format turn
 * into bytes and back. The folder tests write header files into a temporary folder and ask the
 * lookup functions about paths; the record, map, title and table tests work on memory buffers and
 * compare bytes at known offsets. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "disc_fixture.h"
#include "support/test_roots.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/header_file.h"
#include "virtual/format/vd_alt_record.h"
#include "virtual/format/vd_err_map.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace disctest;
using halverd::test::TempDir;
using halverd::test::WriteFile;

TEST(DiscFolder, HeaderFileLookupWithBothNames)
{
    TempDir dir;
    std::string folder = dir / "Both";
    WriteDisc(folder, DataDisc("Both").Bytes(), {}, DISCINFO_QMS);
    WriteDisc(folder, DataDisc("Other").Bytes(), {}, DISCINFO_QMR);
    // With both files present the two lookups prefer different names: this one the QMR, the next
    // the QMS. The discs inside carry different names so that the checks below show which file was
    // read.
    EXPECT_EQ(GetDiscInfoPath(folder), folder + "/DISCINFO.QMR");
    EXPECT_EQ(GetHeaderPath(folder), folder + "/DISCINFO.QMS");
    // The folder test reads the QMS header: its name matches the folder.
    EXPECT_TRUE(IsHalverdFolder(folder));
    MirelHeader h;
    ASSERT_TRUE(h.Load(folder));
    EXPECT_EQ(h.DiscName(), "Other");
}

TEST(DiscFolder, LookupFallsBackToTheSecondNameAndIgnoresCase)
{
    TempDir dir;
    std::string folder = dir / "Lower";
    EXPECT_EQ(GetDiscInfoPath(folder), folder + "/DISCINFO.QMR");   // nothing there yet
    WriteDisc(folder, DataDisc("Lower").Bytes(), {}, "discinfo.qms");
    EXPECT_EQ(GetDiscInfoPath(folder), folder + "/discinfo.qms");
    EXPECT_TRUE(IsHalverd(folder));
    EXPECT_TRUE(CheckHalverd(folder + "/discinfo.qms"));   // a file path means its folder
    EXPECT_TRUE(IsHalverdFolder(folder + "/"));
}

TEST(DiscFolder, FolderTestsRefuseWhatIsNotADisc)
{
    TempDir dir;
    Bytes bad = DataDisc("X").Bytes();
    bad[4] = 'X';
    struct Case { const char* what; std::function<void(const std::string&)> make; bool halverd; bool named; };
    // halverd expects a valid header under either file name; named expects in addition that the
    // disc name equals the folder name. The last case shows that a damaged QMS does not hide a
    // good QMR.
    const std::vector<Case> cases = {
        {"no folder", [](const std::string&) {}, false, false},
        {"empty folder", [](const std::string& f) { ::mkdir(f.c_str(), 0755); }, false, false},
        {"foreign magic", [&](const std::string& f) { WriteDisc(f, bad); }, false, false},
        {"short header", [](const std::string& f) { WriteDisc(f, Bytes(4095, 0)); }, false, false},
        {"valid but named otherwise", [](const std::string& f) { WriteDisc(f, DataDisc("Else").Bytes()); }, true, false},
        {"bad QMS, good QMR", [&](const std::string& f) {
             WriteDisc(f, bad, {}, DISCINFO_QMS);
             WriteDisc(f, DataDisc(DiscFolderName(f)).Bytes());
         }, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string folder = dir / ("case" + std::to_string(n++));
        c.make(folder);
        EXPECT_EQ(IsHalverd(folder), c.halverd) << c.what;
        EXPECT_EQ(IsHalverdFolder(folder), c.named) << c.what;
    }
}

TEST(DiscFolder, OwnFilesOfADisc)
{
    // tracks is the highest track number whose wave file still belongs to the disc: TRACK07.WAV is
    // owned with 7 or 99 and not with 6. One digit is not enough, so TRACK7.WAV fails even with 9.
    struct Case { const char* name; int tracks; bool own; };
    const Case cases[] = {
        {".", 0, true}, {"..", 0, true}, {"DISCDATA", 0, true}, {"DISCDATA.000", 0, true},
        {"discdata.rd0", 0, true}, {"DISCDATA.QS0", 0, true}, {"DISCINFO.QMR", 0, true},
        {"DISCINFO.QMS", 0, true}, {"discinfo.ico", 0, true}, {"DISCINFO.MNG", 5, false},
        {"TRACK07.WAV", 7, true}, {"TRACK07.WAV", 99, true}, {"TRACK07.WAV", 6, false},
        {"track00.wav", 0, true}, {"TRACK7.WAV", 9, false}, {"TRACKxx.WAV", 9, false},
        {"TRACK07.WMA", 9, false}, {"NOTES.TXT", 9, false}, {"DISCINF.QMR", 9, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDiscFileName(c.name, c.tracks), c.own) << c.name << " with " << c.tracks;
}

TEST(DiscFolder, FileNamesOfTheFormat)
{
    // Numbers that do not fit the name pattern give an empty string, not a longer name: 1000 needs
    // four digits where the part name has three, and tracks run from 1 to 99.
    EXPECT_EQ(DiscDataPartName(0), "DISCDATA.000");
    EXPECT_EQ(DiscDataPartName(127), "DISCDATA.127");
    EXPECT_EQ(DiscDataPartName(1000), "");
    EXPECT_EQ(DiscDataPartName(-1), "");
    EXPECT_EQ(TrackWaveName(1), "TRACK01.WAV");
    EXPECT_EQ(TrackWaveName(99), "TRACK99.WAV");
    EXPECT_EQ(TrackWaveName(100), "");
    EXPECT_EQ(TrackWmaName(5), "track05.wma");
    EXPECT_EQ(TrackWmaName(0), "");
}

TEST(DiscFolder, JoinsAreBoundedTo259Bytes)
{
    std::string path = "unchanged";
    std::string folder(259 - 13, 'f');   // folder + "/" + "DISCINFO.QMR" is exactly 259
    ASSERT_TRUE(JoinDiscPath(folder, DISCINFO_QMR, path));
    EXPECT_EQ(path.size(), 259u);
    // One letter more makes 260, so the join refuses and leaves the output string as it was. The
    // lookup passes the refusal on as an empty path.
    folder += 'f';
    path = "unchanged";
    EXPECT_FALSE(JoinDiscPath(folder, DISCINFO_QMR, path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(GetDiscInfoPath(folder), "");
    EXPECT_FALSE(IsHalverd(folder));
}

TEST(VDAltRecord, PathSitsAtByte128)
{
    VDAltRecord record("C:\\Images\\disc.iso");
    // The 0xEE filling shows that Write sets the whole 2048 bytes: each byte outside the 18 of the
    // path must come out zero, including byte 146, which ends the string.
    Bytes b(2048, 0xEE);
    record.Write(b.data());
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i >= 128 && i < 128 + 18)
            EXPECT_EQ(b[i], static_cast<std::uint8_t>("C:\\Images\\disc.iso"[i - 128]));
        else
            ASSERT_EQ(b[i], 0) << i;
    }
    VDAltRecord back;
    ASSERT_TRUE(back.Read(b.data(), b.size()));
    EXPECT_EQ(back.Path(), "C:\\Images\\disc.iso");
}

TEST(VDAltRecord, RefusesPathsThatDoNotFitAndRecordsWithoutTerminator)
{
    VDAltRecord record;
    // The path field has 260 bytes, one of them for the NUL, so 259 characters is the longest
    // path.
    EXPECT_TRUE(record.SetPath(std::string(259, 'p')));
    EXPECT_FALSE(record.SetPath(std::string(260, 'q')));
    EXPECT_EQ(record.Path(), std::string(259, 'p'));
    EXPECT_EQ(VDAltRecord(std::string(300, 'x')).Path(), "");

    Bytes b(2048, 0);
    for (int i = 128; i < 128 + 260; ++i)
        b[i] = 'z';
    VDAltRecord read;
    EXPECT_FALSE(read.Read(b.data(), b.size()));
    b[128 + 259] = 0;
    ASSERT_TRUE(read.Read(b.data(), b.size()));
    EXPECT_EQ(read.Path(), std::string(259, 'z'));
    EXPECT_FALSE(read.Read(b.data(), 2047));
}

TEST(VDErrMap, BitsRunsAndCopies)
{
    VDErrMap map;
    EXPECT_FALSE(map.HasData());
    EXPECT_FALSE(map.test(0));
    map.set(9);
    ASSERT_TRUE(map.HasData());
    EXPECT_EQ(map.Data()[1], 0x02);   // bit 1 of byte 1
    map.set(10);
    map.set(11);
    map.set(450000);                  // outside the map: ignored
    EXPECT_TRUE(map.test(10));
    EXPECT_FALSE(map.test(450000));
    EXPECT_FALSE(map.test(0xFFFFFFFFu));
    // Bits 9, 10 and 11 are set, so 3 is the length of the whole run around 10; counted from 10
    // onwards it would be 2.
    EXPECT_EQ(map.run_length(10), 3u);
    EXPECT_EQ(map.run_length(12), 0u);
    // The second argument is a count: 5 with 5 covers 5 to 9 and meets bit 9, 5 with 4 stops at 8.
    // A count of zero covers nothing, although bit 10 is set.
    EXPECT_TRUE(map.test(5, 5));
    EXPECT_FALSE(map.test(5, 4));
    EXPECT_FALSE(map.test(10, 0));
    map.set(449999);
    EXPECT_EQ(map.run_length(449999), 0u);   // the run reaches the end of the map

    VDErrMap copy;
    copy = map;
    EXPECT_TRUE(copy.test(11));
    VDErrMap empty;
    copy = empty;                      // a source without bytes clears the target's
    EXPECT_TRUE(copy.HasData());
    EXPECT_FALSE(copy.test(11));
    VDErrMap fresh;
    // 450000 bits take 56250 bytes, so 56249 is the last index. GetData supplies zeroed bytes even
    // for a map in which nothing was set.
    EXPECT_EQ(fresh.GetData()[56249], 0);
}

TEST(OptionalBlocks, TitlesAndTable)
{
    MirelTitles titles;
    ASSERT_TRUE(titles.SetCatalog("0123456789012"));
    ASSERT_TRUE(titles.SetIsrc(1, "JPXX01234567"));
    ASSERT_TRUE(titles.SetIsrc(99, "USABC9900001"));
    EXPECT_FALSE(titles.SetIsrc(100, "X"));
    EXPECT_FALSE(titles.SetCatalog(std::string(17, '1')));
    // The block is 100 fields of 16 bytes: the catalog number first, then ISRC n at 16 * n, so
    // track 99 starts at 1584.
    Bytes b(1600);
    titles.Write(b.data());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 13), "0123456789012");
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 28), "JPXX01234567");
    EXPECT_EQ(std::string(b.begin() + 1584, b.begin() + 1596), "USABC9900001");
    b[16 * 5] = 'A';
    for (int i = 1; i < 16; ++i)
        b[16 * 5 + i] = 'B';   // a full 16 bytes without NUL stays within its field
    MirelTitles back;
    ASSERT_TRUE(back.Read(b.data(), b.size()));
    EXPECT_EQ(back.Isrc(5), "A" + std::string(15, 'B'));
    EXPECT_EQ(back.Catalog(), "0123456789012");

    AccessTable table;
    Bytes raw(AccessTable::Bytes, 0);
    PokeU32(raw, 4 * 7, 0xC0001000);   // the top two bits are not part of the offset
    ASSERT_TRUE(table.Read(raw.data(), raw.size()));
    std::uint32_t offset = 0;
    ASSERT_TRUE(table.Get(7, offset));
    EXPECT_EQ(offset, 0x1000u);
    EXPECT_FALSE(table.Get(-1, offset));
    EXPECT_FALSE(table.Get(360000, offset));
    EXPECT_TRUE(table.Get(359999, offset));
    EXPECT_FALSE(table.Set(360000, 1));
    EXPECT_FALSE(table.Set(0, 0x40000000));
    EXPECT_FALSE(table.Read(raw.data(), raw.size() - 1));

    CdTextBlock cdText;
    // Three packs of 18 bytes fill 0 to 53, and the block is padded with zeros to 0x4000. One byte
    // over that size is refused and the packs stay as they were.
    Bytes packs(18 * 3, 0x8F);
    ASSERT_TRUE(cdText.Assign(packs.data(), packs.size()));
    EXPECT_EQ(cdText.Data().size(), 0x4000u);
    EXPECT_EQ(cdText.Data()[53], 0x8F);
    EXPECT_EQ(cdText.Data()[54], 0);
    Bytes tooMany(0x4001, 1);
    EXPECT_FALSE(cdText.Assign(tooMany.data(), tooMany.size()));
    EXPECT_EQ(cdText.Data()[0], 0x8F);
}
