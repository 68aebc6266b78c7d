// Reading blocks: pieces, the command for each mode and size, retries and the
// Mode 2 recovery block by block.
#include <cstring>

#include "disc_fixture.h"

using namespace disctest;

namespace {

// The range from to from + n must lie within v, as nothing here checks it. The casts give the
// iterators the signed offsets they expect.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n)
{
    return std::vector<std::uint8_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

std::vector<std::uint8_t> Bytes(const std::uint8_t* p, std::size_t n) { return std::vector<std::uint8_t>(p, p + n); }

} // namespace

TEST_F(DiscTest, ReadsArePiecesOfAtMostTwentyFourBlocks)
{
    disc.AddTrack(100, 0x10);
    auto data = halverd::test::PatternImage(100);
    disc.SetUserData(data);
    auto drive = Drive();
    // 50 blocks split into pieces of 24, 24 and 2, hence three READ(12) commands.
    std::vector<std::uint8_t> buffer(50 * 2048);
    int before = slave.Count(0xA8);
    ASSERT_TRUE(drive->Read(10, 50, -1, buffer.data()));
    EXPECT_EQ(slave.Count(0xA8), before + 3);
    // Byte 9 is the lowest byte of the READ(12) transfer length.
    EXPECT_EQ(slave.LastCdb()[9], 2);             // the last piece: 2 blocks
    EXPECT_EQ(buffer, Slice(data, 10 * 2048, 50 * 2048));
    // Zero blocks succeed without touching the buffer, so a null pointer is allowed here.
    EXPECT_TRUE(drive->Read(0, 0, -1, nullptr));
}

TEST_F(DiscTest, EachModeAndSizeHasItsReadCommand)
{
    // The four tracks have 20 blocks each, so the addresses 3, 23, 43 and 63 used below lie three
    // blocks into tracks one to four.
    disc.AddTrack(20, 0x10);
    disc.AddTrack(20, 0x21);
    disc.AddTrack(20, 0x22);
    disc.AddTrack(20, 0x08);
    struct Case { int mode; int size; int lba; std::uint8_t opcode; std::uint8_t byte1; std::uint8_t byte9; std::size_t from; };
    // The last column is where the block starts within the raw sector: 0 for the whole sector, 16
    // after sync and header, 24 when the Mode 2 subheader is skipped as well. The two byte columns
    // are compared for READ CD alone, so their zeros in the READ(12) rows are placeholders.
    const Case cases[] = {
        {0x10, 2048, 3, 0xA8, 0x00, 0x00, 16},
        {0x10, 2352, 3, 0xBE, 0x08, 0xB8, 0},
        {0x10, 2448, 3, 0xBE, 0x08, 0xB8, 0},
        {0x21, 2048, 23, 0xA8, 0x00, 0x00, 24},
        {0x21, 2336, 23, 0xBE, 0x10, 0x58, 16},
        {0x20, 2336, 23, 0xBE, 0x0C, 0x50, 16},
        {0x22, 2336, 43, 0xBE, 0x14, 0x50, 16},
        {0x22, 2328, 43, 0xBE, 0x14, 0x10, 24},
        {0x20, 2352, 43, 0xBE, 0x0C, 0xB0, 0},
        {0x08, 2352, 63, 0xBE, 0x04, 0x10, 0},
    };
    auto drive = Drive();
    for (const Case& c : cases) {
        ASSERT_TRUE(drive->SetBlockMode(c.mode, c.size));
        // The buffer fits the largest size, 2448, and is filled with 0xCC so that bytes the read
        // did not deliver stand out in the comparison.
        std::vector<std::uint8_t> block(2448, 0xCC);
        ASSERT_TRUE(drive->Read(c.lba, 1, -1, block.data())) << std::hex << c.mode << " " << std::dec << c.size;
        auto cdb = slave.LastCdb();
        EXPECT_EQ(cdb[0], c.opcode) << c.size;
        if (c.opcode == 0xBE) {
            EXPECT_EQ(cdb[1], c.byte1) << std::hex << c.mode << " " << std::dec << c.size;
            EXPECT_EQ(cdb[9], c.byte9) << std::hex << c.mode << " " << std::dec << c.size;
            // Byte 10 asks for sub-channel data, needed just for 2448 = 2352 + 96.
            EXPECT_EQ(cdb[10], c.size == 2448 ? 1 : 0);
        }
        // For 2448 the comparison stops at 2352, because the raw sector does not contain the 96
        // sub-channel bytes.
        std::size_t n = static_cast<std::size_t>(std::min(c.size, 2352));
        EXPECT_EQ(Bytes(block.data(), n), Slice(disc.RawSector(c.lba), c.from, n)) << c.size;
    }
}

TEST_F(DiscTest, BadBlockModesAreRefused)
{
    auto drive = Drive();
    EXPECT_FALSE(drive->SetBlockMode(0x18, -1));
    // After the refusal both sizes read 2352, so a caller that ignores the false result goes on
    // with full sectors.
    EXPECT_EQ(drive->BlockSize, 2352);
    EXPECT_EQ(drive->RawBlockSize, 2352);
    EXPECT_TRUE(drive->SetBlockMode(0x30, -1));
    // Mode 0x30 is accepted but stored as 0x10, so BlockMode need not equal the mode that was
    // asked for.
    EXPECT_EQ(drive->BlockMode, 0x10);
    EXPECT_EQ(drive->BlockSize, 2048);
    EXPECT_TRUE(drive->SetBlockMode(0x21, 2048));
    EXPECT_EQ(drive->RawBlockSize, 2332);          // a drive with the MMC back-end, track at once
    drive->WriteType = 1;
    // The same mode and size give another raw size once WriteType is 1: 2336 in place of 2332.
    // BlockMode and BlockSize alone therefore do not determine RawBlockSize.
    EXPECT_TRUE(drive->SetBlockMode(0x21, 2048));
    EXPECT_EQ(drive->RawBlockSize, 2336);
    EXPECT_TRUE(drive->SetBlockMode(0x08, -1));
    EXPECT_EQ(drive->BlockSize, 2352);
    // The setter returns the previous setting, so the first call answers false and the second
    // true; a caller can use it to restore the old state.
    EXPECT_EQ(drive->SetReadMode2Formless(true), false);
    EXPECT_EQ(drive->SetReadMode2Formless(false), true);
}

TEST_F(DiscTest, AForm2BlockInAForm1TrackIsReadAfterSwitchingForms)
{
    disc.AddTrack(40, 0x21);
    // One Form 2 block amid Form 1 blocks makes the ten-block piece fail. The read then goes block
    // by block, and each block starts with the form that last worked.
    disc.SetBlockForm(5, 0x22);
    auto drive = Drive();
    ASSERT_TRUE(drive->SetBlockMode(0x21, 2336));
    std::vector<std::uint8_t> buffer(10 * 2336);
    ASSERT_TRUE(drive->Read(0, 10, -1, buffer.data()));
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(Bytes(buffer.data() + b * 2336, 2336), Slice(disc.RawSector(b), 16, 2336)) << b;
    EXPECT_EQ(drive->BlockMode, 0x21);              // the mode that read the last block
    // The piece; blocks 0-4; block 5 in Form 1, then Form 2; block 6 in Form 2
    // first, then Form 1 again; blocks 7-9.
    auto ops = slave.Opcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xBE), 1 + 5 + 2 + 2 + 3);
}

TEST_F(DiscTest, AnUnreadableMode2BlockFailsAndRestoresTheMode)
{
    disc.AddTrack(40, 0x21);
    auto drive = Drive();
    ASSERT_TRUE(drive->SetBlockMode(0x21, 2336));
    // The piece, then six tries of block 0 in turn; the sixth ends on 64/00.
    slave.QueueSense(0xBE, 0x056400, 7);
    std::vector<std::uint8_t> buffer(4 * 2336);
    int before = slave.Count(0xBE);
    EXPECT_FALSE(drive->Read(0, 4, -1, buffer.data()));
    // Seven queued errors are used up exactly: one by the piece and six by block 0. The later
    // blocks are not tried once block 0 has failed.
    EXPECT_EQ(slave.Count(0xBE), before + 7);
    EXPECT_EQ(drive->BlockMode, 0x21);
    // Stops once the sense says the user area has ended.
    drive->SetBlockMode(0x21, 2336);
    // Two errors are enough here, as 05/63/00 ends the attempts on block 0 at its first try.
    slave.QueueSense(0xBE, 0x056300, 2);
    before = slave.Count(0xBE);
    EXPECT_FALSE(drive->Read(0, 4, -1, buffer.data()));
    EXPECT_EQ(slave.Count(0xBE), before + 2);       // the piece, then block 0 once
}

TEST_F(DiscTest, RetriesAndTheirLimits)
{
    disc.AddTrack(100, 0x10);
    auto drive = Drive();
    // Sized for the largest block, since the reads below pass their own block size in place of the
    // -1 that takes the current one.
    std::vector<std::uint8_t> block(2448);
    // A medium error is tried again.
    slave.QueueSense(0xA8, 0x031100, 1);
    int before = slave.Count(0xA8);
    EXPECT_TRUE(drive->Read(5, 1, 2048, block.data()));
    // One failed command and one successful retry.
    EXPECT_EQ(slave.Count(0xA8), before + 2);
    // An illegal request is not.
    slave.QueueSense(0xA8, 0x052100, 1);
    before = slave.Count(0xA8);
    EXPECT_FALSE(drive->Read(5, 1, 2048, block.data()));
    EXPECT_EQ(slave.Count(0xA8), before + 1);
    // Nor is a raw read of an unrecovered block.
    slave.QueueSense(0xBE, 0x031102, 1);
    before = slave.Count(0xBE);
    EXPECT_FALSE(drive->Read(5, 1, 2352, block.data()));
    EXPECT_EQ(slave.Count(0xBE), before + 1);
    // Three attempts at most.
    slave.QueueSense(0xA8, 0x031100, 5);
    before = slave.Count(0xA8);
    // Five errors are queued for three attempts, so a fourth attempt would fail too and show up in
    // the count.
    EXPECT_FALSE(drive->Read(5, 1, 2048, block.data()));
    EXPECT_EQ(slave.Count(0xA8), before + 3);
}

TEST_F(DiscTest, AFailedAudioReadSwitchesToReadCd)
{
    disc.AddTrack(100, 0x08);
    auto drive = Drive();
    ASSERT_TRUE(drive->SetBlockMode(0x08, 2352));
    std::vector<std::uint8_t> block(2352);
    slave.QueueSense(0xBE, 0x031100, 1);
    EXPECT_TRUE(drive->Read(7, 1, -1, block.data()));
    // The first failure turns ReadCdAudio on and the retry succeeds. The setting outlasts the
    // call, and the next read leaves it on.
    EXPECT_EQ(drive->ReadCdAudio, 1);
    EXPECT_EQ(block, disc.RawSector(7));
    EXPECT_TRUE(drive->Read(8, 1, -1, block.data()));
    EXPECT_EQ(drive->ReadCdAudio, 1);
    slave.QueueSense(0xBE, 0x031100, 3);
    EXPECT_FALSE(drive->Read(8, 1, -1, block.data()));
    // When the whole read fails, the setting goes back to 0, so a later read begins with the first
    // method again.
    EXPECT_EQ(drive->ReadCdAudio, 0);
}

TEST_F(DiscTest, ScsiDrivesAreToldTheBlockLength)
{
    ScsiTestDisc d(scsiCdrom);
    d.AddTrack(50, 0x21);
    RVDrive drive(drivetest::kScsiCdrom);
    ASSERT_TRUE(drive.SetBlockMode(0x21, 2336));
    // A SCSI drive gets the block length by MODE SELECT(6). READ(10), used below, has no field for
    // a sector layout, so the length must have been set before the read.
    EXPECT_EQ(scsiCdrom.LastCdb()[0], 0x15);
    EXPECT_EQ(d.BlockLength(), 2336);
    std::vector<std::uint8_t> block(2336);
    ASSERT_TRUE(drive.Read(3, 1, -1, block.data()));
    EXPECT_EQ(scsiCdrom.LastCdb()[0], 0x28);
    EXPECT_EQ(block, Slice(d.RawSector(3), 16, 2336));
    // A drive that calls the length an invalid parameter still counts as told.
    scsiCdrom.QueueSense(0x15, 0x052602, 1);
    EXPECT_TRUE(drive.SetBlockMode(0x10, 2048));
    scsiCdrom.QueueSense(0x15, 0x052400, 1);
    // Only some refusals are forgiven: 05/26/02 passed above, while 05/24/00 makes the mode change
    // fail.
    EXPECT_FALSE(drive.SetBlockMode(0x10, 2048));
}
