// The command builders: CDB bytes, CDB length, direction and transfer length for
// ATAPI and SCSI devices, the MMC-only refusals and the pending form.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "scsi/aspicommands.h"
#include "drive_fixture.h"

using platform::scsi::Direction;

namespace {

using namespace drivetest;

// One builder call with the bytes it must produce on each kind of device. The same call runs once
// against the ATAPI master and once against the SCSI device, so the two vectors show where the
// forms differ. Read, for example, becomes the 12-byte 0xA8 on ATAPI and the 10-byte 0x28 on SCSI.
struct Row {
    const char* name;
    std::function<int(std::uint16_t, std::uint8_t*)> call;
    std::vector<std::uint8_t> atapi;    // 12-byte form
    std::vector<std::uint8_t> scsi;     // for the SCSI device at LUN 1
    // CDB length the device must report for the SCSI form, checked apart from the bytes because
    // ExpectSent compares only as many bytes as the vector holds.
    int scsiLength;
    Direction dir;
    // Transfer length in bytes. Zero makes ExpectSent expect Direction::None whatever dir says.
    std::uint32_t length;
};

// Commands answer 0 or a check condition here; only what reached the device counts.
const std::vector<Row>& Rows()
{
    // Multi-byte fields are big-endian: a length of 300 is 0x012C and shows as 0x01, 0x2C, and 796
    // is 0x031C. In the SCSI column a 0x20 in byte 1 is LUN 1 shifted into the top three bits (1
    // << 5). Some commands carry it and others leave it clear, so each row spells out its own byte
    // 1.
    static const std::vector<Row> rows = {
        {"TestReady", [](auto id, auto*) { return AspiTestReady(id); },
         {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x20, 0, 0, 0, 0}, 6, Direction::None, 0},
        {"Inquiry", [](auto id, auto* d) { return AspiInquiry(id, d, 96); },
         {0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0}, {0x12, 0, 0, 0, 96, 0}, 6, Direction::In, 96},
        {"MechanismStatus", [](auto id, auto* d) { return AspiMechanismStatus(id, d, 0x108); },
         {0xBD, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x08, 0, 0}, {0xBD, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x08, 0, 0}, 12,
         Direction::In, 0x108},
        {"SetCdSpeed", [](auto id, auto*) { return AspiSetCdSpeed(id, 0x1B90, 0xFFFF); },
         {0xBB, 0, 0x1B, 0x90, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {0xBB, 0, 0x1B, 0x90, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 12,
         Direction::None, 0},
        {"ModeSense", [](auto id, auto* d) { return AspiModeSense(id, 0x2A, d, 300); },
         {0x5A, 0, 0x2A, 0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0}, {0x1A, 0x20, 0x2A, 0, 0xFF, 0}, 6, Direction::In, 300},
        {"ModeSense10", [](auto id, auto* d) { return AspiModeSense10(id, 0xAA, d, 300); },
         {0x5A, 0, 0xAA, 0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0}, {0x5A, 0x20, 0xAA, 0, 0, 0, 0, 0x01, 0x2C, 0, 0, 0}, 12,
         Direction::In, 300},
        {"Blank", [](auto id, auto*) { return AspiBlank(id, 0x11, -1); },
         {0xA1, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, {0xA1, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
         12, Direction::None, 0},
        {"Read", [](auto id, auto* d) { return AspiRead(id, 0x01020304, 2, d, 4096); },
         {0xA8, 0, 1, 2, 3, 4, 0, 0, 0, 2, 0, 0}, {0x28, 0x20, 1, 2, 3, 4, 0, 0, 2, 0}, 10, Direction::In, 4096},
        {"ReadCdda", [](auto id, auto* d) { return AspiReadCdda(id, 16, 0x010203, d, 2352, 5); },
         {0xBE, 0x04, 0, 0, 0, 16, 1, 2, 3, 0x10, 0, 0}, {0xBE, 0x04, 0, 0, 0, 16, 1, 2, 3, 0x10, 0, 0}, 12,
         Direction::In, 2352},
        {"ReadCd", [](auto id, auto* d) { return AspiReadCd(id, 2, 0, 16, 1, d, 2352); },
         {0xBE, 0x08, 0, 0, 0, 16, 0, 0, 1, 0x10, 0, 0}, {0xBE, 0x28, 0, 0, 0, 16, 0, 0, 1, 0x10, 0, 0}, 12,
         Direction::In, 2352},
        {"ReadCdRaw", [](auto id, auto* d) {
             // The first byte is left 0x00 here while both expected forms start with 0xBE, so the
             // row also proves that the builder supplies the opcode itself. The other eleven bytes
             // must pass through unchanged, even for the device at LUN 1.
             const std::uint8_t cdb[12] = {0x00, 0x04, 0, 0, 0, 9, 0, 0, 1, 0xF8, 0x01, 0};
             return AspiReadCdRaw(id, cdb, d, 2448);
         },
         {0xBE, 0x04, 0, 0, 0, 9, 0, 0, 1, 0xF8, 0x01, 0}, {0xBE, 0x04, 0, 0, 0, 9, 0, 0, 1, 0xF8, 0x01, 0}, 12,
         Direction::In, 2448},
        {"ReadTocFormat0", [](auto id, auto* d) { return AspiReadToc(id, 1, 0, d, 796); },
         {0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x1C, 0x00, 0, 0}, {0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x1C, 0x00}, 10,
         Direction::In, 796},
        {"ReadTocFormat2", [](auto id, auto* d) { return AspiReadToc(id, 1, 2, d, 100); },
         {0x43, 0x02, 0, 0, 0, 0, 1, 0, 100, 0x80, 0, 0}, {0x43, 0x02, 0, 0, 0, 0, 1, 0, 100, 0x80}, 10, Direction::In,
         100},
        {"ReadTocFormat5", [](auto id, auto* d) { return AspiReadToc(id, 0, 5, d, 100); },
         {0x43, 0, 5, 0, 0, 0, 0, 0, 100, 0, 0, 0}, {0x43, 0, 5, 0, 0, 0, 0, 0, 100, 0}, 10, Direction::In, 100},
        {"ReadDiscInformation", [](auto id, auto* d) { return AspiReadDiscInformation(id, d); },
         {0x51, 0, 0, 0, 0, 0, 0, 0, 162, 0, 0, 0}, {0x51, 0x20, 0, 0, 0, 0, 0, 0, 162, 0}, 10, Direction::In, 162},
        {"ReadTrackInformation", [](auto id, auto* d) { return AspiReadTrackInformation(id, 255, d); },
         {0x52, 0x01, 0, 0, 0, 255, 0, 0, 28, 0, 0, 0}, {0x52, 0x21, 0, 0, 0, 255, 0, 0, 28, 0}, 10, Direction::In, 28},
        {"SendCueSheet", [](auto id, auto* d) { return AspiSendCueSheet(id, d, 0x10203); },
         {0x5D, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0}, {0x5D, 0, 0, 0, 0, 0, 1, 2, 3, 0}, 10, Direction::Out, 0x10203},
        {"ReserveTrack", [](auto id, auto*) { return AspiReserveTrack(id, 0x01020304); },
         {0x53, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0}, {0x53, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0}, 12, Direction::None, 0},
        {"Write", [](auto id, auto* d) { return AspiWrite(id, 100, 3, d, 6144); },
         {0xAA, 0, 0, 0, 0, 100, 0, 0, 0, 3, 0, 0}, {0x2A, 0, 0, 0, 0, 100, 0, 0, 3, 0}, 10, Direction::Out, 6144},
        {"ReadBufferCapacity", [](auto id, auto* d) { return AspiReadBufferCapacity(id, d, 12, 5); },
         {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0}, {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 10, Direction::In, 12},
        {"SynchronizeCache", [](auto id, auto*) { return AspiSynchronizeCache(id, true); },
         {0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x35, 0x22, 0, 0, 0, 0, 0, 0, 0, 0}, 10, Direction::None, 0},
        {"PlayAudio", [](auto id, auto*) { return AspiPlayAudio(id, 0x0102, 0x0304); },
         {0xA5, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0}, {0x45, 0x20, 0, 0, 1, 2, 0, 3, 4, 0}, 10, Direction::None, 0},
        {"StopPlay", [](auto id, auto*) { return AspiStopPlay(id); },
         {0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, Direction::None, 0},
        {"Resume", [](auto id, auto*) { return AspiPauseResume(id, true); },
         {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 10, Direction::None, 0},
        {"Eject", [](auto id, auto*) { return AspiEject(id); },
         {0x1B, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, {0x1B, 0x20, 0, 0, 2, 0}, 6, Direction::None, 0},
        {"Load", [](auto id, auto*) { return AspiLoad(id); },
         {0x1B, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, {0x1B, 0x20, 0, 0, 3, 0}, 6, Direction::None, 0},
        {"Prevent", [](auto id, auto*) { return AspiPreventAllow(id, true); },
         {0x1E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {0x1E, 0x20, 0, 0, 1, 0}, 6, Direction::None, 0},
        {"AllowRemoval", [](auto id, auto*) { return AspiAllowRemoval(id); },
         {0x1E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x1E, 0x20, 0, 0, 0, 0}, 6, Direction::None, 0},
        {"ReadSubChannel", [](auto id, auto* d) { return AspiReadSubChannel(id, true, true, 3, 7, d, 24); },
         {0x42, 0x02, 0x40, 3, 0, 0, 7, 0, 24, 0, 0, 0}, {0x42, 0x02, 0x40, 3, 0, 0, 7, 0, 24, 0}, 10, Direction::In,
         24},
        {"CloseTrack", [](auto id, auto*) { return AspiCloseTrack(id, 4); },
         {0x5B, 0, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0}, {0x5B, 0, 1, 0, 0, 4, 0, 0, 0, 0}, 10, Direction::None, 0},
        {"CloseSession", [](auto id, auto*) { return AspiCloseSession(id); },
         {0x5B, 0x01, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 10, Direction::None, 0},
    };
    return rows;
}

// Adds a second MMC device at a nonzero LUN to the drives of DriveTest, so that LUN bits in a CDB
// become visible; at LUN 0 they would be zero and a builder that dropped them would still pass.
class CommandTest : public DriveTest {
protected:
    // The new device gets its mode page and its place on the adapter before Reopen, and the
    // opcodes are accepted last, once both devices are set up.
    void SetUp() override
    {
        DriveTest::SetUp();
        // An MMC device on the SCSI adapter, at LUN 1.
        lunDevice.SetModePage(0x2A, Page2A{}.Bytes(true));
        hba.Add(&lunDevice, 5, 1);
        Reopen();
        // The test device answers an opcode it does not know with sense 05/20/00, and Accept turns
        // that into a plain success without data. Opcodes such as 0x12, 0x43, 0x5A and 0xA8 are
        // not listed because the device has its own handler for them.
        for (ScsiTestDevice* d : {&master, &lunDevice})
            for (std::uint8_t op : {0x1B, 0x1E, 0x35, 0x42, 0x45, 0x4B, 0x4E, 0x51, 0x52, 0x53, 0x5B, 0x5C, 0x5D, 0xA1,
                                    0xA5, 0xAA, 0x2A, 0xBB, 0xBD, 0xBE, 0xD8})
                d->Accept(op);
    }
    ScsiTestDevice lunDevice{"HALTEST", "LUN ONE"};
    // The digits after the first are adapter 2, target 5 and LUN 1, matching the target and LUN
    // given to hba.Add in SetUp.
    static constexpr std::uint16_t kLun = 0x5251;
};

// Compares the device's record of its latest command with the expected one. The device overwrites
// that record on each command, so this has to run straight after the call under test, before
// anything else is sent to the same device.
void ExpectSent(const ScsiTestDevice& d, const std::vector<std::uint8_t>& cdb, int cdbLength, Direction dir,
                std::uint32_t length, const char* name)
{
    auto last = d.LastCdb();
    // Only the leading cdb.size() bytes are compared, so a 6-byte expectation says nothing about
    // the rest of the stored CDB. The vector must not be longer than that fixed-size array.
    EXPECT_EQ(std::vector<std::uint8_t>(last.begin(), last.begin() + cdb.size()), cdb) << name;
    EXPECT_EQ(d.LastCdbLength(), cdbLength) << name;
    // A command without data has no direction, so a zero length overrides the dir of the row.
    EXPECT_EQ(d.LastDirection(), length ? dir : Direction::None) << name;
    EXPECT_EQ(d.LastLength(), length) << name;
}

} // namespace

TEST_F(CommandTest, EachBuilderWritesItsCommandForAtapiAndScsiDevices)
{
    // 0x20000 is 131072 bytes, more than the largest transfer in the table, the cue sheet of
    // 0x10203 (66051) bytes, which the device copies out of this buffer.
    std::vector<std::uint8_t> data(0x20000, 0);
    for (const Row& row : Rows()) {
        // The result is dropped on purpose: Read at block 0x01020304 lies beyond the disc and TOC
        // formats 2 and 5 are refused by the test device. The CDB is recorded before the device
        // decides on its answer, so the check still works.
        row.call(kMaster, data.data());
        ExpectSent(master, row.atapi, 12, row.dir, row.length, row.name);
        row.call(kLun, data.data());
        // The 6-byte MODE SENSE clips its length to 255.
        std::uint32_t scsiLength = std::string(row.name) == "ModeSense" ? 255 : row.length;
        // Only the SCSI MODE SENSE row differs in length: it asks for 300 bytes but the single
        // length byte holds at most 255, so 0xFF is in the CDB and 255 is the transfer length.
        ExpectSent(lunDevice, row.scsi, row.scsiLength, row.dir, scsiLength, row.name);
    }
}

// CDB and transfer length are checked together, since a builder that clipped only one of them
// would let the device and the host disagree on the size of the transfer.
TEST_F(CommandTest, InquiryAndSixByteModeSenseClipTheLengthButTenByteDoesNot)
{
    std::vector<std::uint8_t> data(600, 0);
    AspiInquiry(kLun, data.data(), 600);
    EXPECT_EQ(lunDevice.LastCdb()[4], 255);
    EXPECT_EQ(lunDevice.LastLength(), 255u);
    AspiModeSense6(kLun, 0x2A, data.data(), 600);
    EXPECT_EQ(lunDevice.LastCdb()[4], 255);
    EXPECT_EQ(lunDevice.LastLength(), 255u);
    AspiModeSense10(kLun, 0x2A, data.data(), 600);
    // Bytes 7 and 8 form a 16-bit big-endian length: 600 is 0x0258, so 0x02 << 8 | 0x58 gives 600
    // again.
    EXPECT_EQ(lunDevice.LastCdb()[7] << 8 | lunDevice.LastCdb()[8], 600);
    EXPECT_EQ(lunDevice.LastLength(), 600u);
}

TEST_F(CommandTest, MmcOnlyBuildersRefuseAPlainScsiDeviceWithoutARequest)
{
    std::uint8_t data[200] = {};
    AspiGetDriveType(kScsiCdrom);    // made and classified first
    // Taken after classification, so commands sent to identify the drive are already counted and
    // cannot be mistaken for one sent by a refused builder.
    int before = static_cast<int>(scsiCdrom.Opcodes().size());
    EXPECT_EQ(AspiReadDiscInformation(kScsiCdrom, data), ASPI_ILLEGAL_PARAMETER);
    EXPECT_EQ(AspiReadTrackInformation(kScsiCdrom, 1, data), ASPI_ILLEGAL_PARAMETER);
    EXPECT_EQ(AspiSetCdSpeed(kScsiCdrom, 0xFFFF, 0xFFFF), ASPI_ILLEGAL_PARAMETER);
    // An unchanged count proves the refusal came from the host side. Had a request gone out, the
    // device would have recorded its opcode even when rejecting it.
    EXPECT_EQ(static_cast<int>(scsiCdrom.Opcodes().size()), before);
    // Audio goes to such a device as the vendor CD-DA read.
    scsiCdrom.Accept(0xD8);
    // Block 0x10 lands in byte 5, the count 2 in byte 9 and the last argument, 7, in byte 10. The
    // 0xBE form in the table takes the same last argument, 5 there, and shows no trace of it.
    AspiReadCdda(kScsiCdrom, 0x10, 2, data, 200, 7);
    const std::vector<std::uint8_t> vendor = {0xD8, 0x20, 0, 0, 0, 0x10, 0, 0, 0, 2, 7, 0};
    ExpectSent(scsiCdrom, vendor, 12, Direction::In, 200, "ReadCdda");
}

TEST_F(CommandTest, WriteMarksTheVendorRecorderOnlyWhenBlocksAreSent)
{
    extra.Accept(0x2A);
    AddExtra("TEAC", "CD-R55S", 6);
    ScsiTestDevice& teac = extra;
    std::uint8_t data[4096] = {};
    // The checks below depend on the drive being recognised as this model, so the test stops here
    // if it is not.
    ASSERT_EQ(AspiGetDriveType(0x5260), 0x0501);
    AspiWrite(0x5260, 10, 2, data, sizeof data);
    // Byte 9 is the last byte of the 10-byte CDB. It is 0x80 for two blocks and must fall back to
    // 0 for the empty write below.
    EXPECT_EQ(teac.LastCdb()[9], 0x80);
    AspiWrite(0x5260, 10, 0, data, 0);
    EXPECT_EQ(teac.LastCdb()[9], 0);
    // The same two-block write to a drive of another model is the control: its last byte stays 0.
    AspiWrite(kLun, 10, 2, data, sizeof data);
    EXPECT_EQ(lunDevice.LastCdb()[9], 0);
}

TEST_F(CommandTest, ThePendingFormReturnsTheBusyBlockForTheCallerToWaitFor)
{
    // Starts as a value that is no usable address. The call has to replace it, because the lines
    // below read through the pointer.
    AspiPacket* pending = reinterpret_cast<AspiPacket*>(1);
    // With a pending pointer the 0 means only that the command was started; its outcome comes from
    // AspiWait.
    ASSERT_EQ(AspiTestReady(kMaster, &pending), 0);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->TimeOut, 15000u);
    EXPECT_EQ(AspiWait(pending, 10), 0);

    // An empty image means no disc, so the device answers TEST UNIT READY with a check condition.
    // Starting the command still returns 0, and the failure shows only in the wait, as 2, with
    // sense key 2, ASC 3A and ASCQ 00.
    slave.SetImage({});
    ASSERT_EQ(AspiTestReady(kSlave, &pending), 0);
    EXPECT_EQ(AspiWait(pending, 10), 2);
    EXPECT_EQ(AspiSenseCode(), 0x023A00u);
}

// A disc that spins up is read once it is ready; a read handed back pending, or a
// drive without a disc, is not waited for.
TEST_F(DriveTest, AReadOfADiscBecomingReadyWaitsForIt)
{
    std::uint8_t block[2048] = {};
    const std::uint8_t read = 0xA8;   // the ATAPI drive's READ(12)
    // Counts are compared with a fresh baseline, so reads made earlier do not matter.
    int asked = master.Count(read);
    // The first three reads fail with sense 02/04/01, becoming ready, and the fourth finds the
    // queue empty and reads the disc. That makes the four reads expected below.
    master.QueueSense(read, 0x020401, 3);
    EXPECT_EQ(AspiReadData(kMaster, 1, 1, block), 0);
    EXPECT_EQ(master.Count(read), asked + 4);

    asked = master.Count(read);
    // Sense 02/3A/00 means no medium. Waiting would not help, so exactly one read may reach the
    // drive.
    master.QueueSense(read, 0x023A00);
    EXPECT_NE(AspiReadData(kMaster, 1, 1, block), 0);
    EXPECT_EQ(master.Count(read), asked + 1);
}
