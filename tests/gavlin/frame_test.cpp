// The 9x adapter frame hosted in the test process over the port stand-in: the
// settings string, the INI file, the 9x status of a request, and the requests of the
// system (shutdown, device removal) and of the port.
#include "gavlin_fixture.h"

#include "driver/drive_fixture.h"
#include "platform/clock.h"

namespace {

using namespace gavlintest;

// The value comes from the word of the string that carries the key: "DriveCount=5" gives 5, a bare
// "PowerControl" gives 1, and a key that is nowhere gives 0. A caller therefore can't tell
// "DriveCount=0" from a missing DriveCount. Case is ignored here, unlike in the INI file below.
TEST(GavlinSettings, ArgumentString)
{
    struct Case {
        const char* arguments;
        const char* key;
        int value;
    };
    const Case cases[] = {
        {"DriveCount=0 AssignMode=2", "DriveCount", 0},
        {"DriveCount=0 AssignMode=2", "AssignMode", 2},
        {"DriveCount=5 PowerControl", "DriveCount", 5},
        {"DriveCount=5 PowerControl", "PowerControl", 1},
        {"drivecount=4", "DriveCount", 4},
        {"DriveCount=5", "PowerControl", 0},
        {"", "DriveCount", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gavlin::ArgumentValue(c.arguments, c.key), c.value) << c.arguments << " " << c.key;
}

// Section headings play no part in the search, but the case of a key does: "serialreportlevel"
// finds the 5 under [Other], while "SerialReportLevel" passes over it and takes 2, the first of
// its own two lines.
TEST(GavlinSettings, IniKeysAnywhereCaseIncludedFirstLineWins)
{
    halverd::test::TestRoots roots;
    std::string ini = gavlin::IniPath();
    EXPECT_EQ(gavlin::IniNumber(ini, "SerialReportLevel"), 0);  // no file yet
    WriteIni("[Other]\r\nserialreportlevel=5\r\nBeepReportLevel=1\r\n[Report]\r\nSerialReportLevel=2\r\n"
             "SerialReportLevel=3\r\nFileReportFile=report.txt\r\nSerialReportLevelX=9\r\n\x1A"
             "TraceCount=7\r\n");
    EXPECT_EQ(gavlin::IniNumber(ini, "SerialReportLevel"), 2);
    EXPECT_EQ(gavlin::IniNumber(ini, "BeepReportLevel"), 1);
    EXPECT_EQ(gavlin::IniNumber(ini, "serialreportlevel"), 5);
    EXPECT_EQ(gavlin::IniText(ini, "FileReportFile"), "report.txt");
    EXPECT_EQ(gavlin::IniNumber(ini, "TraceCount"), 0);  // behind the end-of-file byte
    // The key has to match the whole name before the equals sign; a mere beginning of
    // SerialReportLevel finds nothing and gives 0.
    EXPECT_EQ(gavlin::IniNumber(ini, "Serial"), 0);
}

TEST_F(GavlinFrameTest, RequestsOffTheDrivesEndInAnErrorWithTheHostDataFilled)
{
    WriteIni("BcdAddressMode=1\r\n");
    Start();
    EXPECT_EQ(driver::State().BcdAddressMode, 1);
    const std::vector<std::uint8_t> inquiry = {0x12, 0, 0, 0, 36, 0};
    // Send hands over a zeroed buffer, so one byte other than 0 is enough to prove that target 7
    // was answered with data although the status is an error.
    Answer host = Send(inquiry, 36, 7, 0);
    EXPECT_EQ(host.srbStatus, driver::SRB_STATUS_ERROR);
    EXPECT_NE(host.data, std::vector<std::uint8_t>(36, 0)) << "the host's data is filled all the same";
    // Target 1 LUN 0 is no drive under AssignMode 0.
    EXPECT_EQ(Send({0, 0, 0, 0, 0, 0}, 0, 1, 0).srbStatus, driver::SRB_STATUS_ERROR);
    // LUN 2 of the same target answers below, so it is the LUN number 5 that makes this request
    // fail, not the target.
    EXPECT_EQ(Send(inquiry, 36, 0, 5).srbStatus, driver::SRB_STATUS_ERROR);
    Answer drive = Send(inquiry, 36, 0, 2);
    EXPECT_EQ(drive.srbStatus, driver::SRB_STATUS_SUCCESS);
    // The vendor name of a standard INQUIRY answer starts at byte 8 and is padded to eight bytes;
    // only its six letters are compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(drive.data.data()) + 8, 6), "KAVRIN");
}

TEST_F(GavlinFrameTest, DriveCountComesFromTheAdapterSettings)
{
    // The settings have to be in the registry before Start, because the drive count is already
    // checked right after it. No INI file is written here, which is why BcdAddressMode stays 0.
    SetAdapterSettings("DriveCount=2 AssignMode=0");
    Start();
    EXPECT_EQ(driver::State().DriveCount, 2);
    EXPECT_EQ(driver::State().BcdAddressMode, 0);
    const std::vector<std::uint8_t> inquiry = {0x12, 0, 0, 0, 36, 0};
    // LUNs count from 0, so with two drives LUN 1 is the last that answers and LUN 2 is already
    // off the end.
    EXPECT_EQ(Send(inquiry, 36, 0, 1).srbStatus, driver::SRB_STATUS_SUCCESS);
    EXPECT_EQ(Send(inquiry, 36, 0, 2).srbStatus, driver::SRB_STATUS_ERROR);
}

TEST_F(GavlinFrameTest, TheLongFormOfTheDataRegistersTheControlRoutineThePortAsks)
{
    for (bool powerControl : {true, false}) {
        SetAdapterSettings(powerControl ? "DriveCount=2 PowerControl" : "DriveCount=2");
        Start();
        // With PowerControl the routine answers for five kinds of control and supports the first
        // three. Without it no routine is registered, so the list is empty rather than five times
        // false.
        EXPECT_EQ(port::SupportedAdapterControls(),
                  powerControl ? (std::vector<bool>{true, true, true, false, false}) : std::vector<bool>{});
        // Each turn needs its own start, so the adapter is unloaded by hand. Clearing started_
        // keeps the fixture's destructor from unloading it a second time.
        gavlin::GavlinUnload();
        started_ = false;
        EXPECT_TRUE(port::SupportedAdapterControls().empty());
    }
}

} // namespace

namespace {

using namespace gavlintest;

// The parameter is the function code of the request block; both codes have to lead to the same end
// and differ only in the first trace line.
class GavlinSystemTest : public GavlinFrameTest, public ::testing::WithParamInterface<std::uint8_t> {};

INSTANTIATE_TEST_SUITE_P(ShutdownAndRemoval, GavlinSystemTest,
                         ::testing::Values(driver::SRB_FUNCTION_SHUTDOWN, driver::SRB_FUNCTION_REMOVE_DEVICE));

TEST_P(GavlinSystemTest, UnloadsEveryDiscAndEndsTheRequestsWithABusReset)
{
    WriteIni("EnablePrintf=1\r\n");
    Start();
    std::string alpha = drivetest::Win(drivetest::MakeDataDisc(roots.scratch() + "/Alpha"));
    std::string beta = drivetest::Win(drivetest::MakeDataDisc(roots.scratch() + "/Beta"));
    ASSERT_EQ(WriteRecord(1, Record(0x02, [&](VDriveInfo& i) { i.SetPath(alpha); })).srbStatus,
              driver::SRB_STATUS_SUCCESS);
    ASSERT_EQ(WriteRecord(2, Record(0x02, [&](VDriveInfo& i) { i.SetPath(beta); })).srbStatus,
              driver::SRB_STATUS_SUCCESS);
    ASSERT_TRUE(ReadRecord(1).Status & VDriveInfo::STATUS_LOADED);
    // Capturing starts after both mounts, since a mount unloads the drive first and would leave
    // Unload lines of its own in the trace.
    CaptureTrace();
    // The function code alone carries this request: no command bytes and no data. It is addressed
    // to LUN 0, yet the discs in drives 1 and 2 have to go, so it acts on the whole adapter.
    Answer a = Send({}, 0, 0, 0, nullptr, GetParam());
    EXPECT_EQ(a.srbStatus, driver::SRB_STATUS_BUS_RESET);
    EXPECT_TRUE(Traced(GetParam() == driver::SRB_FUNCTION_SHUTDOWN ? ") Shutdown\n" : ") Remove device\n")) << trace;
    EXPECT_TRUE(Traced(") QuarnShutdown\n")) << trace;
    EXPECT_TRUE(Traced("Drive1->Unload: File=")) << trace;
    EXPECT_TRUE(Traced("Drive2->Unload: File=")) << trace;
    for (std::uint8_t lun : {1, 2}) {
        EXPECT_FALSE(ReadRecord(lun).Status & VDriveInfo::STATUS_LOADED) << int(lun);
        // The record and the SCSI side have to agree: TEST UNIT READY gives sense key 2, not
        // ready, in the low half of byte 2, and code 3A, medium not present, in byte 12.
        Answer ready = Send({0, 0, 0, 0, 0, 0}, 0, 0, lun);
        EXPECT_EQ(ready.sense[2] & 0x0F, 0x02);
        EXPECT_EQ(ready.sense[12], 0x3A);
    }
    // The adapter takes the next request as before.
    EXPECT_EQ(WriteRecord(1, Record(0x02, [&](VDriveInfo& i) { i.SetPath(alpha); })).srbStatus,
              driver::SRB_STATUS_SUCCESS);
}

TEST_F(GavlinFrameTest, RoutinesThePortNeverCallsStillTrace)
{
    WriteIni("EnablePrintf=1\r\n");
    Start();
    CaptureTrace();
    // A zeroed block with the strictest alignment serves as the extension argument, so the calls
    // don't depend on the extension of the running adapter.
    std::vector<std::max_align_t> extension(4);
    gavlin::QuarnTimer(extension.data());
    gavlin::QuarnDmaStarted(extension.data());
    EXPECT_TRUE(gavlin::QuarnInterrupt(extension.data()));
    // The whole trace is compared, so each routine may write its one line and nothing else, in the
    // order of the calls.
    EXPECT_EQ(trace, "     QuarnTimer\n     QuarnDmaStarted\n     QuarnInterrupt\n");
}

TEST_F(GavlinFrameTest, SerialPortIsSetUpAtStartAtEveryRequestAndAfterNewReportSettings)
{
    struct Case {
        const char* ini;
        int atStart;
        int perRequest;
    } cases[] = {{"SerialReportLevel=2\r\n", 1, 1}, {"SerialReportLevel=0\r\n", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(c.ini);
        Start();   // a start counts from nothing
        EXPECT_EQ(driver::SerialSetupCount(), c.atStart);
        int before = driver::SerialSetupCount();
        Send({0, 0, 0, 0, 0, 0}, 0, 0, 1);
        EXPECT_EQ(driver::SerialSetupCount() - before, c.perRequest);
        // New report settings with the level kept: set up once more after them.
        before = driver::SerialSetupCount();
        // The current level is copied into the record so that writing the settings doesn't change
        // it; otherwise the count could differ because of a new level and not because of the
        // settings.
        WriteRecord(1, Record(0x01, [&](VDriveInfo& i) {
            i.SerialReportLevel = static_cast<std::uint8_t>(driver::State().SerialReportLevel);
        }));
        // Writing the record is itself a request, which sets the port up once, and the new
        // settings do so again: 2 at level 2, and 2 * 0 = 0 at level 0.
        EXPECT_EQ(driver::SerialSetupCount() - before, 2 * c.perRequest);
        gavlin::GavlinUnload();
        started_ = false;
    }
}

TEST_F(GavlinFrameTest, TheSpeakerSignalsTheStartAndEveryLoad)
{
    WriteIni("BeepReportLevel=1\r\n");
    Start();
    EXPECT_EQ(driver::BeepCount(), 3) << "two at the start, one at the end";
    std::string alpha = drivetest::Win(drivetest::MakeDataDisc(roots.scratch() + "/Alpha"));
    // The scratch folder holds Alpha's folder but no disc of its own, so loading it fails and ends
    // in five beeps: 1 + 3 + 5 = 9.
    std::string empty = drivetest::Win(roots.scratch());
    struct Case {
        std::string path;
        int beeps;   // the unload first, then three before the header and one or five after
    } cases[] = {{alpha, 1 + 3 + 1}, {empty, 1 + 3 + 5}, {"", 1}};
    for (const Case& c : cases) {
        // The counter runs on from the start and through all cases, so each case is measured as a
        // difference.
        int before = driver::BeepCount();
        WriteRecord(1, Record(0x02, [&](VDriveInfo& i) { i.SetPath(c.path); }));
        EXPECT_EQ(driver::BeepCount() - before, c.beeps) << c.path;
    }
    // The level is changed in the live state without a new start, and the very next load has to
    // obey it.
    driver::State().BeepReportLevel = 0;
    int before = driver::BeepCount();
    WriteRecord(1, Record(0x02, [&](VDriveInfo& i) { i.SetPath(alpha); }));
    EXPECT_EQ(driver::BeepCount(), before) << "a speaker of level 0 stays silent";
}

// The answers of READ TOC and MODE SENSE as the reports dump them: the header line
// with the bytes sent, then one hex line per descriptor or page sent whole.
std::string TocDump(int format, const std::vector<std::uint8_t>& data, std::size_t sent)
{
    std::string text = "Dump TOC Format " + std::to_string(format) + ", " + std::to_string(sent) + " Bytes\n";
    // After the four header bytes, a descriptor of format 2 takes 11 bytes, one of format 0 or 1
    // takes 8.
    const std::size_t step = format == 2 ? 11 : 8;
    // A descriptor cut off by the allocation length gets no line: with 17 bytes sent, the first
    // ends at 12 and counts, the second would end at 20 and is dropped.
    for (std::size_t at = 4; at + step <= sent; at += step)
        text += driver::Dump(data.data() + at, static_cast<int>(step)) + "\n";
    return text;
}

TEST_F(GavlinFrameTest, ReportsDumpTheTocAndModeDataSentForAReportOfEverything)
{
    // The manual clock is in place before the adapter starts, so the spin-up of the disc passes by
    // the Advance below and not by real waiting.
    platform::ScopedManualClock clock;
    WriteIni("SerialReportLevel=4\r\n");
    Start();
    CaptureTrace();
    std::string alpha = drivetest::Win(drivetest::MakeDataDisc(roots.scratch() + "/Alpha"));
    ASSERT_EQ(WriteRecord(1, Record(0x02, [&](VDriveInfo& i) { i.SetPath(alpha); })).srbStatus,
              driver::SRB_STATUS_SUCCESS);
    // A disc just put in is ready once it has spun up and its change was told.
    clock->Advance(2000);
    // This first request uses up the report of the medium change; still pending, it would make the
    // first READ TOC below fail.
    EXPECT_NE(Send({0, 0, 0, 0, 0, 0}, 0, 0, 1).srbStatus, driver::SRB_STATUS_SUCCESS);
    ASSERT_EQ(Send({0, 0, 0, 0, 0, 0}, 0, 0, 1).srbStatus, driver::SRB_STATUS_SUCCESS);
    struct Case {
        int format;
        std::uint8_t cdb2, cdb9;   // the format in byte 2, or in the old place of byte 9
        std::size_t allocation;
        int descriptors;           // whole descriptors sent
    } cases[] = {
        {0, 0x00, 0x00, 100, 2},   // track 1 and the lead-out
        {0, 0x00, 0x00, 17, 1},    // a part of the lead-out's is no line
        {1, 0x01, 0x00, 100, 1},
        {1, 0x00, 0x40, 100, 1},
        {2, 0x02, 0x00, 200, 4},   // A0, A1, A2 and track 1
    };
    for (const Case& c : cases) {
        trace.clear();
        driver::ResetTrace();
        // The allocation length goes into byte 8 alone, with byte 7 at 0, so a new case has to
        // stay below 256. In byte 9 the format sits in the top two bits: 0x40 is format 1.
        Answer a = Send({0x43, 0, c.cdb2, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(c.allocation), c.cdb9}, c.allocation,
                        0, 1);
        ASSERT_EQ(a.srbStatus, driver::SRB_STATUS_SUCCESS) << c.format;
        // The length in the first two bytes, high byte first, doesn't count itself. Two
        // descriptors of 8 bytes give 18, so 20 bytes are sent, or 17 when only 17 were allowed.
        const std::size_t sent = std::min<std::size_t>((a.data[0] << 8 | a.data[1]) + 2u, c.allocation);
        const std::string expected = TocDump(c.format, a.data, sent);
        // If there is no dump, find gives npos, on which substr would throw; capped to the trace's
        // size it yields an empty text and an ordinary failed comparison. Comparing up to the end
        // also proves that nothing is traced after the dump.
        EXPECT_EQ(trace.substr(std::min(trace.find("Dump TOC"), trace.size())), expected) << c.format << "\n" << trace;
        // Counting the lines of the expected text, one for the heading and one per descriptor,
        // keeps a wrongly short answer from matching an equally short dump.
        EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), c.descriptors + 1) << expected;
    }

    trace.clear();
    Answer mode = Send({0x1A, 0, 0x3F, 0, 255, 0}, 255, 0, 1);
    ASSERT_EQ(mode.srbStatus, driver::SRB_STATUS_SUCCESS);
    // Byte 0 holds the length without itself, hence the 1. The sum isn't capped, so the pages have
    // to fit into the 255 bytes asked for.
    const std::size_t sent = mode.data[0] + 1u;
    std::string expected = "Dump Mode data, " + std::to_string(sent) + " Bytes\n";
    int pages = 0;
    // The pages begin after a header of 4 bytes and a block descriptor of 8. Each has a code byte,
    // a length byte and that many bytes more, so a length of 10 moves on by 12. The first
    // condition has to come first: it makes sure the length byte was sent before it is read.
    for (std::size_t at = 12; at + 2 <= sent && at + mode.data[at + 1] + 2u <= sent; at += mode.data[at + 1] + 2u, ++pages)
        expected += driver::Dump(mode.data.data() + at, mode.data[at + 1] + 2) + "\n";
    EXPECT_GE(pages, 8);
    // Page 2A has to begin a line of its own, which also shows that the steps above landed on the
    // page boundaries.
    EXPECT_NE(expected.find("\n2A "), std::string::npos);
    EXPECT_EQ(trace.substr(std::min(trace.find("Dump Mode"), trace.size())), expected) << trace;

    // A sink that reports less than everything shows no dump.
    driver::State().SerialReportLevel = 3;
    trace.clear();
    Send({0x43, 0, 0, 0, 0, 0, 0, 0, 100, 0}, 100, 0, 1);
    Send({0x1A, 0, 0x3F, 0, 255, 0}, 255, 0, 1);
    EXPECT_EQ(trace.find("Dump"), std::string::npos) << trace;
}

} // namespace
