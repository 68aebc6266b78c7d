#include "firm_fixture.h"

#include "driver/support.h"
#include "platform/byteorder.h"
#include "support/raw_sector_check.h"

#include <fstream>

using namespace driver;
using namespace drivetest;

namespace {

struct TrackSpec {
    std::uint8_t Mode;
    std::int32_t Start;
    std::int32_t Count;
    std::int16_t BlockSize;
    std::uint8_t Session = 1;
};

Bytes Cdb10(std::uint8_t op, std::int32_t block, std::uint16_t count)
{
    return {op, 0, std::uint8_t(block >> 24), std::uint8_t(block >> 16), std::uint8_t(block >> 8), std::uint8_t(block),
            0, std::uint8_t(count >> 8), std::uint8_t(count), 0};
}

Bytes ReadCdCdb(std::int32_t block, std::uint32_t count, std::uint8_t type, std::uint8_t fields)
{
    return {0xBE, std::uint8_t(type << 2), std::uint8_t(block >> 24), std::uint8_t(block >> 16), std::uint8_t(block >> 8),
            std::uint8_t(block), std::uint8_t(count >> 16), std::uint8_t(count >> 8), std::uint8_t(count), fields, 0, 0};
}

Bytes Cdb12(std::uint8_t op, std::int32_t block, std::uint32_t count)
{
    return {op, 0, std::uint8_t(block >> 24), std::uint8_t(block >> 16), std::uint8_t(block >> 8), std::uint8_t(block),
            std::uint8_t(count >> 24), std::uint8_t(count >> 16), std::uint8_t(count >> 8), std::uint8_t(count), 0, 0};
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t size) { return Bytes(b.begin() + at, b.begin() + at + size); }

Bytes SyncPattern() { return {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}; }

class ReadTest : public FirmTest {
protected:
    // A disc whose data tracks lie one after another in the header file, each block
    // BlockData(address, stored size); audio tracks are TRACKnn.WAV files.
    std::string TrackDisc(const std::string& name, const std::vector<TrackSpec>& tracks, std::uint16_t status)
    {
        std::string folder = dir + "/" + name;
        MirelHeader h;
        h.SetDiscName(name);
        h.SessionCount = 1;
        h.TrackCount = static_cast<std::uint8_t>(tracks.size());
        h.Status = status;
        h.NextWritableAddress = -1;
        Bytes tail;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const TrackSpec& s = tracks[i];
            MirelTrack& t = h.Tracks[i];
            t.Mode = s.Mode;
            t.Session = s.Session;
            t.Number = static_cast<std::uint8_t>(i + 1);
            t.Start = s.Start;
            t.Count = s.Count;
            t.BlockSize = s.BlockSize;
            if (s.Mode & TRACK_AUDIO) {
                t.Storage = STORAGE_WAVE_FILE;
                Bytes raw;
                for (std::int32_t b = 0; b < s.Count; ++b)
                    Append(raw, BlockData(s.Start + b, CD_FRAME_BYTES));
                char wav[16];
                std::snprintf(wav, sizeof wav, "TRACK%02d.WAV", int(i + 1));
                WriteBytes(folder + "/in.raw", raw);
                EXPECT_TRUE(RunCommand("sox -t raw -r 44100 -e signed-integer -b 16 -c 2 '" + folder + "/in.raw' '" +
                                       folder + "/" + wav + "'"));
                continue;
            }
            t.Offset = static_cast<std::uint32_t>(MIREL_HEADER_SIZE + tail.size());
            for (std::int32_t b = 0; b < s.Count; ++b)
                Append(tail, BlockData(s.Start + b, static_cast<std::size_t>(s.BlockSize)));
        }
        WriteDisc(folder, h, tail);
        return folder;
    }

    void Load(const std::string& folder) { ASSERT_TRUE(port.LoadDisc(folder)); }
    VDrive& Drive() { return *port.Drive(); }
};

TEST_F(ReadTest, EveryBlockOfAnImageReadsAsTheImage)
{
    std::filesystem::create_directories(dir + "/src/sub");
    WriteBytes(dir + "/src/a.bin", BlockData(1, 70000));
    WriteBytes(dir + "/src/sub/b.txt", BlockData(2, 3000));
    ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -V READBACK -o '" + dir + "/image.iso' '" + dir +
                           "/src' 2>/dev/null"));
    std::string iso = halverd::test::ReadFile(dir + "/image.iso");
    ASSERT_EQ(iso.size() % 2048, 0u);
    std::int32_t blocks = static_cast<std::int32_t>(iso.size() / 2048);

    // The image in the header file, and the image named by a track file record.
    DiscError error;
    ASSERT_TRUE(MakeImageDisc(dir + "/InHeader", dir + "/image.iso", error)) << error.File;
    MirelHeader named = DataHeader("Named", blocks);
    named.Tracks[0].Storage = STORAGE_ALT_FILE;
    Bytes record(VDAltRecord::Size);
    VDAltRecord alt;
    ASSERT_TRUE(alt.SetPath(Win(dir + "/image.iso")));
    alt.Write(record.data());
    WriteDisc(dir + "/Named", named, record);

    for (const char* disc : {"InHeader", "Named"}) {
        SCOPED_TRACE(disc);
        Load(dir + "/" + disc);
        std::string out = dir + "/" + disc + ".out";
        {
            std::ofstream f(out, std::ios::binary);
            for (std::int32_t b = 0; b < blocks; b += 16) {
                std::uint16_t n = static_cast<std::uint16_t>(std::min(16, blocks - b));
                ScsiRequest r = Run(Cdb10(0x28, b, n), n * 2048u);
                ASSERT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS) << b;
                f.write(reinterpret_cast<const char*>(r.Data.data()), static_cast<std::streamsize>(r.Data.size()));
            }
        }
        EXPECT_TRUE(RunCommand("cmp -s '" + out + "' '" + dir + "/image.iso'"));
        // One past the last block is outside the track.
        EXPECT_EQ(Run(Cdb10(0x28, blocks - 1, 2), 4096).SenseCode(), 0x056300);
        // The same through READ(12) and READ(6).
        ScsiRequest r12 = Run(Cdb12(0xA8, 16, 1), 2048);
        EXPECT_EQ(r12.Data, Bytes(iso.begin() + 16 * 2048, iso.begin() + 17 * 2048));
        ScsiRequest r6 = Run({0x08, 0, 0, 16, 1, 0}, 2048);
        EXPECT_EQ(r6.Data, r12.Data);
        EXPECT_EQ(std::string(r6.Data.begin() + 1, r6.Data.begin() + 6), "CD001");
        // Capacity and the lead-out agree with the image size.
        ScsiRequest capacity = Run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
        EXPECT_EQ(capacity.SrbStatus, SRB_STATUS_SUCCESS);
        EXPECT_EQ(platform::GetBe32(capacity.Data.data()), static_cast<std::uint32_t>(blocks - 1));
        EXPECT_EQ(platform::GetBe32(capacity.Data.data() + 4), 2048u);
        ScsiRequest toc = Run({0x43, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 20);
        EXPECT_EQ(toc.SrbStatus, SRB_STATUS_SUCCESS);
        EXPECT_EQ(toc.Data[14], 0xAA);
        EXPECT_EQ(platform::GetBe32(toc.Data.data() + 16), static_cast<std::uint32_t>(blocks));
        DriveRelease();
    }
}

TEST_F(ReadTest, ReadRefusals)
{
    std::string data = MakeDataDisc(dir + "/Data", 20);
    // No disc.
    EXPECT_EQ(Run(Cdb10(0x28, 0, 1), 2048).SenseCode(), SENSE_NO_MEDIUM);
    Load(data);

    struct Case { const char* what; Bytes cdb; std::size_t length; std::uint8_t status; std::int32_t sense; };
    const Case cases[] = {
        {"count 0", Cdb10(0x28, 3, 0), 2048, SRB_STATUS_SUCCESS, 0},
        {"READ(6) count 0", {0x08, 0, 0, 3, 0, 0}, 2048, SRB_STATUS_SUCCESS, 0},
        // The block count asks for more than the buffer: refused, nothing written.
        {"no room", Cdb10(0x28, 0, 4), 0, SRB_STATUS_ERROR, SENSE_INVALID_FIELD},
        {"READ CD past the buffer", ReadCdCdb(0, 10, 0, 0x10), 2352, SRB_STATUS_ERROR, SENSE_INVALID_FIELD},
        {"READ(12) past the buffer", Cdb12(0xA8, 0, 10), 4096, SRB_STATUS_ERROR, 0x056400},
        {"odd size", Cdb10(0x28, 0, 1), 1000, SRB_STATUS_ERROR, 0x056400},
        {"more than a transfer", ReadCdCdb(0, 28, 0, 0xF8), 65536, SRB_STATUS_ERROR, SENSE_INVALID_FIELD},
        {"no track", Cdb10(0x28, 5000, 1), 2048, SRB_STATUS_ERROR, 0x056300},
        {"READ CD type CD-DA", ReadCdCdb(0, 1, 1, 0x10), 2352, SRB_STATUS_ERROR, 0x056400},
        {"READ CD no user data", ReadCdCdb(0, 1, 0, 0x80), 2352, SRB_STATUS_ERROR, 0x056400},
        {"READ CD type 6", ReadCdCdb(0, 1, 6, 0x10), 2352, SRB_STATUS_ERROR, 0x056400},
        {"READ CD-DA of data", Cdb12(0xD8, 0, 1), 2352, SRB_STATUS_ERROR, 0x052200},
        {"READ CD MSF", {0xB9, 0, 0, 0, 2, 0, 0, 0, 3, 0x10, 0, 0}, 2352, SRB_STATUS_ERROR, 0x056400},
        {"LOAD/UNLOAD CD", {0xA6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, SRB_STATUS_ERROR, 0x056400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScsiRequest r(c.cdb, 0);
        r.Data.assign(c.length, 0xEE);
        Run(r);
        ScsiRequest done = Run(r);
        EXPECT_EQ(done.Status(), c.status);
        EXPECT_EQ(done.SenseCode(), c.sense);
        EXPECT_EQ(done.Data, Bytes(c.length, 0xEE));
    }
}

TEST_F(ReadTest, HeaderFileThroughTheCountsTopBit)
{
    std::string folder = MakeDataDisc(dir + "/Head", 4);
    Load(folder);
    std::string file = halverd::test::ReadFile(folder + "/DISCINFO.QMR");
    // From byte 4096 for the transfer length, whatever lies at that block address.
    ScsiRequest r = Run(Cdb10(0x28, 4096, 0x8001), 3000);
    EXPECT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(r.Data, Bytes(file.begin() + 4096, file.begin() + 7096));
    // The header itself as the drive keeps it.
    ScsiRequest h = Run(Cdb10(0x28, 0, 0x8000), 4096);
    EXPECT_EQ(h.Data, Drive().Disc.Bytes());
    // Without a disc there is no header and no sense.
    DriveRelease();
    ScsiRequest none = Run(Cdb10(0x28, 0, 0x8000), 4096);
    EXPECT_EQ(none.SrbStatus, SRB_STATUS_ERROR);
    EXPECT_EQ(none.SenseCode(), 0);
}

TEST_F(ReadTest, BlockSizeConversions)
{
    std::string folder = TrackDisc("Kinds",
                                   {{TRACK_MODE1, 0, 10, 2352},
                                    {TRACK_MODE1, 20, 10, 2048},
                                    {TRACK_MODE2, 40, 10, 2336},
                                    {TRACK_MODE2_FORM1, 60, 10, 2352},
                                    {TRACK_MODE2_FORM1, 80, 10, 2048},
                                    {TRACK_MODE2_FORM1, 100, 10, 2056}},
                                   DISC_CLOSED);
    Load(folder);

    // 2048 bytes of a raw mode 1 block are its user data from byte 16.
    ScsiRequest raw1 = Run(Cdb10(0x28, 3, 2), 4096);
    ASSERT_EQ(raw1.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Slice(raw1.Data, 0, 2048), Slice(BlockData(3, 2352), 16, 2048));
    EXPECT_EQ(Slice(raw1.Data, 2048, 2048), Slice(BlockData(4, 2352), 16, 2048));
    // A 2352-byte buffer still reads 2048-byte blocks: the drive's block size caps it.
    ScsiRequest capped = Run(Cdb10(0x28, 3, 1), 2352);
    EXPECT_EQ(Slice(capped.Data, 0, 2048), Slice(BlockData(3, 2352), 16, 2048));
    EXPECT_EQ(Slice(capped.Data, 2048, 304), Bytes(304, 0));

    // READ CD with every field of a 2048-byte mode 1 block builds the raw block.
    ScsiRequest full = Run(ReadCdCdb(25, 2, 2, 0xF8), 2 * 2352);
    ASSERT_EQ(full.SrbStatus, SRB_STATUS_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        Bytes block = Slice(full.Data, i * 2352u, 2352);
        EXPECT_EQ(Slice(block, 0, 12), SyncPattern());
        std::uint8_t msf[3];
        BinToBcdMsf(25 + i + 150, msf);
        EXPECT_EQ(Slice(block, 12, 4), Bytes({msf[0], msf[1], msf[2], 1}));
        EXPECT_EQ(Slice(block, 16, 2048), BlockData(25 + i, 2048));
        // The EDC and both parities a disc holds, as an independent check finds them.
        EXPECT_EQ(halverd::test::Mode1BlockFault(block.data()), "");
        // The check itself sees a changed data byte and a changed parity byte.
        Bytes data = block, parity = block;
        data[700] ^= 0x10;
        parity[2300] ^= 0x01;
        EXPECT_EQ(halverd::test::Mode1BlockFault(data.data()), "EDC");
        EXPECT_EQ(halverd::test::Mode1BlockFault(parity.data()).substr(0, 8), "Q parity");
    }
    EXPECT_EQ(Run(ReadCdCdb(25, 1, 2, 0x10), 2048).Data, BlockData(25, 2048));

    // Mode 2 without sync and header: READ CD of 2352 builds them, mode byte 2.
    ScsiRequest m2 = Run(ReadCdCdb(41, 1, 3, 0xF8), 2352);
    ASSERT_EQ(m2.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Slice(m2.Data, 0, 12), SyncPattern());
    EXPECT_EQ(m2.Data[15], 2);
    EXPECT_EQ(Slice(m2.Data, 16, 2336), BlockData(41, 2336));
    // Its user data skips the sub-header.
    EXPECT_EQ(Run(Cdb10(0x28, 41, 1), 2048).Data, Slice(BlockData(41, 2336), 8, 2048));
    // A mode 1 request type on a mode 2 track is refused.
    EXPECT_EQ(Run(ReadCdCdb(41, 1, 2, 0x10), 2336).SenseCode(), 0x056400);

    // Raw form 1: user data from byte 24; 2336 bytes from byte 16.
    EXPECT_EQ(Run(Cdb10(0x28, 61, 1), 2048).Data, Slice(BlockData(61, 2352), 24, 2048));
    EXPECT_EQ(Run(ReadCdCdb(61, 1, 4, 0x50), 2056).Data, Slice(BlockData(61, 2352), 16, 2056));
    EXPECT_EQ(Run(ReadCdCdb(61, 1, 4, 0xF8), 2352).Data, BlockData(61, 2352));

    // Form 1 user data: READ CD of 2352 builds sync, header, a zero sub-header.
    ScsiRequest f1 = Run(ReadCdCdb(81, 1, 4, 0xF8), 2352);
    ASSERT_EQ(f1.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Slice(f1.Data, 0, 12), SyncPattern());
    EXPECT_EQ(Slice(f1.Data, 15, 9), Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(f1.Data, 24, 2048), BlockData(81, 2048));
    // Form 1 user data kept with its sub-header: READ(10) gives the user data alone.
    EXPECT_EQ(Run(Cdb10(0x28, 101, 1), 2048).Data, Slice(BlockData(101, 2056), 8, 2048));

    // A size no track converts to.
    EXPECT_EQ(Run(ReadCdCdb(25, 1, 2, 0x30), 2052).SenseCode(), 0x056400);
}

TEST_F(ReadTest, AudioAcrossWaveFiles)
{
    const std::vector<TrackSpec> tracks = {{TRACK_AUDIO, 0, 40, 2352}, {TRACK_AUDIO, 40, 40, 2352}};
    std::string atOnce = TrackDisc("AtOnce", tracks, DISC_CLOSED | DISC_AT_ONCE);
    std::string trackAtOnce = TrackDisc("TrackAtOnce", tracks, DISC_CLOSED);

    Load(atOnce);
    ScsiRequest across = Run(Cdb12(0xD8, 35, 10), 10 * 2352);
    ASSERT_EQ(across.SrbStatus, SRB_STATUS_SUCCESS);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Slice(across.Data, i * 2352u, 2352), BlockData(35 + i, 2352)) << i;
    EXPECT_EQ(Run(ReadCdCdb(38, 4, 1, 0x10), 4 * 2352).Data, Slice(across.Data, 3 * 2352, 4 * 2352));
    // Plain READ refuses audio; a mode 1 READ CD too.
    EXPECT_EQ(Run(Cdb10(0x28, 0, 1), 2352).SenseCode(), 0x056400);
    EXPECT_EQ(Run(ReadCdCdb(0, 1, 2, 0x10), 2352).SenseCode(), 0x056400);
    EXPECT_EQ(Drive().Info->LastReadAddress, 41);
    DriveRelease();

    Load(trackAtOnce);
    EXPECT_EQ(Run(Cdb12(0xD8, 35, 10), 10 * 2352).SenseCode(), 0x056300);
    Bytes tail;
    for (int i = 30; i < 40; ++i)
        Append(tail, BlockData(i, 2352));
    EXPECT_EQ(Run(Cdb12(0xD8, 30, 10), 10 * 2352).Data, tail);
    // A missing wave file is a read failure.
    std::filesystem::remove(trackAtOnce + "/TRACK02.WAV");
    DriveRelease();
    Load(trackAtOnce);
    EXPECT_EQ(Run(Cdb12(0xD8, 40, 1), 2352).SenseCode(), SENSE_READ_ERROR);
}

TEST_F(ReadTest, MergedTrackOfADiscAtOnceRunsIntoThePregap)
{
    std::string folder = TrackDisc("Merged", {{TRACK_MODE2, 0, 10, 2336}, {TRACK_MODE2, 20, 5, 2336}},
                                   DISC_CLOSED | DISC_AT_ONCE);
    Load(folder);
    ScsiRequest r = Run(ReadCdCdb(8, 4, 3, 0x58), 4 * 2336);
    ASSERT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Slice(r.Data, 0, 2336), BlockData(8, 2336));
    EXPECT_EQ(Slice(r.Data, 2336, 2336), BlockData(9, 2336));
    // Pregap blocks: zeros with the form 2 bit in both sub-header copies.
    Bytes pregap(2336, 0);
    pregap[2] = pregap[6] = 0x20;
    EXPECT_EQ(Slice(r.Data, 2 * 2336, 2336), pregap);
    EXPECT_EQ(Slice(r.Data, 3 * 2336, 2336), pregap);
    // Not into the next track's own blocks.
    EXPECT_EQ(Run(ReadCdCdb(18, 4, 3, 0x58), 4 * 2336).SenseCode(), 0x056300);
    Bytes next = BlockData(21, 2336);
    Append(next, BlockData(22, 2336));
    EXPECT_EQ(Run(ReadCdCdb(21, 2, 3, 0x58), 2 * 2336).Data, next);
}

TEST_F(ReadTest, PregapOfTheFirstTrackReadsEmpty)
{
    std::string folder = TrackDisc("Pregap", {{TRACK_MODE2, 0, 10, 2336}}, DISC_CLOSED);
    Load(folder);
    ScsiRequest r = Run(ReadCdCdb(-2, 3, 0, 0x58), 3 * 2336);
    ASSERT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
    Bytes empty(2336, 0);
    empty[2] = empty[6] = 0x20;
    EXPECT_EQ(Slice(r.Data, 0, 2336), empty);
    EXPECT_EQ(Slice(r.Data, 2336, 2336), empty);
    EXPECT_EQ(Slice(r.Data, 2 * 2336, 2336), BlockData(0, 2336));
    // Nothing of the header file shows through.
    EXPECT_EQ(Run(ReadCdCdb(-150, 1, 0, 0x58), 2336).Data, empty);
}

TEST_F(ReadTest, UnreadableBlocksTimesAndStamps)
{
    std::string folder = MakeDataDisc(dir + "/Marks", 2000);
    Load(folder);
    VDrive& drive = Drive();
    drive.Disc.ErrMap.set(1203);
    EXPECT_EQ(Run(Cdb10(0x28, 1200, 8), 8 * 2048).SenseCode(), SENSE_READ_ERROR);
    EXPECT_EQ(Run(Cdb10(0x28, 1204, 8), 8 * 2048).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Run(ReadCdCdb(1203, 1, 0, 0x10), 2048).SenseCode(), SENSE_READ_ERROR);

    drive.Info->WatchBegin = 1000;
    drive.Info->WatchEnd = 1100;
    clock->Advance(10);
    std::uint32_t now = GetTickCount();
    ASSERT_EQ(Run(Cdb10(0x28, 1000, 16), 16 * 2048).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive.CurrentAddress, 1016);
    EXPECT_EQ(drive.Info->LastReadAddress, 1015);
    EXPECT_EQ(drive.Info->ReadTick, now);
    EXPECT_EQ(drive.Info->WatchBeginTick, now);
    EXPECT_EQ(drive.Info->WatchEndTick, 0u);
    clock->Advance(10);
    ASSERT_EQ(Run(Cdb10(0x28, 1090, 10), 10 * 2048).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive.Info->WatchEndTick, now + 10);
    ASSERT_EQ(Run(Cdb10(0x28, 10, 1), 2048).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive.Info->TrackHeadTick, now + 10);
    ASSERT_EQ(Run(Cdb10(0x28, 1990, 1), 2048).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive.Info->TrackTailTick, now + 10);

    // The read-time table: a read starting at block 500 lasts at least 40 ms.
    Bytes times(360000, 0);
    times[500] = 40;
    WriteBytes(folder + "/DISCDATA.rd0", times);
    DriveRelease();
    Load(folder);
    std::uint32_t before = GetTickCount();
    ASSERT_EQ(Run(Cdb10(0x28, 500, 2), 4096).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_GE(GetTickCount() - before, 40u);
    before = GetTickCount();
    ASSERT_EQ(Run(Cdb10(0x28, 499, 2), 4096).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(GetTickCount() - before, 0u);
}

TEST(Expand, RecordCodings)
{
    struct Case { Bytes record; std::size_t room; bool ok; Bytes out; };
    const Case cases[] = {
        {{0x04, 0x40, 0x41, 0x41, 0x05, 0x42}, 16, true, {0x41, 0x41, 0x41, 0x41, 0x41, 0x42}},
        {{0x05, 0x80, 0x07, 0x07, 0x07, 0x03, 0x09}, 16, true, {0x07, 0x07, 0x07, 0x09}},
        {{0x06, 0xC0, 0x01, 0x01, 0x01, 0x01, 0x02, 0x03}, 16, true, {0x01, 0x01, 0x03}},
        {{0x03, 0x00, 0x0A, 0x0B, 0x0C}, 16, true, {0x0A, 0x0B, 0x0C}},
        // Never more than the output holds.
        {{0x03, 0x00, 0x0A, 0x0B, 0x0C}, 2, true, {0x0A, 0x0B}},
        {{0x04, 0x40, 0x41, 0x41, 0xFF, 0x42}, 4, true, {0x41, 0x41, 0x41, 0x41}},
        {{0x02, 0x10, 0x00, 0x00}, 16, false, {}},
    };
    for (const Case& c : cases) {
        Bytes out(c.room, 0);
        std::size_t size = c.room;
        EXPECT_EQ(Expand(c.record.data(), out.data(), size), c.ok);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)), c.out);
    }
}

TEST_F(ReadTest, CompressedDiscs)
{
    MirelHeader h = DataHeader("Packed", 6);
    h.LayOutOptionalBlocks(true, false, false, false);
    std::vector<Bytes> blocks;
    for (std::int32_t b = 0; b < 5; ++b)
        blocks.push_back(b % 2 ? Bytes(2048, std::uint8_t(b)) : BlockData(b, 2048));
    WriteDisc(dir + "/Packed", h, CompressedTail(h, blocks));
    Load(dir + "/Packed");

    ScsiRequest r = Run(Cdb10(0x28, 0, 5), 5 * 2048);
    ASSERT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
    for (std::int32_t b = 0; b < 5; ++b)
        EXPECT_EQ(Slice(r.Data, b * 2048u, 2048), blocks[b]) << b;
    // Converted blocks are expanded one by one.
    ScsiRequest raw = Run(ReadCdCdb(2, 1, 2, 0xF8), 2352);
    ASSERT_EQ(raw.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Slice(raw.Data, 0, 12), SyncPattern());
    EXPECT_EQ(Slice(raw.Data, 16, 2048), BlockData(2, 2048));
    EXPECT_EQ(halverd::test::Mode1BlockFault(raw.Data.data()), "");
    // A block without a record says so where its data would be.
    ScsiRequest missing = Run(Cdb10(0x28, 4, 2), 2 * 2048);
    EXPECT_EQ(missing.SrbStatus, SRB_STATUS_ERROR);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(missing.Data.data()) + 2048), "AccessTable[5]=0");
}

TEST_F(ReadTest, DataPartsOfALargeDisc)
{
    // Parts of 16 blocks each; the fifth part is missing.
    std::string folder = dir + "/Split";
    MirelHeader h = DataHeader("Split", 100);
    h.SplitShift = 4;
    WriteDisc(folder, h);
    for (int part = 0; part < 4; ++part) {
        Bytes bytes;
        for (std::int32_t b = part * 16; b < part * 16 + 16; ++b)
            Append(bytes, BlockData(b, 2048));
        char name[16];
        std::snprintf(name, sizeof name, "DISCDATA.%03d", part);
        WriteBytes(folder + "/" + name, bytes);
    }
    Load(folder);
    ScsiRequest r = Run(Cdb10(0x28, 12, 8), 8 * 2048);
    ASSERT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Slice(r.Data, i * 2048u, 2048), BlockData(12 + i, 2048)) << i;
    ScsiRequest raw = Run(ReadCdCdb(33, 1, 2, 0xF8), 2352);
    ASSERT_EQ(raw.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Slice(raw.Data, 16, 2048), BlockData(33, 2048));
    EXPECT_EQ(Run(Cdb10(0x28, 70, 1), 2048).Status(), SRB_STATUS_ERROR);
}

} // namespace
