/*
 * Records discs through the in-process port and checks that the drive and the disc folder give
 * back what was sent. Track-at-once runs set the write parameters page, write from the next
 * writable address, flush, then close the track and the session; session-at-once runs send a cue
 * sheet or reserve a track before writing and end with the flush. The page comes first because it
 * picks the mode for the commands after it. Headers loaded from the folder show what was stored,
 * drive->Disc what the drive holds in memory, and a reload makes the drive start again from the
 * files.
 */
#include "recording_fixture.h"

using namespace driver;
using namespace drivetest;

namespace {

TEST_F(RecordingTest, TrackAtOnceDataAndAudioReadBackIdentical)
{
    std::string folder = LoadBlank("Tao");
    std::string iso = MakeImage("TAODATA");
    std::string image = ReadFile(iso);
    // 1.37 seconds at 75 blocks a second is 102.75 blocks, so the last block is padded with zeros
    // and the wave comparison further down covers the padding as well.
    std::string audio = MakeAudio("tone", "1.37 sine 440");
    auto dataBlocks = static_cast<std::int32_t>(image.size() / 2048);
    auto audioBlocks = static_cast<std::int32_t>(audio.size() / 2352);

    EXPECT_EQ(TrackInfoNwa(), 0);
    // The 3 in the multi-session field lets a further session follow, so closing the session below
    // leaves the disc open. Block type 8 goes with 2048-byte data blocks, and the 0 used for the
    // second track with 2352-byte audio.
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(0, image, 2048));
    EXPECT_EQ(drive->GetNextWritableAddress(), dataBlocks);
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    // The flush ends the track with 2 run-out blocks. They move the next address but stay out of
    // the track's Count, which is compared with dataBlocks below.
    EXPECT_EQ(drive->GetNextWritableAddress(), dataBlocks + 2);
    ASSERT_EQ(CloseTrack(1), SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Disc.TrackCount, 1);

    ASSERT_EQ(SetPage(1, false, 3, 0).SrbStatus, SRB_STATUS_SUCCESS);
    std::int32_t second = TrackInfoNwa();
    // The 150 blocks are the pre-gap of the next track: the address given for the invisible track
    // already lies behind it, 152 blocks after the end of the data.
    EXPECT_EQ(second, dataBlocks + 2 + 150);
    ASSERT_TRUE(WriteBlocks(second, audio, 2352));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseTrack(2), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
    // Closing the session moves the address past the track's 2 run-out blocks, a first lead-out of
    // 6750 blocks and a lead-in of 4500.
    EXPECT_EQ(drive->GetNextWritableAddress(), second + audioBlocks + 2 + 11250);

    MirelHeader h;
    ASSERT_TRUE(h.Load(folder));
    EXPECT_EQ(h.TrackCount, 2);
    EXPECT_EQ(h.SessionCount, 1);
    EXPECT_EQ(h.Status & (DISC_CLOSED | DISC_SESSION_OPEN | DISC_AT_ONCE), 0);
    EXPECT_EQ(h.Tracks[0].Mode, TRACK_MODE1);
    EXPECT_EQ(h.Tracks[0].Offset, 5964u);
    EXPECT_EQ(h.Tracks[0].Count, dataBlocks);
    EXPECT_EQ(h.Tracks[1].Mode, TRACK_AUDIO);
    EXPECT_EQ(h.Tracks[1].Start, second);
    EXPECT_EQ(h.Tracks[1].Count, audioBlocks);
    EXPECT_EQ(h.Tracks[1].Storage, STORAGE_WAVE_FILE);

    Reload(folder);
    std::string back = dir + "/back.iso";
    ASSERT_TRUE(halverd::test::WriteFile(back, ReadData(0, dataBlocks)));
    EXPECT_TRUE(RunCommand("cmp -s '" + back + "' '" + iso + "'"));
    ExpectWave(folder + "/TRACK02.WAV", audio);
    // The drive reads the recorded audio as it was sent.
    ScsiRequest cdda = Run({0xBE, 0, 0, 0, std::uint8_t(second >> 8), std::uint8_t(second), 0, 0, 2, 0x10, 0, 0},
                           2 * 2352);
    ASSERT_EQ(cdda.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(std::string(cdda.Data.begin(), cdda.Data.end()), audio.substr(0, cdda.Data.size()));
}

TEST_F(RecordingTest, SessionAtOnceWithCueSheetPregapsAndCdText)
{
    std::string folder = LoadBlank("Sao");
    std::string image = ReadFile(MakeImage("SAODATA"));
    std::string a2 = MakeAudio("two", "0.9 sine 330"), a3 = MakeAudio("three", "1.1 square 220");
    auto d = static_cast<std::int32_t>(image.size() / 2048);
    auto n2 = static_cast<std::int32_t>(a2.size() / 2352), n3 = static_cast<std::int32_t>(a3.size() / 2352);
    // The start addresses are those of index 1. A pre-gap of 150 blocks lies between the end of
    // one track and the start of the next, so the lead-out comes at d + 150 + n2 + 150 + n3.
    std::int32_t s2 = d + 150, s3 = s2 + n2 + 150, leadOut = s3 + n3;

    ASSERT_EQ(SetPage(2, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    Bytes sheet;
    for (const Bytes& e : {CueEntry(0x41, 0, 0, 0x10, -150), CueEntry(0x41, 1, 0, 0x10, -150),
                           CueEntry(0x41, 1, 1, 0x10, 0), CueEntry(0x01, 2, 0, 0x00, s2 - 150),
                           CueEntry(0x01, 2, 1, 0x00, s2), CueEntry(0x01, 3, 0, 0x00, s3 - 150),
                           CueEntry(0x01, 3, 1, 0x00, s3), CueEntry(0x01, 0xAA, 1, 0x00, leadOut)})
        Append(sheet, e);
    ASSERT_EQ(SendCue(sheet).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->GetNextWritableAddress(), -150);
    // The sheet gives addresses and no lengths. A track's count runs from its index 1 to the next
    // track's index 0, so track 2 gets (s3 - 150) - s2 = n2, and the last track runs to the
    // lead-out, leadOut - s3 = n3.
    EXPECT_EQ(drive->Disc.Tracks[0].Count, d);
    EXPECT_EQ(drive->Disc.Tracks[1].Count, n2);
    EXPECT_EQ(drive->Disc.Tracks[2].Count, n3);

    // CD-TEXT packs in the lead-in, sent as 6-bit symbols.
    Bytes packs(18 * 4);
    for (std::size_t i = 0; i < packs.size(); ++i)
        packs[i] = static_cast<std::uint8_t>(0x80 + i);
    std::string symbols;
    // Three bytes become four symbols of six bits, high bits first, with 0x40 set in each. The
    // first group, 0x80 0x81 0x82, gives 0x60 0x48 0x46 0x42. The 72 bytes make 24 groups, which
    // is exactly the 96 symbols of one lead-in block.
    for (std::size_t i = 0; i + 3 <= packs.size(); i += 3) {
        std::uint32_t v = packs[i] << 16 | packs[i + 1] << 8 | packs[i + 2];
        for (int s = 3; s >= 0; --s)
            symbols += static_cast<char>(0x40 | ((v >> (6 * s)) & 0x3F));
    }
    symbols.resize(96, '\0');
    ASSERT_TRUE(WriteBlocks(-9150, symbols, 96));
    // The rest of the lead-in is taken and dropped.
    ASSERT_TRUE(WriteBlocks(-9149, std::string(96 * 3, '\0'), 96));

    // The stream starts in the first pre-gap: 150 empty blocks from -150 bring the image to block
    // 0. The audio writes do the same from d and from s2 + n2, so each piece begins where the one
    // before it ended and the address stays continuous.
    std::string stream = std::string(150 * 2048, '\0') + image;
    ASSERT_TRUE(WriteBlocks(-150, stream, 2048));
    ASSERT_TRUE(WriteBlocks(d, std::string(150 * 2352, '\0') + a2, 2352));
    ASSERT_TRUE(WriteBlocks(s2 + n2, std::string(150 * 2352, '\0') + a3, 2352));
    EXPECT_EQ(drive->GetNextWritableAddress(), leadOut);
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    // A session written at once has no run-out blocks, so the address grows by 11250 and not by 2
    // + 11250. The flush alone finishes the session; no close command is sent.
    EXPECT_EQ(drive->GetNextWritableAddress(), leadOut + 11250);

    MirelHeader h;
    ASSERT_TRUE(h.Load(folder));
    EXPECT_EQ(h.TrackCount, 3);
    EXPECT_EQ(h.SessionCount, 1);
    EXPECT_EQ(h.Status & (DISC_CLOSED | DISC_AT_ONCE | DISC_CDTEXT), DISC_CLOSED | DISC_AT_ONCE | DISC_CDTEXT);
    EXPECT_EQ(h.HeaderSize, static_cast<std::int32_t>(MIREL_HEADER_SIZE + CDTEXT_BLOCK_BYTES));
    EXPECT_EQ(h.CdTextOffset, MIREL_HEADER_SIZE);
    // The data follows the text and never overwrites it.
    EXPECT_EQ(h.Tracks[0].Offset, MIREL_HEADER_SIZE + CDTEXT_BLOCK_BYTES);

    Reload(folder);
    EXPECT_EQ(ReadData(0, d), image);
    // The second track's wave also holds the third track's pre-gap, as a drive plays it.
    ExpectWave(folder + "/TRACK02.WAV", a2 + std::string(150 * 2352, '\0'));
    ExpectWave(folder + "/TRACK03.WAV", a3);
    ScsiRequest text = Run({0x43, 0, 5, 0, 0, 0, 0, 0x10, 0, 0}, 0x1000);
    ASSERT_EQ(text.SrbStatus, SRB_STATUS_SUCCESS);
    // The length field does not count itself: 2 more header bytes follow it, then 4 packs of 18
    // bytes. That is why the packs are compared from byte 4.
    EXPECT_EQ((text.Data[0] << 8 | text.Data[1]), 2 + 72);
    EXPECT_TRUE(std::equal(packs.begin(), packs.end(), text.Data.begin() + 4));
}

TEST_F(RecordingTest, TestWritesLeaveTheFolderUnchanged)
{
    std::string folder = LoadBlank("Dry");
    std::string image = ReadFile(MakeImage("DRY"));
    std::string audio = MakeAudio("dry", "0.5 sine 880");
    // Taken before the first write command, so the comparisons below show that a test write adds,
    // changes and removes nothing in the folder.
    auto before = FolderSnapshot(folder);

    ASSERT_EQ(SetPage(1, true, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(0, image, 2048));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseTrack(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(SetPage(1, true, 3, 0).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(TrackInfoNwa(), audio, 2352));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
    // The drive reports what the test wrote until the test ends.
    ScsiRequest toc = Run({0x43, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
    ASSERT_EQ(toc.SrbStatus, SRB_STATUS_SUCCESS);
    // Byte 3 is the last track number. Both test tracks are in the answer although the folder
    // holds neither.
    EXPECT_EQ(toc.Data[3], 2);
    EXPECT_TRUE(drive->Info->Status & VDriveInfo::STATUS_TEST_WRITE);
    EXPECT_EQ(FolderSnapshot(folder), before);

    // Clearing the test-write bit brings back the disc as the file has it.
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Disc.TrackCount, 0);
    EXPECT_EQ(drive->GetNextWritableAddress(), -150);
    EXPECT_EQ(FolderSnapshot(folder), before);

    // A session-at-once test write, its lead-in CD-TEXT included, leaves nothing either.
    ASSERT_EQ(SetPage(2, true, 0, 0).SrbStatus, SRB_STATUS_SUCCESS);
    auto n = static_cast<std::int32_t>(audio.size() / 2352);
    Bytes sheet = CueEntry(0x01, 1, 1, 0x00, 0);
    Append(sheet, CueEntry(0x01, 0xAA, 1, 0x00, n));
    ASSERT_EQ(SendCue(sheet).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(-9150, std::string(96, '\x41'), 96));
    ASSERT_TRUE(WriteBlocks(-150, std::string(150 * 2352, '\0') + audio, 2352));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    // With 0 in the multi-session field the disc is closed together with its session, here in the
    // drive's memory. Sending the page without the test bit then drops that state too.
    EXPECT_TRUE(drive->Disc.IsClosed());
    EXPECT_EQ(FolderSnapshot(folder), before);
    ASSERT_EQ(SetPage(2, false, 0, 0).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Disc.TrackCount, 0);
    EXPECT_FALSE(drive->Disc.IsClosed());
}

TEST_F(RecordingTest, SecondSessionAtOnceAfterATrackAtOnceSession)
{
    std::string folder = LoadBlank("Multi");
    std::string iso = MakeImage("FIRST");
    std::string image = ReadFile(iso);
    std::string audio = MakeAudio("later", "0.7 sine 523");
    auto d = static_cast<std::int32_t>(image.size() / 2048);
    auto n = static_cast<std::int32_t>(audio.size() / 2352);

    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(0, image, 2048));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseTrack(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
    std::int32_t nwa = drive->GetNextWritableAddress();
    EXPECT_EQ(nwa, d + 2 + 11250);
    EXPECT_FALSE(drive->Disc.IsClosed());
    EXPECT_EQ(CloseSession(), SRB_STATUS_ERROR);   // nothing open any more

    // Between sessions the disc survives a reload.
    Reload(folder);
    EXPECT_EQ(drive->GetNextWritableAddress(), nwa);

    ASSERT_EQ(SetPage(2, false, 0, 0).SrbStatus, SRB_STATUS_SUCCESS);
    // The second session begins with its own pre-gap at the next writable address, so index 0 lies
    // at nwa and index 1 at nwa + 150. Track numbers go on across sessions, hence track 2.
    std::int32_t start = nwa + 150;
    Bytes sheet = CueEntry(0x01, 2, 0, 0x00, nwa);
    Append(sheet, CueEntry(0x01, 2, 1, 0x00, start));
    Append(sheet, CueEntry(0x01, 0xAA, 1, 0x00, start + n));
    ASSERT_EQ(SendCue(sheet).SrbStatus, SRB_STATUS_SUCCESS);
    // On a disc that already has a session the sheet leaves the address at the new pre-gap; -150
    // is what a sheet gives on a blank disc.
    EXPECT_EQ(drive->GetNextWritableAddress(), nwa);
    ASSERT_TRUE(WriteBlocks(nwa, std::string(150 * 2352, '\0') + audio, 2352));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);

    MirelHeader h;
    ASSERT_TRUE(h.Load(folder));
    EXPECT_EQ(h.SessionCount, 2);
    EXPECT_EQ(h.TrackCount, 2);
    EXPECT_EQ(h.Tracks[1].Session, 2);
    EXPECT_EQ(h.Tracks[1].Start, start);
    EXPECT_TRUE(h.Status & DISC_CLOSED);

    Reload(folder);
    ScsiRequest sessions = Run({0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12);
    ASSERT_EQ(sessions.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(sessions.Data[3], 2);   // last session
    EXPECT_EQ(sessions.Data[6], 2);   // its first track
    std::string back = dir + "/first.iso";
    ASSERT_TRUE(halverd::test::WriteFile(back, ReadData(0, d)));
    EXPECT_TRUE(RunCommand("cmp -s '" + back + "' '" + iso + "'"));
    ExpectWave(folder + "/TRACK02.WAV", audio);
    // A closed disc takes nothing more.
    ASSERT_EQ(SetPage(1, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Run({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048).Status(), SRB_STATUS_ERROR);
}

TEST_F(RecordingTest, BlankDeletesTheTracksAndKeepsNameAndCapacity)
{
    std::string folder = LoadBlank("Again", 300000);
    std::string audio = MakeAudio("again", "0.4 sine 300");
    ASSERT_EQ(SetPage(1, false, 0, 0).SrbStatus, SRB_STATUS_SUCCESS);
    for (int track = 0; track < 2; ++track) {
        // The address is asked for again in each pass. The tone fills 0.4 * 75 = 30 blocks, so the
        // second track starts at 30 + 2 + 150 = 182.
        ASSERT_TRUE(WriteBlocks(TrackInfoNwa(), audio, 2352));
        ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
        ASSERT_EQ(CloseTrack(), SRB_STATUS_SUCCESS);
    }
    ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
    ASSERT_TRUE(std::filesystem::exists(folder + "/TRACK02.WAV"));
    ASSERT_TRUE(drive->Disc.IsClosed());

    // BLANK with the immediate bit and the minimal type. The files are looked for right after the
    // command, so the blanking has to be done by the time it returns.
    ASSERT_EQ(Run({0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(folder + "/TRACK01.WAV"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/TRACK02.WAV"));
    MirelHeader h;
    ASSERT_TRUE(h.Load(folder));
    EXPECT_EQ(h.DiscName(), "Again");
    EXPECT_EQ(h.Capacity, 300000);
    EXPECT_EQ(h.TrackCount, 0);
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(h.NextWritableAddress, -150);
    EXPECT_EQ(std::filesystem::file_size(folder + "/" + DISCINFO_QMR), MIREL_HEADER_SIZE);
    // Blank and open again: the drive records on it at once.
    EXPECT_EQ(TrackInfoNwa(), 0);
    ASSERT_TRUE(WriteBlocks(0, audio, 2352));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(folder + "/TRACK01.WAV"));
}

TEST_F(RecordingTest, TrackAtOnceAddressesAndThePlextorFlush)
{
    struct Case { std::uint8_t identity; int multi; };
    // Identity 0 needs CLOSE TRACK before the track counts, while identity 1 counts it at the
    // flush and then refuses the close. The multi-session field differs as well: 3 leaves the disc
    // open after its session, 0 closes it.
    for (Case c : {Case{0, 3}, Case{1, 0}}) {
        SCOPED_TRACE(c.identity);
        std::string name = "Count" + std::to_string(c.identity);
        LoadBlank(name);
        drive->EmulationMode = c.identity;
        ASSERT_EQ(SetPage(1, false, c.multi, 8).SrbStatus, SRB_STATUS_SUCCESS);
        ASSERT_TRUE(WriteBlocks(0, std::string(300 * 2048, 'x'), 2048));
        // While the track is written the TOC is refused.
        EXPECT_EQ(Run({0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12).Status(), SRB_STATUS_ERROR);
        EXPECT_EQ(drive->SenseCode, 0x062E00);
        ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
        EXPECT_EQ(drive->GetNextWritableAddress(), 302);
        if (c.identity == 1) {
            // The flush alone counts the track.
            EXPECT_EQ(drive->Disc.TrackCount, 1);
            EXPECT_EQ(CloseTrack(), SRB_STATUS_ERROR);
        } else {
            EXPECT_EQ(drive->Disc.TrackCount, 0);
            ASSERT_EQ(CloseTrack(), SRB_STATUS_SUCCESS);
            EXPECT_EQ(drive->Disc.TrackCount, 1);
        }
        ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
        // 300 blocks, 2 run-out blocks and 11250 make 11552 in both passes, whichever way the
        // track was counted and whether or not the disc is closed.
        EXPECT_EQ(drive->GetNextWritableAddress(), 11552);
        EXPECT_EQ(drive->Disc.IsClosed(), c.multi != 3);
        drive->Unload();
        DriveRelease();
    }
}

TEST_F(RecordingTest, TwoTracksWithoutACloseBetweenKeepBoth)
{
    std::string folder = LoadBlank("NoClose");
    ASSERT_EQ(SetPage(1, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    // Different letters and lengths show a track that is read from the wrong place or cut short.
    // The second track starts at 40 + 2 + 150 = 192, worked out here and not asked from the drive.
    std::string first(40 * 2048, 'a'), second(30 * 2048, 'b');
    ASSERT_TRUE(WriteBlocks(0, first, 2048));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(40 + 2 + 150, second, 2048));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Disc.TrackCount, 2);
    Reload(folder);
    EXPECT_EQ(ReadData(0, 40), first);
    EXPECT_EQ(ReadData(192, 30), second);
}

TEST_F(RecordingTest, CueSheetLayoutAndItsRefusals)
{
    LoadBlank("Cue");
    // A cue sheet needs session at once.
    Bytes sheet = CueEntry(0x01, 1, 1, 0x00, 0);
    Append(sheet, CueEntry(0x01, 2, 1, 0x00, 4 * 60 * 75 - 150));
    Append(sheet, CueEntry(0x01, 0xAA, 1, 0x00, 8 * 60 * 75 - 150));
    // No write parameters page has been sent yet, so both the sheet and the track reservation are
    // refused. Once the page asks for session at once, the very same sheet is accepted.
    EXPECT_EQ(SendCue(sheet).SenseCode(), 0x052C00);
    EXPECT_EQ(Run({0x53, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}).SenseCode(), 0x052C00);

    ASSERT_EQ(SetPage(2, false, 0, 0).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_EQ(SendCue(sheet).SrbStatus, SRB_STATUS_SUCCESS);
    const MirelTrack* t = drive->Disc.Tracks.data();
    EXPECT_EQ(t[0].Start, 0);
    // Track 2 begins at 4 * 60 * 75 - 150 = 17850. The sheet gives it no index 0, so a pre-gap of
    // 150 blocks is taken off track 1: 17850 - 150 = 17700. Track 2 runs to the lead-out, 35850 -
    // 17850 = 18000.
    EXPECT_EQ(t[0].Count, 17700);
    EXPECT_EQ(t[1].Start, 17850);
    EXPECT_EQ(t[1].Count, 18000);
    EXPECT_EQ(t[1].Mode, TRACK_AUDIO);
    EXPECT_EQ(drive->GetNextWritableAddress(), -150);

    struct Case { const char* name; Bytes sheet; std::int32_t sense; };
    Bytes badForm = CueEntry(0x01, 1, 1, 0x30, 0);
    Append(badForm, CueEntry(0x01, 0xAA, 1, 0x00, 1000));
    Bytes early = CueEntry(0x01, 1, 1, 0x00, -10);
    Append(early, CueEntry(0x01, 0xAA, 1, 0x00, 1000));
    const Case cases[] = {
        {"unknown data form", badForm, 0x052400},
        {"track before block 0", early, 0x056300},
        {"no lead-out", CueEntry(0x01, 1, 1, 0x00, 0), 0x052400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendCue(c.sheet).SenseCode(), c.sense);
    }
}

TEST_F(RecordingTest, WritesAwayFromTheNextAddressOrPastTheCapacityAreRefused)
{
    LoadBlank("Small", 1000);
    ASSERT_EQ(SetPage(1, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    // Not at the next writable address: refused, and the run ends.
    ScsiRequest away = Run({0x2A, 0, 0, 0, 0, 5, 0, 0, 1, 0}, 2048);
    EXPECT_EQ(away.SenseCode(), 0x052100);
    EXPECT_EQ(drive->wTrack, nullptr);
    // The refused first write left no track behind.
    EXPECT_EQ(TrackInfoNwa(), 0);

    // Blocks 0 to 997 go first and the next write takes 998. The refused one asks for 0x03E7,
    // block 999, which follows on directly but is one too far for a capacity of 1000.
    ASSERT_TRUE(WriteBlocks(0, std::string(998 * 2048, 'c'), 2048));
    // The last block may be capacity - 2, never capacity - 1.
    ASSERT_TRUE(WriteBlocks(998, std::string(2048, 'd'), 2048));
    ScsiRequest over = Run({0x2A, 0, 0, 0, 0x03, 0xE7, 0, 0, 1, 0}, 2048);
    EXPECT_EQ(over.SenseCode(), 0x052100);
    // A count whose blocks do not fit the transfer is refused too.
    ASSERT_EQ(SetPage(1, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    // The address comes from the drive, so it is right and the refusal is about the sizes: a
    // transfer of 3 bytes cannot hold 4 blocks.
    std::int32_t nwa = TrackInfoNwa();
    Bytes cdb = {0x2A, 0};
    Append(cdb, Be32Bytes(nwa));
    Append(cdb, {0, 0, 4, 0});
    EXPECT_EQ(Run(ScsiRequest(cdb, 3)).SenseCode(), SENSE_INVALID_FIELD);
}

} // namespace

namespace {

TEST_F(RecordingTest, AReservedTrackOfALargeDiscIsWrittenIntoItsParts)
{
    std::string folder = LoadBlank("Large", 2000000);
    ASSERT_EQ(SetPage(2, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    // Bytes 5 to 8 hold the length to reserve, high byte first: 0x01 0x00 is 256 blocks. The
    // reservation takes the place of a cue sheet and sets Start and Count before anything is
    // written.
    ASSERT_EQ(Run({0x53, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->Disc.TrackCount, 1);
    EXPECT_EQ(drive->Disc.Tracks[0].Start, 0);
    EXPECT_EQ(drive->Disc.Tracks[0].Count, 256);
    std::string blocks;
    for (int b = 0; b < 256; ++b) {
        Bytes d = BlockData(b, 2048);
        blocks.append(d.begin(), d.end());
    }
    ASSERT_TRUE(WriteBlocks(0, blocks, 2048));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(folder + "/DISCDATA.000"));
    // The data goes into the part files, so the header file keeps its bare size and nothing is
    // added behind the header.
    EXPECT_EQ(std::filesystem::file_size(folder + "/" + DISCINFO_QMR), MIREL_HEADER_SIZE);
    Reload(folder);
    EXPECT_EQ(ReadData(0, 256), blocks);
}

// A large disc takes a reserved track only: a track-at-once write is refused at its
// first block and leaves the disc blank, ready for a reserved track.
TEST_F(RecordingTest, ATrackAtOnceWriteOntoALargeDiscLeavesItBlank)
{
    std::string folder = LoadBlank("LargeTao", 460000);
    // The whole file is kept, so the comparison below catches any byte the refused write might
    // have stored.
    const std::string header = ReadFile(folder + "/" + DISCINFO_QMR);
    ASSERT_EQ(SetPage(1, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ScsiRequest first = Run({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048);
    EXPECT_NE(first.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->wTrack, nullptr);
    EXPECT_EQ(TrackInfoNwa(), 0) << "the next write goes where the refused one went";
    EXPECT_EQ(drive->Disc.TrackCount, 0);
    EXPECT_EQ(drive->Disc.Status & DISC_SESSION_OPEN, 0);
    EXPECT_TRUE(ReadFile(folder + "/" + DISCINFO_QMR) == header);

    ASSERT_EQ(SetPage(2, false, 0, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_EQ(Run({0x53, 0, 0, 0, 0, 0, 0, 0, 24, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    const std::string blocks(24 * 2048, 'r');
    ASSERT_TRUE(WriteBlocks(0, blocks, 2048));
    ASSERT_EQ(Sync(), SRB_STATUS_SUCCESS);
    Reload(folder);
    EXPECT_EQ(ReadData(0, 24), blocks);
}

// A disc whose closed session leaves no room before its end for the next session's
// shortest track reports itself complete as a closed disc: no further session, no
// next writable address, and no write; its full TOC still names where the next
// session would have started.
TEST_F(RecordingTest, ADiscWithNoRoomForAnotherSessionIsComplete)
{
    // The session's end puts the next address at 300 + 2 + 11250 = 11552, which leaves 48 of the
    // 11600 blocks, too few for another track.
    std::string folder = LoadBlank("Full", 11600);
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(0, std::string(300 * 2048, 'f'), 2048));
    ASSERT_EQ(CloseTrack(1), SRB_STATUS_SUCCESS);
    ASSERT_EQ(CloseSession(), SRB_STATUS_SUCCESS);
    Reload(folder);
    drive = port.Drive();
    const std::string header = ReadFile(folder + "/" + DISCINFO_QMR);
    ScsiRequest disc = Run({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
    ASSERT_EQ(disc.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(disc.Data[2] & 0x0F, 0x0E) << "last session and disc complete";
    EXPECT_EQ(disc.Data[4], 1) << "no empty session after the one written";
    EXPECT_EQ(disc.Data[6], 1) << "no empty track after the one written";
    // These bytes hold the times of the next lead-in and of the last possible lead-out; 0xFF in
    // them says that there is none.
    for (int i : {17, 18, 19, 21, 22, 23})
        EXPECT_EQ(disc.Data[i], 0xFF) << i;
    ScsiRequest next = Run({0x52, 1, 0, 0, 0, 0xFF, 0, 0, 28, 0}, 28);
    EXPECT_NE(next.SrbStatus, SRB_STATUS_SUCCESS) << "no invisible track";
    ScsiRequest toc = Run({0x43, 2, 2, 0, 0, 0, 1, 0x10, 0, 0}, 4096);
    ASSERT_EQ(toc.SrbStatus, SRB_STATUS_SUCCESS);
    bool b0 = false;
    // The length field leaves out its own 2 bytes, so the descriptors end at 2 + length; they
    // start at byte 4 and take 11 bytes each. Byte 3 of a descriptor is its point, and for 0xB0
    // the next three bytes hold the time where a next session may start. Less 150 it is a block
    // address, which must lie beyond 11600 - 450 = 11150.
    for (std::size_t at = 4; at + 11 <= 2u + platform::GetBe16(toc.Data.data()); at += 11)
        if (toc.Data[at + 3] == 0xB0)
            b0 = toc.Data[at + 4] != 0xFF && platform::GetMsf(&toc.Data[at + 4]) - 150 > 11600 - 450;
    EXPECT_TRUE(b0) << "B0 names a next session beyond the room left";
    ASSERT_EQ(SetPage(1, false, 3, 8).SrbStatus, SRB_STATUS_SUCCESS);
    Bytes cdb = {0x2A, 0};
    Append(cdb, Be32Bytes(11552 + 150));
    Append(cdb, {0, 0, 1, 0});
    EXPECT_NE(Run(ScsiRequest(cdb, 2048)).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_TRUE(ReadFile(folder + "/" + DISCINFO_QMR) == header);
}

} // namespace

// Audio goes into the wave in whole frames; a request whose blocks are smaller (and
// not the 2048 of a data track) is refused and stores nothing.
TEST_F(RecordingTest, AudioBlocksSmallerThanAFrameAreRefused)
{
    for (int size : {2000, 2336, 2340}) {
        SCOPED_TRACE(size);
        std::string folder = LoadBlank("Small" + std::to_string(size));
        ASSERT_EQ(SetPage(1, false, 3, 0).SrbStatus, SRB_STATUS_SUCCESS);
        // The command carries a block count but no block size. The size shows in the transfer
        // length alone, here 10 * size bytes for 10 blocks.
        Bytes cdb = {0x2A, 0, 0, 0, 0, 0, 0, 0, 10, 0};
        ScsiRequest r(cdb, 10 * static_cast<std::size_t>(size));
        std::fill(r.Data.begin(), r.Data.end(), 0x5A);
        port.Execute(r);
        EXPECT_NE(r.SrbStatus, SRB_STATUS_SUCCESS);
        EXPECT_EQ(drive->SenseCode, 0x052400);
        const std::string wave = folder + "/TRACK01.WAV";
        EXPECT_TRUE(!std::filesystem::exists(wave) || std::filesystem::file_size(wave) <= 44u);
        drive->Unload();
    }
    // After a frame-sized start, a smaller request is refused just the same.
    std::string folder = LoadBlank("Mixed");
    ASSERT_EQ(SetPage(1, false, 3, 0).SrbStatus, SRB_STATUS_SUCCESS);
    ASSERT_TRUE(WriteBlocks(0, std::string(10 * 2352, 'a'), 2352));
    // Block 10 is the right next address after the 10 frames, so it is the block size of 2000 that
    // gets refused. The frames already written must not make the drive take the smaller blocks as
    // 2352 bytes.
    ScsiRequest r({0x2A, 0, 0, 0, 0, 10, 0, 0, 10, 0}, 10 * 2000);
    port.Execute(r);
    EXPECT_NE(r.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(drive->SenseCode, 0x052400);
}
