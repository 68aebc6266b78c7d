/*
 * Sends MODE SENSE and MODE SELECT command blocks through the in-process port to a drive holding a
 * 20-block data disc and compares the answers byte by byte. Sense and Select build the commands,
 * and Page cuts one page out of an answer. What a select or a direct write to the drive's fields
 * changes stays in the drive, so later checks in a test can rest on earlier ones; the next test
 * starts with a new fixture.
 */
#include "firm_fixture.h"

using namespace driver;
using namespace drivetest;

namespace {

class ModePageTest : public FirmTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(port.LoadDisc(MakeDataDisc(dir + "/Disc", 20)));
        drive = port.Drive();
    }

    // The top two bits of pageByte choose the kind of values (0 current, 1 changeable, 2 default,
    // 3 saved) and the low six the page, so 0x41 asks for the changeable values of page 1. The
    // allocation is one command byte, hence 255 at most.
    ScsiRequest Sense(std::uint8_t pageByte, std::uint8_t allocation)
    {
        return Run({0x1A, 0, pageByte, 0, allocation, 0}, allocation);
    }

    // The list length has to fit one byte: it goes into byte 4 of the six-byte command and into
    // byte 8, the low length byte, of the ten-byte one.
    ScsiRequest Select(const Bytes& list, std::uint8_t opcode = 0x15)
    {
        ScsiRequest r(opcode == 0x15 ? Bytes{0x15, 0x10, 0, 0, std::uint8_t(list.size()), 0}
                                     : Bytes{0x55, 0x10, 0, 0, 0, 0, 0, 0, std::uint8_t(list.size()), 0},
                      list.size());
        r.Data = list;
        return Run(r);
    }

    // Skips the 4-byte mode header and the 8-byte block descriptor. The answer must hold at least
    // 12 + length bytes, as nothing here checks the range.
    static Bytes Page(const ScsiRequest& r, std::size_t length)
    {
        return Bytes(r.Data.begin() + 12, r.Data.begin() + 12 + static_cast<std::ptrdiff_t>(length));
    }

    VDrive* drive = nullptr;
};

TEST_F(ModePageTest, CapabilitiesPageLengthsLockAndSpeeds)
{
    ScsiRequest full = Sense(0x2A, 255);
    ASSERT_EQ(full.SrbStatus, SRB_STATUS_SUCCESS);
    // The length byte does not count itself: 4 + 8 + 22 page bytes - 1 = 33.
    EXPECT_EQ(full.Data[0], 33);
    EXPECT_EQ(full.Data[1], 0x21);    // a data disc
    EXPECT_EQ(full.Data[3], 8);
    EXPECT_EQ((full.Data[5] << 16 | full.Data[6] << 8 | full.Data[7]), 20);
    EXPECT_EQ((full.Data[9] << 16 | full.Data[10] << 8 | full.Data[11]), 2048);
    EXPECT_EQ(Page(full, 8), (Bytes{0x2A, 0x14, 0x1F, 0x13, 0x71, 0x0F, 0x2D, 0x23}));
    ScsiRequest cut = Sense(0x2A, 20);
    // The length follows the allocation: 20 - 1 = 19, not the 33 of the whole answer.
    EXPECT_EQ(cut.Data[0], 19);

    // The tray lock shows in the page; the speeds read back as set.
    ASSERT_EQ(Run({0x1E, 0, 0, 0, 1, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    drive->ReadSpeed = 700;
    drive->WriteSpeed = 350;
    ScsiRequest locked = Sense(0x2A, 255);
    // Byte 18 is page byte 6; the lock adds bit 0x02 to the 0x2D seen above.
    EXPECT_EQ(locked.Data[18], 0x2F);
    EXPECT_EQ((locked.Data[26] << 8 | locked.Data[27]), 700);
    EXPECT_EQ((locked.Data[32] << 8 | locked.Data[33]), 350);
    // Page bytes 8 and 18 hold the maximum speeds, which stay at 2822 while the current ones read
    // 700 and 350.
    EXPECT_EQ((locked.Data[20] << 8 | locked.Data[21]), 2822);
    EXPECT_EQ((locked.Data[30] << 8 | locked.Data[31]), 2822);
    ASSERT_EQ(Run({0xBB, 0, 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    ScsiRequest fast = Sense(0x2A, 255);
    // SET CD SPEED asked for 0x0100 = 256 both ways, yet both current speeds read back as 2822.
    EXPECT_EQ((fast.Data[26] << 8 | fast.Data[27]), 2822);
    EXPECT_EQ((fast.Data[32] << 8 | fast.Data[33]), 2822);
}

TEST_F(ModePageTest, FixedPagesAndTheLongFormAndTheUnknownPage)
{
    struct Case { std::uint8_t page; Bytes bytes; };
    const Case cases[] = {
        {0x02, {0x02, 0x0E, 0x04, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x08, {0x08, 0x0A, 0x04, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x09, {0x09, 0x06, 0, 0, 0, 0, 0, 0}},
        {0x0D, {0x0D, 0x06, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x4B}},
        {0x41, {0x01, 0x06, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}},   // changeable error recovery
        {0x81, {0x01, 0x06, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00}},   // default
        {0xC1, {0x01, 0x06, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00}},   // saved: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.page));
        ScsiRequest r = Sense(c.page, 255);
        ASSERT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
        // 12 bytes of head plus the page, less the length byte itself: 27 for the 16 bytes of page
        // 0x02.
        EXPECT_EQ(r.Data[0], 11 + c.bytes.size());
        EXPECT_EQ(Page(r, c.bytes.size()), c.bytes);
    }
    // Not a page of this drive: the header still goes, without sense.
    ScsiRequest unknown = Sense(0x1C, 255);
    EXPECT_EQ(unknown.SrbStatus, SRB_STATUS_ERROR);
    EXPECT_EQ(unknown.SenseCode(), 0);
    // Only the head is counted, 12 - 1, as no page follows it.
    EXPECT_EQ(unknown.Data[0], 11);
    EXPECT_EQ(unknown.Data[3], 8);
    // Nothing asked, nothing sent.
    ScsiRequest none = Sense(0x2A, 0);
    EXPECT_EQ(none.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_TRUE(none.Data.empty());
    // The ten-byte MODE SENSE is not taken.
    ScsiRequest ten = Run({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 255, 0}, 255);
    // Sense codes pack key, additional code and qualifier: 05 20 00 is an illegal request with an
    // invalid operation code.
    EXPECT_EQ(ten.SenseCode(), 0x052000);
}

TEST_F(ModePageTest, AllPagesBackToBackCutAtTheAllocation)
{
    ScsiRequest all = Sense(0x3F, 255);
    ASSERT_EQ(all.SrbStatus, SRB_STATUS_SUCCESS);
    // 8 + 16 + 52 + 12 + 8 + 8 + 16 + 22 bytes of pages after the 12-byte head.
    EXPECT_EQ(all.Data[0], 12 + 142 - 1);
    std::size_t at = 12;
    for (std::uint8_t code : {0x01, 0x02, 0x05, 0x08, 0x09, 0x0D, 0x0E, 0x2A}) {
        SCOPED_TRACE(int(code));
        ASSERT_LT(at, all.Data.size());
        EXPECT_EQ(all.Data[at], code);
        // A page's second byte counts what follows it, so 2 more bytes lead to the next page: from
        // 12 over the 8 bytes of page 1 to 20, then over 16 to 36.
        at += all.Data[at + 1] + 2;
    }
    EXPECT_EQ(at, 12u + 142u);
    ScsiRequest cut = Sense(0x3F, 40);
    EXPECT_EQ(cut.Data[0], 39);
    // Byte 0 is left out because it differs by design: 39 in the cut answer, 153 in the full one.
    EXPECT_EQ(Bytes(cut.Data.begin() + 1, cut.Data.end()), Bytes(all.Data.begin() + 1, all.Data.begin() + 40));
}

TEST_F(ModePageTest, WriteParametersRoundTripUnderTheirRules)
{
    // Never set: the default track-at-once page.
    ScsiRequest fresh = Sense(0x05, 255);
    EXPECT_EQ(fresh.Data[0], 12 + 52 - 1);
    EXPECT_EQ(Page(fresh, 5), (Bytes{0x05, 50, 0x01, 0x00, 0x00}));
    EXPECT_EQ((fresh.Data[12 + 14] << 8 | fresh.Data[12 + 15]), 150);

    struct Case { std::uint8_t b2, b3, b4; std::uint8_t w2, w3, w4; };
    // b2 to b4 are page bytes 2 to 4 as sent, w2 to w4 as read back. Bit 0x40 of byte 2 survives
    // with type 2 in the first row but not with type 3 in the last, where 0xF3 becomes 0x11.
    const Case cases[] = {
        {0x52, 0xC4, 0x08, 0x52, 0xC4, 0x08},   // session at once, underrun protection, next session allowed
        {0x10, 0x00, 0x00, 0x11, 0x00, 0x00},   // type 0 becomes track at once, the test bit kept
        {0xF3, 0xFF, 0xFD, 0x11, 0xF4, 0x0D},   // type 3 too; other bits masked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.b2));
        Bytes list(4 + 12, 0);
        Bytes page = {0x05, 0x0A, c.b2, c.b3, c.b4, 0, 0, 0, 0x20, 0, 0, 0};
        std::copy(page.begin(), page.end(), list.begin() + 4);
        ScsiRequest r = Select(list);
        ASSERT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
        ScsiRequest back = Sense(0x05, 255);
        // The page sent has 12 bytes, but the one read back still announces its full length of 50.
        EXPECT_EQ(Page(back, 5), (Bytes{0x05, 50, c.w2, c.w3, c.w4}));
        EXPECT_EQ(back.Data[12 + 8], 0x20);
        // The test bit leaves by a page without it.
        Bytes clear = {0, 0, 0, 0, 0x05, 0x0A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Puts the type back to 1 without the test bit, so that a test bit in the next round can
        // only come from that round's own page.
        ASSERT_EQ(Select(clear).SrbStatus, SRB_STATUS_SUCCESS);
    }
    // The ten-byte select reads its list as the six-byte one does.
    Bytes list = {0, 0, 0, 0, 0x05, 0x0A, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(Select(list, 0x55).SrbStatus, SRB_STATUS_SUCCESS);
    // The loop left type 1 behind, so type 2 can only have come from the ten-byte command.
    EXPECT_TRUE(drive->IsSessionAtOnceMode());
}

TEST_F(ModePageTest, ErrorRecoveryAudioControlAndTheBlockLength)
{
    ScsiRequest recovery = Select({0, 0, 0, 0, 0x01, 0x06, 0xFF, 0x05, 0, 0, 0, 0});
    ASSERT_EQ(recovery.SrbStatus, SRB_STATUS_SUCCESS);
    // Of the 0xFF sent in byte 2 only 0x95 is kept, while byte 3 reads back as the 0x05 sent.
    EXPECT_EQ(Page(Sense(0x01, 255), 8), (Bytes{0x01, 0x0A, 0x95, 0x05, 0, 0, 0, 0}));

    // Read before any volume is set, because the default values asked for below are compared with
    // it.
    ScsiRequest first = Sense(0x0E, 255);
    EXPECT_EQ(Page(first, 16), (Bytes{0x0E, 0x0E, 0x04, 0, 0, 0, 0, 0, 0x01, 0xFF, 0x02, 0xFF, 0, 0, 0, 0}));
    Bytes volumes = {0, 0, 0, 0, 0x0E, 0x0E, 0x04, 0, 0, 0, 0, 0, 0x01, 0x80, 0x02, 0x40, 0, 0, 0, 0};
    ASSERT_EQ(Select(volumes).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Page(Sense(0x0E, 255), 16), Bytes(volumes.begin() + 4, volumes.end()));
    // Page bytes 9 and 11 carry the two volumes, 0x80 and 0x40.
    EXPECT_EQ(drive->Info->Volume[0], 0x80);
    EXPECT_EQ(drive->Info->Volume[1], 0x40);
    EXPECT_EQ(Page(Sense(0x8E, 255), 16), Page(first, 16));
    EXPECT_EQ(Page(Sense(0x4E, 255), 16),
              (Bytes{0x0E, 0x0E, 0x04, 0, 0, 0, 0, 0, 0x03, 0xFF, 0x03, 0xFF, 0, 0, 0, 0}));
    // Saved values of this page come back as zeros, unlike those of page 1, which match its
    // default.
    EXPECT_EQ(Page(Sense(0xCE, 255), 16), Bytes(16, 0));

    // A block descriptor of 2352 changes the read block length; 512 does not.
    Bytes descriptor = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
    ASSERT_EQ(Select(descriptor).SrbStatus, SRB_STATUS_SUCCESS);
    // The last two descriptor bytes, 0x0930, are 2352.
    EXPECT_EQ(drive->BlockLength, 2352);
    descriptor[10] = 0x02;
    descriptor[11] = 0x00;
    ASSERT_EQ(Select(descriptor).SrbStatus, SRB_STATUS_SUCCESS);
    // 0x0200 is 512: the select succeeds, but the earlier length stays.
    EXPECT_EQ(drive->BlockLength, 2352);
    // The sense reports block length whatever MODE SELECT set.
    ScsiRequest sense = Sense(0x01, 255);
    EXPECT_EQ((sense.Data[10] << 8 | sense.Data[11]), 2048);

    // Pages this drive does not take, and a page cut off by the list.
    ScsiRequest foreign = Select({0, 0, 0, 0, 0x1C, 0x06, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(foreign.Status(), SRB_STATUS_ERROR);
    EXPECT_EQ(foreign.SenseCode(), 0x050000);
    ScsiRequest cut = Select({0, 0, 0, 0, 0x01, 0x0A, 0x00, 0x33});
    EXPECT_EQ(cut.SrbStatus, SRB_STATUS_SUCCESS);
    // The page announced 0x0A more bytes and the list held only two, so its 0x33 is not taken and
    // the 0x05 of the first select remains.
    EXPECT_EQ(drive->ErrorRecoveryPage[3], 0x05);
}

} // namespace
