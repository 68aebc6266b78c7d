// The recorder back-end as a recorder receives it: page 05, cue sheets, writes,
// calibration, flushing, closing, and the disc-state answers it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "rvl/rvspti.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "drive_fixture.h"
#include "recorder_device.h"
#include "support/test_roots.h"

namespace {

using namespace recordertest;

// Returns a signed value, because the block address in a write command can be negative: the
// pre-gap of track 1 starts at -150. The caller must make sure that four bytes follow at.
int Be32(const std::vector<std::uint8_t>& b, std::size_t at) { return platform::GetBeI32(b.data() + at); }

// Builds one eight-byte cue sheet line whose last three bytes are minutes, seconds and frames in
// plain binary, at 75 frames a second. For 3950 frames that is 0, 52 and 50, since 52 x 75 = 3900.
// The lead-out's track number 0xAA goes in unchanged.
std::vector<std::uint8_t> Line(int ctl, int track, int index, int form, int frames)
{
    return {static_cast<std::uint8_t>(ctl),         static_cast<std::uint8_t>(track),
            static_cast<std::uint8_t>(index),       static_cast<std::uint8_t>(form),
            0,                                      static_cast<std::uint8_t>(frames / 4500),
            static_cast<std::uint8_t>(frames / 75 % 60), static_cast<std::uint8_t>(frames % 75)};
}

std::vector<std::uint8_t> Lines(std::initializer_list<std::vector<std::uint8_t>> lines)
{
    std::vector<std::uint8_t> out;
    for (auto& l : lines)
        out.insert(out.end(), l.begin(), l.end());
    return out;
}

// Fills the items in the order given, relying on Count starting at zero. The length of the list is
// not compared with the room in Items.
RVWItems Layout(std::initializer_list<RVWItem> items, bool cdText = false)
{
    RVWItems w;
    for (const RVWItem& i : items)
        w.Items[w.Count++] = i;
    w.CdText = cdText ? 1 : 0;
    return w;
}

} // namespace

// Each row pairs write settings with the page bytes they must give. In byte 2 the low four bits
// carry the write type and 0x10 the test write. In byte 3 the top two bits tell whether another
// session may follow and the low four describe the track: data with CloseDisc set gives 0x44,
// without it 0xC4. Write type 2 turns into 2 or 3 depending on the block: plain 2352-byte audio
// gives 2, sub-channel or Mode 2 gives 3.
TEST_F(RecorderTest, Page05FollowsTheWriteSettings)
{
    struct Case {
        int writeType, blockMode, blockSize;
        bool closeDisc, testWrite;
        std::uint8_t byte2, byte3, byte4, byte8;
    };
    const Case cases[] = {
        {0, 0x10, 2048, true, false, 0x01, 0x44, 8, 0x00},     // track at once, Mode 1, last session
        {0, 0x10, 2048, false, true, 0x11, 0xC4, 8, 0x00},     // test write, next session allowed
        {1, 0x08, 2352, false, false, 0x02, 0xC0, 0, 0x00},    // session at once, audio
        {2, 0x08, 2352, true, false, 0x02, 0x00, 0, 0x00},     // write type 2 leaves multi-session 0
        {2, 0x09, 2352, false, false, 0x02, 0x01, 0, 0x00},    // pre-emphasis
        {2, 0x08, 2448, false, false, 0x03, 0x00, 2, 0x00},    // raw audio with sub-channel
        {0, 0x20, 2336, false, false, 0x01, 0xC4, 13, 0x20},   // Mode 2
        {2, 0x20, 2352, false, false, 0x03, 0x04, 0, 0x20},    // raw Mode 2
    };
    for (const Case& c : cases) {
        // The page is put back for each row, so that bits kept from the previous row's page can't
        // leak into this one.
        device.SetModePage(0x05, drivetest::Page05());
        RVDrive drive(kRecorder);
        drive.BlockMode = static_cast<std::uint8_t>(c.blockMode);
        drive.BlockSize = c.blockSize;
        drive.TestWrite = c.testWrite;
        drive.CloseDisc = c.closeDisc;
        backend.ClearJournal();
        ASSERT_TRUE(drive.SetWriteType(c.writeType)) << c.writeType << " " << c.blockMode;
        auto page = WrittenPage05();
        ASSERT_EQ(page.size(), 52u);
        EXPECT_EQ(page[0], 0x05);
        EXPECT_EQ(page[2], c.byte2) << c.writeType << " " << c.blockMode;
        EXPECT_EQ(page[3], c.byte3) << c.writeType << " " << c.blockMode;
        EXPECT_EQ(page[4], c.byte4) << c.writeType << " " << c.blockMode;
        EXPECT_EQ(page[8], c.byte8) << c.writeType << " " << c.blockMode;
        // The audio pause length is a big-endian pair of bytes; 150 frames are two seconds.
        EXPECT_EQ(page[14] << 8 | page[15], 150);
    }
}

// The page is changed by reading it, replacing the bits the settings own and writing it back. Byte
// 2 goes from 0xA0 to 0xA1, which adds write type 1. Byte 3 goes from 0x2F to 0x64: 0x20 is kept,
// CloseDisc gives 0x40 and a data track gives 0x04.
TEST_F(RecorderTest, Page05KeepsOtherBitsAndIsNotWrittenTwice)
{
    auto start = drivetest::Page05();
    start[2] = 0xA0;     // bits 5 and 7 are the drive's
    start[3] = 0x2F;     // bit 5 kept, the rest rebuilt
    device.SetModePage(0x05, start);
    RVDrive drive(kRecorder);
    drive.CloseDisc = 1;
    ASSERT_TRUE(drive.SetWriteType(0));
    auto page = WrittenPage05();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page[2], 0xA1);
    EXPECT_EQ(page[3], 0x64);
    backend.ClearJournal();
    // With the settings unchanged the rebuilt page equals the one the drive holds, so no MODE
    // SELECT (0x55) goes out.
    EXPECT_TRUE(drive.SetWriteMode());
    EXPECT_TRUE(backend.Commands(0x55).empty());
}

// Bit 0x40 of byte 2 needs both a drive whose capabilities page reports the feature in byte 4 and
// the user's setting. Turning the setting off clears the bit at the next page write.
TEST_F(RecorderTest, UnderrunProtectionSetsBufe)
{
    drivetest::Page2A p;
    p.byte4 = 0x80;
    backend.SetCapabilities(p.Bytes());
    RVDrive drive(kRecorder);
    ASSERT_TRUE(drive.SetWriteType(0));
    EXPECT_EQ(WrittenPage05()[2] & 0x40, 0x40);
    ASSERT_TRUE(drive.SetUnderrunProtection(false));
    ASSERT_TRUE(drive.SetWriteMode());
    EXPECT_EQ(WrittenPage05()[2] & 0x40, 0);
}

// A sense code is packed as key, ASC and ASCQ, so 0x052400 is key 5, ASC 24, ASCQ 00. The first
// call fails while reading the page. That queued answer is then used up, so the second call gets
// past the read and fails at the write, and the text tells the two steps apart.
TEST_F(RecorderTest, Page05ErrorsReachTheLastErrorText)
{
    RVDrive drive(kRecorder);
    device.QueueSense(0x5A, 0x052400);
    EXPECT_FALSE(drive.SetWriteType(0));
    EXPECT_STREQ(drive.LastErrorText.CStr(), "ModeSense 5 error = 052400");
    device.QueueSense(0x55, 0x052600);
    EXPECT_FALSE(drive.SetWriteType(0));
    EXPECT_STREQ(drive.LastErrorText.CStr(), "ModeSelect 5 error = 052600");
}

// The question is answered by trying the write type on the drive, which changes page 05, so the
// old type has to be written back afterwards. The answer is remembered: the second call sends no
// command at all.
TEST_F(RecorderTest, SessionAtOnceIsAskedOnce)
{
    RVDrive drive(kRecorder);
    EXPECT_TRUE(drive.SupportsSessionAtOnce());
    EXPECT_EQ(drive.WriteType, 0);
    EXPECT_EQ(WrittenPage05()[2] & 0x0F, 1);     // the previous write type is back
    backend.ClearJournal();
    EXPECT_TRUE(drive.SupportsSessionAtOnce());
    EXPECT_TRUE(backend.Journal().empty());
}

// Compares whole sheets, byte for byte. Times in the sheet count from 150 frames before block 0,
// so an item starting at 1150 has its index 1 line at 1300, and its index 0 line, where there is
// one, lies 150 frames earlier. The lead-out follows the last item: 3300 + 500 + 150 = 3950.
TEST_F(RecorderTest, CueSheetsLineByLine)
{
    struct Case {
        const char* name;
        std::uint16_t driveType;
        RVWItems items;
        std::vector<std::uint8_t> sheet;
    };
    // The fields are track number, block mode, start and length. Each later track leaves 150
    // blocks after the one before it: a1 ends at 1000 and a2 starts at 1150, a2 ends at 3150 and
    // a3 starts at 3300.
    RVWItem a1{1, 0x08, 0, 1000}, a2{2, 0x08, 1150, 2000}, a3{3, 0x08, 3300, 500};
    RVWItem d1{1, 0x10, 0, 3000}, a2after{2, 0x08, 3150, 1000};
    // Tracks after the first get an index 0 line in three situations here: the drive type asks for
    // it, CD-TEXT is sent, or the track differs in kind from the one before. Otherwise just their
    // index 1 line is sent. CD-TEXT also turns the lead-in form from 0x01 into 0x41.
    const Case cases[] = {
        {"three audio tracks", 0,
         Layout({a1, a2, a3}),
         Lines({Line(0x01, 0, 0, 0x01, 0), Line(0x01, 1, 0, 0x00, 0), Line(0x01, 1, 1, 0x00, 150),
                Line(0x01, 2, 1, 0x00, 1300), Line(0x01, 3, 1, 0x00, 3450), Line(0x01, 0xAA, 1, 0x01, 3950)})},
        {"every track its pre-gap line", 0x0402,
         Layout({a1, a2, a3}),
         Lines({Line(0x01, 0, 0, 0x01, 0), Line(0x01, 1, 0, 0x00, 0), Line(0x01, 1, 1, 0x00, 150),
                Line(0x01, 2, 0, 0x00, 1150), Line(0x01, 2, 1, 0x00, 1300), Line(0x01, 3, 0, 0x00, 3300),
                Line(0x01, 3, 1, 0x00, 3450), Line(0x01, 0xAA, 1, 0x01, 3950)})},
        {"CD-TEXT in the lead-in", 0,
         Layout({a1, a2, a3}, true),
         Lines({Line(0x01, 0, 0, 0x41, 0), Line(0x01, 1, 0, 0x00, 0), Line(0x01, 1, 1, 0x00, 150),
                Line(0x01, 2, 0, 0x00, 1150), Line(0x01, 2, 1, 0x00, 1300), Line(0x01, 3, 0, 0x00, 3300),
                Line(0x01, 3, 1, 0x00, 3450), Line(0x01, 0xAA, 1, 0x01, 3950)})},
        {"data then audio", 0,
         Layout({d1, a2after}),
         Lines({Line(0x41, 0, 0, 0x01, 0), Line(0x41, 1, 0, 0x10, 0), Line(0x41, 1, 1, 0x10, 150),
                Line(0x01, 2, 0, 0x00, 3150), Line(0x01, 2, 1, 0x00, 3300), Line(0x01, 0xAA, 1, 0x01, 4300)})},
        {"the drive family that marks forms", 0x0401,
         Layout({d1, a2after}),
         Lines({Line(0x41, 0, 0, 0x14, 0), Line(0x41, 1, 0, 0x10, 0), Line(0x41, 1, 1, 0x10, 150),
                Line(0x01, 2, 0, 0x00, 3150), Line(0x01, 2, 1, 0x00, 3300), Line(0x01, 0xAA, 1, 0x01, 4300)})},
    };
    for (const Case& c : cases) {
        RVDrive drive(kRecorder);
        // Zero stands for the type the drive object found by itself.
        if (c.driveType)
            drive.DriveType = c.driveType;
        drive.Capabilities[7] = 0x20;    // CD-TEXT
        // SendCueSheet takes a pointer it may write through, as it does when it clears CdText, so
        // it gets a copy and the table stays constant.
        RVWItems items = c.items;
        backend.ClearJournal();
        ASSERT_TRUE(drive.SendCueSheet(&items)) << c.name;
        auto sent = backend.Commands(0x5D);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].data, c.sheet) << c.name;
        // The length is a 24-bit big-endian number in bytes 6 to 8 of the command. Six lines of
        // eight bytes give 48.
        EXPECT_EQ(sent[0].cdb[6] << 16 | sent[0].cdb[7] << 8 | sent[0].cdb[8], static_cast<int>(c.sheet.size()))
            << c.name;
    }
}

// A null layout is a valid request: the command still goes out, with no data, and the call
// succeeds.
TEST_F(RecorderTest, CueSheetWithoutItemsIsEmpty)
{
    RVDrive drive(kRecorder);
    ASSERT_TRUE(drive.SendCueSheet(nullptr));
    auto sent = backend.Commands(0x5D);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].data.empty());
}

// The flag is cleared in the caller's own items, so later steps that look at them see that no
// CD-TEXT is sent. The lead-in form is then the plain 0x01 and not 0x41.
TEST_F(RecorderTest, CdTextIsDroppedForADriveWithoutIt)
{
    RVDrive drive(kRecorder);
    drive.Capabilities[7] = 0;
    RVWItems items = Layout({{1, 0x08, 0, 1000}}, true);
    ASSERT_TRUE(drive.SendCueSheet(&items));
    EXPECT_EQ(items.CdText, 0);
    EXPECT_EQ(CueSheet()[3], 0x01);
}

// A layout the sheet cannot hold fails before anything is sent.
TEST_F(RecorderTest, ACueSheetThatCannotHoldEveryTrackFails)
{
    RVDrive drive(kRecorder);
    // This type wants an index 0 line for every track, which makes the sheet as long as it can get
    // without CD-TEXT: 202 lines for 100 tracks.
    drive.DriveType = 0x0402;
    RVWItems items;
    // Each track holds 850 blocks and starts 1000 after the one before, which leaves the 150-block
    // gap between them.
    for (int i = 0; i < 100; ++i)
        items.Items[items.Count++] = {i + 1, 0x08, 150 + i * 1000, 850};
    ASSERT_TRUE(drive.Scsi3->SendCueSheet(&items));    // 1 + 2 x 100 + 1 lines fit

    items.CdText = 1;                                    // 3 lines a track: 84 tracks fit
    EXPECT_FALSE(drive.Scsi3->SendCueSheet(&items));
    EXPECT_NE(std::string(drive.LastErrorText.CStr()).find("84 of 100"), std::string::npos);
    // The count is still the one from the sheet that succeeded, which shows that the refusal came
    // before the command was sent.
    EXPECT_EQ(backend.Commands(0x5D).size(), 1u);

    // With the flag off again, the one difference from the sheet that went out is the track count,
    // so it is 101 tracks that gets refused here.
    items.CdText = 0;
    items.Count = 101;
    EXPECT_FALSE(drive.Scsi3->SendCueSheet(&items));
    EXPECT_EQ(backend.Commands(0x5D).size(), 1u);
}

// Runs a whole track-at-once recording in the order the drive needs: settings, calibration,
// address, writes, flush, close track, close session. The commands are then checked in the
// journal, both for their contents and for their order.
TEST_F(RecorderTest, TrackAtOnceRecording)
{
    backend.SetDiscInfo({});
    // Track 255 is the number under which the drive object asks for the invisible track, the one
    // that tells where the next write can go.
    backend.SetTrack(255, {.track = 1, .mode = 4, .blank = true, .nextWritable = 0, .freeBlocks = 359849});
    RVDrive drive(kRecorder);
    drive.BlockMode = 0x10;
    drive.BlockSize = 2048;
    ASSERT_TRUE(drive.SetCloseDisc(false));
    ASSERT_TRUE(drive.SetWriteType(0));
    ASSERT_TRUE(drive.PowerCalibration());
    EXPECT_EQ(drive.Calibrated, 1);
    drive.NextAddress = drive.GetNextWritableAddress();
    ASSERT_EQ(drive.NextAddress, 0);
    // The bytes change from one to the next, so data sent from a wrong offset of a few bytes would
    // not compare equal.
    std::vector<std::uint8_t> blocks(2048 * 16);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<std::uint8_t>(i * 7);
    // A first argument of -1 means the drive's NextAddress and a third of -1 its BlockSize. The
    // address moves on by the 16 blocks written, so the second call lands at 16 without being
    // told.
    ASSERT_TRUE(drive.Write(-1, 16, -1, blocks.data()));
    ASSERT_TRUE(drive.Write(-1, 16, -1, blocks.data()));
    EXPECT_EQ(drive.NextAddress, 32);
    EXPECT_EQ(drive.Written, 1);
    // Total and free size are equal, so the buffer counts as empty and the flush has nothing to
    // wait for.
    backend.SetBuffer(0x100000, 0x100000);
    ASSERT_TRUE(drive.FlushCache(180000));
    ASSERT_TRUE(drive.CloseTrack(1));
    EXPECT_EQ(drive.NextTrack, 2);
    backend.SetDiscInfo({.status = 1, .lastSession = 3, .lastTrack = 2});
    ASSERT_TRUE(drive.CloseSession());
    // Closing the first session moves the next address past its lead-out and the next lead-in,
    // 11250 blocks together, so 32 becomes 11282.
    EXPECT_EQ(drive.NextAddress, 32 + 11250);
    EXPECT_EQ(drive.NextSession, 2);

    auto page = WrittenPage05();
    EXPECT_EQ(page[2], 0x01);
    EXPECT_EQ(page[3], 0xC4);
    auto opc = backend.Commands(0x54);
    ASSERT_EQ(opc.size(), 1u);
    EXPECT_EQ(opc[0].cdb[1], 0x01);
    auto writes = backend.Commands(0xAA);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(Be32(writes[0].cdb, 2), 0);
    EXPECT_EQ(Be32(writes[1].cdb, 2), 16);
    EXPECT_EQ(Be32(writes[1].cdb, 6), 16);
    EXPECT_EQ(writes[1].data, blocks);
    auto sync = backend.Commands(0x35);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].cdb[1] & 0x02, 0);        // track at once waits for the flush
    auto close = backend.Commands(0x5B);
    ASSERT_EQ(close.size(), 2u);
    // In the close command, byte 2 tells what is closed, 1 for a track and 2 for the session, and
    // byte 5 holds the track number.
    EXPECT_EQ(close[0].cdb[2], 1);
    EXPECT_EQ(close[0].cdb[5], 1);
    EXPECT_EQ(close[1].cdb[2], 2);
    // Writes come after page and calibration; the closes after the flush.
    auto ops = backend.Opcodes();
    // Gives the position of the first command with that opcode, or the journal's length if there
    // is none. The counts asserted above make sure that the later commands of each pair were
    // really sent.
    auto at = [&](std::uint8_t op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    EXPECT_LT(at(0x55), at(0x54));
    EXPECT_LT(at(0x54), at(0xAA));
    EXPECT_LT(at(0xAA), at(0x35));
    EXPECT_LT(at(0x35), at(0x5B));
}

// Here the cue sheet describes the whole session before the first block is written, so the pre-gap
// has to be written as data too, and the recording starts at -150. The two writes take the address
// from -150 to 0 and then to 375.
TEST_F(RecorderTest, SessionAtOnceRecording)
{
    backend.SetDiscInfo({});
    backend.SetTrack(255, {.track = 1, .blank = true, .nextWritable = 0, .freeBlocks = 359849});
    RVDrive drive(kRecorder);
    drive.BlockMode = 0x08;
    drive.BlockSize = 2352;
    drive.CloseDisc = 1;
    ASSERT_TRUE(drive.SetWriteType(2));
    drive.NextAddress = drive.GetNextWritableAddress();
    ASSERT_EQ(drive.NextAddress, -150);        // the pre-gap of track 1
    // Track 2 starts right where track 1 ends and is audio as well, so the sheet has no index 0
    // line for it. Its index 1 is at 300 + 150 = 450 and the lead-out at 375 + 150 = 525.
    RVWItems items = Layout({{1, 0x08, 0, 300}, {2, 0x08, 300, 75}});
    items.BeginAddress = 0;
    ASSERT_TRUE(drive.SendCueSheet(&items));
    std::vector<std::uint8_t> gap(150 * 2352, 0), audio(375 * 2352, 0x5A);
    ASSERT_TRUE(drive.Write(-1, 150, -1, gap.data()));
    ASSERT_TRUE(drive.Write(-1, 375, -1, audio.data()));
    EXPECT_EQ(drive.NextAddress, 375);
    backend.SetBuffer(0x100000, 0x100000);
    ASSERT_TRUE(drive.FlushCache(180000));

    auto page = WrittenPage05();
    EXPECT_EQ(page[2], 0x02);
    EXPECT_EQ(page[3], 0x00);
    EXPECT_EQ(CueSheet(), Lines({Line(0x01, 0, 0, 0x01, 0), Line(0x01, 1, 0, 0x00, 0), Line(0x01, 1, 1, 0x00, 150),
                                 Line(0x01, 2, 1, 0x00, 450), Line(0x01, 0xAA, 1, 0x01, 525)}));
    auto writes = backend.Commands(0xAA);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(Be32(writes[0].cdb, 2), -150);
    EXPECT_EQ(writes[0].data.size(), 150u * 2352);
    EXPECT_EQ(Be32(writes[1].cdb, 2), 0);
    auto sync = backend.Commands(0x35);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].cdb[1] & 0x02, 0x02);     // immediate
    auto ops = backend.Opcodes();
    EXPECT_LT(std::find(ops.begin(), ops.end(), 0x5D), std::find(ops.begin(), ops.end(), 0xAA));
}

// An explicit address moves NextAddress as well: one block at 500 leaves it at 501. A failed write
// leaves it alone, so that the same block can be tried again.
TEST_F(RecorderTest, WriteGoesToTheNextAddressWithTheDrivesBlockSize)
{
    RVDrive drive(kRecorder);
    drive.NextAddress = 300;
    std::vector<std::uint8_t> data(20480, 1);
    ASSERT_TRUE(drive.Write(-1, 10, -1, data.data()));
    auto w = backend.Commands(0xAA);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(Be32(w[0].cdb, 2), 300);
    EXPECT_EQ(w[0].data.size(), 20480u);
    EXPECT_EQ(drive.NextAddress, 310);
    ASSERT_TRUE(drive.Write(500, 1, 2048, data.data()));
    EXPECT_EQ(drive.NextAddress, 501);
    device.QueueSense(0xAA, 0x030C00);
    EXPECT_FALSE(drive.Write(-1, 1, -1, data.data()));
    EXPECT_EQ(drive.NextAddress, 501);
}

TEST_F(RecorderTest, LongWriteInProgressIsRetriedForTheWritesTimeOnly)
{
    RVDrive drive(kRecorder);
    drive.NextAddress = 0;
    std::vector<std::uint8_t> data(2048);
    // Sense 020408 means that a long write is still going on. The command is repeated after each
    // of the three answers, which makes four in all.
    device.QueueSense(0xAA, 0x020408, 3);
    ASSERT_TRUE(drive.Write(-1, 1, -1, data.data()));
    EXPECT_EQ(device.Count(0xAA), 4);

    drive.SpeedFactor = 4;                         // 45 s for one write
    // Far more answers than the retries can use up, so it is the time limit that ends the loop and
    // not an empty queue.
    device.QueueSense(0xAA, 0x020408, 1000000);
    std::uint64_t before = clock->TickMs();
    EXPECT_FALSE(drive.Write(-1, 1, -1, data.data()));
    EXPECT_GE(clock->TickMs() - before, 45000u);
    EXPECT_LT(clock->TickMs() - before, 46000u);
    // The address is still the one left by the first, successful write.
    EXPECT_EQ(drive.NextAddress, 1);
}

TEST_F(RecorderTest, CalibrationThatTheDriveDoesNotKnowCounts)
{
    RVDrive drive(kRecorder);
    // Sense 052000 says that the command is unknown. Such a drive can't be calibrated from here,
    // so the step counts as done and the sense code is cleared, so that it isn't taken for an
    // error later.
    device.QueueSense(0x54, 0x052000);
    EXPECT_TRUE(drive.PowerCalibration());
    EXPECT_EQ(drive.Calibrated, 1);
    EXPECT_EQ(AspiSenseCode(), 0u);
    drive.Calibrated = 0;
    device.QueueSense(0x54, 0x030000 | 0x7300);
    EXPECT_FALSE(drive.PowerCalibration());
    EXPECT_EQ(drive.Calibrated, 0);
    // A test write needs no calibration: the call succeeds and the number of calibration commands
    // stays the same.
    drive.TestWrite = 1;
    int sent = device.Count(0x54);
    EXPECT_TRUE(drive.PowerCalibration());
    EXPECT_EQ(device.Count(0x54), sent);
}

// Whether an error on closing a track is forgiven depends on the drive type, the sense code and
// whether this is a test write. Type 0x0102 gets away with 052400 in a test write but not in a
// real one, and a not-ready answer (020400) fails even in a test. A forgiven error moves NextTrack
// on just like a success.
TEST_F(RecorderTest, CloseTrackFailuresThatCount)
{
    struct Case {
        std::uint16_t type;
        bool test;
        std::uint32_t sense;
        bool ok;
    };
    const Case cases[] = {
        {0x0202, false, 0x052400, true},  {0x0202, false, 0x056400, false}, {0x0503, false, 0x056400, true},
        {0x0D01, true, 0x056400, true},   {0x0C02, true, 0x098001, true},   {0x0C03, false, 0x098001, false},
        {0x0102, true, 0x052400, true},   {0x0102, false, 0x052400, false}, {0x0102, true, 0x020400, false},
    };
    for (const Case& c : cases) {
        RVDrive drive(kRecorder);
        drive.DriveType = c.type;
        drive.TestWrite = c.test;
        device.QueueSense(0x5B, c.sense);
        EXPECT_EQ(drive.CloseTrack(3), c.ok) << std::hex << c.type << " " << c.sense;
        if (c.ok) {
            EXPECT_EQ(drive.NextTrack, 4);
        }
    }
}

// Called on Scsi3 directly, so the command layer itself must hold the close back; it reports
// success without sending anything.
TEST_F(RecorderTest, CloseSessionDuringATestWriteSendsNothing)
{
    RVDrive drive(kRecorder);
    drive.TestWrite = 1;
    EXPECT_TRUE(drive.Scsi3->CloseSession());
    EXPECT_EQ(device.Count(0x5B), 0);
}

TEST_F(RecorderTest, CloseSessionAnswers)
{
    {
        RVDrive drive(kRecorder);
        device.QueueSense(0x5B, 0x056400);
        EXPECT_FALSE(drive.CloseSession());
        EXPECT_EQ(drive.NextSession, 1);
    }
    {
        // Fixation refused: the disc is closed instead, and the flag comes back.
        RVDrive drive(kRecorder);
        device.QueueSense(0x5B, 0x033009);
        EXPECT_TRUE(drive.CloseSession());
        EXPECT_EQ(drive.CloseDisc, 0);
        // The page written last still has the top bits at 01, which allows no further session,
        // although the CloseDisc flag is back at 0.
        EXPECT_EQ(WrittenPage05()[3] & 0xC0, 0x40);
    }
    {
        RVDrive drive(kRecorder);
        // Two "insufficient time" answers are waited out and the third attempt succeeds, so
        // NextSession goes from 1 to 2.
        device.QueueSense(0x5B, 0x062E00, 2);
        EXPECT_TRUE(drive.CloseSession());
        EXPECT_EQ(drive.NextSession, 2);
        drive.NextAddress = 100;
        EXPECT_TRUE(drive.CloseSession());
        // Sessions after the first have a shorter lead-out, so closing the second one adds 6750
        // blocks and not 11250.
        EXPECT_EQ(drive.NextAddress, 100 + 6750);
    }
}

// "Insufficient time" forever ends at the session's time limit.
TEST_F(RecorderTest, CloseSessionRetriesEndAtTheLimit)
{
    RVDrive drive(kRecorder);
    drive.SpeedFactor = 8;                          // 80 s
    device.QueueSense(0x5B, 0x062E00, 1000000);
    std::uint64_t before = clock->TickMs();
    EXPECT_FALSE(drive.CloseSession());
    std::uint64_t spent = clock->TickMs() - before;
    EXPECT_GE(spent, 80000u);
    // The few seconds above the limit leave room for the last wait, which may begin just before
    // the 80 seconds are over.
    EXPECT_LT(spent, 84000u);
    EXPECT_EQ(drive.NextSession, 1);
}

// The time limit applies to two different waits: first for the buffer to drain, then for the flush
// command to be accepted. With 10 of 1000 bytes free the drain never ends, yet the call reports
// success once the time is up.
TEST_F(RecorderTest, FlushWaitsOutALongWriteWithinItsTime)
{
    RVDrive drive(kRecorder);
    // A buffer that never empties stops being polled at the time limit.
    backend.SetBuffer(1000, 10);
    std::uint64_t before = clock->TickMs();
    EXPECT_TRUE(drive.Scsi3->FlushCache(10000));
    EXPECT_GE(clock->TickMs() - before, 10000u);
    EXPECT_LT(clock->TickMs() - before, 12000u);

    // An empty buffer lets the call go straight to the command, so the time measured now comes
    // from retrying 0x35.
    backend.SetBuffer(1000, 1000);
    device.QueueSense(0x35, 0x020408, 1000000);
    before = clock->TickMs();
    drive.Scsi3->FlushCache(10000);
    EXPECT_GE(clock->TickMs() - before, 10000u);
    EXPECT_LT(clock->TickMs() - before, 12000u);
}

// The gauge is the filled part in percent: 1000 in total with 500 free gives 50. One byte in 1000
// is shown as 1, so a buffer that isn't empty never reads as 0. A total of zero gives 0 without a
// division, and a total with its top bit set gives 1. A failed command gives -1, which can't be
// mistaken for an empty buffer.
TEST_F(RecorderTest, BufferGauge)
{
    struct Case { std::uint32_t total, blank; int gauge; };
    const Case cases[] = {
        {1000, 1000, 0}, {1000, 500, 50}, {1000, 999, 1}, {0, 0, 0}, {0x80000000u, 0, 1}, {3000000, 0, 100},
    };
    RVDrive drive(kRecorder);
    for (const Case& c : cases) {
        backend.SetBuffer(c.total, c.blank);
        EXPECT_EQ(drive.Scsi3->GetBufferGauge(), c.gauge) << c.total << " " << c.blank;
    }
    device.QueueSense(0x5C, 0x052000);
    EXPECT_EQ(drive.Scsi3->GetBufferGauge(), -1);
}

TEST_F(RecorderTest, NextWritableAddressAndFreeBlocks)
{
    RVDrive drive(kRecorder);
    RVScsi3& s = *drive.Scsi3;
    // Disc answers are cached for four seconds. Without this step the calls would go on seeing the
    // disc as it was before the change.
    auto later = [&] { clock->Advance(4001); };
    // Blank disc: 0 for track at once, the pre-gap for the other write types.
    backend.SetDiscInfo({.status = 0, .leadOutLimit = 359849});
    backend.SetTrack(255, {.track = 1, .blank = true, .nextWritable = 0, .freeBlocks = 359849});
    EXPECT_EQ(s.GetNextWritableAddress(), 0);
    EXPECT_EQ(s.GetNextWritableTrack(), 1);
    drive.WriteType = 1;
    EXPECT_EQ(s.GetNextWritableAddress(), -150);
    drive.WriteType = 0;
    EXPECT_EQ(s.GetFreeBlocks(), 359849);
    EXPECT_EQ(s.GetUsedBlocks(), 0);
    EXPECT_TRUE(s.IsBlankDisc());

    later();
    // The invisible track at -150: the larger figure, less 150.
    backend.SetTrack(255, {.track = 1, .blank = true, .nextWritable = -150, .freeBlocks = 1000});
    // 359849 - (-150) = 359999 is larger than the 1000 the track reports, and taking off the
    // pre-gap leaves 359849.
    EXPECT_EQ(s.GetFreeBlocks(), 359849 + 150 - 150);
    later();
    // Fewer free blocks than limit - next writable: the difference.
    backend.SetDiscInfo({.status = 1, .lastSession = 0, .lastTrack = 2, .leadOutLimit = 359849});
    backend.SetTrack(255, {.track = 2, .blank = true, .nextWritable = 20000, .freeBlocks = 5});
    EXPECT_EQ(s.GetFreeBlocks(), 359849 - 20000);
    // The used blocks end just before the next writable address of 20000.
    EXPECT_EQ(s.GetUsedBlocks(), 19999);
    // The disc information counts the invisible track as number 2, so the last recorded track is
    // 1.
    EXPECT_EQ(s.GetLastTrack(), 1);

    later();
    // Without the invisible track: the last track of the last session.
    backend.ClearTracks();
    backend.SetTrack(2, {.track = 2, .start = 20000, .nextWritable = 30000, .freeBlocks = 0, .size = 10000});
    EXPECT_EQ(s.GetNextWritableAddress(), 30000);
    // The address can be taken from the last track, but without an invisible track there is no
    // track number to write to.
    EXPECT_EQ(s.GetNextWritableTrack(), -1);
    EXPECT_EQ(s.GetFreeBlocks(), 359849 - 30000);

    later();
    // A complete disc.
    backend.SetDiscInfo({.status = 2, .lastSession = 3, .lastTrack = 2});
    EXPECT_EQ(s.GetNextWritableAddress(), -1);
    EXPECT_EQ(s.GetFreeBlocks(), 0);
    // On a complete disc the used size is the end of the last track: it starts at 20000 and holds
    // 10000 blocks.
    EXPECT_EQ(s.GetUsedBlocks(), 30000);
    EXPECT_EQ(s.GetLastTrack(), 2);
    EXPECT_TRUE(s.IsDiscClosed());
    EXPECT_TRUE(s.AreTracksClosed());
    EXPECT_FALSE(s.IsBlankDisc());
}

TEST_F(RecorderTest, DiscInformationIsCachedForFourSeconds)
{
    RVDrive drive(kRecorder);
    RVScsi3& s = *drive.Scsi3;
    ASSERT_TRUE(s.ReadDiscInformation());
    ASSERT_TRUE(s.ReadDiscInformation());
    EXPECT_EQ(device.Count(0x51), 1);
    clock->Advance(4001);
    ASSERT_TRUE(s.ReadDiscInformation());
    EXPECT_EQ(device.Count(0x51), 2);
    // Reloading asks the drive again even though the answer just read is still fresh.
    ASSERT_TRUE(s.ReloadDiscInfo());
    EXPECT_EQ(device.Count(0x51), 3);
    // A unit attention is tried twice more; a third one fails the read.
    s.InvalidateCache();
    device.QueueSense(0x51, 0x062800, 2);
    EXPECT_TRUE(s.ReadDiscInformation());
    s.InvalidateCache();
    device.QueueSense(0x51, 0x062800, 3);
    EXPECT_FALSE(s.ReadDiscInformation());
    EXPECT_EQ(AspiSenseCode(), 0x062800u);
}

TEST_F(RecorderTest, TrackQuestions)
{
    RVDrive drive(kRecorder);
    RVScsi3& s = *drive.Scsi3;
    backend.SetDiscInfo({.status = 1, .lastSession = 1, .lastTrack = 4});
    backend.SetTrack(1, {.track = 1, .mode = 4, .dataMode = 1, .start = 0, .size = 1150});
    backend.SetTrack(2, {.track = 2, .mode = 0, .dataMode = 0, .start = 1150, .size = 750});
    backend.SetTrack(3, {.track = 3, .mode = 4, .dataMode = 2, .damaged = true, .start = 1900, .size = 500});
    backend.SetTrack(4, {.track = 4, .mode = 1, .dataMode = 0, .blank = true, .start = 2400});
    struct Case { int track; int mode; bool data, audio, damaged; int start, length; };
    // Lengths leave out the last 150 blocks of a track, so 1150 gives 1000, while an empty track
    // stays at 0 and doesn't go negative. A blank track is neither data nor audio. Track 5 doesn't
    // exist: start and length are -1, and it counts as damaged.
    const Case cases[] = {
        {1, 0x10, true, false, false, 0, 1000},
        {2, 0x08, false, true, false, 1150, 600},
        {3, 0x20, true, false, true, 1900, 350},
        {4, 0, false, false, false, 2400, 0},
        {5, 0, false, false, true, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.GetTrackBlockMode(c.track), c.mode) << c.track;
        EXPECT_EQ(s.IsDataTrack(c.track), c.data) << c.track;
        EXPECT_EQ(s.IsAudioTrack(c.track), c.audio) << c.track;
        EXPECT_EQ(s.IsTrackDamaged(c.track), c.damaged) << c.track;
        EXPECT_EQ(s.GetTrackStart(c.track), c.start) << c.track;
        EXPECT_EQ(s.GetTrackLength(c.track), c.length) << c.track;
    }
    // Track 3 alone is marked as damaged, and one such track is enough for the whole disc.
    EXPECT_TRUE(s.IsDamagedDisc());
    EXPECT_FALSE(s.IsClosedLastSession());
    EXPECT_FALSE(s.AreTracksClosed());
    EXPECT_FALSE(s.IsErasableDisc());
}

// The fastest is asked for with the largest int; the check leaves the chosen speed.
TEST_F(RecorderTest, CheckingTheFastestWriteSpeedKeepsTheChosenSpeed)
{
    drivetest::Page2A p;
    p.maxWrite = 1411;
    p.curWrite = 1411;
    backend.SetCapabilities(p.Bytes());
    RVDrive drive(kRecorder);
    ASSERT_TRUE(drive.SetSpeed(4));
    // Single speed is 176.4 KB/s, so this drive's maximum of 1411 is 8x and the chosen 4x is 706.
    // The huge factor is refused and 8 is accepted, but neither check changes the speed that is
    // read back.
    EXPECT_FALSE(drive.SetWriteSpeed(0x7FFFFFFF));
    EXPECT_EQ(drive.Scsi3->GetWriteSpeed(), 706);
    EXPECT_TRUE(drive.SetWriteSpeed(8));
    EXPECT_EQ(drive.Scsi3->GetWriteSpeed(), 706);
}

// Listing the speeds tries every factor; the recording still runs at the speed
// the user chose.
TEST_F(RecorderTest, ListingWriteSpeedsKeepsTheChosenSpeed)
{
    drivetest::Page2A p;
    p.maxWrite = 1411;
    p.curWrite = 1411;
    backend.SetCapabilities(p.Bytes());
    RVDrive drive(kRecorder);
    ASSERT_TRUE(drive.SetSpeed(4));
    EXPECT_EQ(drive.WriteSpeed, 706);
    std::vector<int> speeds;
    ASSERT_TRUE(drive.GetWriteSpeeds(speeds));
    // One entry for each factor from 1 to 8, as 8 x 176.4 gives the 1411 the drive reports as its
    // maximum.
    EXPECT_EQ(speeds.size(), 8u);
    EXPECT_EQ(drive.Scsi3->GetWriteSpeed(), 706);
    EXPECT_EQ(drive.WriteSpeed, 706);
}
