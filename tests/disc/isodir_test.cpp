/*
 * Checks the readers of ISO 9660 directory records, files and path tables in two ways. The
 * IsoImage tests write a small source tree and turn it into an image with genisoimage or
 * xorrisofs; the tree comparisons then reduce isoinfo's listing and the reader's own walk to
 * sorted lines of path, size and extent, which must be equal. The remaining tests lay out records
 * byte by byte, so that one length, extent or signature can be put wrong and its effect seen. Such
 * bytes go straight to the parser or are served from memory through ImageDrive.
 */
#include "disc/disckind.h"
#include "disc/isodir.h"
#include "support/test_roots.h"
#include "tests/disc/iso_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>

using namespace disctest;
using halverd::test::TempDir;

namespace {

// ISO names lose their version, and the dot of an empty extension, when decoded.
std::string WithoutVersion(std::string name)
{
    // The dot goes only together with a version: "README.;1" becomes "README." and then "README",
    // while a name without ";1" comes back unchanged. A bare ";1" is too short to be cut.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ";1") == 0) {
        name.resize(name.size() - 2);
        if (!name.empty() && name.back() == '.')
            name.pop_back();
    }
    return name;
}

// "path size extent" for every entry below the root, sorted.
std::vector<std::string> IsoinfoListing(const std::string& image, const std::string& options)
{
    // Error output is dropped, so a missing isoinfo shows up as an empty listing. The callers
    // therefore check the expected list before they compare it.
    const std::string text = RunCapture("isoinfo " + options + " -l -i '" + image + "' 2>/dev/null");
    const std::regex heading("^Directory listing of (.*)$");
    // Group 1 is the size, group 2 the extent and group 3 the name. The name is matched lazily, so
    // blanks at its end fall to the last \s* while blanks inside, as in "Long name here.text",
    // stay.
    const std::regex entry(R"(^\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\w+\s+\d+\s+\d+\s+\[\s*(\d+)\s+\d+\]\s+(.*?)\s*$)");
    std::vector<std::string> lines;
    std::string folder;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // Entries carry no path of their own; they belong to the last heading read. The folder is
        // joined to the name without a separator, so it has to end in a slash, as the paths built
        // by Walk do.
        if (std::regex_match(line, m, heading)) {
            folder = m[1];
        } else if (std::regex_match(line, m, entry)) {
            const std::string name = WithoutVersion(m[3]);
            if (name == "." || name == "..")
                continue;
            lines.push_back(folder + name + " " + std::string(m[1]) + " " + std::string(m[2]));
        }
    }
    // The two listings visit folders in different orders, so both sides are sorted before they are
    // compared.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reads one folder, adds a line for each child and descends into child folders depth first. The
// path ends in a slash, so "/" plus "SUB" gives "/SUB", and "/SUB/" is handed down. An ASSERT in
// here leaves just the current call; the callers go on, and the failure is still recorded.
void Walk(DiscDrive& drive, const std::uint8_t* folder, const std::string& path, std::uint8_t kind,
          std::vector<std::string>& lines, std::set<std::uint32_t>& seen)
{
    // A folder's extent identifies it. An extent met before ends the call, so a folder that points
    // back to an ancestor cannot make the recursion endless.
    if (!seen.insert(IsoRecordExtent(folder)).second)
        return;
    CDDIRS dirs(kind);
    ASSERT_TRUE(dirs.ReadDirectory(&drive, folder)) << path;
    for (int i = 0; i < dirs.Count(); ++i) {
        const std::uint8_t* r = dirs.Record(i);
        if (IsoRecordIsSelfOrParent(r))
            continue;
        const std::string name = path + dirs.Name(i);
        lines.push_back(name + " " + std::to_string(IsoRecordSize(r)) + " " + std::to_string(IsoRecordExtent(r)));
        if (IsoRecordIsFolder(r)) {
            // The recursive call gets a copy of the record, so it does not depend on the pointer
            // that Record returned.
            std::uint8_t copy[ISO_RECORD_COPY];
            CopyDirRecord(copy, r);
            Walk(drive, copy, name + "/", kind, lines, seen);
        }
    }
}

// The descriptor of the given type from block 16 on.
std::vector<std::string> OurListing(ImageDrive& drive, int descriptorType, std::uint8_t kind)
{
    // Tries the volume descriptors one block at a time until the wanted type turns up, type 255
    // ends the set, or no whole block is left. The record of the root folder sits 156 bytes into a
    // descriptor.
    const Bytes& image = drive.Image();
    for (std::size_t block = 16; (block + 1) * 2048 <= image.size(); ++block) {
        const std::uint8_t* d = &image[block * 2048];
        if (d[0] == 255)
            break;
        if (d[0] != descriptorType)
            continue;
        std::vector<std::string> lines;
        std::set<std::uint32_t> seen;
        Walk(drive, d + 156, "/", kind, lines, seen);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // No descriptor of that type gives an empty list, which then differs from the expected list
    // that the caller has already found not to be empty.
    return {};
}

// Gives each test its own temporary folder with the same source tree in it. A test picks the image
// tool and its options through Make, then reads the image back into memory.
class IsoImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sizes matter to other tests: 6, 3000, 5000, 2, 70000 and 0 bytes are what the tree
        // size test adds up, and the 70000 bytes take several reads.
        Write("a.txt", "hello\n");
        Write("README", std::string(3000, 'r'));
        Write("sub/data.bin", std::string(5000, 'd'));
        Write("sub/deeper/Long name here.text", "x\n");
        Write("sub/deeper/deepest/z.dat", std::string(70000, 'z'));
        Write("empty/.keep", "");
    }
    void Write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(halverd::test::WriteFile(dir_ / ("src/" + name), bytes)); }
    std::string Make(const std::string& tool, const std::string& options)
    {
        // The image name is fixed, so a second Make in one test writes to the same path. A test
        // that needs two images must have read the first one before it makes the next.
        const std::string image = dir_ / "disc.iso";
        RunCapture(tool + " -quiet " + options + " -o '" + image + "' '" + (dir_ / "src") + "' 2>&1");
        return image;
    }
    TempDir dir_;
};

} // namespace

TEST_F(IsoImage, PrimaryTreeAgreesWithIsoinfo)
{
    const std::string image = Make("genisoimage", "-J");
    const std::vector<std::string> expected = IsoinfoListing(image, "");
    // Six files and four folders give ten entries. The lower bound keeps two empty listings from
    // passing as equal.
    ASSERT_GE(expected.size(), 8u);
    ImageDrive drive(ReadAll(image));
    EXPECT_EQ(OurListing(drive, 1, FS_ISO9660), expected);
}

TEST_F(IsoImage, JolietTreeAgreesWithIsoinfo)
{
    const std::string image = Make("genisoimage", "-J");
    const std::vector<std::string> expected = IsoinfoListing(image, "-J -j iso8859-1");
    // The long name proves that isoinfo listed the Joliet tree; the primary tree would show a
    // shortened one.
    ASSERT_NE(std::find_if(expected.begin(), expected.end(),
                           [](const std::string& s) { return s.find("Long name here.text") != std::string::npos; }),
              expected.end());
    ImageDrive drive(ReadAll(image));
    // Descriptor type 2 leads to the Joliet root. The scheme is left to detection here, whereas
    // the primary tree test states it.
    EXPECT_EQ(OurListing(drive, 2, FS_DETECT), expected);
}

TEST_F(IsoImage, XorrisoJolietTreeAgreesWithIsoinfo)
{
    // A second image maker, so that the reader is not checked against the layout of genisoimage
    // alone.
    const std::string image = Make("xorrisofs", "-J");
    const std::vector<std::string> expected = IsoinfoListing(image, "-J -j iso8859-1");
    ASSERT_GE(expected.size(), 8u);
    ImageDrive drive(ReadAll(image));
    EXPECT_EQ(OurListing(drive, 2, FS_DETECT), expected);
}

TEST_F(IsoImage, NamingSchemeIsDetected)
{
    ImageDrive primary(ReadAll(Make("genisoimage", "-J")));
    CDDIRS dirs(FS_DETECT);
    const std::uint8_t* pvd = &primary.Image()[16 * 2048];
    ASSERT_TRUE(dirs.ReadDirectory(&primary, pvd + 156));
    // The search ignores case: the primary tree holds its names in capitals, as "SUB" below shows.
    ASSERT_NE(dirs.Find("a.txt"), nullptr);
    EXPECT_STREQ(dirs.Name(dirs.Count() - 1), "SUB");
    EXPECT_EQ(dirs.NameKind, FS_DOS);   // the last record, a folder, has no version

    ImageDrive longNames(ReadAll(Make("genisoimage", "-iso-level 4")));
    CDDIRS romeo(FS_DETECT);
    ASSERT_TRUE(romeo.ReadDirectory(&longNames, &longNames.Image()[16 * 2048] + 156));
    ASSERT_NE(romeo.Find("sub"), nullptr);
    // One buffer serves both steps down. It may be overwritten for "deeper" because sub has been
    // read by then and no longer needs the record that led to it.
    std::uint8_t copy[ISO_RECORD_COPY];
    CDDIRS sub(FS_DETECT);
    ASSERT_TRUE(sub.ReadDirectory(&longNames, CopyDirRecord(copy, romeo.Find("sub"))));
    CDDIRS deeper(FS_DETECT);
    ASSERT_TRUE(deeper.ReadDirectory(&longNames, CopyDirRecord(copy, sub.Find("deeper"))));
    EXPECT_NE(deeper.Find("Long name here.text"), nullptr);
    EXPECT_EQ(deeper.NameKind, FS_ROMEO);
}

TEST_F(IsoImage, FileIsFoundAndReadWhole)
{
    ImageDrive drive(ReadAll(Make("genisoimage", "-J")));
    CDFILE file;
    ASSERT_TRUE(file.Open(&drive, "\\SUB\\DEEPER\\DEEPEST\\Z.DAT"));
    std::string content(80000, '\0');
    int total = 0;
    // 3000 is no multiple of the 2048-byte block, so reads begin and end inside blocks. 70000
    // bytes take 23 full reads and one of 1000; the next returns 0 and ends the loop, with room
    // still left in the buffer.
    for (int n; (n = file.Read(&content[total], 3000)) > 0;)
        total += n;
    content.resize(static_cast<std::size_t>(total));
    EXPECT_EQ(content, std::string(70000, 'z'));
    EXPECT_FALSE(CDFILE().Open(&drive, "\\SUB\\MISSING.TXT"));
    // A relative path goes on from the one held.
    CDFILE second;
    ASSERT_TRUE(second.Open(&drive, "\\SUB"));
    ASSERT_TRUE(second.Open(&drive, "DATA.BIN"));
    EXPECT_EQ(second.Size(), 5000u);
}

TEST_F(IsoImage, TreeSizeAddsEveryFileBelow)
{
    ImageDrive drive(ReadAll(Make("genisoimage", "-J")));
    // Starts as true, so the check below passes only if the call itself clears the flag.
    bool damaged = true;
    EXPECT_EQ(DirectoryTreeSize(&drive, &drive.Image()[16 * 2048] + 156, &damaged), 6u + 3000 + 5000 + 2 + 70000);
    EXPECT_FALSE(damaged);
}

TEST(CdDirs, RecordsAfterBlockPaddingAreFound)
{
    // A record does not cross a block boundary, so the rest of a block is zero. The first record
    // takes 40 bytes, and the parser has to step over the zeros up to offset 2048 to reach the
    // second.
    Bytes extent(4096, 0);
    Put(extent, 0, Record(30, 10, false, "A.TXT;1"));
    Put(extent, 2048, Record(31, 10, false, "B.TXT;1"));
    CDDIRS dirs(FS_DETECT);
    ASSERT_TRUE(dirs.Parse(extent.data(), 4096));
    ASSERT_EQ(dirs.Count(), 2);
    EXPECT_STREQ(dirs.Name(1), "B.TXT");
    // An extent of nothing but zeros holds no record and is refused, not reported as an empty
    // folder.
    Bytes empty(4096, 0);
    EXPECT_FALSE(dirs.Parse(empty.data(), 4096));
}

TEST(CdDirs, NamesDecodeByTheirScheme)
{
    // The kind before and after shows how detection works: a version means ISO 9660, zero high
    // bytes mean Joliet, and a name without a version is DOS if it fits 8.3 and Romeo if not. A
    // reader already set to Romeo stays so for "A.TXT", and the self and parent records leave the
    // kind alone. The Joliet names give their length because they contain zero bytes.
    struct Case {
        std::string name;
        std::uint8_t kindBefore;
        const char* decoded;
        std::uint8_t kindAfter;
    } cases[] = {
        {"FILE.TXT;1", FS_DETECT, "FILE.TXT", FS_ISO9660},
        {"README.;1", FS_DETECT, "README", FS_ISO9660},
        {std::string("\0F\0I\0L\0E\0.\0T\0X\0T\0;\0001", 20), FS_DETECT, "FILE.TXT", FS_JOLIET},
        {"LONGFILENAME.TXT", FS_DETECT, "LONGFILENAME.TXT", FS_ROMEO},
        {"A.TXT", FS_ROMEO, "A.TXT", FS_ROMEO},
        {"A.TXT", FS_DETECT, "A.TXT", FS_DOS},
        {std::string("\0A\0B\0", 5), FS_JOLIET, "AB", FS_JOLIET},   // odd length: last byte dropped
        {std::string(1, '\0'), FS_DETECT, ".", FS_DETECT},
        {std::string(1, '\1'), FS_DETECT, "..", FS_DETECT},
    };
    for (const Case& c : cases) {
        CDDIRS dirs(c.kindBefore);
        const Bytes r = Record(20, 1, false, c.name);
        char text[260];
        // The decoding has to come first, since it is what updates NameKind.
        EXPECT_STREQ(DecodeRecordName(r.data(), text, &dirs), c.decoded);
        EXPECT_EQ(dirs.NameKind, c.kindAfter) << c.decoded;
    }
}

TEST(CdDirs, FindByExtensionAndByName)
{
    Bytes extent;
    for (const char* n : {"SETUP.INF;1", "Install.exe;1", "X.EXE;1"})
        Put(extent, extent.size(), Record(40, 1, false, n));
    CDDIRS dirs(FS_DETECT);
    ASSERT_TRUE(dirs.Parse(extent.data(), static_cast<int>(extent.size())));
    std::uint8_t copy[ISO_RECORD_COPY];
    // A leading dot searches by extension. The first match in record order wins, so Install.exe
    // comes before X.EXE. The copy keeps the raw name with its version: the length is in byte 32
    // and the text starts at byte 33.
    ASSERT_NE(dirs.Find(".EXE", copy), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy + 33), copy[32]), "Install.exe;1");
    EXPECT_NE(dirs.Find("setup.inf"), nullptr);
    EXPECT_EQ(dirs.Find(".TXT"), nullptr);
}

TEST(CdDirs, ExtentReadsStopAt256Blocks)
{
    // With one record in each block, Count equals the number of blocks read. 600 KiB would be 300
    // blocks from block 20, past the end of the image; the limit of 256 ends at block 275, inside
    // it.
    Bytes image(300 * 2048, 0);
    for (int b = 20; b < 300; ++b)
        Put(image, std::size_t(b) * 2048, Record(1, 1, false, "F.TXT;1"));
    ImageDrive drive(image);
    CDDIRS dirs(FS_DETECT);
    ASSERT_TRUE(dirs.ReadExtent(&drive, 20, 600 * 1024));
    EXPECT_EQ(dirs.Count(), 256);
}

// An extent size near 4 GiB still reads the first 256 blocks, never zero blocks
// into no buffer.
TEST(CdDirs, ExtentSizesNearFourGigabytesReadTheLimit)
{
    Bytes image(300 * 2048, 0);
    for (int b = 20; b < 300; ++b)
        Put(image, std::size_t(b) * 2048, Record(1, 1, false, "F.TXT;1"));
    ImageDrive drive(image);
    // Rounding these sizes up to whole blocks overflows 32 bits: 0xFFFFF801 + 2047 is 2^32, which
    // wraps to 0.
    for (std::uint32_t size : {0xFFFFF801u, 0xFFFFFFFFu}) {
        CDDIRS dirs(FS_DETECT);
        ASSERT_TRUE(dirs.ReadExtent(&drive, 20, size)) << size;
        EXPECT_EQ(dirs.Count(), 256) << size;
    }
}

// --- Damaged and hostile images ---------------------------------------------------------

TEST(HostileIso, RecordsThatRunPastTheirExtentAreRefused)
{
    // Both records are 40 bytes long and Parse is given 80. A length of 60 at offset 40 would end
    // at 100, a name of 200 bytes cannot fit in 40, and 20 is less than the 33 bytes that precede
    // a name.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"record length past the end", [](Bytes& e) { e[40] = 60; }},
        {"name past the record", [](Bytes& e) { e[32] = 200; }},
        {"record shorter than its fixed part", [](Bytes& e) { e[0] = 20; }},
    };
    for (const Case& c : cases) {
        Bytes extent(2048, 0);
        Put(extent, 0, Record(30, 10, false, "A.TXT;1"));
        Put(extent, 40, Record(31, 10, false, "B.TXT;1"));
        c.damage(extent);
        CDDIRS dirs(FS_DETECT);
        EXPECT_FALSE(dirs.Parse(extent.data(), 80)) << c.what;
        EXPECT_TRUE(dirs.Damaged()) << c.what;
        // Even the sound first record is dropped when a later one is bad.
        EXPECT_EQ(dirs.Count(), 0) << c.what;
    }
}

TEST(HostileIso, FolderThatPointsAtItsAncestorIsWalkedOnce)
{
    Bytes image = ImageWithRoot(24, 20);
    PutDirectory(image, 20, 20, {Record(21, 2048, true, "SUB"), Record(23, 100, false, "A.TXT;1")});
    PutDirectory(image, 21, 20, {Record(20, 2048, true, "LOOP"), Record(23, 7, false, "B.TXT;1")});
    ImageDrive drive(image);
    bool damaged = false;
    // The root adds 100 and SUB adds 7. LOOP leads back to block 20, which is not counted again
    // but is reported as damage.
    EXPECT_EQ(DirectoryTreeSize(&drive, &drive.Image()[16 * 2048] + 156, &damaged), 107u);
    EXPECT_TRUE(damaged);
}

TEST(HostileIso, DeepChainStopsAtTheDepthLimit)
{
    // Blocks 20 to 119 each hold a folder leading to the next block and a file of one byte, so the
    // size counts the folders read: the root plus ISO_MAX_DEPTH levels. The chain must be longer
    // than the limit for this to hold.
    const int levels = 100;
    Bytes image = ImageWithRoot(20 + levels + 1, 20);
    for (int i = 0; i < levels; ++i)
        PutDirectory(image, 20 + i, i == 0 ? 20 : 19 + i,
                     {Record(21 + i, 2048, true, "D"), Record(20 + levels, 1, false, "F.TXT;1")});
    ImageDrive drive(image);
    bool damaged = false;
    const std::uint64_t size = DirectoryTreeSize(&drive, &drive.Image()[16 * 2048] + 156, &damaged);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(size, std::uint64_t(ISO_MAX_DEPTH) + 1);
}

TEST(HostileIso, TruncatedImageIsRefused)
{
    Bytes image = ImageWithRoot(24, 20);
    PutDirectory(image, 20, 20, {Record(21, 2048 * 4, true, "SUB")});
    // Root block 20 stays whole and just 100 bytes of block 21 are left, so the damage can come
    // from SUB alone.
    image.resize(21 * 2048 + 100);   // the sub-folder's extent is cut off
    ImageDrive drive(image);
    bool damaged = false;
    DirectoryTreeSize(&drive, &drive.Image()[16 * 2048] + 156, &damaged);
    EXPECT_TRUE(damaged);
    CDFILE file;
    EXPECT_FALSE(file.Open(&drive, "\\SUB\\X"));
}

TEST(HostileIso, FileReadsNeverPassTheFileEnd)
{
    Bytes image = ImageWithRoot(24, 20);
    PutDirectory(image, 20, 20, {Record(22, 10, false, "A.TXT;1")});
    // The whole block is filled, so a read that went on to the block's end would return more than
    // the 10 bytes the record states.
    std::memset(&image[22 * 2048], 'a', 2048);
    ImageDrive drive(image);
    CDFILE file;
    ASSERT_TRUE(file.Open(&drive, "\\A.TXT"));
    char buffer[4096];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 10);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
}

TEST(HostileIso, DescriptorWithoutSignatureIsRefused)
{
    Bytes image = ImageWithRoot(24, 20);
    PutDirectory(image, 20, 20, {Record(22, 10, false, "A.TXT;1")});
    // Spoils the "C" of "CD001" and nothing else; the root folder and the file remain valid.
    image[16 * 2048 + 1] = 'X';
    ImageDrive drive(image);
    EXPECT_FALSE(CDFILE().Open(&drive, "\\A.TXT"));
}

TEST(CdPaths, WalksRecordsAndStopsAtDamage)
{
    // A record is 8 bytes plus the name, padded to an even length, so these start at 0, 10, 22 and
    // 32. The last claims a name of 40 bytes and would end at 80 in a table of 42.
    const std::uint8_t table[] = {1, 0, 20, 0, 0, 0, 1, 0, 0, 0,       // root
                                  3, 0, 21, 0, 0, 0, 1, 0, 'S', 'U', 'B', 0,
                                  2, 0, 22, 0, 0, 0, 2, 0, 'D', 'E',
                                  40, 0, 23, 0, 0, 0, 2, 0, 'X', 'Y'};   // runs past the table
    CDPATHS paths(FS_ISO9660);
    // Before a table is attached there is nothing to walk.
    EXPECT_EQ(paths.Next(), nullptr);
    ASSERT_TRUE(paths.Attach(table, sizeof table));
    const std::uint8_t* r;
    std::vector<std::uint32_t> extents;
    while ((r = paths.Next()) != nullptr)
        extents.push_back(r[2]);
    EXPECT_EQ(extents, (std::vector<std::uint32_t>{20, 21, 22}));
    // The argument is an index from zero: 1 selects the record of extent 21, and the plain call
    // after it goes on to 22.
    ASSERT_NE(paths.Next(1), nullptr);
    EXPECT_EQ(paths.Next()[2], 22);
}
