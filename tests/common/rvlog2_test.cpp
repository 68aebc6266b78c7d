// The program log on real files: header, backups, line gathering, the echo to the
// printer spool, and the dump line formats (the echo to the window: forms).
#include "common/support/log_fixture.h"

#include "common/keeper.h"
#include "common/modes.h"
#include "common/rvlog2.h"
#include "platform/clock.h"
#include "platform/roots.h"
#include "platform/vcl/core/printer.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

using halverd::test::LogTest;
using halverd::test::HostOf;
using halverd::test::LogBody;
using halverd::test::ReadFile;
using halverd::test::WriteFile;

namespace {

// A Windows-style path. HostOf gives the matching host file, which the tests read, write and
// remove directly, past the log class.
constexpr const char* kLog = "C:\\Logs\\ostrel.LOG";

// getline takes a last line without a line feed as a line too, and a final line feed adds no empty
// entry. A file of six terminated lines gives six entries, an empty one none.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Dumped runs one dump against a fresh file and returns the lines after the header. Tests that
// need a reopened file, or its state while the log is still open, handle RVLog2 themselves.
class RVLog2_ : public LogTest {
protected:
    // A log open on kLog whose dumps are compared line by line.
    std::vector<std::string> Dumped(const std::function<void(RVLog2&)>& dump)
    {
        // Open appends to an existing file, so without this a second Dumped call in one test would
        // also return the lines of the first.
        std::filesystem::remove(HostOf(kLog));
        RVLog2 log;
        // An ASSERT macro returns without a value and does not compile in a function returning a
        // vector, so a failed open is recorded here and the dump still runs.
        EXPECT_TRUE(log.Open(kLog));
        dump(log);
        // Lines may still be buffered until the log is closed, so the file is read after this.
        log.Close();
        return LogBody(kLog);
    }
};

// Constructing a log gives it a file name but opens nothing; that takes a call to Open or Create.
TEST_F(RVLog2_, DefaultPathIsTheProgramsWithLogExtension)
{
    RVLog2 log;
    EXPECT_STREQ(log.FileName().CStr(), "C:\\Suite\\bin\\ostrel.LOG");
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(RVLog2_, OpenWritesTheHeader)
{
    RVLog2 log;
    ASSERT_TRUE(log.Open(kLog));
    log.Close();
    const std::vector<std::string> lines = SplitLines(ReadFile(HostOf(kLog)));
    // An ASSERT, because the checks below index up to lines[5] and would read past the vector if
    // the header were shorter.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::string(50, '='));
    EXPECT_EQ(lines[1], "===== KAVRIN Ostrel loging start.        =====");
    EXPECT_EQ(lines[2], std::string(50, '='));
    // The build number is compared exactly, the date and time by their shape alone, since they
    // depend on when the test runs.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(Binary build number = 57\(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\))")))
        << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(Loging start time = \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << lines[4];
    EXPECT_EQ(lines[5], "Running on Windows 2000 or NT");
}

TEST_F(RVLog2_, MirelBannerAndAppendingOnReopen)
{
    {
        RVLog2 log;
        // The banner is chosen before Open because Open writes the header; a later change would
        // miss this run's title line.
        log.banner = RVLog2::MirelBanner;
        ASSERT_TRUE(log.Open(kLog));
        log.Print("first run\n");
    }
    {
        RVLog2 log;
        log.banner = RVLog2::MirelBanner;
        ASSERT_TRUE(log.Open(kLog));
        log.Print("second run\n");
    }
    const std::vector<std::string> lines = SplitLines(ReadFile(HostOf(kLog)));
    // Each run adds a header of 6 lines and one text line, so two runs give 14. The second header
    // starts at index 7, which puts its title at 8 and its text at 13. Neither run calls Close:
    // leaving the block is enough to complete the file.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[1], "===== KAVRIN Halverd loging start.       =====");
    EXPECT_EQ(lines[6], "first run");
    EXPECT_EQ(lines[8], "===== KAVRIN Halverd loging start.       =====");
    EXPECT_EQ(lines[13], "second run");
}

// Backup numbers rise with age reversed: the first Create moves "oldest" to .~00, and the second,
// finding that name taken, moves "middle" to .~01. A higher number therefore means a newer backup,
// and existing backups are not overwritten.
TEST_F(RVLog2_, CreateMovesThePreviousLogToItsBackupNames)
{
    ASSERT_TRUE(WriteFile(HostOf(kLog), "oldest\n"));
    {
        RVLog2 log;
        ASSERT_TRUE(log.Create(kLog));
        log.Print("middle\n");
    }
    {
        RVLog2 log;
        ASSERT_TRUE(log.Create(kLog));
        log.Print("newest\n");
    }
    // This file was written by the test itself and has no log header, so it is compared whole; the
    // other two go through LogBody.
    EXPECT_EQ(ReadFile(HostOf("C:\\Logs\\ostrel.~00")), "oldest\n");
    EXPECT_EQ(LogBody("C:\\Logs\\ostrel.~01"), std::vector<std::string>{"middle"});
    EXPECT_EQ(LogBody(kLog), std::vector<std::string>{"newest"});
}

// A previous log of zero bytes gets no backup, so no .~00 appears. The refused empty path leaves
// the object usable, and the Create after it succeeds on the same log.
TEST_F(RVLog2_, CreateDeletesAnEmptyPreviousLogAndIgnoresAnEmptyPath)
{
    ASSERT_TRUE(WriteFile(HostOf(kLog), ""));
    RVLog2 log;
    EXPECT_FALSE(log.Create(""));
    EXPECT_FALSE(log.IsOpen());
    ASSERT_TRUE(log.Create(kLog));
    log.Close();
    EXPECT_FALSE(std::filesystem::exists(HostOf("C:\\Logs\\ostrel.~00")));
    EXPECT_EQ(SplitLines(ReadFile(HostOf(kLog))).size(), 6u);
}

// A failed Create must not fall back to the default path beside the program, so the test also
// checks that no file appeared there.
TEST_F(RVLog2_, CreateThatFailsLeavesNoLogOpenElsewhere)
{
    RVLog2 log;
    EXPECT_FALSE(log.Create("C:\\No such folder\\new.LOG"));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(HostOf("C:\\Suite\\bin\\ostrel.LOG")));
}

// Print, PutChar and PrintAt all add to one pending line, which goes out at a line feed: 'x',
// "aspi2(120)" and the lone "\n" make one line. PrintAt puts name(number) in front, and without a
// text it leaves the line open for the next call. The last text gets no line feed and is missing
// from the file even after Close.
TEST_F(RVLog2_, TextsAreGatheredIntoLines)
{
    EXPECT_EQ(Dumped([](RVLog2& log) {
                  log.Print("Drive->GetFreeBlocks(); ");
                  log.Print("Begin\n");
                  log.PutChar('x');
                  log.Print("%s(%d)", "aspi2", 120);
                  log.Print("\n");
                  log.PrintAt("DRIVES3", 88, "sense %06X\n", 0x52400u);
                  log.PrintAt("DRIVES", 9);
                  log.Print(" end\n");
                  log.Print("unfinished");
              }),
              (std::vector<std::string>{"Drive->GetFreeBlocks(); Begin", "xaspi2(120)", "DRIVES3(88)sense 052400",
                                        "DRIVES(9) end"}));
}

TEST_F(RVLog2_, NearlyFullLineIsEmittedBeforeTheTextThatWouldOverflowIt)
{
    const std::string gathered(990, 'a');
    // The two sums sit on either side of the limit: 996 characters including the line feed stay
    // together, 998 do not. The emitted part becomes a line of its own although its text held no
    // line feed, and the new text then starts on an empty line.
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) {
        log.Print("%s", gathered.c_str());
        log.Print("%s", "1234567\n");   // 990 + 8 = 998: the gathered part goes first
        log.Print("%s", "b");
        log.Print("%s", std::string(994, 'c').c_str());
        log.Print("\n");   // 1 + 994 + 1 = 996 still fits
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], gathered);
    EXPECT_EQ(lines[1], "1234567");
    EXPECT_EQ(lines[2], "b" + std::string(994, 'c'));
}

// A text longer than a whole line is cut rather than shortened. The test fixes the largest piece
// and the joined result, not where the cuts fall, so the pieces may change size as long as no
// character is lost or repeated.
TEST_F(RVLog2_, LongTextsGoOutWholeInLinePieces)
{
    const std::string text(5000, 'z');
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { log.Print("%s\n", text.c_str()); });
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), RVLog2::LineLimit - 1);
        joined += line;
    }
    EXPECT_EQ(joined, text);
}

// Text printed before Open or while the log is disabled is dropped, not kept for later: after
// enabling, the file holds just the text printed from then on.
TEST_F(RVLog2_, DisabledLogKeepsTheFileUnchanged)
{
    RVLog2 log;
    log.Print("before open\n");
    ASSERT_TRUE(log.Open(kLog));
    log.enabled = false;
    log.Print("while disabled\n");
    log.enabled = true;
    log.Print("enabled again\n");
    log.Close();
    EXPECT_EQ(LogBody(kLog), std::vector<std::string>{"enabled again"});
}

TEST_F(RVLog2_, AutoFlushPutsLinesOnDiskAtOnce)
{
    RVLog2 log;
    ASSERT_TRUE(log.Open(kLog));
    // Puts the header on disk first, so that the size taken next is a stable mark and everything
    // beyond it comes from the two prints below.
    log.Flush();
    const std::size_t before = ReadFile(HostOf(kLog)).size();
    log.Print("buffered\n");
    EXPECT_EQ(ReadFile(HostOf(kLog)).size(), before);
    // With autoFlush raised, the next line reaches the disk at once and takes the line still
    // waiting in the buffer with it, in order.
    ++log.autoFlush;
    log.Print("flushed\n");
    EXPECT_EQ(ReadFile(HostOf(kLog)).substr(before), "buffered\nflushed\n");
}

TEST_F(RVLog2_, DebugPrintOnlyInDebugMode)
{
    EXPECT_EQ(Dumped([](RVLog2& log) {
                  log.DebugPrint("hidden\n");
                  // DebugMode is looked at on each call, so switching it while the log is open
                  // affects the texts that follow and does not bring back the hidden one.
                  DebugMode = true;
                  log.DebugPrint("shown %d\n", 2);
              }),
              std::vector<std::string>{"shown 2"});
}

TEST_F(RVLog2_, ProgressReport)
{
    // The manual clock has to be in place before the time is read. It keeps time from moving
    // between that reading and the report, so a start 42 seconds back gives exactly 42. The 40 is
    // passed in and printed as given.
    platform::ScopedManualClock clock;
    const std::time_t now = static_cast<std::time_t>(platform::WallClockSeconds());
    EXPECT_EQ(Dumped([&](RVLog2& log) { log.ProgressReport(now - 42, 40, "Write disc"); }),
              (std::vector<std::string>{"*** Progress report ***", "Write disc", "    ProcessTime: 40 Sec",
                                        "     ResultTime: 42 Sec"}));
}

// Hex dumps ------------------------------------------------------------------------

TEST_F(RVLog2_, HexDumpFoldsRepeatedLinesButKeepsTheLast)
{
    // 48 equal bytes make three equal lines at 0000, 0010 and 0020. The middle one becomes the
    // colon line; the last stays, so the dump still shows where the data ends.
    std::vector<std::uint8_t> data(48, 0x41);
    EXPECT_EQ(Dumped([&](RVLog2& log) { log.HexDump(data.data(), 48); }),
              (std::vector<std::string>{
                  "0000: 41 41 41 41 41 41 41 41-41 41 41 41 41 41 41 41 - AAAAAAAAAAAAAAAA",
                  "    :",
                  "0020: 41 41 41 41 41 41 41 41-41 41 41 41 41 41 41 41 - AAAAAAAAAAAAAAAA",
              }));
}

TEST_F(RVLog2_, HexDumpPadsTheLastLineAndShowsUnprintableAsDots)
{
    std::vector<std::uint8_t> data;
    // The values run from 2E in steps of 7 up to B3 for i = 19, so the set covers printable
    // characters and bytes from 80 up. 00 and 7F are then put in as the control codes. The first
    // dot expected below is a real 2E, the others replace unprintable bytes.
    for (int i = 0; i < 20; ++i) data.push_back(static_cast<std::uint8_t>(0x2E + i * 7));
    data[1] = 0x00;
    data[2] = 0x7F;
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { log.HexDump(data.data(), 20); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0000: 2E 00 7F 43 4A 51 58 5F-66 6D 74 7B 82 89 90 97 - ...CJQX_fmt{....");
    // The four missing-byte groups are filled with blanks so that the text column starts at the
    // same place as on a full line; the text itself is not padded.
    EXPECT_EQ(lines[1], "0010: 9E A5 AC B3            -                        - ....");
}

TEST_F(RVLog2_, HexDumpWithTitleAndAtMostSixteenBytesHasNoOffsets)
{
    const std::uint8_t page[] = {0x05, 0x32, 0x01, 0x02};
    EXPECT_EQ(Dumped([&](RVLog2& log) {
                  // The same four bytes are dumped twice: under a title a dump this short begins
                  // with a blank instead of an offset, and without one it keeps "0000:".
                  log.HexDump(page, 4, "Old WriteParameterModePage\n");
                  log.HexDump(page, 4);
              }),
              (std::vector<std::string>{
                  "Old WriteParameterModePage",
                  " 05 32 01 02            -                        - .2..",
                  "0000: 05 32 01 02            -                        - .2..",
              }));
}

TEST_F(RVLog2_, HexBytesWritesNoLineEndOfItsOwn)
{
    const std::uint8_t bytes[] = {0x00, 0xAB, 0x10};
    EXPECT_EQ(Dumped([&](RVLog2& log) {
                  // A null line end leaves the line pending, so the second call continues it. Its
                  // "\n" is what completes the line; without it nothing would reach the file.
                  log.HexBytes(bytes, 3, nullptr, "CDB: ");
                  log.HexBytes(bytes, 1, "\n", " / ");
              }),
              std::vector<std::string>{"CDB: 00 AB 10 / 00"});
}

// Dumps of SCSI answers -------------------------------------------------------------

TEST_F(RVLog2_, TocFormat0WithoutDescriptorsSaysNoData)
{
    // The length does not count its own two bytes, so the whole answer is length + 2. The first
    // descriptor needs 4 + 8 = 12 bytes, and a length of 9 gives 11, one short. The array holds
    // just the header, so a dump that went on regardless would read past it.
    for (std::uint8_t length : {0, 1, 2, 9}) {
        const std::uint8_t toc[4] = {0, length, 1, 1};
        EXPECT_EQ(Dumped([&](RVLog2& log) { log.DumpToc0(toc); }),
                  std::vector<std::string>{"Dump TOC format 0 >> No data"})
            << int(length);
    }
}

TEST_F(RVLog2_, TocFormat0)
{
    // 0x12 + 2 = 20 bytes, a header of 4 and two descriptors of 8. The address is the last four
    // bytes, high byte first: 00 01 23 45 is 74565.
    const std::uint8_t toc[] = {0x00, 0x12, 0x01, 0x01,                          //
                                0x00, 0x14, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                0x00, 0x14, 0xAA, 0x00, 0x00, 0x01, 0x23, 0x45};
    EXPECT_EQ(Dumped([&](RVLog2& log) { log.DumpToc0(toc); }),
              (std::vector<std::string>{
                  "Dump TOC format 0, Size = 20(0014H)",
                  "  First Track Number = 1",
                  "  Last Track Number  = 1",
                  "00 12 01 01",
                  "00 14 01 00 00 00 00 00    Address =      0(000000H)",
                  "00 14 AA 00 00 01 23 45    Address =  74565(012345H)",
              }));
}

TEST_F(RVLog2_, TocFormat1)
{
    // The last four bytes are shown in two readings. As one number 2E1A is 11802; as binary
    // minute, second and frame 00:2E:1A is 46 * 75 + 26 = 3476, with no 150-block lead-in taken
    // off.
    const std::uint8_t toc[] = {0x00, 0x0A, 0x01, 0x02, 0x00, 0x14, 0x03, 0x00, 0x00, 0x00, 0x2E, 0x1A};
    EXPECT_EQ(Dumped([&](RVLog2& log) { log.DumpToc1(toc); }),
              (std::vector<std::string>{
                  "Dump TOC format 1, Size = 12(000CH)",
                  "  First Session Number               = 1",
                  "  Last Session Number                = 2",
                  "  First Track Number On Last Session = 3",
                  "00 0A 01 02",
                  "00 14 03 00 00 00 2E 1A    Address =  11802(002E1AH),   3476(000D94H)",
              }));
}

// Entries are 11 bytes long, and their last three give the time at the end of the row: 00 02 00 is
// 2 * 75 = 150. Format 3 adds a second time, from bytes 4 to 6, to the track entry. The A2 entry
// has 01 02 03 there and still shows one time, so the point byte decides as well as the format.
TEST_F(RVLog2_, FullTocTimesByPointAndFormat)
{
    // One track entry and an 0xA2 entry, BCD times.
    const std::uint8_t toc[] = {0x00, 0x18, 0x01, 0x01,                                      //
                                0x01, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,  //
                                0x01, 0x14, 0x00, 0xA2, 0x01, 0x02, 0x03, 0x00, 0x10, 0x20, 0x3A};
    EXPECT_EQ(Dumped([&](RVLog2& log) {
                  log.DumpFullToc(2, toc, true);
                  log.DumpFullToc(3, toc, true);
              }),
              (std::vector<std::string>{
                  "Dump TOC format 2(BCD)",
                  "  FirstSessionNumber = 1",
                  "  LastSessionNumber  = 1",
                  "00 18 01 01",
                  "01 14 00 01 00 00 00 00 00 02 00     150(000096H)",
                  "01 14 00 A2 01 02 03 00 10 20 3A   46539(00B5CBH)",
                  "Dump TOC format 3(BCD)",
                  "  FirstSessionNumber = 1",
                  "  LastSessionNumber  = 1",
                  "00 18 01 01",
                  "01 14 00 01 00 00 00 00 00 02 00       0(000000H)     150(000096H)",
                  "01 14 00 A2 01 02 03 00 10 20 3A   46539(00B5CBH)",
              }));
    // A length of 2 covers the two session bytes and no entry.
    const std::uint8_t empty[] = {0x00, 0x02, 0x01, 0x01};
    EXPECT_EQ(Dumped([&](RVLog2& log) { log.DumpFullToc(2, empty, false); }),
              std::vector<std::string>{"Dump TOC format 2(BIN)  >> No data"});
}

TEST_F(RVLog2_, PmaStopOfAdrControl14IsTwoBlocksLower)
{
    // In a 10-byte entry, bytes 3 to 5 are the stop and 7 to 9 the start, in BCD. Stop 00 10 00 is
    // 10 * 75 - 150 = 600, and start 00 02 00 is 0. The entries differ in their first byte alone:
    // 14 gives 598, 10 keeps 600.
    const std::uint8_t pma[] = {0x00, 0x16, 0x01, 0x01,                                      //
                                0x14, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00,  //
                                0x10, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00};
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { log.DumpPma(pma); });
    // Three lines at the top and seven for each of the two entries. The second entry therefore
    // begins at index 10, with its stop at 14.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "Dump PMA table(2 Entrys)");
    EXPECT_EQ(lines[3], "  Part 1 = 14 00 01 00 10 00 00 00 02 00");
    EXPECT_EQ(lines[4], "    ADR Control  = 14");
    EXPECT_EQ(lines[5], "    Track        = 1");
    EXPECT_EQ(lines[6], "    START MSF    = 00 02 00, LBA=     0(00000H)");
    EXPECT_EQ(lines[7], "    STOP MSF     = 00 10 00, LBA=   598(00256H)");
    EXPECT_EQ(lines[8], "    TRACK SIZE   =    598(00256H)");
    EXPECT_EQ(lines[9], "    7th BYTE     = 00");
    EXPECT_EQ(lines[14], "    STOP MSF     = 00 10 00, LBA=   600(00258H)");
}

TEST_F(RVLog2_, DiscAndTrackInformation)
{
    std::uint8_t disc[162] = {};
    disc[2] = 0x0E;
    disc[3] = 1;
    disc[4] = 2;
    disc[5] = 3;
    disc[6] = 4;
    disc[8] = 0x20;
    // (79 * 60 + 59) * 75 + 74 = 359999, again without taking off 150 blocks.
    disc[17] = 0x4F;   // binary M:S:F 79:59:74
    disc[18] = 0x3B;
    disc[19] = 0x4A;
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { log.DumpDiscInfo(disc); });
    // The fields are the last eight lines and are counted from the end, so the number of lines
    // between title and fields is left open. The check keeps size() - 8 from wrapping below zero.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Dump Disc information");
    EXPECT_EQ(lines[lines.size() - 8], "02:Status........................0E");
    EXPECT_EQ(lines[lines.size() - 7], "03:FirstTrack....................1");
    EXPECT_EQ(lines[lines.size() - 2], "08:DiscType......................20");
    EXPECT_EQ(lines.back(), "10:LeadInStartTimeForLastSession.359999");

    std::uint8_t track[28] = {};
    track[2] = 5;
    track[3] = 2;
    track[5] = 0x04;
    track[6] = 0x01;
    track[7] = 0x01;
    track[8] = 0x00;
    track[9] = 0x01;
    track[10] = 0x00;
    track[11] = 0x00;
    const std::vector<std::string> info = Dumped([&](RVLog2& log) { log.DumpTrackInfo(track); });
    // A title, two lines before the fields and ten fields, which puts the first field at index 3
    // and the last at 12.
    ASSERT_EQ(info.size(), 1u + 2u + 10u);
    EXPECT_EQ(info[0], "Dump Track 5 information");
    EXPECT_EQ(info[3], "02:TrackNumber.........5");
    EXPECT_EQ(info[8], "08:TrackStartAddress... 65536(10000)");
    EXPECT_EQ(info[12], "24:TrackSize...........     0(00000)");
}

TEST_F(RVLog2_, SubCodeReadsOnlyEntriesInsideTheBuffer)
{
    // 15 bytes: a third entry would start inside the buffer and end beyond it.
    const std::uint8_t list[] = {0, 0, 0, 0x01, 0x01, 0x00, 0x02, 0x00, 0x01, 0xB0, 0x00, 0x02, 0x00, 0xEE, 0x01};
    // After 3 header bytes come entries of 5 bytes, at 3 and 8; the one at 13 would need 18 bytes.
    // The second byte decides whether a block number follows: 01 gives 2 * 75 = 150, while B0 gets
    // none although its time bytes are the same.
    const std::vector<std::string> lines = Dumped([&](RVLog2& log) { log.DumpSubCode(list, sizeof list); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Dump SubCode", "HDR: 00 00 00", "  3: 01 01 00 02 00 =    150(00096)",
                                               "  8: 01 B0 00 02 00"}));
}

TEST_F(RVLog2_, SubCodeNeedsAnOpenEnabledLog)
{
    const std::uint8_t list[8] = {};
    RVLog2 log;
    // The first call meets a closed log, the second an open but disabled one; neither may leave a
    // line in the body.
    log.DumpSubCode(list, 8);
    ASSERT_TRUE(log.Open(kLog));
    log.enabled = false;
    log.DumpSubCode(list, 8);
    log.Close();
    EXPECT_TRUE(LogBody(kLog).empty());
}

// Puts a zero byte before each character, which is the high-byte-first form Joliet names use. This
// holds for plain ASCII text, and the result is twice as long as the input.
std::string Ucs2(const std::string& text)
{
    std::string wide;
    for (char c : text) {
        wide += '\0';
        wide += c;
    }
    return wide;
}

// Builds a record of 33 fixed bytes, the identifier and one zero byte. The total is stored in a
// single byte, so an identifier may have at most 221 bytes. Numbers are low byte first, and their
// upper bytes stay zero from the initial fill: 00 08 at offset 10 is 0x0800 = 2048.
std::vector<std::uint8_t> DirRecord(const std::string& id)
{
    std::vector<std::uint8_t> record(33 + id.size() + 1, 0);
    record[0] = static_cast<std::uint8_t>(record.size());
    record[2] = 0x14;   // block 20
    record[10] = 0x00;
    record[11] = 0x08;   // 2048 bytes
    record[32] = static_cast<std::uint8_t>(id.size());
    std::copy(id.begin(), id.end(), record.begin() + 33);
    return record;
}

TEST_F(RVLog2_, DirectoryRecordNames)
{
    // The version ";1" is cut, and so is the dot it leaves behind in "DIR.". The one-byte
    // identifiers 0 and 1 mean the folder itself and its parent; they are built with a count
    // because a literal "\0" would give an empty string.
    struct Case {
        int fileSystem;
        std::string id;
        std::string name;
    } cases[] = {
        {1, "README.TXT;1", "README.TXT"},
        {1, "DIR.;1", "DIR"},
        {1, std::string(1, '\0'), "."},
        {1, std::string(1, '\1'), ".."},
        {19, Ucs2("Long name.txt;1"), "Long name.txt"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> record = DirRecord(c.id);
        const std::vector<std::string> lines = Dumped([&](RVLog2& log) { log.DumpDirRecord(c.fileSystem, record.data()); });
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "CDDIR Dump list");
        EXPECT_EQ(lines[1], std::string("   FileStystem = ") + (c.fileSystem == 19 ? "Joliet" : "ISO 9660"));
        EXPECT_EQ(lines[3], "   Block       =     20(00000014)");
        EXPECT_EQ(lines[4], "   Size        =   2048(00000800)");
        EXPECT_EQ(lines[5], "   Name        = " + c.name);
    }
}

TEST_F(RVLog2_, PathRecordAndFileSystemNames)
{
    // Name length first, then the block in bytes 2 to 5 and the parent in 6 and 7, low byte first.
    // The name has no closing zero, so the length of 4 is what bounds it.
    const std::uint8_t record[] = {4, 0, 0x1D, 0, 0, 0, 0x02, 0x00, 'D', 'A', 'T', 'A'};
    EXPECT_EQ(Dumped([&](RVLog2& log) { log.DumpPathRecord(20, record); }),
              (std::vector<std::string>{"CDPATH Dump list", "   FileStystem = Romeo", "   Block       =     29(0000001D)",
                                        "   Parent      =      2(00000002)", "   Name        = DATA"}));
    EXPECT_STREQ(RVLog2::FileSystemName(2), "DOS");
    EXPECT_STREQ(RVLog2::FileSystemName(7), "Unknown");
}

TEST_F(RVLog2_, PrinterGetsTheTextUpToTheFirstLineFeed)
{
    // Must come before SetPrinterEcho, which leaves the echo off outside development mode. The log
    // itself is not opened here: the echo works without a log file.
    DevelopmentMode = true;
    RVLog2 log;
    log.SetPrinterEcho(true);
    ASSERT_TRUE(log.PrinterEcho());
    const std::string spool = vcl::Printer().SpoolPath();
    ASSERT_EQ(spool.rfind(platform::MachineRoot() + "/spool/", 0), 0u) << spool;
    log.Print("first\nsecond\n");
    for (int i = 0; i < 60; ++i) log.Print("line %d\n", i);
    log.SetPrinterEcho(false);
    EXPECT_FALSE(log.PrinterEcho());
    const std::string printed = ReadFile(spool);
    EXPECT_EQ(printed.substr(0, 14), "first\nline 0\nl");
    EXPECT_EQ(printed.find("second"), std::string::npos);
    // 10-point lines one and a half high on an A4 page at 600 pixels per inch.
    EXPECT_NE(printed.find("line 51\n\fline 52\n"), std::string::npos);
}

// The request is ignored without an error, so a caller has to ask PrinterEcho() to learn whether
// it took effect.
TEST_F(RVLog2_, PrinterEchoNeedsDevelopmentMode)
{
    RVLog2 log;
    log.SetPrinterEcho(true);
    EXPECT_FALSE(log.PrinterEcho());
}

} // namespace
