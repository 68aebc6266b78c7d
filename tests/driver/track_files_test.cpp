/*
 * Checks that track data kept in files is found, read and written at the right place: wave files
 * for audio, image files named by a VDAltRecord, split DISCDATA parts, and blocks inside the
 * header file, plain or compressed. Most tests build a disc folder on disk, load a VDrive from it
 * and then call the wave, AltFile or FileRead functions. Folders, drive letters and shares have to
 * exist before the load, since that is when the drive looks for its files. Test data depends on
 * its block or frame number, so a wrong offset shows up as wrong content. Some tests run sox, soxi
 * or xorriso and need them installed.
 */
#include "drive_fixture.h"

#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/shares.h"
#include "virtual/format/optional_blocks.h"
#include "virtual/format/rle_codec.h"

#include <fstream>

using namespace driver;
using namespace drivetest;

namespace {

// Adds builders for the two kinds of disc whose track data lies outside the header file. Both
// write the folder at once and return its name, so a test can pass the result straight on to a
// load.
class TrackFileTest : public DriveTest {
protected:
    // A disc whose one track lives in the file a VDAltRecord names.
    std::string AltDisc(const std::string& folder, const std::string& winTarget, std::int32_t count,
                        std::int32_t start = 0)
    {
        MirelHeader h = DataHeader("Alt", count);
        h.Tracks[0].Storage = STORAGE_ALT_FILE;
        h.Tracks[0].Start = start;
        // Write is given a bare pointer, so the buffer must have the record's full size
        // beforehand. The finished record follows the header in the file as its tail.
        Bytes record(VDAltRecord::Size);
        VDAltRecord alt;
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns a string.
        EXPECT_TRUE(alt.SetPath(winTarget));
        alt.Write(record.data());
        WriteDisc(folder, h, record);
        return folder;
    }

    // An audio disc of one track of count blocks; the wave file is the test's.
    std::string AudioDisc(const std::string& folder, std::int32_t count)
    {
        MirelHeader h;
        h.SetDiscName("Audio");
        h.SessionCount = 1;
        h.TrackCount = 1;
        h.Status = DISC_CLOSED | DISC_AT_ONCE;
        MirelTrack& t = h.Tracks[0];
        t.Mode = TRACK_AUDIO;
        t.Session = 1;
        t.Number = 1;
        t.BlockSize = BLOCK_SIZE_RAW;
        t.Storage = STORAGE_WAVE_FILE;
        t.Count = count;
        WriteDisc(folder, h);
        return folder;
    }
};

// Stereo 16-bit frames that tell their position.
Bytes RawFrames(int frames)
{
    // Each frame is its index in two bytes, low byte first, then the complement of the low byte
    // and a constant. Frame 300 is 2C 01 D3 5A. The pattern repeats after 65536 frames, far beyond
    // the 2352 used here.
    Bytes raw;
    for (int k = 0; k < frames; ++k)
        Append(raw, {std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(~k), 0x5A});
    return raw;
}

TEST(WaveHeader, HeaderSizes)
{
    auto header = [](const char* riff, const char* wave, int dataAt, std::uint16_t ext) {
        Bytes h(46, 0);
        std::memcpy(h.data(), riff, 4);
        std::memcpy(h.data() + 8, wave, 4);
        // The word at 36 is written before the tag on purpose: with dataAt 36 the two overlap, and
        // the tag has to win.
        platform::PutLe16(h.data() + 36, ext);
        if (dataAt >= 0)
            std::memcpy(h.data() + dataAt, "data", 4);
        return h;
    };
    // The expected sizes can be added up by hand. A data tag at 36 plus its 8 bytes of tag and
    // length ends at 44. In the three cases after it the word at 36 adds to 46: 46 + 0, 46 + 22 =
    // 68 and 46 + 2 = 48.
    EXPECT_EQ(GetWaveFileHeaderSize(header("RIFF", "WAVE", 36, 0).data()), 44u);
    EXPECT_EQ(GetWaveFileHeaderSize(header("RIFF", "WAVE", 38, 0).data()), 46u);
    EXPECT_EQ(GetWaveFileHeaderSize(header("RIFF", "WAVE", 38, 22).data()), 68u);
    EXPECT_EQ(GetWaveFileHeaderSize(header("RIFF", "WAVE", 40, 2).data()), 48u);
    // With no data tag anywhere the result is 36 plus the word stored there, 36 + 4 = 40.
    EXPECT_EQ(GetWaveFileHeaderSize(header("RIFF", "WAVE", -1, 4).data()), 40u);
    // A wrong tag at either place gives 0, which stands for no wave file.
    EXPECT_EQ(GetWaveFileHeaderSize(header("RIFX", "WAVE", 36, 0).data()), 0u);
    EXPECT_EQ(GetWaveFileHeaderSize(header("RIFF", "AVI ", 36, 0).data()), 0u);
}

TEST_F(TrackFileTest, WavesOfEveryRateReadAs44100)
{
    struct Case { int rate; int channels; int bits; int factor; };
    // The factor is how often each source frame is repeated to reach 44100, for example 44100 /
    // 7350 = 6. A factor of 0 marks a format that must be refused: a rate that does not divide
    // 44100, a mono file, or 8-bit samples.
    const Case cases[] = {{44100, 2, 16, 1}, {22050, 2, 16, 2}, {14700, 2, 16, 3}, {11025, 2, 16, 4},
                          {7350, 2, 16, 6},  {32000, 2, 16, 0}, {22050, 1, 16, 0}, {44100, 2, 8, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The counter keeps the folders apart, because the rates 22050 and 44100 occur twice in
        // the table.
        std::string folder = AudioDisc(dir + "/Rate" + std::to_string(n++), 4);
        WriteBytes(folder + "/in.raw", RawFrames(4 * 588));
        // The raw input is declared to have the case's own rate, so sox does not resample it. For
        // the accepted cases the samples reach the wave file unchanged and can be compared byte by
        // byte.
        ASSERT_TRUE(RunCommand("sox -t raw -r " + std::to_string(c.rate) + " -e signed-integer -b 16 -c 2 '" + folder +
                        "/in.raw' -b " + std::to_string(c.bits) + " -c " + std::to_string(c.channels) + " '" +
                        folder + "/TRACK01.WAV'"));
        VDrive drive(0);
        LoadReady(drive, folder);
        MirelTrack* track = drive.GetTrack(0);
        ASSERT_NE(track, nullptr);
        // The data offset is known right after the load, before the wave is opened, and also for
        // formats that are refused later.
        EXPECT_EQ(drive.AltFile.Track[0].DataOffset, 44u);
        Bytes out(2 * CD_FRAME_BYTES);
        if (c.factor == 0) {
            EXPECT_FALSE(drive.WaveOpen(track, FILE_MODE_READ));
            // A read must fail as well, and must not leave the drive in a state where the next
            // open succeeds.
            EXPECT_FALSE(drive.WaveRead(track, 0, 1, out.data(), out.size()));
            EXPECT_FALSE(drive.WaveOpen(track, FILE_MODE_READ));   // refused again
            continue;
        }
        ASSERT_TRUE(drive.WaveOpen(track, FILE_MODE_READ));
        EXPECT_EQ(drive.WaveFactor, c.factor);
        // Reading starts at block 1 so that the start position has to be scaled too. With factor 2
        // the first output frame is source frame 294, not 588.
        ASSERT_TRUE(drive.WaveRead(track, 1, 2, out.data(), out.size()));
        // Frame j of the output is source frame 588/factor + j/factor.
        Bytes raw = RawFrames(4 * 588);
        for (int j = 0; j < 2 * 588; ++j) {
            // With factor 3, output frame 10 comes from source frame 196 + 3 = 199. All the
            // accepted factors divide 588, so a block starts exactly on a source frame.
            int source = 588 / c.factor + j / c.factor;
            ASSERT_EQ(0, std::memcmp(out.data() + j * 4, raw.data() + source * 4, 4)) << "frame " << j;
        }
        EXPECT_TRUE(drive.Info->Status & VDriveInfo::STATUS_READ_ACTIVITY);
        // More than one transfer, or more than the buffer holds, is refused.
        Bytes big(30 * CD_FRAME_BYTES);
        // The buffer has room for 30 blocks, so this refusal is due to the count of 28 alone. The
        // next call asks for 3 blocks with room for 2.
        EXPECT_FALSE(drive.WaveRead(track, 0, 28, big.data(), big.size()));
        EXPECT_FALSE(drive.WaveRead(track, 0, 3, out.data(), out.size()));
    }
}

TEST_F(TrackFileTest, RecordedWaveHasTheDriversHeader)
{
    MirelHeader blank;
    blank.SetDiscName("Rec");
    WriteDisc(dir + "/Rec", blank);
    VDrive drive(0);
    ASSERT_TRUE(drive.Load(Win(dir + "/Rec").c_str()));
    EXPECT_TRUE(drive.Disc.IsBlank());
    // The track is added to the loaded header in memory; the disc on disk has none. Opening the
    // wave for creation then sets the storage flag by itself.
    drive.Disc.TrackCount = 1;
    MirelTrack& track = drive.Disc.Tracks[0];
    track.Mode = TRACK_AUDIO;
    ASSERT_TRUE(drive.WaveOpen(&track, FILE_MODE_CREATE));
    EXPECT_TRUE(track.Storage & STORAGE_WAVE_FILE);
    Bytes frames = RawFrames(3 * 588);
    ASSERT_TRUE(drive.WaveWrite(&track, 0, 3, frames.data()));
    Bytes tooMany(28 * CD_FRAME_BYTES);
    // The refused write must leave no bytes behind, which the file size checked below confirms.
    EXPECT_FALSE(drive.WaveWrite(&track, 3, 28, tooMany.data()));
    EXPECT_EQ(drive.SenseCode, SENSE_INVALID_FIELD);
    // The file is examined after the close, when its header has to state the final lengths.
    ASSERT_TRUE(drive.WaveClose());

    std::string file = halverd::test::ReadFile(dir + "/Rec/TRACK01.WAV");
    // Three blocks of 588 frames of 4 bytes are 7056 bytes of data, and the 46-byte header makes
    // 7102. The RIFF length leaves out its own first 8 bytes: 7094. The frame count soxi reports
    // is 3 * 588 = 1764.
    ASSERT_EQ(file.size(), 7102u);
    auto* b = reinterpret_cast<const std::uint8_t*>(file.data());
    EXPECT_EQ(platform::GetLe32(b + 4), 7094u);
    EXPECT_EQ(platform::GetLe32(b + 16), 18u);
    EXPECT_EQ(platform::GetLe32(b + 42), 7056u);
    EXPECT_EQ(GetWaveFileHeaderSize(b), 46u);
    EXPECT_EQ(0, std::memcmp(b + 46, frames.data(), frames.size()));
    // An independent reader agrees.
    ASSERT_TRUE(RunCommand("test \"$(soxi -r '" + dir + "/Rec/TRACK01.WAV')\" = 44100"));
    ASSERT_TRUE(RunCommand("test \"$(soxi -c '" + dir + "/Rec/TRACK01.WAV')\" = 2"));
    ASSERT_TRUE(RunCommand("test \"$(soxi -s '" + dir + "/Rec/TRACK01.WAV')\" = 1764"));

    // A wave closed before any frame still says what it holds.
    MirelTrack& second = drive.Disc.Tracks[1];
    drive.Disc.TrackCount = 2;
    second.Mode = TRACK_AUDIO;
    ASSERT_TRUE(drive.WaveOpen(&second, FILE_MODE_CREATE));
    ASSERT_TRUE(drive.WaveClose());
    std::string empty = halverd::test::ReadFile(dir + "/Rec/TRACK02.WAV");
    // The file is just the header, with a data length of 0.
    ASSERT_EQ(empty.size(), 46u);
    EXPECT_EQ(platform::GetLe32(reinterpret_cast<const std::uint8_t*>(empty.data()) + 42), 0u);
}

TEST_F(TrackFileTest, ImageFilesAndTheirGeometry)
{
    std::filesystem::create_directories(dir + "/src");
    WriteBytes(dir + "/src/hello.txt", BlockData(3, 5000));
    ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -o '" + dir + "/img.iso' '" + dir + "/src' 2>/dev/null"));
    std::string iso = halverd::test::ReadFile(dir + "/img.iso");
    ASSERT_EQ(iso.size() % 2048, 0u);
    std::int32_t blocks = static_cast<std::int32_t>(iso.size() / 2048);
    // The same image as raw 2352-byte blocks, user data at 16.
    std::string raw;
    for (std::int32_t b = 0; b < blocks; ++b) {
        // The block starts out zeroed, so byte 11, which closes the sync pattern, and the 288
        // bytes after the user data stay zero: 16 + 2048 + 288 = 2352.
        std::string block(2352, '\0');
        block[0] = 0;
        for (int i = 1; i <= 10; ++i)
            block[i] = '\xFF';
        block[15] = 1;
        block.replace(16, 2048, iso, static_cast<std::size_t>(b) * 2048, 2048);
        raw += block;
    }
    halverd::test::WriteFile(dir + "/raw.cif", raw);
    halverd::test::WriteFile(dir + "/plain.CIF", iso);

    struct Case { const char* file; std::uint32_t blockSize; std::uint32_t offset; };
    // The three discs have the same kind of header apart from the path, so the block size and
    // offset must come from the image itself. The two CIF files show that the extension alone does
    // not settle it.
    for (Case c : {Case{"img.iso", 2048, 0}, Case{"plain.CIF", 2048, 0}, Case{"raw.cif", 2352, 16}}) {
        SCOPED_TRACE(c.file);
        std::string folder = AltDisc(dir + "/disc-" + std::string(c.file), Win(dir + "/" + c.file), blocks);
        VDrive drive(0);
        LoadReady(drive, folder);
        const VDAltTrack& record = drive.AltFile.Track[0];
        EXPECT_EQ(record.FileBlockSize, c.blockSize);
        EXPECT_EQ(record.DataOffset, c.offset);
        Bytes all(static_cast<std::size_t>(blocks) * 2048);
        ASSERT_TRUE(drive.AltFile.Read(drive.Disc.Tracks[0], 0, blocks, all.data(), all.size()));
        EXPECT_EQ(0, std::memcmp(all.data(), iso.data(), all.size()));
        Bytes small(2048);
        // Two blocks do not fit a buffer of one, and the read is refused instead of being cut
        // short.
        EXPECT_FALSE(drive.AltFile.Read(drive.Disc.Tracks[0], 0, 2, small.data(), small.size()));
    }
    // An image of another extension is read by its stored block size.
    halverd::test::WriteFile(dir + "/img.bin", iso);
    std::string folder = AltDisc(dir + "/disc-bin", Win(dir + "/img.bin"), blocks);
    VDrive drive(0);
    LoadReady(drive, folder);
    EXPECT_EQ(drive.AltFile.Track[0].FileBlockSize, 0u);
    Bytes one(2048);
    // Block 16 of an ISO 9660 image holds a volume descriptor, so the comparison is not between
    // zeros.
    ASSERT_TRUE(drive.AltFile.Read(drive.Disc.Tracks[0], 16, 1, one.data(), one.size()));
    EXPECT_EQ(0, std::memcmp(one.data(), iso.data() + 16 * 2048, 2048));
}

TEST_F(TrackFileTest, TrackFileOfALaterTrackCountsFromItsStart)
{
    // The file holds the contents of blocks 100 to 103 in its positions 0 to 3, matching a track
    // that starts at block 100.
    WriteBytes(dir + "/later.bin", [] { Bytes b; for (int i = 0; i < 4; ++i) Append(b, BlockData(100 + i, 2048)); return b; }());
    std::string folder = AltDisc(dir + "/Later", Win(dir + "/later.bin"), 4, 100);
    VDrive drive(0);
    LoadReady(drive, folder);
    Bytes out(2 * 2048);
    // Block 102 lies at (102 - 100) * 2048 = 4096 in the file.
    ASSERT_TRUE(drive.AltFile.Read(drive.Disc.Tracks[0], 102, 2, out.data(), out.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2048), BlockData(102, 2048));
    // A block before the track's start would give a negative offset and has to be refused.
    EXPECT_FALSE(drive.AltFile.Read(drive.Disc.Tracks[0], 99, 1, out.data(), out.size()));
}

TEST_F(TrackFileTest, AlternateFileFallbacks)
{
    // The record names D:; the disc lives on E:.
    struct Case { const char* name; const char* place; const char* expect; };
    // Each case puts the image in one place: the recorded path on the disc's own drive, the
    // DISCDATA folder, the disc folder, or the folder above it. With no file anywhere, the name
    // falls back to the first of these. As one file exists at a time, the order of precedence
    // between the places is not covered.
    const Case cases[] = {
        {"same-path", "images/a.iso", "E:\\images\\a.iso"},
        {"discdata", "c/d1/DISCDATA/a.iso", "E:\\c\\d1\\DISCDATA\\a.iso"},
        {"folder", "c/d1/a.iso", "E:\\c\\d1\\a.iso"},
        {"parent", "c/a.iso", "E:\\c\\a.iso"},
        {"none", nullptr, "E:\\images\\a.iso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a root of its own for E:, so a file left by an earlier case cannot be
        // found.
        std::string e = dir + "/drive-" + c.name;
        std::filesystem::create_directories(e);
        ASSERT_TRUE(platform::SetDrive('E', platform::DRIVE_FIXED, e));
        if (c.place)
            WriteBytes(e + "/" + c.place, BlockData(0, 2048));
        AltDisc(e + "/c/d1", "D:\\images\\a.iso", 1);
        VDrive drive(0);
        ASSERT_TRUE(drive.Load("E:\\c\\d1"));
        std::string name;
        ASSERT_NE(drive.AltFile.GetFileName(drive.Disc.Tracks[0], &name), nullptr);
        EXPECT_EQ(name, c.expect);
        // A name and a track come back even when nothing was found; the handle is what tells
        // whether the file was opened.
        EXPECT_EQ(drive.AltFile.Track[0].hFile != 0, c.place != nullptr);
    }
}

TEST_F(TrackFileTest, SplitDiscPartsAndTheirOffsets)
{
    std::string folder = dir + "/Split";
    MirelHeader h = DataHeader("Split", 2000000);
    h.Capacity = 2000000;
    // A shift of 19 gives parts of 524288 blocks. The upper bits of a block number choose the
    // part, and the lower 19, the mask 524287, give the place in it.
    h.SplitShift = 19;
    h.Status = DISC_CLOSED | DISC_LARGE;
    WriteDisc(folder, h);
    auto put = [&](const std::string& part, std::int64_t offset, const Bytes& data) {
        // Opening for both input and output fails when the file is missing, so it is created first
        // and opened again. An existing part is not truncated, which lets DISCDATA.001 take two
        // blocks in separate calls.
        std::fstream f(folder + "/" + part, std::ios::in | std::ios::out | std::ios::binary);
        if (!f) {
            std::ofstream create(folder + "/" + part, std::ios::binary);
            create.close();
            f.open(folder + "/" + part, std::ios::in | std::ios::out | std::ios::binary);
        }
        f.seekp(offset);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    };
    // This is the last block of part 0, close to 1 GiB into the file. Seeking there avoids writing
    // everything before it.
    put("DISCDATA.000", 524287LL * 2048, BlockData(524287, 2048));
    put("DISCDATA.001", 0, BlockData(524288, 2048));
    // Block 600000 is block 75712 of part 1, and 75712 * 2048 = 155058176.
    put("DISCDATA.001", 155058176, BlockData(600000, 2048));

    VDrive drive(0);
    LoadReady(drive, folder);
    EXPECT_EQ(drive.AltFile.PartShift, 19u);
    EXPECT_EQ(drive.AltFile.PartMask, 524287u);
    EXPECT_NE(drive.AltFile.hPart[1], 0);
    EXPECT_EQ(drive.AltFile.hPart[2], 0);
    // The block lies in a part and not in the header file, so there is no offset to give.
    EXPECT_EQ(drive.GetFileOffset(600000), -1);
    const MirelTrack& track = drive.Disc.Tracks[0];
    Bytes out(2 * 2048);
    ASSERT_TRUE(drive.AltFile.Read(track, 600000, 1, out.data(), out.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2048), BlockData(600000, 2048));
    // Across the end of a part, block by block.
    ASSERT_TRUE(drive.AltFile.Read(track, 524287, 2, out.data(), out.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2048), BlockData(524287, 2048));
    EXPECT_EQ(Bytes(out.begin() + 2048, out.end()), BlockData(524288, 2048));
    // A part that is not there, and a negative block, have nothing.
    EXPECT_FALSE(drive.AltFile.Read(track, 3 * 524288, 1, out.data(), out.size()));
    EXPECT_FALSE(drive.AltFile.Read(track, -1, 1, out.data(), out.size()));
}

TEST_F(TrackFileTest, FirstWriteCreatesTheParts)
{
    struct Case { std::int32_t blocks; std::uint8_t shift; std::int32_t block; int parts; const char* part;
                  std::int64_t offset; };
    // Block 600000 >> 19 selects part 1. In the second case 299999 >> 15 is 9, and 300000 blocks
    // at 32768 a part need ten parts, 000 to 009. A single write must create the full number of
    // parts, not just the one it touches.
    const Case cases[] = {
        {2000000, 19, 600000, 16, "DISCDATA.001", 155058176},
        // A small split exponent still gets every part its blocks need.
        {300000, 15, 299999, 10, "DISCDATA.009", (299999 & 32767) * 2048LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        std::string folder = dir + "/Write" + std::to_string(c.shift);
        MirelHeader h = DataHeader("W", c.blocks);
        h.Capacity = c.blocks;
        h.SplitShift = c.shift;
        h.Status = DISC_LARGE;
        WriteDisc(folder, h);
        VDrive drive(0);
        LoadReady(drive, folder);
        const MirelTrack& track = drive.Disc.Tracks[0];
        Bytes data = BlockData(c.block, 2048);
        ASSERT_TRUE(drive.AltFile.Write(track, c.block, 1, data.data()));
        // Counts the names that begin with DISCDATA.; rfind with position 0 tests the beginning
        // and looks no further.
        int parts = 0;
        for (auto& entry : std::filesystem::directory_iterator(folder))
            parts += entry.path().filename().string().rfind("DISCDATA.", 0) == 0;
        EXPECT_EQ(parts, c.parts);
        // The block is read back past the driver first, so that a wrong offset shared by its write
        // and read cannot go unnoticed.
        std::ifstream f(folder + "/" + c.part, std::ios::binary);
        f.seekg(c.offset);
        Bytes got(2048);
        f.read(reinterpret_cast<char*>(got.data()), 2048);
        EXPECT_EQ(got, data);
        // Reading reopens the parts for reading.
        Bytes back(2048);
        ASSERT_TRUE(drive.AltFile.Read(track, c.block, 1, back.data(), back.size()));
        EXPECT_EQ(back, data);
        EXPECT_EQ(drive.AltFile.PartsWritable, 0);
    }
}

TEST_F(TrackFileTest, DataAndCompressedDiscsReadBack)
{
    // Blocks in the header file, reached through the file offsets of the layout.
    std::string plain = MakeDataDisc(dir + "/Plain", 8);
    VDrive drive(0);
    LoadReady(drive, plain);
    Bytes block(2048);
    for (std::int32_t b : {0, 5, 7}) {
        ASSERT_TRUE(drive.FileRead(drive.GetFileOffset(b), block.data(), 2048));
        EXPECT_EQ(block, BlockData(b, 2048));
    }

    // A compressed disc: the block table after the header, then the records.
    MirelHeader h = DataHeader("Packed", 4);
    h.LayOutOptionalBlocks(true, false, false, false);
    std::vector<Bytes> originals;
    // Even blocks hold mixed data and odd ones a single repeated byte, so the codec meets input
    // that packs badly as well as input that packs well.
    for (std::int32_t b = 0; b < 4; ++b)
        originals.push_back(b % 2 ? Bytes(2048, std::uint8_t(b)) : BlockData(b, 2048));
    WriteDisc(dir + "/Packed", h, CompressedTail(h, originals));
    VDrive packed(1);
    LoadReady(packed, dir + "/Packed");
    EXPECT_TRUE(packed.Disc.IsCompressed());
    EXPECT_EQ(packed.Disc.AccessTableOffset, MIREL_HEADER_SIZE);
    for (std::int32_t b = 0; b < 4; ++b) {
        std::uint8_t entry[4];
        // The table has four little-endian bytes for each block. The mask keeps the offset part,
        // which counts from the start of the file.
        ASSERT_TRUE(packed.FileRead(packed.Disc.AccessTableOffset + 4 * b, entry, 4));
        std::uint32_t offset = platform::GetLe32(entry) & ACCESS_TABLE_OFFSET_MASK;
        std::uint8_t record[RLE_MAX_RECORD];
        // The record's length is not known until its beginning has been read, so the largest size
        // is fetched and RecordSize then finds the real one.
        ASSERT_TRUE(packed.FileRead(offset, record, sizeof record));
        std::uint8_t out[RLE_MAX_BLOCK];
        // Goes in as the room in the output buffer and comes back as the number of bytes unpacked.
        std::size_t produced = sizeof out;
        ASSERT_TRUE(DecompressSector(record, RecordSize(record), out, produced));
        ASSERT_EQ(produced, 2048u);
        EXPECT_EQ(Bytes(out, out + 2048), originals[b]) << b;
    }
}

TEST_F(TrackFileTest, DiscOnAShareKeepsTheRecordsLetter)
{
    std::string share = dir + "/share";
    std::string d = dir + "/driveD";
    std::filesystem::create_directories(share);
    WriteBytes(d + "/images/a.iso", BlockData(0, 2048));
    ASSERT_TRUE(platform::SetDrive('D', platform::DRIVE_FIXED, d));
    ASSERT_EQ(platform::NetShareAdd({"discs", Win(share), "", 0}), 0u);
    AltDisc(share + "/d1", "D:\\images\\a.iso", 1);
    VDrive drive(0);
    // A share path has no drive letter to put in place of the recorded one, so D: stays as it is
    // and the image is opened from the D: set up above.
    ASSERT_TRUE(drive.Load("\\\\TESTPC\\discs\\d1"));
    std::string name;
    ASSERT_NE(drive.AltFile.GetFileName(drive.Disc.Tracks[0], &name), nullptr);
    EXPECT_EQ(name, "D:\\images\\a.iso");
    EXPECT_NE(drive.AltFile.Track[0].hFile, 0);
}

TEST_F(TrackFileTest, BaseNamesStepOverDoubleByteCharacters)
{
    // "\x83\x5C" is one Shift-JIS character whose second byte is a backslash.
    platform::SetSystemCodePage(platform::CP_JAPANESE);
    std::string folder = dir + "/Sjis";
    // The image is missing at the recorded place, so the base name has to be cut from the path to
    // look in DISCDATA. Cutting at the 5C byte would leave just ".iso".
    AltDisc(folder, "C:\\gone\\\x83\x5C.iso", 1);
    // The host file has the same character in UTF-8, E3 82 BD, so finding it also needs the
    // conversion from the code page.
    WriteBytes(folder + "/DISCDATA/\xE3\x82\xBD.iso", BlockData(9, 2048));
    {
        // The inner block ends the drive's life while the Japanese code page is still set.
        VDrive drive(0);
        ASSERT_TRUE(drive.Load(Win(folder).c_str()));
        std::string name;
        ASSERT_NE(drive.AltFile.GetFileName(drive.Disc.Tracks[0], &name), nullptr);
        EXPECT_EQ(name, Win(folder) + "\\DISCDATA\\\x83\x5C.iso");
        Bytes out(2048);
        ASSERT_TRUE(drive.AltFile.Read(drive.Disc.Tracks[0], 0, 1, out.data(), out.size()));
        EXPECT_EQ(out, BlockData(9, 2048));
    }
    platform::SetSystemCodePage(0);
}

} // namespace
