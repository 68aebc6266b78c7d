// The program log's dumps of directory extents, path tables, track lists and CD-TEXT.
#include "common/rvlog2.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "disc/logdumps.h"
#include "platform/byteorder.h"
#include "platform/fs.h"
#include "support/test_roots.h"
#include "tests/disc/iso_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

namespace {

// The lines a dump writes into a fresh log (after the log's header).
std::vector<std::string> Dumped(const std::function<void(RVLog2&)>& dump)
{
    // Runs the dump against a real log file under fresh test roots, then reads the file back by
    // its host path.
    halverd::test::TestRoots roots;
    std::string host;
    EXPECT_TRUE(platform::WinToHostPath("C:\\dumps.LOG", host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    {
        // The inner scope destroys the log before the file is read, so that what it wrote is
        // complete by then.
        RVLog2 log;
        EXPECT_TRUE(log.Open("C:\\dumps.LOG"));
        dump(log);
    }
    std::vector<std::string> lines;
    std::istringstream in(halverd::test::ReadFile(host));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The first six lines are the header. A log with no more than that gives an empty list, which
    // also keeps begin() + 6 within the vector.
    return lines.size() > 6 ? std::vector<std::string>(lines.begin() + 6, lines.end()) : std::vector<std::string>{};
}

TEST(LogDumps, DirectoryEntriesWithTheirOffsetsAcrossBlocks)
{
    // The records take 34, 34 and 46 bytes, so the third starts at 68 and ends at 114. The fourth
    // lies in the second block, and its offset has to count the zero padding between them.
    disctest::Bytes extent(4096, 0);
    disctest::Put(extent, 0, disctest::Record(20, 4096, true, std::string(1, '\0')));
    disctest::Put(extent, 34, disctest::Record(18, 2048, true, std::string(1, '\1')));
    disctest::Put(extent, 68, disctest::Record(30, 5, false, "README.TXT;1"));
    disctest::Put(extent, 2048, disctest::Record(31, 2048, true, "DIR.;1"));
    const std::vector<std::string> lines =
        Dumped([&](RVLog2& log) { DumpDirectory(log, 1, extent.data(), static_cast<int>(extent.size())); });
    ASSERT_EQ(lines.size(), 1u + 4u * 7u);
    EXPECT_EQ(lines[0], "##### Dump CD Directorys. Size=4096");
    EXPECT_EQ(lines[1], "*** Entry 1, Offset=0");
    EXPECT_EQ(lines[7], "   Name        = .");
    EXPECT_EQ(lines[14], "   Name        = ..");
    EXPECT_EQ(lines[15], "*** Entry 3, Offset=68");
    EXPECT_EQ(lines[19], "   Block       =     30(0000001E)");
    EXPECT_EQ(lines[21], "   Name        = README.TXT");
    EXPECT_EQ(lines[22], "*** Entry 4, Offset=2048");
    // Both the version and the dot of the empty extension are gone from "DIR.;1".
    EXPECT_EQ(lines[28], "   Name        = DIR");
}

// The Joliet root of an image made by xorriso, dumped, against isoinfo's listing.
TEST(LogDumps, JolietRootAgreesWithIsoinfo)
{
    halverd::test::TempDir dir;
    std::filesystem::create_directories(dir / "src/Sub folder");
    ASSERT_TRUE(halverd::test::WriteFile(dir / "src/Long file name.text", std::string(3000, 'a')));
    ASSERT_TRUE(halverd::test::WriteFile(dir / "src/readme.txt", "hello"));
    const std::string image = dir / "disc.iso";
    disctest::RunCapture("xorrisofs -quiet -J -o '" + image + "' '" + (dir / "src") + "' 2>&1");
    const std::string bytes = halverd::test::ReadFile(image);
    // Makes sure that blocks 16 to 19 exist before the pointer to block 17 is formed.
    ASSERT_GE(bytes.size(), 20u * 2048);
    // The Joliet descriptor follows the primary one.
    const auto* svd = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 17 * 2048;
    ASSERT_EQ(svd[0], 2);
    const std::uint8_t* root = svd + 156;
    // Extent and size are stored in both byte orders, the little-endian half first, so offsets 2
    // and 10 can be read directly.
    const std::uint32_t extent = platform::GetLe32(root + 2);
    const std::uint32_t size = platform::GetLe32(root + 10);
    // The extent must lie inside the image before the dump is given a pointer to it. The widening
    // to size_t keeps the product from overflowing 32 bits.
    ASSERT_LE(std::size_t(extent) * 2048 + size, bytes.size());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + std::size_t(extent) * 2048;
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { DumpDirectory(log, 19, data, int(size)); });

    // Name -> "block size" from the dump, and from isoinfo.
    std::map<std::string, std::string> ours, theirs;
    const std::regex block(R"(   Block       = +(\d+)\(.*)"), length(R"(   Size        = +(\d+)\(.*)"),
        name("   Name        = (.*)");
    // Within an entry the block and size lines come before the name, so b and l already hold that
    // entry's values when the name line stores them.
    std::string b, l;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, block)) b = m[1];
        else if (std::regex_match(line, m, length)) l = m[1];
        else if (std::regex_match(line, m, name) && m[1] != "." && m[1] != "..") ours[m[1]] = b + " " + l;
    }
    const std::string listing =
        disctest::RunCapture("isoinfo -J -j iso8859-1 -l -i '" + image + "' 2>/dev/null");
    const std::regex entry(R"(^\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\w+\s+\d+\s+\d+\s+\[\s*(\d+)\s+\d+\]\s+(.*?)\s*$)");
    std::istringstream in(listing);
    bool inRoot = false;
    for (std::string line; std::getline(in, line);) {
        // isoinfo lists the sub-folder as well. A heading switches the flag on for the root and
        // off for any other folder, so the entries of "Sub folder" are left out. The version is
        // cut at the last semicolon; a name without one is kept whole.
        if (line.rfind("Directory listing of ", 0) == 0) inRoot = line == "Directory listing of /";
        std::smatch m;
        if (inRoot && std::regex_match(line, m, entry) && m[3] != "." && m[3] != "..")
            theirs[std::string(m[3]).substr(0, std::string(m[3]).rfind(';'))] = std::string(m[2]) + " " + std::string(m[1]);
    }
    // Two files and one folder. Without this check two empty maps would agree.
    ASSERT_EQ(theirs.size(), 3u) << listing;
    EXPECT_EQ(ours, theirs);
}

TEST(LogDumps, PathTableEntries)
{
    // The entries take 10, 12 and 12 bytes, which gives the offsets 0, 10 and 22 and the size 34.
    // "SUB" has an odd length and needs a padding byte; "DATA" does not.
    const std::uint8_t table[] = {1, 0, 20, 0, 0, 0, 1, 0, 0, 0,            // root
                                  4, 0, 31, 0, 0, 0, 1, 0, 'D', 'A', 'T', 'A',  //
                                  3, 0, 40, 0, 0, 0, 2, 0, 'S', 'U', 'B', 0};
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { DumpPathTable(log, 1, table, sizeof table); });
    ASSERT_EQ(lines.size(), 1u + 3u * 6u);
    EXPECT_EQ(lines[0], "##### Dump CD Paths. Size=34");
    EXPECT_EQ(lines[7], "*** Entry 2, Offset=10");
    EXPECT_EQ(lines[10], "   Block       =     31(0000001F)");
    EXPECT_EQ(lines[12], "   Name        = DATA");
    EXPECT_EQ(lines[13], "*** Entry 3, Offset=22");
    // Parents are numbered from 1 in table order, so 2 means DATA.
    EXPECT_EQ(lines[17], "   Parent      =      2(00000002)");
    EXPECT_EQ(lines[18], "   Name        = SUB");
}

TEST(LogDumps, TrackListWithItsCdText)
{
    CDTRACKS tracks;
    tracks.Sessions = 1;
    std::strcpy(tracks.AlbumTitleE, "Songs");
    std::strcpy(tracks.AlbumPerformerE, "Band");
    CDTRACK* first = tracks.AddTrack();
    first->Session = 1;
    first->TrackNumber = 1;
    first->BlockMode = 0x08;
    first->Pregap = 150;
    first->Start = 0;
    // At 75 blocks a second this is 239 seconds and 30 blocks. The last two digits are hundredths
    // of a second, not blocks: 30 / 75 is 0.40.
    first->Length = 17955;   // 3'59"40
    std::strcpy(first->TitleE, "Opening");
    CDTRACK* second = tracks.AddTrack();
    second->Session = 1;
    second->TrackNumber = 2;
    second->BlockMode = 0x21;
    // The second track starts where the first ends, so its time column repeats the first track's
    // length.
    second->Start = 17955;
    second->Length = 300;
    std::strcpy(second->TitleE, "Data");
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { DumpTrackList(log, tracks); });
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "##### Dump CD Track list. SessionCount=1, TrackCount=2");
    // Text lines come before the table, and fields left empty produce none: there is no artist
    // line for either track.
    EXPECT_EQ(lines[1], "AlbumTitleE: Songs");
    EXPECT_EQ(lines[2], "AlbumArtistE: Band");
    EXPECT_EQ(lines[3], "Track01-TitleE: Opening");
    EXPECT_EQ(lines[4], "Track02-TitleE: Data");
    EXPECT_EQ(lines[5], "Index Session Track     Mode PreGap Address    Size      Time    Length");
    EXPECT_EQ(lines[6], "    0       1     1     CDDA    150       0   17955  00'00\"00  03'59\"40");
    EXPECT_EQ(lines[7], "    1       1     2 DATA2 F1      0   17955     300  03'59\"40  00'04\"00");
}

TEST(LogDumps, CdTextOnlyNonEmptyFieldsInTheirOrder)
{
    CDTEXT text;
    text.AlbumTitleJ = "Album J";
    text.AlbumPerformerE = "Artist E";
    // Creates the track entries in both languages; the Item calls below depend on them. Item
    // counts from 0 and the dump from 1.
    text.SetTrackCount(2);
    text.TracksE.Item(0)->Title = "One";
    text.TracksJ.Item(1)->Performer = "Two J";
    text.TracksE.Item(1)->Performer = "Two E";
    // The whole list is compared, so a line for an empty field would fail too. The order goes by
    // track first: the two performers of track 2 stand together, J before E, after the title of
    // track 1.
    EXPECT_EQ(Dumped([&](RVLog2& log) { DumpCdText(log, text); }),
              (std::vector<std::string>{"AlbumTitleJ: Album J", "AlbumArtistE: Artist E", "Track01-TitleE: One",
                                        "Track02-ArtistJ: Two J", "Track02-ArtistE: Two E"}));
}

} // namespace
