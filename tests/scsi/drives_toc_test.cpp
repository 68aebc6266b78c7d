// Sessions, tracks, lead-outs, disc state and block counts read from recorded TOCs.
#include <algorithm>
#include <cstring>

#include "disc_fixture.h"
#include "platform/clock.h"
#include "scsi/drivex.h"

using namespace disctest;

namespace {

// Descriptor of a full TOC answer with this session and point; null when absent.
const std::uint8_t* FindPoint(const std::uint8_t* toc, int size, int session, int point)
{
    // The length field does not count its own two bytes, hence the + 2: a field of 46 means 48
    // bytes, a 4-byte header and four descriptors of 11. The smaller of this and the buffer size
    // is the limit.
    int end = std::min(size, (toc[0] << 8 | toc[1]) + 2);
    // Requiring at + 11 <= end means a descriptor cut off at the end is not read.
    for (int at = 4; at + 11 <= end; at += 11)
        if (toc[at] == session && toc[at + 3] == point)
            return toc + at;
    return nullptr;
}

// 75 frames make a second and 4500 a minute. The result is the absolute time, so 00:02:00 gives
// 150, which is block 0; callers subtract 150 where they need a block address.
int Frames(int m, int s, int f) { return m * 4500 + s * 75 + f; }

} // namespace

TEST_F(DiscTest, OneSessionOfDataAndAudioTracks)
{
    // The tracks start at 0, 1000 and 3000, and the lead-out is at 1000 + 2000 + 1500 = 4500.
    disc.AddTrack(1000, 0x10);
    disc.AddTrack(2000, 0x08);
    disc.AddTrack(1500, 0x09);
    auto drive = Drive();
    EXPECT_EQ(drive->GetLastSession(), 1);
    EXPECT_EQ(drive->GetLastSessionStart(), 0);
    EXPECT_EQ(drive->GetLastTrack(), 3);
    EXPECT_EQ(drive->GetTrackStart(2), 1000);
    // 0xA2 is the TOC point for the lead-out, so it can be passed like a track number.
    EXPECT_EQ(drive->GetTrackStart(0xA2), 4500);
    EXPECT_EQ(drive->GetLeadOutAddress(), 4500);
    EXPECT_EQ(drive->GetSessionLeadOut(0), 4500);
    // A track ends where the next one's pre-gap begins; the last at the lead-out.
    EXPECT_EQ(drive->GetTrackLength(1), 850);
    EXPECT_EQ(drive->GetTrackLength(2), 1850);
    EXPECT_EQ(drive->GetTrackLength(3), 1500);
    EXPECT_TRUE(drive->IsDataTrack(1));
    EXPECT_TRUE(drive->IsAudioTrack(2));
    EXPECT_FALSE(drive->IsAudioTrack(1));
    // For a missing track both questions answer false, so "not audio" must not be taken to mean
    // "data".
    EXPECT_FALSE(drive->IsDataTrack(7));
    EXPECT_FALSE(drive->IsAudioTrack(7));
    EXPECT_EQ(drive->GetTrackBlockMode(1), 0x10);
    EXPECT_EQ(drive->GetTrackBlockMode(2), 0x08);
    EXPECT_EQ(drive->GetTrackBlockMode(3), 0x09);
    // Block 1200 lies in track 2, which covers 1000 to 2999.
    EXPECT_EQ(drive->GetBlockModeAt(1200), 0x08);
    EXPECT_EQ(drive->GetTrackSession(3), 1);
    EXPECT_EQ(drive->GetTrackSession(4), -1);
    EXPECT_EQ(drive->GetSessionFirstTrack(1), 1);
    EXPECT_EQ(drive->GetSessionFirstTrack(2), -1);
    EXPECT_TRUE(drive->IsDiscClosed());
    EXPECT_TRUE(drive->IsClosedLastSession());
}

TEST_F(DiscTest, UnreadableEndBlocksShortenATrackByTwo)
{
    disc.AddTrack(1000, 0x10);
    auto drive = Drive();
    // The probe reads the end of the track with READ(12), starting at 1000 - 2 = 998. This sense
    // marks the two closing blocks as unusable, so the length drops to 998.
    slave.QueueSense(0xA8, 0x056400, 1);      // block 998: illegal mode for this track
    EXPECT_EQ(drive->GetTrackLength(1), 998);
    // Two answers are queued because each call makes two probes; both must fail without changing
    // the length.
    slave.QueueSense(0xA8, 0x052100, 2);      // an unlisted sense leaves the length
    EXPECT_EQ(drive->GetTrackLength(1), 1000);
    // Every call probes afresh.
    int before = slave.Count(0xA8);
    EXPECT_EQ(drive->GetTrackLength(1), 1000);
    EXPECT_EQ(slave.Count(0xA8), before + 2);
}

TEST_F(DiscTest, AnAudioTrackIsProbedAsAudio)
{
    disc.AddTrack(600, 0x08);
    auto drive = Drive();
    EXPECT_EQ(drive->GetTrackLength(1), 600);
    // Probing an audio track needs another block mode for a moment. The data mode and its
    // 2048-byte size must be back afterwards, or later data reads would use the wrong format.
    EXPECT_EQ(drive->BlockMode, 0x10);
    EXPECT_EQ(drive->BlockSize, 2048);
}

TEST_F(DiscTest, TocAnswersAreReusedForFiveSecondsExceptOnVirtualDrives)
{
    platform::ScopedManualClock clock;
    disc.AddTrack(1000, 0x10);
    auto drive = Drive();
    int before = slave.Count(0x43);
    drive->GetLastTrack();
    drive->GetLastTrack();
    EXPECT_EQ(slave.Count(0x43), before + 1);
    // One millisecond past the five-second limit; until then the second call was answered without
    // a new READ TOC command.
    clock->Advance(5001);
    drive->GetLastTrack();
    EXPECT_EQ(slave.Count(0x43), before + 2);

    ScsiTestDisc onVirtual(virtualOther);
    onVirtual.AddTrack(1000, 0x10);
    RVDrive v(drivetest::kVirtualOther);
    before = virtualOther.Count(0x43);
    v.GetLastTrack();
    v.GetLastTrack();
    EXPECT_EQ(virtualOther.Count(0x43), before + 2);
}

TEST_F(DiscTest, BcdFullTocIsRecognisedAndConverted)
{
    // At least ten tracks are needed: 1 to 9 look the same in BCD and binary, while track 12 is
    // stored as 0x12 in BCD.
    for (int i = 0; i < 12; ++i)
        disc.AddTrack(3000, 0x08);
    disc.SetBcd(true);
    auto drive = Drive();
    EXPECT_TRUE(drive->IsBcdToc());
    EXPECT_EQ(drive->BcdToc, 1);
    // Room for the 4-byte header and 495 descriptors of 11 bytes: 4 + 5445 = 5449.
    std::uint8_t toc[5449];
    ASSERT_TRUE(drive->ReadToc(2, toc, true, sizeof toc));
    const std::uint8_t* twelve = FindPoint(toc, sizeof toc, 1, 12);
    ASSERT_NE(twelve, nullptr);
    // Eleven tracks of 3000 come first, so track 12 starts at block 33000. Its time is 33150
    // frames, or 07:22:00, and the 150 is taken off again.
    EXPECT_EQ(Frames(twelve[8], twelve[9], twelve[10]) - 150, 33000);
    // With false the answer is left as the drive sent it, so track 12 is found under the point
    // 0x12.
    ASSERT_TRUE(drive->ReadToc(2, toc, false, sizeof toc));
    EXPECT_NE(FindPoint(toc, sizeof toc, 1, 0x12), nullptr);
    EXPECT_EQ(drive->GetTrackSession(12), 1);
    EXPECT_EQ(drive->GetTrackLength(11), 2850);
    EXPECT_EQ(drive->GetTrackBlockMode(12), 0x08);
}

TEST_F(DiscTest, BinaryFullTocStaysAsItIs)
{
    for (int i = 0; i < 12; ++i)
        disc.AddTrack(3000, 0x08);
    auto drive = Drive();
    EXPECT_FALSE(drive->IsBcdToc());
    EXPECT_EQ(drive->BcdToc, 0);
    EXPECT_EQ(drive->GetTrackSession(12), 1);
}

TEST_F(DiscTest, MultisessionAppendableDisc)
{
    disc.AddTrack(1000, 0x10);
    disc.AddTrack(2000, 0x10, true);          // session 2 at 12400
    // next is 3 * 4500 + 40 * 75 = 16500 and outer is 359999. Free space is the difference, 343499
    // blocks.
    const int next = Frames(3, 40, 0), outer = Frames(79, 59, 74);
    disc.SetAppendable(next, outer);
    auto drive = Drive();
    EXPECT_EQ(drive->GetLastSession(), 2);
    // Session 2 starts 11400 blocks after the first lead-out at 1000: 6750 of lead-out, 4500 of
    // lead-in and 150 of pre-gap.
    EXPECT_EQ(drive->GetLastSessionStart(), 12400);
    EXPECT_EQ(drive->GetTrackStartFullToc(2), 12400);
    EXPECT_EQ(drive->GetTrackStartFullToc(3), -1);
    EXPECT_EQ(drive->GetTrackSession(2), 2);
    EXPECT_EQ(drive->GetSessionFirstTrack(2), 2);
    // The next track belongs to another session, so its start must not be used here; 12400 - 150
    // would count the gap between the sessions as track.
    EXPECT_EQ(drive->GetTrackLength(1), 1000);      // up to its session's lead-out
    EXPECT_EQ(drive->GetTrackLength(2), 2000);
    EXPECT_EQ(drive->GetSessionLeadOut(1), 1000);
    EXPECT_EQ(drive->GetSessionLeadOut(2), 14400);
    EXPECT_FALSE(drive->IsDiscClosed());
    EXPECT_EQ(drive->GetB0Address(0), next);
    EXPECT_EQ(drive->GetMaxB0Time(), outer);
    EXPECT_EQ(drive->GetFreeBlocks(), outer - next);
    EXPECT_EQ(drive->GetUsedBlocks(), next);
}

TEST_F(DiscTest, ClosedDiscsWithAndWithoutB0)
{
    disc.AddTrack(1000, 0x10);
    auto drive = Drive();
    EXPECT_TRUE(drive->Scsi2->IsDiscClosed());
    // Without a B0 entry Scsi2 cannot tell how much is used and gives -1. The drive's own call
    // still answers with the lead-out, 1000.
    EXPECT_EQ(drive->Scsi2->GetUsedBlocks(), -1);
    EXPECT_EQ(drive->Scsi2->GetFreeBlocks(), 0);
    EXPECT_EQ(drive->GetUsedBlocks(), 1000);

    disc.SetClosedB0(true);
    // The TOC read above is still within its five seconds; without this the new B0 entry would not
    // be seen.
    drive->InvalidateCache();
    EXPECT_TRUE(drive->Scsi2->IsDiscClosed());
    EXPECT_EQ(drive->Scsi2->GetUsedBlocks(), Frames(79, 59, 74));
    EXPECT_EQ(drive->Scsi2->GetFreeBlocks(), 0);
    EXPECT_EQ(drive->GetB0Address(1), -1);
}

TEST_F(DiscTest, BcdB0OfA5IsStoredAsFF)
{
    for (int i = 0; i < 12; ++i)
        disc.AddTrack(3000, 0x08);
    disc.SetBcd(true);
    disc.SetClosedB0(true);
    auto drive = Drive();
    std::uint8_t toc[5449];
    ASSERT_TRUE(drive->ReadToc(2, toc, true, sizeof toc));
    const std::uint8_t* b0 = FindPoint(toc, sizeof toc, 1, 0xB0);
    ASSERT_NE(b0, nullptr);
    // Decoding 0xFF as two digits gives 15 * 10 + 15 = 165, which is 0xA5. The conversion has to
    // restore 0xFF so that the entry still means "no next address" and GetB0Address returns -1.
    EXPECT_EQ(b0[4], 0xFF);
    EXPECT_EQ(b0[5], 0xFF);
    EXPECT_EQ(b0[6], 0xFF);
    EXPECT_EQ(drive->GetB0Address(1), -1);
}

TEST_F(DiscTest, LastSessionLeadOutFromB0WhenTheTocHasNone)
{
    disc.AddTrack(1000, 0x10);
    disc.AddTrack(2000, 0x10, true);
    disc.SetAppendable(Frames(5, 0, 0), Frames(79, 0, 0));
    auto drive = Drive();
    // Format 0 without a lead-out and a full TOC without point A2.
    auto toc0 = disc.MakeToc(0, false);
    // A format 0 descriptor is 8 bytes and the lead-out comes last, so cutting 8 bytes removes it.
    // The length byte must follow, as it counts everything after the first two bytes.
    toc0.resize(toc0.size() - 8);
    toc0[1] = static_cast<std::uint8_t>(toc0.size() - 2);
    disc.SetTocAnswer(0, toc0);
    std::vector<std::uint8_t> full = disc.MakeToc(2, true), kept(full.begin(), full.begin() + 4);
    for (std::size_t at = 4; at + 11 <= full.size(); at += 11)
        if (full[at + 3] != 0xA2)
            kept.insert(kept.end(), full.begin() + static_cast<long>(at), full.begin() + static_cast<long>(at) + 11);
    // The length is stored high byte first and again leaves out its own two bytes; a stale value
    // would claim the dropped A2 descriptors.
    kept[0] = static_cast<std::uint8_t>((kept.size() - 2) >> 8);
    kept[1] = static_cast<std::uint8_t>(kept.size() - 2);
    disc.SetTocAnswer(2, kept);
    // 22500 - 6750 = 15750: the next writable address less 2250 frames of lead-out and 4500 of
    // lead-in. The real lead-out would be 14400, so the value can only come from B0.
    EXPECT_EQ(drive->GetSessionLeadOut(2), Frames(5, 0, 0) - 6750);
    // B0 tells where the disc goes on after its last session, so nothing can be worked out for
    // session 1.
    EXPECT_EQ(drive->GetSessionLeadOut(1), -1);
}

TEST_F(DiscTest, BlankAndUnreadableDiscs)
{
    disc.SetBlank(true);
    auto drive = Drive();
    // A blank disc answers 0 for session and track, while an unreadable one answers -1, so callers
    // can tell the two apart.
    EXPECT_EQ(drive->GetLastSession(), 0);
    EXPECT_EQ(drive->GetLastTrack(), 0);
    EXPECT_EQ(drive->GetLastSessionStart(), -1);
    disc.SetBlank(false);
    disc.RefuseToc(1, 0x033100);
    disc.RefuseToc(0, 0x033100);
    drive->InvalidateCache();
    EXPECT_EQ(drive->GetLastSession(), -1);
    EXPECT_EQ(drive->GetLastTrack(), -1);
}

// A drive that gives no full TOC gets one made from format 0, and the track keeps
// the kind format 0 gives it.
TEST_F(DiscTest, SynthesizedFullTocKeepsTheTracksControl)
{
    struct Case { std::uint8_t mode; int length; int mode1; int leadOut; };
    // The lead-out is the track length plus 150: 20000 gives 20150. 460150 would not fit into a
    // minute-second-frame time, so it is held at 99:59:74, which is 449999.
    const Case cases[] = {
        {0x08, 20000, 0x08, 20150},
        {0x10, 20000, 0x10, 20150},
        {0x10, 460000, 0x10, 449999},
    };
    for (const Case& c : cases) {
        ScsiTestDisc d(master);
        d.AddTrack(c.length, c.mode);
        // The drive rejects format 2 as an invalid field in the command, and that makes ReadToc
        // build the answer itself.
        d.RefuseToc(2, 0x052400);
        RVDrive drive(drivetest::kMaster);
        EXPECT_EQ(drive.GetTrackBlockMode(1), c.mode1) << c.length;
        EXPECT_EQ(drive.GetTrackSession(1), 1);
        std::uint8_t toc[5449];
        ASSERT_TRUE(drive.ReadToc(2, toc, false, sizeof toc));
        // 46 = 2 + 4 * 11: four descriptors after the two session bytes of the header.
        EXPECT_EQ(toc[1], 46);
        const std::uint8_t* a2 = FindPoint(toc, sizeof toc, 1, 0xA2);
        ASSERT_NE(a2, nullptr);
        EXPECT_EQ(Frames(a2[8], a2[9], a2[10]), c.leadOut);
    }
}

TEST_F(DiscTest, AMissingTrackIsFoundInThePma)
{
    disc.AddTrack(1000, 0x10);
    // PMA: track 2 from 01:00:00 to 02:00:00.
    std::vector<std::uint8_t> pma = {0, 13, 0, 0, 0, 0x14, 0, 2, 2, 0, 0, 0, 1, 0, 0};
    // Format 3 is the PMA, the drive's record of tracks that the TOC does not list yet.
    disc.SetTocAnswer(3, pma);
    auto drive = Drive();
    // 02:00:00 less 01:00:00 is 9000 - 4500 = 4500 blocks, and two more come off the end. Track 3
    // is in neither table and gives -1.
    EXPECT_EQ(drive->GetTrackLength(2), 4500 - 2);
    EXPECT_EQ(drive->GetTrackLength(3), -1);
}

// Walks over a drive's answer stop at its length and at the buffer's end, whatever
// the length field claims.
TEST_F(DiscTest, WalksStopAtTheAnswersEnd)
{
    disc.AddTrack(1000, 0x10);
    // 300 descriptors of session 1 and no session 0: more than any buffer holds.
    std::vector<std::uint8_t> full(4, 0);
    for (int i = 0; i < 300; ++i) {
        // 0xC0 is no track number, so a walk finds session 1 again and again but not a track in
        // it.
        std::uint8_t d[11] = {1, 0x14, 0, static_cast<std::uint8_t>(0xC0), 0, 0, 0, 0, 0, 0, 0};
        full.insert(full.end(), d, d + 11);
    }
    full[0] = 0xFF;
    full[1] = 0xFF;                         // claims 65535 bytes
    full[2] = 1;
    full[3] = 2;
    disc.SetTocAnswer(2, full);
    auto drive = Drive();
    // Longer than the cache: a failed read, and the one-track disc gets a made one.
    EXPECT_EQ(drive->GetTrackSession(1), 1);
    full[0] = static_cast<std::uint8_t>((full.size() - 2) >> 8);
    full[1] = static_cast<std::uint8_t>(full.size() - 2);
    // 5446 bytes hold 494 whole descriptors and 8 bytes over. The answer now fits the cache, and a
    // walk has to stop before that incomplete last piece.
    full.resize(5449 - 3);
    full[0] = static_cast<std::uint8_t>((full.size() - 2) >> 8);
    full[1] = static_cast<std::uint8_t>(full.size() - 2);
    disc.SetTocAnswer(2, full);
    drive->InvalidateCache();
    EXPECT_EQ(drive->GetSessionFirstTrack(1), -1);
    EXPECT_EQ(drive->GetTrackStartFullToc(3), -1);
    EXPECT_FALSE(drive->IsMixedSessionToc());      // read into 1408 bytes
    std::vector<std::uint8_t> pma = full;
    // The PMA claims 65535 bytes again, so looking for track 9 must end at the bytes really
    // received.
    pma[0] = pma[1] = 0xFF;
    disc.SetTocAnswer(3, pma);
    EXPECT_EQ(drive->GetTrackLength(9), -1);
}

TEST_F(DiscTest, MixedSessionToc)
{
    // first is the single track of session 1; second1 and second2 are the two tracks of session 2,
    // in that order.
    struct Case { std::uint8_t first; std::uint8_t second1; std::uint8_t second2; bool mixed; };
    const Case cases[] = {
        {0x08, 0x08, 0x10, true},    // audio then a session of audio and data
        {0x10, 0x08, 0x10, false},   // first session's A1 is 0x14: never mixed
        {0x08, 0x10, 0x10, false},
    };
    for (const Case& c : cases) {
        ScsiTestDisc d(master);
        d.AddTrack(1000, c.first);
        d.AddTrack(1000, c.second1, true);
        d.AddTrack(1000, c.second2);
        RVDrive drive(drivetest::kMaster);
        EXPECT_EQ(drive.IsMixedSessionToc(), c.mixed) << int(c.first) << " " << int(c.second1);
    }
}

TEST_F(DiscTest, XaTrackBlockModeProbesTheForm)
{
    disc.SetXa(true);
    disc.AddTrack(300, 0x21);
    disc.AddTrack(300, 0x22);
    auto drive = Drive();
    // The TOC gives both tracks the same data control, so their blocks must be read to tell 0x21
    // from 0x22.
    EXPECT_EQ(drive->GetTrackBlockMode(1), 0x21);
    EXPECT_EQ(drive->GetTrackBlockMode(2), 0x22);
    EXPECT_EQ(drive->BlockMode, 0x22);
    // The drive stays in the mode found last, 0x22 with 2336-byte blocks.
    EXPECT_EQ(drive->BlockSize, 2336);
    EXPECT_EQ(drive->GetBlockModeAt(310), 0x22);
}

TEST_F(DiscTest, StrayByteOfAMatshitaFullTocIsRemoved)
{
    AddExtra("MATSHITA", "CD-ROM CR-999", 5);
    ScsiTestDisc d(extra);
    d.AddTrack(1000, 0x10);
    std::vector<std::uint8_t> full = d.MakeToc(2, true);
    full.insert(full.begin() + 4 + 11, 0xEE);       // one stray byte before the second descriptor
    // The length grows with the stray byte, so the answer agrees with itself. Left in place, the
    // byte would shift every later descriptor by one, and the lead-out of 1000 would not be found.
    full[1] = static_cast<std::uint8_t>(full[1] + 1);
    d.SetTocAnswer(2, full);
    RVDrive drive(0x5250);
    EXPECT_EQ(drive.GetTrackSession(1), 1);
    EXPECT_EQ(drive.GetSessionLeadOut(1), 1000);
}

TEST(WriteTime, EstimatesOfTheWriteDialogs)
{
    struct Case { int blocks; int startSession; int sessions; int tracks; int speed; int writeType; int test; int rw; int seconds; };
    // The first row worked out: 300000 / 75 = 4000 s, plus 150, times 102 / 100 = 4233, divided by
    // 4 = 1058. Adding 160 * 6 / 5 / 4 = 48 and 10 gives 1116. Each division drops its remainder,
    // so the order of the steps matters. The row with 500000 blocks divides by 7 although its
    // speed is 4.
    const Case cases[] = {
        {300000, 1, 1, 1, 4, 1, 0, 0, 1116},
        {300000, 1, 1, 1, 704, 1, 0, 0, 1116},                 // 704 KB/s is factor 4
        {500000, 1, 1, 1, 4, 1, 0, 0, (6666 + 150) * 102 / 100 / 7 + 160 * 6 / 5 / 7 + 10},
        {300000, 2, 1, 1, 4, 1, 0, 1, (4000 + 90 + 80) / 4 + (65 + 13) / 4 + 20},
        {75000, 1, 0, 10, 1, 0, 0, 0, (1000 + 20 + 20) + (40 + 8) + 10},
        {75000, 1, 1, 10, 2, 0, 1, 0, (1000 + 20 + 20) / 2 + (40 + 8) / 2},
    };
    for (const Case& c : cases) {
        // No drive is needed for an estimate; the fields set below are enough.
        RVGetProgressTime t(nullptr);
        t.BlockCount = c.blocks;
        t.StartSession = c.startSession;
        t.SessionCount = c.sessions;
        t.TrackCount = c.tracks;
        t.Speed = c.speed;
        t.WriteType = static_cast<std::uint8_t>(c.writeType);
        t.TestWrite = static_cast<std::uint8_t>(c.test);
        t.Rewritable = static_cast<std::uint8_t>(c.rw);
        EXPECT_EQ(t.GetTime(), c.seconds) << c.blocks << " " << c.speed;
    }
}

TEST_F(DiscTest, TheVirtualRecorderWritesInNoTime)
{
    RVDrive recorder(drivetest::kVirtualRecorder);
    RVGetProgressTime t(&recorder);
    t.BlockCount = 300000;
    EXPECT_EQ(t.GetTime(), 0);
}

TEST(DrivePointers, HoldsUpToThirtyTwo)
{
    RVDrives list;
    std::vector<RVDrive*> fake(33);
    for (int i = 0; i < 33; ++i) {
        // Invented addresses, 16 apart so that each differs. They will do because the list just
        // stores pointers and does not touch the drives behind them.
        fake[i] = reinterpret_cast<RVDrive*>(static_cast<std::uintptr_t>(0x1000 + i * 16));
        list.Add(fake[i]);
    }
    // The 33rd Add is dropped without an error. Index 31 is the last valid one, and an index
    // outside the list gives null.
    EXPECT_EQ(list.Count(), 32);
    EXPECT_EQ(list.Get(31), fake[31]);
    EXPECT_EQ(list.Get(32), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
}
