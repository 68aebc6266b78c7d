/*
 * Drives RVQuarn against real folders on disk, from creating and loading a disc to reading,
 * renaming, deleting and classifying it. Most tests take a DataDisc header, change the fields
 * under study and hand it to WriteDisc with the bytes that the tracks' Offset values point to,
 * then open the folder with RVQuarn. Refusals are read from LastError and LastErrorFile, and the
 * folder is looked at again afterwards to see what the call left behind. Tests that touch the disk
 * make their own TempDir, so they share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include "disc_fixture.h"
#include "virtual/Vdcls.h"
#include "virtual/format/rle_codec.h"
#include "virtual/format/vd_alt_record.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace disctest;
using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

// Uses lstat rather than stat, so a symbolic link counts as present even when its target is gone.
// The delete tests need this, since a link left behind would otherwise look like a removed file.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// count blocks of 2048 bytes, block n filled with n's low byte and its number at the start.
Bytes Pattern(int count, int blockSize = 2048)
{
    Bytes data(static_cast<std::size_t>(count) * blockSize);
    for (int n = 0; n < count; ++n) {
        // The fill wraps at 256: block 16 holds 113, and block 39 holds 274 - 256 = 18. Because 7
        // is odd, a fill byte comes back only after 256 blocks, so a read that lands on the wrong
        // block shows up in any byte of it.
        std::fill_n(data.begin() + std::size_t(n) * blockSize, blockSize, std::uint8_t(n * 7 + 1));
        PokeU32(data, std::size_t(n) * blockSize, std::uint32_t(n));
    }
    return data;
}

// Does no range check: at + size must not pass the end of b, or the iterators are invalid.
Bytes Slice(const Bytes& b, std::size_t at, std::size_t size)
{
    return Bytes(b.begin() + at, b.begin() + at + size);
}

// A disc whose tracks all lie in files named by VDAltRecords placed after the header.
std::string FileDisc(const std::string& folder, const std::string& name,
                     const std::vector<std::string>& files)
{
    MirelHeader h = DataDisc(name, 10);
    h.TrackCount = static_cast<std::uint8_t>(files.size());
    Bytes tail;
    for (std::size_t i = 0; i < files.size(); ++i) {
        MirelTrack& t = h.Tracks[i];
        // For the first file this assigns the track to itself. Later tracks copy track 0 after it
        // was changed, so each field that differs between tracks has to be set again below this
        // line.
        t = h.Tracks[0];
        t.Index = std::uint8_t(i);
        t.Number = std::uint8_t(i + 1);
        // Tracks keep the length of 10 given to DataDisc, so they lie end to end: the second
        // starts at 10, the third at 20.
        t.Start = std::int32_t(i * 10);
        t.Storage = STORAGE_ALT_FILE;
        // Record i lies i record sizes behind the header, which holds because the loop appends the
        // records to tail in track order and WriteDisc puts tail straight after the header bytes.
        t.Offset = std::uint32_t(MIREL_HEADER_SIZE + i * VDAltRecord::Size);
        Bytes record(VDAltRecord::Size);
        VDAltRecord(files[i]).Write(record.data());
        tail.insert(tail.end(), record.begin(), record.end());
    }
    return WriteDisc(folder, h.Bytes(), tail);
}

} // namespace

TEST(RVQuarn, CreateMakesABlankDiscThatLoadsBack)
{
    TestRoots roots;
    TempDir dir;
    RVQuarn disc;
    ASSERT_TRUE(disc.Create(dir.path(), "Alpha", 0)) << std::hex << disc.LastError();
    EXPECT_EQ(disc.Folder(), dir / "Alpha");
    EXPECT_EQ(disc.HeaderPath(), dir / "Alpha/DISCINFO.QMR");
    EXPECT_TRUE(disc.IsWritable());
    EXPECT_TRUE(disc.IsLocal());
    EXPECT_EQ(disc.Id(), "");
    EXPECT_NE(disc.Stamp(), 0);

    // The constructor gets the path of the header file here and that of the folder in other tests.
    // Both forms must end with Folder() naming the folder.
    RVQuarn loaded(dir / "Alpha/DISCINFO.QMR");
    EXPECT_EQ(loaded.Folder(), dir / "Alpha");
    EXPECT_EQ(loaded.DiscName(), "Alpha");
    EXPECT_EQ(loaded.Capacity, MIREL_BLANK_CAPACITY);
    EXPECT_EQ(loaded.TrackCount, 0);
    // The header file exists and has a size, yet it does not count towards the real bytes.
    EXPECT_EQ(loaded.GetRealBytes(0), 0);
    EXPECT_TRUE(loaded.CheckFolder());
    EXPECT_EQ(ReadFile(dir / "Alpha/DISCINFO.QMR").size(), MIREL_HEADER_SIZE);

    // The folder from the first call is still there, so the same name must be refused instead of
    // overwriting that disc.
    EXPECT_FALSE(disc.Create(dir.path(), "Alpha", 0));
    EXPECT_EQ(disc.LastError(), VDERR_ALREADY_EXISTS);

    RVQuarn large;
    // The capacity asked for is not kept exactly: 0x1050000 is stored as 0x1000000. The split
    // exponent follows the size, 17 here with a mask of 0x1FFFF, and 19 for the request of
    // 0x1200000 below.
    ASSERT_TRUE(large.Create(dir.path(), "Large", 0x1050000));
    EXPECT_EQ(large.Capacity, 0x1000000);
    EXPECT_TRUE(large.Status & DISC_LARGE);
    EXPECT_EQ(large.SplitExponent(), 17u);
    EXPECT_EQ(large.SplitMask(), (1 << 17) - 1);
    RVQuarn larger;
    ASSERT_TRUE(larger.Create(dir.path(), "Larger", 0x1200000));
    EXPECT_EQ(larger.SplitExponent(), 19u);
}

TEST(RVQuarn, CreateRefusesNamesThatLeaveTheParent)
{
    TempDir dir;
    // The parent sits one level below the temporary folder, so that a name climbing out of it
    // would leave its traces where the two checks at the end look.
    ASSERT_EQ(::mkdir((dir / "parent").c_str(), 0700), 0);
    struct Case { std::string name; std::uint32_t code; };
    // The backslash is refused as well, although it is an ordinary character in a POSIX file name.
    // An empty name and an overlong one have codes of their own, while the names that would lead
    // elsewhere share VDERR_COMMAND_FAILED.
    for (const Case& c : {Case{"", VDERR_NAME_EMPTY}, Case{"../Out", VDERR_COMMAND_FAILED},
                          Case{"..", VDERR_COMMAND_FAILED}, Case{"a\\b", VDERR_COMMAND_FAILED},
                          Case{std::string(300, 'x'), VDERR_NAME_TOO_LONG}}) {
        RVQuarn disc;
        EXPECT_FALSE(disc.Create(dir / "parent", c.name, 0)) << c.name;
        EXPECT_EQ(disc.LastError(), c.code) << c.name;
    }
    EXPECT_FALSE(Exists(dir / "Out"));
    // This is where the header would land if the name \"..\" were simply joined to the parent.
    EXPECT_FALSE(Exists(dir / "DISCINFO.QMR"));
}

TEST(RVQuarn, LoadRefusesBadFoldersWithTheFileConcerned)
{
    TempDir dir;
    // The member file is relative to the temporary folder and is the path LastErrorFile must
    // report.
    struct Case { std::string folder; Bytes image; std::uint32_t code; std::string file; };
    Bytes wrongMagic = DataDisc("Magic", 0).Bytes();
    wrongMagic[4] = 'X';
    Bytes newer = DataDisc("Newer", 0).Bytes();
    // The two bytes at offset 12 are the sole change to this header, and they are enough to have
    // it refused with the same code as the damaged one above.
    PokeU16(newer, 12, 256);
    Bytes truncated = DataDisc("Short", 0).Bytes();
    truncated.resize(4000);
    std::vector<Case> cases = {
        {"Magic", wrongMagic, VDERR_NOT_A_DISC, "Magic/DISCINFO.QMR"},
        {"Newer", newer, VDERR_NOT_A_DISC, "Newer/DISCINFO.QMR"},
        {"Short", truncated, VDERR_NOT_A_DISC, "Short/DISCINFO.QMR"},
    };
    for (const Case& c : cases) {
        WriteDisc(dir / c.folder, c.image);
        RVQuarn disc;
        EXPECT_FALSE(disc.Load(dir / c.folder)) << c.folder;
        EXPECT_EQ(disc.LastError(), c.code) << c.folder;
        EXPECT_EQ(disc.LastErrorFile(), dir / c.file) << c.folder;
        // A refused Load does not take over the folder. Other tests rely on this: a constructor
        // returns nothing, so they compare Folder() with the path to learn whether the disc was
        // loaded.
        EXPECT_EQ(disc.Folder(), "");
    }

    WriteDisc(dir / "Managed", DataDisc("Managed", 0).Bytes());
    // The header beside it is a good one, so it is the presence of DISCINFO.MNG that gets the
    // folder refused, and that file is the one reported.
    WriteFile(dir / "Managed/DISCINFO.MNG", "");
    RVQuarn managed;
    EXPECT_FALSE(managed.Load(dir / "Managed"));
    EXPECT_EQ(managed.LastError(), VDERR_NOT_A_DISC);
    EXPECT_EQ(managed.LastErrorFile(), dir / "Managed/DISCINFO.MNG");

    RVQuarn missing;
    EXPECT_FALSE(missing.Load(dir / "Nowhere"));
    EXPECT_EQ(missing.LastError(), VDERR_UNREACHABLE);
    EXPECT_NE(missing.DeadTime(), 0);

    // A VDAltRecord beyond the end of the header file.
    MirelHeader h = DataDisc("Alt", 5);
    h.Tracks[0].Storage = STORAGE_ALT_FILE;
    // 1 << 20 is 1048576, far past a file that holds just the header. Load has to fetch the record
    // itself to refuse the disc here, rather than leave it to the first use of the track.
    h.Tracks[0].Offset = 1 << 20;
    WriteDisc(dir / "Alt", h.Bytes());
    RVQuarn alt;
    EXPECT_FALSE(alt.Load(dir / "Alt"));
    EXPECT_EQ(alt.LastError(), VDERR_NOT_A_DISC);
    EXPECT_EQ(alt.LastErrorFile(), dir / "Alt/DISCINFO.QMR");
}

TEST(RVQuarn, ReadBlocksReturnsTheTrackData)
{
    TempDir dir;
    Bytes data = Pattern(40);
    std::string folder = WriteDisc(dir / "Data", DataDisc("Data", 40).Bytes(), data);
    RVQuarn disc(folder);
    ASSERT_EQ(disc.Folder(), folder) << std::hex << disc.LastError();
    EXPECT_EQ(disc.GetTotalBytes(0), 40 * 2048);
    EXPECT_EQ(disc.GetRealBytes(0), 40 * 2048);

    Bytes got(5 * 2048);
    ASSERT_TRUE(disc.ReadBlocks(16, 5, got.data(), got.size()));
    EXPECT_EQ(got, Slice(data, 16 * 2048, 5 * 2048));
    // Blocks 35 to 39 end exactly with the track's 40 blocks. The first refused case below, 36
    // with a count of 5, would need block 40, one too many.
    ASSERT_TRUE(disc.ReadBlocks(35, 5, got.data(), got.size()));
    EXPECT_EQ(got, Slice(data, 35 * 2048, 5 * 2048));

    // Past the track, before the disc, or no blocks at all.
    for (auto [address, count] : {std::pair{36, 5}, std::pair{40, 1}, std::pair{-1, 1}, std::pair{0, 0}}) {
        EXPECT_FALSE(disc.ReadBlocks(address, count, got.data(), got.size())) << address;
        EXPECT_EQ(disc.LastError(), VDERR_COMMAND_FAILED);
    }
    // More blocks than the buffer holds.
    EXPECT_FALSE(disc.ReadBlocks(16, 5, got.data(), got.size() - 1));
    EXPECT_EQ(disc.LastError(), VDERR_COMMAND_FAILED);

    // A header file cut short of its data.
    std::string cut = WriteDisc(dir / "Cut", DataDisc("Cut", 40).Bytes(), Pattern(10));
    RVQuarn shortDisc(cut);
    // Blocks 8 to 11 fit the 40 that the header claims, but the data ends after block 9. The fault
    // therefore lies with the file and not the request, which is why the code differs from the
    // range errors above and a file is named.
    EXPECT_FALSE(shortDisc.ReadBlocks(8, 4, got.data(), got.size()));
    EXPECT_EQ(shortDisc.LastError(), VDERR_NOT_A_DISC);
    EXPECT_EQ(shortDisc.LastErrorFile(), cut + "/DISCINFO.QMR");
}

TEST(RVQuarn, ReadBlocksDecodesACompressedDisc)
{
    TempDir dir;
    const int count = 6;
    Bytes data = Pattern(count);
    MirelHeader h = DataDisc("Packed", count);
    h.Status |= DISC_COMPRESSED;
    // Must come before HeaderSize is used. With the access table laid out, HeaderSize covers the
    // table too, so it is the file position at which the first compressed record starts.
    h.LayOutOptionalBlocks(true, false, false, false);
    h.Tracks[0].Offset = std::uint32_t(h.HeaderSize);
    AccessTable table;
    Bytes records;
    for (int n = 0; n < count; ++n) {
        std::uint8_t record[RLE_MAX_RECORD];
        ASSERT_TRUE(CompressSector(data.data() + n * 2048, 2048, record));
        // Must run before the insert below, while records.size() is still the start of record n.
        // Record 0 gets HeaderSize itself, record 1 gets HeaderSize plus the length of record 0,
        // and so on.
        table.Set(n, std::uint32_t(h.HeaderSize + records.size()));
        // Records differ in length, so just the used part of the RLE_MAX_RECORD buffer is kept.
        // This is what makes the table necessary: a block's place cannot be computed from its
        // number.
        records.insert(records.end(), record, record + RecordSize(record));
    }
    // The table goes in front of the records, and is written out after the loop because the
    // entries are not complete before then.
    Bytes tail(ACCESS_TABLE_BYTES);
    table.Write(tail.data());
    tail.insert(tail.end(), records.begin(), records.end());
    std::string folder = WriteDisc(dir / "Packed", h.Bytes(), tail);

    RVQuarn disc(folder);
    ASSERT_EQ(disc.Folder(), folder) << std::hex << disc.LastError();
    Bytes got(count * 2048);
    ASSERT_TRUE(disc.ReadBlocks(0, count, got.data(), got.size())) << std::hex << disc.LastError();
    EXPECT_EQ(got, data);
}

TEST(RVQuarn, TrackFilesAndRealBytesOfADiscBuiltFromFiles)
{
    TestRoots roots;
    TempDir dir;
    WriteFile(dir / "one.iso", std::string(5000, 'a'));
    WriteFile(dir / "Files/DISCDATA/two.mp3", std::string(7000, 'b'));
    // The second file moved into the disc's DISCDATA folder since the record was written.
    std::string folder = FileDisc(dir / "Files", "Files", {dir / "one.iso", "/elsewhere/two.mp3"});
    RVQuarn disc(folder);
    ASSERT_EQ(disc.Folder(), folder) << std::hex << disc.LastError();
    ASSERT_EQ(disc.TrackFiles().size(), 2u);
    EXPECT_EQ(disc.TrackFiles()[0], dir / "one.iso");
    EXPECT_EQ(disc.TrackFiles()[1], dir / "Files/DISCDATA/two.mp3");
    const std::int64_t headerFile = MIREL_HEADER_SIZE + 2 * 2048;
    // The 2 * 2048 bytes of records cancel out, leaving MIREL_HEADER_SIZE less 4096, plus the 5000
    // and 7000 bytes of the track files. The second file counts although its record names another
    // place.
    EXPECT_EQ(disc.GetRealBytes(0), headerFile - 4096 - 2 * 2048 + 5000 + 7000);
    EXPECT_TRUE(disc.HasFileTracks());
    // Kind 3 is that of the first file, one.iso; the second, an mp3, would give 7.
    EXPECT_EQ(disc.GetFileKind(), 3);
    Bytes got(2048);
    // Block 0 belongs to a track, but its data lies in a file of its own, and ReadBlocks does not
    // read from there.
    EXPECT_FALSE(disc.ReadBlocks(0, 1, got.data(), got.size()));

    // A single .iso makes an image disc. It does not count as having file tracks, even though its
    // track is stored with the same STORAGE_ALT_FILE as those of the disc above.
    RVQuarn image(FileDisc(dir / "Image", "Image", {dir / "one.iso"}));
    EXPECT_TRUE(image.IsImageFile());
    EXPECT_FALSE(image.HasFileTracks());
}

TEST(RVQuarn, FileKindsByExtension)
{
    struct Case { const char* name; int kind; };
    // Upper and lower case count alike, as b.IMG and e.MPV2 show. A name with no extension gives
    // 1, as an unlisted extension does, even when a folder in its path contains a dot.
    for (const Case& c : {Case{"a.iso", 3}, Case{"b.IMG", 3}, Case{"c.cif", 3}, Case{"d.m1v", 4},
                          Case{"e.MPV2", 5}, Case{"f.mp3", 7}, Case{"g.wma", 8}, Case{"h.wav", 2},
                          Case{"C:\\x.y\\noext", 1}, Case{"i.txt", 1}})
        EXPECT_EQ(GetFileKind(c.name), c.kind) << c.name;
}

TEST(RVQuarn, OwnerOfAnotherComputerMakesTheId)
{
    // Gives the computer name that Owner() reports for a disc written here, and against which
    // other owners are compared.
    TestRoots roots("HOMEPC");
    TempDir dir;
    RVQuarn disc(WriteDisc(dir / "Shared", DataDisc("Shared", 0).Bytes()));
    EXPECT_EQ(disc.Owner(), "HOMEPC");
    EXPECT_EQ(disc.Id(), "");
    disc.SetOwner("FARPC");
    EXPECT_FALSE(disc.IsLocal());
    EXPECT_EQ(disc.Id(), "Shared@FARPC");
    // The owner is compared without regard to case, so homepc is this computer again and the
    // name@owner form is dropped.
    disc.SetOwner("homepc");
    EXPECT_EQ(disc.Id(), "");
}

TEST(RVQuarn, RenameMovesTheFolderAndWritesTheName)
{
    TempDir dir;
    RVQuarn disc;
    ASSERT_TRUE(disc.Create(dir.path(), "Old", 0));
    ASSERT_TRUE(disc.Rename("New")) << std::hex << disc.LastError();
    EXPECT_FALSE(Exists(dir / "Old"));
    EXPECT_EQ(disc.Folder(), dir / "New");
    // Opens the folder with a fresh object, so the name comes from the header on disk and not from
    // the memory of the disc that was renamed.
    EXPECT_EQ(RVQuarn(dir / "New").DiscName(), "New");

    // 79 characters are already too many, so the longest name allowed is at most 78.
    EXPECT_FALSE(disc.Rename(std::string(79, 'n')));
    EXPECT_EQ(disc.LastError(), VDERR_NAME_TOO_LONG);
    EXPECT_FALSE(disc.Rename(""));
    EXPECT_EQ(disc.LastError(), VDERR_NAME_EMPTY);
    EXPECT_FALSE(disc.Rename("../Away"));
    EXPECT_FALSE(Exists(dir / "Away"));

    // An existing folder, even an empty one, is never replaced; the name goes back.
    ASSERT_EQ(::mkdir((dir / "Taken").c_str(), 0700), 0);
    // POSIX rename() silently replaces an empty directory with another one, so the refusal cannot
    // be left to the system call.
    EXPECT_FALSE(disc.Rename("Taken"));
    EXPECT_EQ(disc.LastError(), VDERR_ALREADY_EXISTS);
    EXPECT_EQ(disc.DiscName(), "New");
    // Checked on disk as well as in the object, because the two could come apart if one of them
    // kept the refused name.
    EXPECT_EQ(RVQuarn(dir / "New").DiscName(), "New");
    EXPECT_TRUE(Exists(dir / "New/DISCINFO.QMR"));
}

TEST(RVQuarn, RenameOfAFolderNamedOtherwiseLeavesTheHeader)
{
    TempDir dir;
    std::string folder = WriteDisc(dir / "Folder", DataDisc("Disc", 0).Bytes());
    std::string before = ReadFile(folder + "/DISCINFO.QMR");
    RVQuarn disc(folder);
    EXPECT_FALSE(disc.Rename("Other"));
    EXPECT_EQ(disc.LastError(), VDERR_NAME_MISMATCH);
    EXPECT_EQ(disc.LastErrorFile(), folder);
    // Compares the whole file, so a header that was rewritten in any byte would be noticed, not
    // just one with a changed name.
    EXPECT_EQ(ReadFile(folder + "/DISCINFO.QMR"), before);
    EXPECT_FALSE(disc.CheckFolder());
    // CheckFolder reports the bare folder name, whereas Rename reported the full path for the same
    // mismatch.
    EXPECT_EQ(disc.LastErrorFile(), "Folder");
}

TEST(RVQuarn, DeleteRemovesOnlyTheDiscsOwnFiles)
{
    TempDir dir;
    std::string folder = WriteDisc(dir / "Gone", DataDisc("Gone", 0).Bytes());
    // These files count as the disc's own by their names. The DISCDATA folder goes with what it
    // holds, inner.bin included, while NOTES.TXT fits none of the names.
    WriteFile(folder + "/TRACK05.WAV", "w");
    WriteFile(folder + "/DISCINFO.ICO", "i");
    WriteFile(folder + "/DISCDATA.000", "d");
    WriteFile(folder + "/DISCDATA/inner.bin", "x");
    WriteFile(folder + "/NOTES.TXT", "keep");
    RVQuarn disc(folder);
    // The foreign file makes the check fail, yet it does not stop DeleteFiles below, which steps
    // around it.
    EXPECT_FALSE(disc.CheckFolder());
    EXPECT_EQ(disc.LastErrorFile(), "NOTES.TXT");
    // The disc is gone; the folder stays for the user's own file, and that is success.
    EXPECT_TRUE(disc.DeleteFiles(false)) << std::hex << disc.LastError();
    for (const char* name : {"DISCINFO.QMR", "TRACK05.WAV", "DISCINFO.ICO", "DISCDATA.000", "DISCDATA"})
        EXPECT_FALSE(Exists(folder + "/" + name)) << name;
    EXPECT_EQ(ReadFile(folder + "/NOTES.TXT"), "keep");

    std::string clean = WriteDisc(dir / "Clean", DataDisc("Clean", 0).Bytes());
    RVQuarn cleanDisc(clean);
    EXPECT_TRUE(cleanDisc.DeleteFiles(false));
    EXPECT_FALSE(Exists(clean));
}

TEST(RVQuarn, DeleteNeverFollowsALinkOutOfTheFolder)
{
    TempDir dir;
    WriteFile(dir / "outside/precious.bin", "p");
    WriteFile(dir / "outside/TRACK01.WAV", "t");
    std::string folder = WriteDisc(dir / "Linked", DataDisc("Linked", 0).Bytes());
    // Deleting DISCDATA means emptying a folder first, so a walk that followed this link would
    // empty the outside folder. The link itself is what has to go.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (folder + "/DISCDATA").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside/TRACK01.WAV").c_str(), (folder + "/TRACK01.WAV").c_str()), 0);
    RVQuarn disc(folder);
    EXPECT_TRUE(disc.DeleteFiles(true)) << std::hex << disc.LastError();
    // A directory can be removed only when it is empty, so this also shows that both links were
    // taken away.
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(ReadFile(dir / "outside/precious.bin"), "p");
    EXPECT_EQ(ReadFile(dir / "outside/TRACK01.WAV"), "t");
}

TEST(RVQuarn, DeleteKeepsReadOnlyFilesUnlessAskedToClearThem)
{
    TempDir dir;
    std::string folder = WriteDisc(dir / "Locked", DataDisc("Locked", 0).Bytes());
    WriteFile(folder + "/TRACK01.WAV", "w");
    // On POSIX, unlinking depends on the rights of the folder and not on those of the file, so the
    // system would let this file go. The refusal below has to come from a check made by RVQuarn.
    ASSERT_EQ(::chmod((folder + "/TRACK01.WAV").c_str(), 0444), 0);
    RVQuarn disc(folder);
    EXPECT_TRUE(disc.HasReadOnlyFiles());
    // The bare name is reported here, but DeleteFiles gives the full path for the same file.
    EXPECT_EQ(disc.LastErrorFile(), "TRACK01.WAV");
    EXPECT_FALSE(disc.DeleteFiles(false));
    EXPECT_EQ(disc.LastError(), VDERR_DELETE_FILE);
    EXPECT_EQ(disc.LastErrorFile(), folder + "/TRACK01.WAV");
    EXPECT_TRUE(Exists(folder + "/TRACK01.WAV"));

    // Starts from a fresh disc, since the refused delete above is not checked for which other
    // files it had already removed.
    std::string cleared = WriteDisc(dir / "Cleared", DataDisc("Cleared", 0).Bytes());
    WriteFile(cleared + "/TRACK01.WAV", "w");
    ASSERT_EQ(::chmod((cleared + "/TRACK01.WAV").c_str(), 0444), 0);
    RVQuarn clearedDisc(cleared);
    EXPECT_TRUE(clearedDisc.DeleteFiles(true)) << std::hex << clearedDisc.LastError();
    EXPECT_FALSE(Exists(cleared));
}

TEST(RVQuarn, DiscKindFromTracksAndFirstBlocks)
{
    TempDir dir;
    // Mode 2 data of 2336-byte blocks, user data from byte 8.
    auto mode2 = [&](const std::string& name, int count, const std::function<void(Bytes&)>& fill) {
        MirelHeader h = DataDisc(name, count);
        h.Tracks[0].Mode = TRACK_MODE2_FORM1;
        h.Tracks[0].BlockSize = BLOCK_SIZE_MODE2;
        Bytes data(std::size_t(count) * BLOCK_SIZE_MODE2);
        fill(data);
        return RVQuarn(WriteDisc(dir / name, h.Bytes(), data)).GetCdType();
    };
    // Block 16 is where ISO 9660 puts its first volume descriptor: type 1, the letters CD001,
    // version 1. With the 8 bytes skipped, it starts at 16 * 2336 + 8 = 37384.
    EXPECT_EQ(mode2("Iso", 20, [](Bytes& d) { Poke(d, 16 * 2336 + 8, {1, 'C', 'D', '0', '0', '1', 1}); }),
              DISC_KIND_DATA);
    EXPECT_EQ(mode2("Plain", 20, [](Bytes&) {}), DISC_KIND_DATA);
    // 160 blocks are needed so that blocks 150 and 151 exist. Both signatures must be there and
    // the two bytes after them must agree, here 2 and 0 in each.
    EXPECT_EQ(mode2("Video", 160, [](Bytes& d) {
                  Poke(d, 150 * 2336 + 8, {'V', 'I', 'D', 'E', 'O', '_', 'C', 'D', 2, 0});
                  Poke(d, 151 * 2336 + 8, {'E', 'N', 'T', 'R', 'Y', 'V', 'C', 'D', 2, 0});
              }),
              DISC_KIND_VIDEOCD);
    // Both signatures are present, but 2, 0 in the first block does not match 1, 1 in the second,
    // so the disc falls back to plain data.
    EXPECT_EQ(mode2("Mismatch", 160, [](Bytes& d) {
                  Poke(d, 150 * 2336 + 8, {'V', 'I', 'D', 'E', 'O', '_', 'C', 'D', 2, 0});
                  Poke(d, 151 * 2336 + 8, {'E', 'N', 'T', 'R', 'Y', 'V', 'C', 'D', 1, 1});
              }),
              DISC_KIND_DATA);

    // An audio track in the first session and a mode 2 track in the second make the CD Extra kind.
    // The bytes written hold the data track alone, which is why its Offset is that of the first
    // byte after the header.
    MirelHeader extra = DataDisc("Extra", 10);
    extra.TrackCount = 2;
    extra.Tracks[0] = {.Index = 0, .Mode = TRACK_AUDIO, .Session = 1, .Number = 1, .BlockSize = 2352,
                       .Storage = STORAGE_WAVE_FILE, .Start = 0, .Count = 10};
    extra.Tracks[1] = {.Index = 1, .Mode = TRACK_MODE2_FORM1, .Session = 2, .Number = 2,
                       .Offset = 4096, .BlockSize = 2336, .Start = 11400, .Count = 10};
    EXPECT_EQ(RVQuarn(WriteDisc(dir / "Extra", extra.Bytes(), Bytes(10 * 2336))).GetCdType(), DISC_KIND_CDEXTRA);
    // The copy still has the data track in Tracks[1]. Lowering TrackCount to 1 must be enough to
    // make it disappear from the decision.
    MirelHeader audio = extra;
    audio.SetDiscName("Audio");
    audio.TrackCount = 1;
    EXPECT_EQ(RVQuarn(WriteDisc(dir / "Audio", audio.Bytes())).GetCdType(), DISC_KIND_AUDIO);

    RVQuarn blank;
    ASSERT_TRUE(blank.Create(dir.path(), "Blank", 0));
    EXPECT_EQ(blank.GetCdType(), DISC_KIND_BLANK);
    // The argument is the answer for a blank disc, so an arbitrary 7 comes back unchanged.
    EXPECT_EQ(blank.GetCdType(7), 7);
    EXPECT_EQ(blank.LastError(), 0u);
}

// A header from elsewhere may give its tracks any block size: the probes of the first
// blocks read no more than their buffers hold, and a block of another size is a miss.
TEST(RVQuarn, DiscKindOfAHeaderWhoseBlockSizesDoNotFitTheProbes)
{
    TempDir dir;
    MirelHeader tiny = DataDisc("Tiny", 200);
    tiny.Tracks[0].Mode = TRACK_MODE2_FORM1;
    // A block of 3 bytes is shorter than the 8 bytes that precede the user data. With 200 of them,
    // blocks 16, 150 and 151 are still within the track, so the probes do reach them.
    tiny.Tracks[0].BlockSize = 3;
    EXPECT_EQ(RVQuarn(WriteDisc(dir / "Tiny", tiny.Bytes(), Bytes(200 * 3, 1))).GetCdType(), DISC_KIND_DATA);

    // Blocks 0 to 99 of 2336 bytes, the Video CD's blocks 150 and 151 in a track of raw
    // blocks with subchannel after them.
    MirelHeader two = DataDisc("Two", 100);
    two.TrackCount = 2;
    two.Tracks[0].Mode = TRACK_MODE2_FORM1;
    two.Tracks[0].BlockSize = BLOCK_SIZE_MODE2;
    two.Tracks[1] = two.Tracks[0];
    two.Tracks[1].Index = 1;
    two.Tracks[1].Number = 2;
    two.Tracks[1].BlockSize = BLOCK_SIZE_RAW_SUB;
    // Block 150 of the disc is thus block 50 of this track, which is where the signatures are
    // placed below.
    two.Tracks[1].Start = 100;
    two.Tracks[1].Offset = two.Tracks[0].Offset + 100 * BLOCK_SIZE_MODE2;
    Bytes data(100 * BLOCK_SIZE_MODE2 + 100 * BLOCK_SIZE_RAW_SUB);
    const std::size_t raw = 100 * BLOCK_SIZE_MODE2;
    Poke(data, raw + 50 * BLOCK_SIZE_RAW_SUB + 8, {'V', 'I', 'D', 'E', 'O', '_', 'C', 'D', 2, 0});
    Poke(data, raw + 51 * BLOCK_SIZE_RAW_SUB + 8, {'E', 'N', 'T', 'R', 'Y', 'V', 'C', 'D', 2, 0});
    RVQuarn disc(WriteDisc(dir / "Two", two.Bytes(), data));
    // Makes sure the header was accepted, so that the kind below is decided on these two tracks.
    ASSERT_EQ(disc.TrackCount, 2);
    // The signatures stand 8 bytes into the right blocks, but those blocks have another size, so
    // they do not count. Such a miss leaves no error behind either.
    EXPECT_EQ(disc.GetCdType(), DISC_KIND_DATA);
    EXPECT_EQ(disc.LastError(), 0u);
}
