#include "firm_fixture.h"

#include <set>

using namespace driver;
using namespace drivetest;

namespace {

// Sense data without a sense: only the fixed length fields.
Bytes NoSense()
{
    Bytes b(18, 0);
    b[6] = 0x10;
    b[7] = 0x0A;
    return b;
}

class DispatchTest : public FirmTest {
protected:
    ScsiRequest Inquiry(std::size_t length, std::uint8_t target = 0, std::uint8_t lun = 0)
    {
        return Run({0x12, 0, 0, 0, static_cast<std::uint8_t>(length), 0}, length, target, lun);
    }
    std::string Text(const ScsiRequest& r, std::size_t at, std::size_t size)
    {
        return std::string(reinterpret_cast<const char*>(r.Data.data()) + at, size);
    }
    // What sg_inq makes of INQUIRY data.
    std::string Decoded(const ScsiRequest& r)
    {
        std::string file = dir + "/inquiry.hex";
        halverd::test::WriteFile(file, HexText(r.Data.data(), r.Data.size()));
        return CommandOutput("sg_inq --inhex='" + file + "' 2>&1");
    }
};

TEST_F(DispatchTest, InquiryOfTheDrivesAndTheHost)
{
    ScsiRequest full = Inquiry(96);
    EXPECT_EQ(full.SrbStatus, SRB_STATUS_SUCCESS);
    const Bytes head = {0x05, 0x80, 0x02, 0x02, 0x27, 0x00, 0x00, 0x18};
    EXPECT_EQ(Bytes(full.Data.begin(), full.Data.begin() + 8), head);
    EXPECT_EQ(Text(full, 8, 28), "KAVRIN  QORDV T0L0      3.6m");
    std::string date = Text(full, 36, 8);
    EXPECT_TRUE(std::isdigit(date[0]) && std::isdigit(date[1]) && date[2] == '/' && std::isdigit(date[4]) &&
                date[5] == '/' && std::isdigit(date[7]))
        << date;
    EXPECT_EQ(date, BuildDate());
    EXPECT_EQ(full.Data[44], 0);
    EXPECT_EQ(Text(full, 48, 5), std::string("(28)\0", 5));
    // Nothing past the 64 bytes of the answer.
    EXPECT_EQ(Bytes(full.Data.begin() + 53, full.Data.end()), Bytes(96 - 53, 0));
    std::string decoded = Decoded(full);
    EXPECT_NE(decoded.find("KAVRIN"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("QORDV T0L0"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("3.6m"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("RMB=1"), std::string::npos) << decoded;

    // 36 bytes: identity and revision only.
    ScsiRequest head36 = Inquiry(36);
    EXPECT_EQ(head36.Data.size(), 36u);
    EXPECT_EQ(Text(head36, 8, 28), "KAVRIN  QORDV T0L0      3.6m");

    // Drive 2 at target 0 LUN 2 numbers itself at byte 44.
    ScsiRequest two = Inquiry(64, 0, 2);
    EXPECT_EQ(two.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Text(two, 16, 16), "QORDV T0L2      ");
    EXPECT_EQ(two.Data[44], 2);

    // Emulated identities.
    port.Drive()->EmulationMode = 1;
    EXPECT_EQ(Text(Inquiry(64), 8, 24), "PLEXTOR CD-R   PX-W1210S");
    port.Drive()->EmulationMode = 2;
    ScsiRequest nec = Inquiry(64);
    EXPECT_EQ(Text(nec, 8, 24), "_NEC    NR-7700A        ");
    EXPECT_EQ(Text(nec, 32, 4), "3.6m");

    // The host at target 7: device type 0, no length, no drive number.
    ScsiRequest host = Inquiry(64, 7);
    EXPECT_EQ(host.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Bytes(host.Data.begin(), host.Data.begin() + 8), Bytes(8, 0));
    EXPECT_EQ(Text(host, 8, 28), "KAVRIN  QORDV HOST      3.6m");
    EXPECT_EQ(Text(host, 36, 8), BuildDate());
    EXPECT_EQ(host.Data[44], 0);
    EXPECT_EQ(Text(host, 48, 4), "(28)");
    // Anything else at target 7 finds no drive with the default parameters.
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}, 0, 7).SrbStatus, SRB_STATUS_NO_DEVICE);
}

TEST_F(DispatchTest, DriveIndexesAndTheTableEnd)
{
    struct Case { int assign; int count; int target; int lun; int index; };
    const Case cases[] = {
        {0, 3, 0, 2, 2}, {0, 3, 1, 0, 8},  {2, 8, 1, 1, 9}, {2, 7, 1, 1, 8},
        {1, 3, 2, 0, 2}, {1, 3, 0, 1, 7}, {3, 3, 6, 2, 20},
    };
    for (const Case& c : cases) {
        state.AssignMode = c.assign;
        state.DriveCount = c.count;
        EXPECT_EQ(IdToIndex(c.target, c.lun), c.index) << c.assign << " " << c.target << " " << c.lun;
    }
    // Back to the defaults for the requests below.
    state.AssignMode = 0;
    state.DriveCount = 3;
    EXPECT_EQ(Inquiry(64, 0, 3).SrbStatus, SRB_STATUS_NO_DEVICE);
    EXPECT_EQ(state.Drives[3], nullptr);

    // Target 2 LUN 7 is index 23: past the table, not executable, no sense.
    state.DriveCount = 64;
    ScsiRequest past = Run({0x00, 0, 0, 0, 0, 0}, 0, 2, 7);
    EXPECT_EQ(past.SrbStatus, SRB_STATUS_ERROR);
    EXPECT_EQ(past.SenseCode(), 0);
    ScsiRequest last = Inquiry(64, 2, 6);
    EXPECT_EQ(last.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(last.Data[44], 22);
    ASSERT_NE(state.Drives[22], nullptr);
    EXPECT_EQ(state.Drives[22]->Index, 22);
}

TEST_F(DispatchTest, SenseStaysUntilTheNextCommand)
{
    // An empty drive: TEST UNIT READY fails with no medium, with sense in the request.
    ScsiRequest tur = Run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(tur.SrbStatus, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID);
    EXPECT_EQ(tur.ScsiStatus, 2);   // the sense key, not CHECK CONDITION
    EXPECT_EQ(tur.SenseCode(), SENSE_NO_MEDIUM);
    EXPECT_EQ(tur.Sense[16], 0);    // never more than 16 sense bytes

    for (int i = 0; i < 2; ++i) {
        ScsiRequest sense = Run({0x03, 0, 0, 0, 18, 0}, 18);
        EXPECT_EQ(sense.SrbStatus, SRB_STATUS_SUCCESS | SRB_STATUS_AUTOSENSE_VALID);
        const Bytes expected = {0x70, 0, 0x02, 0, 0, 0, 0x10, 0x0A, 0, 0, 0, 0, 0x3A, 0, 0, 0, 0, 0};
        EXPECT_EQ(sense.Data, expected);
        std::string decoded = CommandOutput("sg_decode_sense " + HexText(sense.Data.data(), 18) + " 2>&1");
        EXPECT_NE(decoded.find("Not Ready"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("Medium not present"), std::string::npos) << decoded;
    }
    // Another command clears it.
    EXPECT_EQ(Inquiry(36).SrbStatus, SRB_STATUS_SUCCESS);
    ScsiRequest clean = Run({0x03, 0, 0, 0, 18, 0}, 18);
    EXPECT_EQ(clean.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(clean.Data, NoSense());

    // A short sense buffer and a short REQUEST SENSE get what fits.
    ScsiRequest small({0x00, 0, 0, 0, 0, 0}, 0);
    small.SenseInfoBufferLength = 8;
    Run(small);
    ScsiRequest eight = Run(small);
    EXPECT_EQ(eight.Sense[2], 2);
    EXPECT_EQ(eight.Sense[12], 0);
    ScsiRequest four({0x03, 0, 0, 0, 4, 0}, 4);
    EXPECT_EQ(Run(four).Data, Bytes({0x70, 0, 0x02, 0}));
    // An answer shorter than the buffer leaves the rest as it was.
    ScsiRequest wide({0x03, 0, 0, 0, 24, 0}, 0);
    wide.Data.assign(24, 0xEE);
    ScsiRequest answered = Run(wide);
    EXPECT_EQ(answered.Data[0], 0x70);
    EXPECT_EQ(answered.Data[17], 0);
    EXPECT_EQ(Bytes(answered.Data.begin() + 18, answered.Data.end()), Bytes(6, 0xEE));
}

TEST_F(DispatchTest, OperationCodesOutsideTheTable)
{
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}).SenseCode(), SENSE_NO_MEDIUM);
    // Outside the table: failure and no sense; the earlier sense is gone too.
    ScsiRequest unknown = Run({0x5E, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    EXPECT_EQ(unknown.SrbStatus, SRB_STATUS_ERROR);
    EXPECT_EQ(unknown.ScsiStatus, 0);
    EXPECT_EQ(Run({0x03, 0, 0, 0, 18, 0}, 18).Data, NoSense());
    // Do-nothing commands succeed even without a disc.
    for (std::uint8_t op : {0x01, 0x0B, 0x1D})
        EXPECT_EQ(Run({op, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS) << int(op);

    // A command the drive does not take reports an invalid operation code.
    VDrive* drive = port.Drive();
    Srb srb;
    srb.Cdb[0] = 0x15;
    std::uint8_t sense[18] = {};
    srb.SenseInfoBuffer = sense;
    srb.SenseInfoBufferLength = 18;
    ASSERT_TRUE(drive->Begin(&srb));
    EXPECT_EQ(Unsupported(*drive), SRB_STATUS_ERROR);
    drive->Srb = nullptr;
    EXPECT_EQ(drive->SenseCode, SENSE_INVALID_COMMAND);
    EXPECT_EQ(srb.ScsiStatus, 5);
    EXPECT_EQ(sense[12], 0x20);
}

TEST_F(DispatchTest, WhileWritingOnlyTheWritingCommandsRun)
{
    VDrive* drive = port.Drive();
    drive->wTrack = &drive->Disc.Tracks[0];
    ScsiRequest read = Run({0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0}, 2048);
    EXPECT_EQ(read.SrbStatus, SRB_STATUS_ERROR);   // no sense goes with the refusal
    EXPECT_EQ(read.SenseCode(), 0);
    ScsiRequest sense = Run({0x03, 0, 0, 0, 18, 0}, 18);
    EXPECT_EQ(sense.Data[2], 6);
    EXPECT_EQ(sense.Data[12], 0x2E);
    // The writing commands are not refused.
    EXPECT_NE(Run({0x00, 0, 0, 0, 0, 0}).SenseCode(), SENSE_WRITING);
    EXPECT_NE(Run({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048).SenseCode(), SENSE_WRITING);
    EXPECT_EQ(Inquiry(36).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Run({0x1B, 0, 0, 0, 0x02, 0}).SrbStatus, SRB_STATUS_ERROR);
    drive->wTrack = nullptr;
}

// The table's attributes of every operation code: the commands taken while writing
// (READ DISC INFORMATION and CLOSE TRACK/SESSION among them, so that a track whose
// writer died can be closed), those the NT frame completes at once, the plain reads
// it serves on the caller's thread, and the vendor ones the trace limit skips.
TEST(CommandTable, AttributesOfEveryOperationCode)
{
    const std::set<int> whileWriting = {0x1A, 0x5A, 0x2A, 0xAA, 0x35, 0x03, 0x12, 0x52, 0x5C,
                                        0xE8, 0xE9, 0x00, 0x51, 0x5B};
    for (int opcode = 0; opcode < 256; ++opcode) {
        std::uint8_t a = CommandAttributes(static_cast<std::uint8_t>(opcode));
        EXPECT_EQ((a & CMD_WHILE_WRITING) != 0, whileWriting.count(opcode) == 1) << std::hex << opcode;
        EXPECT_EQ((a & CMD_AT_ONCE) != 0, opcode <= 0x12 && opcode != 0x08) << std::hex << opcode;
        EXPECT_EQ((a & CMD_UNTRACED) != 0, opcode >= 0xC0) << std::hex << opcode;
        EXPECT_EQ((a & CMD_PLAIN_READ) != 0, opcode == 0x08 || opcode == 0x28 || opcode == 0xA8) << std::hex << opcode;
    }
}

TEST_F(DispatchTest, ReadinessThroughTheDispatcher)
{
    VDrive* drive = port.Drive();
    ASSERT_TRUE(drive->Load(Win(MakeDataDisc(dir + "/Ready")).c_str()));
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}).SenseCode(), SENSE_BECOMING_READY);
    clock->Advance(2000);
    ScsiRequest changed = Run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(changed.SrbStatus, SRB_STATUS_ERROR | SRB_STATUS_AUTOSENSE_VALID);
    EXPECT_EQ(changed.SenseCode(), SENSE_MEDIUM_CHANGED);
    ScsiRequest ready = Run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(ready.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Bytes(ready.Sense.begin(), ready.Sense.end()), NoSense());
    EXPECT_EQ(ready.ScsiStatus, 0);
    // A bus reset is reported once by every drive made so far.
    port.Drive(0, 1);
    EXPECT_EQ(FirmReset(), 1);
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}).SenseCode(), SENSE_POWER_ON_RESET);
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(Run({0x00, 0, 0, 0, 0, 0}, 0, 0, 1).SenseCode(), SENSE_NO_MEDIUM);
    EXPECT_EQ(FirmOpen(), 1);
}

TEST_F(DispatchTest, BusyDriveRefusesASecondRequest)
{
    VDrive* drive = port.Drive();
    Srb current;
    ASSERT_TRUE(drive->Begin(&current));
    ScsiRequest second = Run({0x12, 0, 0, 0, 36, 0}, 36);
    EXPECT_EQ(second.SrbStatus, SRB_STATUS_ERROR);
    EXPECT_EQ(second.Data, Bytes(36, 0));
    drive->Srb = nullptr;
    EXPECT_EQ(Run({0x12, 0, 0, 0, 36, 0}, 36).SrbStatus, SRB_STATUS_SUCCESS);
}

TEST_F(DispatchTest, CommandTraceStopsAtItsLimit)
{
    CaptureTrace();
    state.PrintfEnabled = 0;
    state.TraceLimit = 3;
    Run({0x00, 0, 0, 0, 0, 0});
    Run({0x12, 0, 0, 0, 36, 0}, 36);
    Run({0x12, 0, 0, 0, 36, 0}, 36, 0, 1);   // target 0 too
    EXPECT_EQ(state.TraceCount, 3);
    EXPECT_EQ(state.TraceLimit, 0);
    Run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(state.TraceCount, 3);
    EXPECT_EQ(state.TraceOn, 0);
    EXPECT_NE(trace.find("Trace: Drive=0, Cdb=00 00 00 00 00 00"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Trace: Drive=0, Cdb=12 00 00 00 24 00"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Qordv0->TestUnitReady: Result=04, SenseCode=023A00"), std::string::npos) << trace;
}

} // namespace
