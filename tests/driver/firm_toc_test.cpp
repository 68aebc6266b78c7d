#include "query_fixture.h"

#include <map>
#include <utility>

using namespace driver;
using namespace drivetest;

namespace {

constexpr std::uint16_t Closed = DISC_CLOSED;
constexpr std::uint16_t ClosedDao = DISC_CLOSED | DISC_AT_ONCE;

Answer Toc(VDrive& drive, int format, bool msf, int start = 0, std::uint16_t allocation = 0x4000,
           std::size_t transfer = 0x4000)
{
    return Call(drive, ReadToc,
                {0x43, std::uint8_t(msf ? 2 : 0), std::uint8_t(format), 0, 0, 0, std::uint8_t(start),
                 std::uint8_t(allocation >> 8), std::uint8_t(allocation), 0},
                transfer);
}

Bytes Msf(int m, int s, int f) { return {std::uint8_t(m), std::uint8_t(s), std::uint8_t(f)}; }

// Full-TOC descriptors by session and point.
std::map<std::pair<int, int>, Bytes> FullToc(const Answer& a)
{
    std::map<std::pair<int, int>, Bytes> d;
    for (std::size_t at = 4; at + 11 <= a.Be16(0) + 2; at += 11)
        d[{a.data[at], a.data[at + 3]}] = a.Slice(at, 11);
    return d;
}

class TocTest : public QueryTest {};

TEST_F(TocTest, TrackTocInBothAddressFormsWithTheLeadOut)
{
    struct Case { std::uint16_t status; bool msf; std::uint32_t leadOut; Bytes leadOutMsf; };
    const Case cases[] = {
        {ClosedDao, false, 1000, {}},
        {Closed, false, 1002, {}},            // written track at once: two run-out blocks
        {ClosedDao, true, 0, Msf(0, 15, 25)}, // 1000 + 150
        {Closed, true, 0, Msf(0, 15, 27)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        VDrive drive(0);
        Mount(drive, "D" + std::to_string(n++), Layout(c.status, {{TRACK_MODE1, 1, 0, 1000}}));
        Answer a = Toc(drive, 0, c.msf);
        ASSERT_EQ(a.status, SRB_STATUS_SUCCESS);
        EXPECT_EQ(a.Be16(0), 18u);
        EXPECT_EQ(a.data[2], 1);
        EXPECT_EQ(a.data[3], 1);
        EXPECT_EQ(a.Slice(4, 4), (Bytes{0, 0x14, 1, 0}));
        EXPECT_EQ(a.Slice(12, 4), (Bytes{0, 0x14, 0xAA, 0}));
        if (c.msf) {
            EXPECT_EQ(a.Slice(8, 4), (Bytes{0, 0, 2, 0}));
            EXPECT_EQ(a.Slice(17, 3), c.leadOutMsf);
        } else {
            EXPECT_EQ(a.Be32(8), 0u);
            EXPECT_EQ(a.Be32(16), c.leadOut);
        }
        EXPECT_EQ(a.data[20], Untouched);
    }
}

TEST_F(TocTest, StartingTrackAndAllocationLengthCutTheAnswer)
{
    VDrive drive(0);
    Mount(drive, "Two", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}, {TRACK_AUDIO, 1, 1000, 500}}));

    Answer second = Toc(drive, 0, false, 2);
    EXPECT_EQ(second.Be16(0), 18u);
    EXPECT_EQ(second.Slice(4, 4), (Bytes{0, 0x10, 2, 0}));
    EXPECT_EQ(second.Be32(8), 1000u);
    EXPECT_EQ(second.Slice(12, 4), (Bytes{0, 0x10, 0xAA, 0}));   // the last track's control
    EXPECT_EQ(second.Be32(16), 1500u);

    Answer leadOut = Toc(drive, 0, false, 0xAA);
    EXPECT_EQ(leadOut.Be16(0), 10u);
    EXPECT_EQ(leadOut.data[6], 0xAA);
    EXPECT_EQ(leadOut.data[12], Untouched);

    // Allocation 4: the header alone, still with the whole data length.
    Answer header = Toc(drive, 0, false, 0, 4);
    EXPECT_EQ(header.Be16(0), 26u);
    EXPECT_EQ(header.data[4], Untouched);
    // A buffer smaller than the allocation is never written past.
    Answer small = Toc(drive, 0, false, 0, 0x4000, 6);
    EXPECT_EQ(small.data.size(), 6u);
    EXPECT_EQ(small.Be16(0), 26u);
    // Allocation 0 transfers nothing and succeeds.
    Answer none = Toc(drive, 0, false, 0, 0);
    EXPECT_EQ(none.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(none.data[0], Untouched);
}

TEST_F(TocTest, NotReadyAndUnknownFormats)
{
    VDrive empty(0);
    Answer a = Toc(empty, 0, false);
    EXPECT_EQ(a.status, SRB_STATUS_ERROR);
    EXPECT_EQ(a.sense, SENSE_NO_MEDIUM);
    EXPECT_EQ(a.senseBytes[2], 2);
    EXPECT_EQ(a.senseBytes[12], 0x3A);

    VDrive drive(0);
    Mount(drive, "One", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}}));
    for (int format : {6, 7, 15}) {
        Answer bad = Toc(drive, format, false);
        EXPECT_EQ(bad.status, SRB_STATUS_ERROR);
        EXPECT_EQ(bad.sense, 0);
        EXPECT_EQ(bad.data[0], Untouched);
    }
    // The older form carries the format in the top bits of the control byte.
    Answer older = Call(drive, ReadToc, {0x43, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x40}, 256);
    EXPECT_EQ(older.Be16(0), 10u);
    EXPECT_EQ(older.data[3], 1);
}

TEST_F(TocTest, SessionsAndTheFullTocOfAMultisessionDisc)
{
    VDrive drive(0);
    // Track at once, closed: session 2 starts after the first session's run-out and gap.
    Mount(drive, "Multi", Layout(Closed, {{TRACK_MODE1, 1, 0, 1000}, {TRACK_MODE1, 2, 13400, 500}}));

    for (bool msf : {false, true}) {
        Answer s = Toc(drive, 1, msf);
        EXPECT_EQ(s.Be16(0), 10u);
        EXPECT_EQ(s.data[2], 1);
        EXPECT_EQ(s.data[3], 2);
        EXPECT_EQ(s.data[5], 0x14);
        EXPECT_EQ(s.data[6], 2);
        if (msf)
            EXPECT_EQ(s.Slice(9, 3), Msf(3, 0, 50));   // 13400 + 150
        else
            EXPECT_EQ(s.Be32(8), 13400u);
    }

    Answer full = Toc(drive, 2, false);
    ASSERT_EQ(full.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(full.Be16(0), 2u + 11 * 10);
    EXPECT_EQ(full.data[2], 1);
    EXPECT_EQ(full.data[3], 2);
    auto d = FullToc(full);
    auto D = [&d](int session, int point) { return d[{session, point}]; };
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(D(1, 0xA0), (Bytes{1, 0x14, 0, 0xA0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(D(1, 0xA1)[8], 1);
    EXPECT_EQ(D(1, 0xA2), (Bytes{1, 0x14, 0, 0xA2, 0, 0, 0, 0, 0, 15, 27}));   // 1002 + 150
    EXPECT_EQ(D(1, 1), (Bytes{1, 0x14, 0, 1, 0, 0, 0, 0, 0, 2, 0}));
    // B0: the next session's start less its lead-in, then the end of the closed disc.
    EXPECT_EQ(D(1, 0xB0), (Bytes{1, 0x54, 0, 0xB0, 2, 58, 50, 2, 3, 7, 27}));
    EXPECT_EQ(D(2, 0xA0)[8], 2);
    EXPECT_EQ(D(2, 0xA1)[8], 2);
    EXPECT_EQ(D(2, 0xA2), (Bytes{2, 0x14, 0, 0xA2, 0, 0, 0, 0, 3, 7, 27}));
    EXPECT_EQ(D(2, 2), (Bytes{2, 0x14, 0, 2, 0, 0, 0, 0, 3, 0, 50}));
    EXPECT_EQ(D(2, 0xB0), (Bytes{2, 0x54, 0, 0xB0, 0xFF, 0xFF, 0xFF, 3, 3, 7, 27}));

    Answer fromTwo = Toc(drive, 2, false, 2);
    EXPECT_EQ(fromTwo.Be16(0), 2u + 11 * 5);
    EXPECT_EQ(FullToc(fromTwo).count(std::make_pair(1, 0xA0)), 0u);
    Answer beyond = Toc(drive, 2, false, 3);
    EXPECT_EQ(beyond.status, SRB_STATUS_ERROR);
    EXPECT_EQ(beyond.sense, 0);

    // The memory area of a track-at-once disc: each track's end after its run-out.
    Answer pma = Toc(drive, 3, true);
    EXPECT_EQ(pma.Be16(0), 2u + 11 * 2);
    EXPECT_EQ(pma.Slice(4, 11), (Bytes{0, 0x14, 0, 1, 0, 15, 27, 0, 0, 2, 0}));
    EXPECT_EQ(pma.Slice(15, 11), (Bytes{0, 0x14, 0, 2, 3, 7, 27, 0, 3, 0, 50}));
}

TEST_F(TocTest, FormatRefusalsByDiscKind)
{
    VDrive dao(0);
    Mount(dao, "Dao", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}}));
    Answer pma = Toc(dao, 3, true);
    EXPECT_EQ(pma.status, SRB_STATUS_ERROR);
    EXPECT_EQ(pma.sense, 0x050000);
    // Written at once in one session: no ATIP.
    Answer atip = Toc(dao, 4, false);
    EXPECT_EQ(atip.Be16(0), 2u);
    EXPECT_EQ(atip.data[4], Untouched);

    VDrive tao(1);
    Mount(tao, "Tao", Layout(Closed, {{TRACK_MODE1, 1, 0, 1000}}));
    Answer blankAtip = Toc(tao, 4, false);
    EXPECT_EQ(blankAtip.Slice(0, 28), (Bytes{0x00, 0x1A, 0x00, 0x00, 0xC0, 0x00, 0x80, 0x00, 0x61, 0x18,
                                             0x00, 0x00, 0x4A, 0x2B, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,
                                             0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(blankAtip.data[28], Untouched);

    // Larger than a CD: no full TOC.
    VDrive large(2);
    MirelHeader h = Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}});
    h.Capacity = 2295104;
    Mount(large, "Large", h);
    Answer full = Toc(large, 2, true);
    EXPECT_EQ(full.status, SRB_STATUS_ERROR);
    EXPECT_EQ(full.sense, 0x053000);
}

TEST_F(TocTest, CdTextPacksEndAtARepeatOrAnEmptyPackAndAreCut)
{
    auto disc = [&](const std::string& name, int packs, bool repeat) {
        MirelHeader h = Layout(ClosedDao, {{TRACK_AUDIO, 1, 0, 1000}});
        h.LayOutOptionalBlocks(false, true, false, false);
        Bytes block(CDTEXT_BLOCK_BYTES, 0);
        for (int p = 0; p < packs; ++p)
            for (int i = 0; i < 18; ++i)
                block[p * 18 + i] = std::uint8_t(i == 0 ? 0x80 + p % 16 : p * 3 + i + (p >> 4));
        if (repeat)
            std::copy(block.begin(), block.begin() + 18, block.begin() + packs * 18);
        Bytes tail(h.CdTextOffset - MIREL_HEADER_SIZE, 0);
        Append(tail, block);
        WriteDisc(dir + "/" + name, h, tail);
        return block;
    };
    {
        Bytes block = disc("Three", 3, true);
        VDrive drive(0);
        LoadReady(drive, dir + "/Three");
        Answer a = Toc(drive, 5, false);
        EXPECT_EQ(a.Be16(0), 2u + 3 * 18);
        EXPECT_EQ(a.data[2], 0);
        EXPECT_EQ(a.Slice(4, 54), Bytes(block.begin(), block.begin() + 54));
        EXPECT_EQ(a.data[58], Untouched);
    }
    {
        // Packs all the way: 0x3000 bytes hold 682 whole packs.
        disc("Full", 700, false);
        VDrive drive(0);
        LoadReady(drive, dir + "/Full");
        Answer whole = Toc(drive, 5, false, 0, 0xFFFF, 20000);
        EXPECT_EQ(whole.Be16(0), 2u + 682 * 18);
        EXPECT_EQ(whole.data[4 + 682 * 18], Untouched);
        Answer cut = Toc(drive, 5, false, 0, 0xFFFF, 100);
        EXPECT_EQ(cut.data.size(), 100u);
        EXPECT_EQ(cut.Be16(0), 2u + 682 * 18);
    }
    VDrive plain(1);
    Mount(plain, "Plain", Layout(ClosedDao, {{TRACK_AUDIO, 1, 0, 1000}}));
    Answer none = Toc(plain, 5, false);
    EXPECT_EQ(none.Be16(0), 2u);
    EXPECT_EQ(none.data[4], Untouched);
}

// --- Disc and track information ---------------------------------------------------

Answer DiscInfo(VDrive& drive, std::size_t transfer = 34)
{
    return Call(drive, ReadDiscInformation, {0x51, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(transfer), 0}, transfer);
}

Answer TrackInfo(VDrive& drive, int track, std::size_t transfer = 28)
{
    return Call(drive, ReadTrackInformation, {0x52, 1, 0, 0, 0, std::uint8_t(track), 0, 0, std::uint8_t(transfer), 0},
                transfer);
}

TEST_F(TocTest, DiscInformationOfBlankClosedAndOpenDiscs)
{
    struct Case {
        const char* name;
        MirelHeader header;
        std::uint8_t status, sessions, lastTrack, tracks, type;
        Bytes leadIn, leadOut;
    };
    const Bytes capacity = Msf(79, 45, 0);   // the default capacity
    const Bytes none = {0xFF, 0xFF, 0xFF};
    const Case cases[] = {
        {"Blank", Layout(0, {}), 0x10, 1, 1, 1, 0xFF, Msf(98, 0, 0), capacity},
        // Complete: no next lead-in, and no lead-out to come.
        {"Closed", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}}), 0x1E, 1, 1, 1, 0, none, none},
        // An open track-at-once session: the next track goes on right after the run-out.
        {"Open", Layout(DISC_SESSION_OPEN, {{TRACK_MODE1, 1, 0, 1000}}), 0x15, 2, 2, 2, 0, Msf(0, 13, 27), capacity},
        {"Appendable", Layout(0, {{TRACK_MODE2_FORM1, 1, 0, 1000}}), 0x11, 2, 2, 2, 0x20, Msf(2, 43, 27), capacity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VDrive drive(0);
        Mount(drive, c.name, c.header);
        Answer a = DiscInfo(drive);
        ASSERT_EQ(a.status, SRB_STATUS_SUCCESS);
        EXPECT_EQ(a.Be16(0), 32u);
        EXPECT_EQ(a.data[2], c.status);
        EXPECT_EQ(a.data[3], 1);
        EXPECT_EQ(a.data[4], c.sessions);
        EXPECT_EQ(a.data[5], c.lastTrack);
        EXPECT_EQ(a.data[6], c.tracks);
        EXPECT_EQ(a.data[7], 0);
        EXPECT_EQ(a.data[8], c.type);
        EXPECT_EQ(a.Slice(17, 3), c.leadIn);
        EXPECT_EQ(a.Slice(21, 3), c.leadOut);
    }
}

TEST_F(TocTest, DiscInformationLetsAUnitAttentionPassAndCutsToTheBuffer)
{
    VDrive drive(0);
    WriteDisc(dir + "/D", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}}));
    ASSERT_TRUE(drive.Load(Win(dir + "/D").c_str()));
    // Still becoming ready: refused.
    Answer early = DiscInfo(drive);
    EXPECT_EQ(early.status, SRB_STATUS_ERROR);
    EXPECT_EQ(early.sense, SENSE_BECOMING_READY);
    clock->Advance(2000);
    // The medium change is taken and the command goes on.
    Answer a = DiscInfo(drive, 10);
    EXPECT_EQ(a.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(a.sense, 0);
    EXPECT_EQ(a.Be16(0), 8u);
    EXPECT_EQ(a.data.size(), 10u);
    EXPECT_TRUE(drive.IsReady());
}

TEST_F(TocTest, TrackInformationOfRecordedTracks)
{
    VDrive dao(0);
    Mount(dao, "Dao", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}, {TRACK_MODE2, 1, 1000, 300},
                                         {TRACK_AUDIO, 1, 1300, 200}}));
    Answer t1 = TrackInfo(dao, 1);
    EXPECT_EQ(t1.Be16(0), 26u);
    EXPECT_EQ(t1.Slice(2, 6), (Bytes{1, 1, 0, 4, 1, 0}));
    EXPECT_EQ(t1.Be32(8), 0u);
    EXPECT_EQ(t1.Be32(12), 1000u);   // the next track's start
    EXPECT_EQ(t1.Be32(24), 1000u);
    Answer t2 = TrackInfo(dao, 2);
    EXPECT_EQ(t2.data[6], 2);
    Answer t3 = TrackInfo(dao, 3);
    EXPECT_EQ(t3.data[5], 0);
    EXPECT_EQ(t3.data[6], 0x0F);
    EXPECT_EQ(t3.Be32(12), 1500u);   // the session's lead-out

    VDrive tao(1);
    Mount(tao, "Tao", Layout(Closed, {{TRACK_MODE1, 1, 0, 1000}, {TRACK_MODE1, 1, 1002, 300}}));
    EXPECT_EQ(TrackInfo(tao, 1).Be32(12), 1002u);
    EXPECT_EQ(TrackInfo(tao, 2).Be32(12), 1304u);
    Answer cut = TrackInfo(tao, 1, 12);
    EXPECT_EQ(cut.Be16(0), 10u);
    EXPECT_EQ(cut.data.size(), 12u);

    for (int track : {0, 3, 4, 0xFF}) {
        SCOPED_TRACE(track);
        Answer r = TrackInfo(tao, track);
        EXPECT_EQ(r.status, SRB_STATUS_ERROR);
        EXPECT_EQ(r.sense, 0x052401);
        EXPECT_EQ(r.data[0], Untouched);
    }
}

TEST_F(TocTest, TheInvisibleTrackOfABlankAndAnOpenDisc)
{
    VDrive blank(0);
    Mount(blank, "Blank", Layout(0, {}));
    for (int track : {1, 0xFF}) {
        Answer a = TrackInfo(blank, track);
        ASSERT_EQ(a.status, SRB_STATUS_SUCCESS);
        EXPECT_EQ(a.Slice(2, 6), (Bytes{1, 1, 0, 0, 0x4F, 1}));
        EXPECT_EQ(a.I32(8), 0);
        EXPECT_EQ(a.I32(12), 0);
        EXPECT_EQ(a.I32(16), 358875);
        EXPECT_EQ(a.I32(24), 358875);
    }
    // Session at once: the address stays where the lead-in begins.
    blank.Wpmp[2] = 0x02;
    Answer sao = TrackInfo(blank, 1);
    EXPECT_EQ(sao.I32(8), -150);
    EXPECT_EQ(sao.I32(16), 358875 + 150);
    EXPECT_EQ(TrackInfo(blank, 2).sense, 0x052401);

    VDrive open(1);
    Mount(open, "Open", Layout(0, {{TRACK_MODE1, 1, 0, 1000}}));
    Answer next = TrackInfo(open, 2);
    EXPECT_EQ(next.data[2], 2);
    EXPECT_EQ(next.data[3], 2);
    EXPECT_EQ(next.I32(8), 1000 + 2 + 11250 + 150);
}

TEST_F(TocTest, CapacityAndTocOfAnXorrisoImageServedAsADisc)
{
    std::filesystem::create_directories(dir + "/src/sub");
    WriteBytes(dir + "/src/a.bin", BlockData(1, 300000));
    WriteBytes(dir + "/src/sub/b.txt", BlockData(2, 5000));
    ASSERT_TRUE(RunCommand("xorriso -as mkisofs -quiet -o '" + dir + "/img.iso' '" + dir + "/src' 2>/dev/null"));
    std::uint64_t size = std::filesystem::file_size(dir + "/img.iso");
    ASSERT_EQ(size % 2048, 0u);
    std::int32_t blocks = static_cast<std::int32_t>(size / 2048);

    MirelHeader h = Layout(ClosedDao, {{TRACK_MODE1, 1, 0, blocks}});
    h.Tracks[0].Storage = STORAGE_ALT_FILE;
    Bytes record(VDAltRecord::Size);
    VDAltRecord alt(Win(dir + "/img.iso"));
    alt.Write(record.data());
    VDrive drive(0);
    Mount(drive, "Iso", h, record);

    Answer cap = Call(drive, ReadCdRecordedCapacity, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(cap.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(static_cast<std::uint64_t>(cap.Be32(0) + 1) * cap.Be32(4), size);
    EXPECT_EQ(cap.Be32(4), 2048u);
    Answer toc = Toc(drive, 0, false);
    EXPECT_EQ(toc.Be32(16), static_cast<std::uint32_t>(blocks));
    Answer tocMsf = Toc(drive, 0, true);
    EXPECT_EQ(MsfToBin(&tocMsf.data[17]) - 150, blocks);
    Answer last = TrackInfo(drive, 1);
    EXPECT_EQ(last.I32(24), blocks);

    VDrive empty(1);
    EXPECT_EQ(Call(empty, ReadCdRecordedCapacity, {0x25}, 8).status, SRB_STATUS_ERROR);
    VDrive blank(2);
    Mount(blank, "Blank", Layout(0, {}));
    Answer zero = Call(blank, ReadCdRecordedCapacity, {0x25}, 4);
    EXPECT_EQ(zero.Be32(0), 0u);
    EXPECT_EQ(zero.data.size(), 4u);
}

// --- Sub-channel, mechanism and the minimal answers ------------------------------

Answer SubChannel(VDrive& drive, int format, bool msf = false, int track = 0)
{
    return Call(drive, ReadSubChannel,
                {0x42, std::uint8_t(msf ? 2 : 0), 0x40, std::uint8_t(format), 0, 0, std::uint8_t(track), 0, 24, 0},
                24);
}

TEST_F(TocTest, SubChannelPositionWhileNothingPlaysAndFromTheSubChannelFile)
{
    VDrive drive(0);
    Mount(drive, "Data", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}}));
    Answer idle = SubChannel(drive, 1);
    ASSERT_EQ(idle.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(idle.data[1], 0x15);
    EXPECT_EQ(idle.Be16(2), 12u);
    EXPECT_EQ(idle.Slice(4, 4), (Bytes{1, 0x14, 0xFF, 0xFE}));
    EXPECT_EQ(idle.Be32(8), 1000u);
    EXPECT_EQ(idle.Be32(12), 0u);
    Answer msf = SubChannel(drive, 1, true);
    EXPECT_EQ(msf.Slice(8, 8), (Bytes{0, 0, 15, 25, 0, 0, 0, 0}));

    // A copied disc's sub-channel file holds the addresses of each block.
    Bytes qs0(8 * 10, 0);
    disctest::Poke(qs0, 5 * 8, {77, 0, 0, 0, 3, 0, 0, 0});
    WriteBytes(dir + "/Data/DISCDATA.QS0", qs0);
    drive.CurrentAddress = 5;
    Answer copied = SubChannel(drive, 1);
    EXPECT_EQ(copied.Be32(8), 77u);
    EXPECT_EQ(copied.Be32(12), 3u);
    // Past the file's end the drive's own position stands.
    drive.CurrentAddress = 400;
    Answer beyond = SubChannel(drive, 1);
    EXPECT_EQ(beyond.Be32(8), 400u);
    EXPECT_EQ(beyond.Be32(12), 400u);
}

TEST_F(TocTest, CatalogueNumberAndIsrc)
{
    MirelHeader h = Layout(ClosedDao, {{TRACK_AUDIO, 1, 0, 1000}, {TRACK_MODE1, 1, 1000, 100}});
    h.LayOutOptionalBlocks(false, false, false, true);
    Bytes titles(TITLES_BYTES, 0);
    std::memcpy(titles.data(), "4901234567894", 13);
    std::memcpy(titles.data() + 16, "JPABC0100001XYZW", 16);   // a full field: 15 characters travel
    VDrive drive(0);
    Mount(drive, "Titles", h, titles);

    Answer mcn = SubChannel(drive, 2);
    EXPECT_EQ(mcn.Be16(2), 20u);
    EXPECT_EQ(mcn.data[4], 2);
    EXPECT_EQ(mcn.data[8], 0x80);
    EXPECT_EQ(std::string(mcn.data.begin() + 9, mcn.data.begin() + 22), "4901234567894");
    EXPECT_EQ(mcn.data[22], 0);

    Answer isrc = SubChannel(drive, 3, false, 1);
    EXPECT_EQ(isrc.data[4], 3);
    EXPECT_EQ(isrc.data[5], 0x30);
    EXPECT_EQ(isrc.data[8], 0x80);
    EXPECT_EQ(std::string(isrc.data.begin() + 9, isrc.data.end()), "JPABC0100001XYZ");
    Answer data = SubChannel(drive, 3, false, 2);
    EXPECT_EQ(data.data[5], 4);
    EXPECT_EQ(data.data[8], 0);
    for (int track : {0, 100, 255}) {
        Answer none = SubChannel(drive, 3, false, track);
        EXPECT_EQ(none.status, SRB_STATUS_SUCCESS);
        EXPECT_EQ(none.data[8], 0);
    }
    Answer other = SubChannel(drive, 4);
    EXPECT_EQ(other.status, SRB_STATUS_ERROR);
    EXPECT_EQ(other.sense, 0x052000);
}

TEST_F(TocTest, MechanismAndTheCommandsAnsweredMinimally)
{
    VDrive empty(0);
    Answer m0 = Call(empty, MechanismStatus, {0xBD}, 8);
    EXPECT_EQ(m0.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(m0.data, Bytes(8, 0));

    VDrive drive(1);
    Mount(drive, "Cd", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}}));
    Answer m1 = Call(drive, MechanismStatus, {0xBD}, 12);
    EXPECT_EQ(m1.Slice(0, 8), (Bytes{0, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m1.data[8], Untouched);

    for (Handler h : {Handler(GetConfiguration), Handler(GetPerformance)}) {
        Answer a = Call(drive, h, {0x46}, 8);
        EXPECT_EQ(a.status, SRB_STATUS_ERROR);
        EXPECT_EQ(a.sense, 0);
    }
    Answer gesn = Call(drive, GetEventStatusNotification, {0x4A}, 8);
    EXPECT_EQ(gesn.status, SRB_STATUS_ERROR);
    EXPECT_EQ(gesn.sense, 0x052000);

    for (Handler h : {Handler(ReportKey), Handler(ReadDvdStructure)}) {
        Answer a = Call(drive, h, {0xA4}, 8);
        EXPECT_EQ(a.status, SRB_STATUS_ERROR);
        EXPECT_EQ(a.sense, 0x053002);
        EXPECT_EQ(a.data[0], Untouched);
    }
}

TEST_F(TocTest, DvdQueriesOfALargeDisc)
{
    MirelHeader h = Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 1000}});
    h.Capacity = 2295104;
    VDrive drive(0);
    Mount(drive, "Large", h);

    Answer rpc = Call(drive, ReportKey, {0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x08, 0}, 16);
    ASSERT_EQ(rpc.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(rpc.data, (Bytes{0, 6, 0, 0, 0x25, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Answer other = Call(drive, ReportKey, {0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x01, 0}, 6);
    EXPECT_EQ(other.data, (Bytes{0, 4, 0, 0, 0, 0}));

    Answer phys = Call(drive, ReadDvdStructure, {0xAD, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x04, 0, 0}, 3000);
    ASSERT_EQ(phys.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(phys.Be16(0), 2050u);
    EXPECT_EQ(phys.Slice(4, 12), (Bytes{0x01, 0x02, 0x31, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFC, 0x53, 0x00}));
    EXPECT_EQ(phys.data[2999], 0);   // the whole buffer is zeroed
    Answer small = Call(drive, ReadDvdStructure, {0xAD, 0, 0, 0, 0, 0, 0, 0x01, 0, 0x10, 0, 0}, 16);
    EXPECT_EQ(small.Be16(0), 14u);
    EXPECT_EQ(small.Slice(4, 12), Bytes(12, 0));
}

} // namespace

TEST_F(TocTest, BcdAddressModeCodesEveryMsfAddress)
{
    state.BcdAddressMode = 1;   // the 9x adapter's switch
    VDrive drive(0);
    // A lead-out at 74:00:00, 150 blocks after block 332850.
    Mount(drive, "Long", Layout(ClosedDao, {{TRACK_MODE1, 1, 0, 332850}}));
    Answer a = Toc(drive, 0, true);
    ASSERT_EQ(a.status, SRB_STATUS_SUCCESS);
    EXPECT_EQ(a.Slice(8, 4), (Bytes{0, 0x00, 0x02, 0x00}));
    EXPECT_EQ(a.Slice(16, 4), (Bytes{0, 0x74, 0x00, 0x00}));
    // Addresses read back the same way; binary 74 would be 0x4A.
    const std::uint8_t in[3] = {0x74, 0x00, 0x59};
    EXPECT_EQ(MsfToBin(in), (74 * 60 + 0) * 75 + 59);
    std::uint8_t out[3] = {};
    BinToMsf(12 * 4500 + 34 * 75 + 56, out);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x12, 0x34, 0x56}));
}
