/*
 * Exercises the driver's trace output from the formatter up to the sinks that receive the text.
 * Plain conversions are compared with what the C library gives for the same arguments, while the
 * formatter's own conversions are compared with fixed texts. The tests that use the fixture set
 * switches and levels directly in the shared state, call the print or report functions and look at
 * the text gathered in trace. What an earlier call printed influences a later one, so the order of
 * calls within a test matters. The hex dump tests work on returned lines and need no captured
 * output.
 */
#include "drive_fixture.h"

#include "driver/trace.h"

#include <cstdio>
#include <cstring>

using namespace driver;

namespace {

// Runs the driver's formatter the way its print functions do, through a va_list. The return copies
// the text up to its terminator into a string before the local buffer goes away.
std::string Format(const char* format, ...)
{
    char buffer[TraceLineBuffer];
    va_list args;
    va_start(args, format);
    driver::TraceVsprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Gives the reference result for the same arguments from the C library; vsnprintf cuts at 511
// characters, far more than the short texts compared here need.
std::string C(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Captures what reaches standard error's stand-in.
class TraceTest : public drivetest::DriveTest {
protected:
    TraceTest() { CaptureTrace(); }
};

TEST(TraceFormat, NumbersAndTextsAsCPrintf)
{
    EXPECT_EQ(Format("%d", 123), C("%d", 123));
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // It also has no positive counterpart, so a formatter that just negates it goes wrong.
    EXPECT_EQ(Format("%d", -2147483647 - 1), C("%d", -2147483647 - 1));
    EXPECT_EQ(Format("%5d|", -12), C("%5d|", -12));
    EXPECT_EQ(Format("%05d|", -12), C("%05d|", -12));
    EXPECT_EQ(Format("%x", 255u), C("%x", 255u));
    EXPECT_EQ(Format("%X", 0xBEEFu), C("%X", 0xBEEFu));
    EXPECT_EQ(Format("%08X", 0xBEEFu), C("%08X", 0xBEEFu));
    // The width is a minimum: all eight digits appear, not the last two.
    EXPECT_EQ(Format("%02X", 0xFFFFFFFFu), C("%02X", 0xFFFFFFFFu));
    EXPECT_EQ(Format("%c%3c", 'A', 'b'), C("%c%3c", 'A', 'b'));
    EXPECT_EQ(Format("[%s][%8s]", "abc", "abc"), C("[%s][%8s]", "abc", "abc"));
    EXPECT_EQ(Format("%*d", 6, 42), C("%*d", 6, 42));
}

TEST(TraceFormat, OwnConversions)
{
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    // With '*' the byte count comes from the argument list ahead of the pointer; in the next line
    // it is the width written in the format.
    EXPECT_EQ(Format("%*D", 4, bytes), "12 34 56 78");
    EXPECT_EQ(Format("%2D", bytes), "12 34");
    EXPECT_EQ(Format("%B %B", 0, 7), "false true");
    // Here %n takes a number and prints it with thousands separators, unlike C, where it stores a
    // count. "-1,000" is six characters, so width 12 puts six spaces before it.
    EXPECT_EQ(Format("%n|%12n", 1234567, -1000), "1,234,567|      -1,000");
    EXPECT_EQ(Format("%24.24s|", "name"), std::string(20, ' ') + "name|");
    EXPECT_EQ(Format("%S", u"wide"), "wide");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(Format("%p", reinterpret_cast<void*>(0xABC)), "00000ABC");
    // Another letter is written as it is; '%%' is a percent sign.
    EXPECT_EQ(Format("%ld", 5), "ld");
    EXPECT_EQ(Format("100%%"), "100%");
}

TEST(TraceFormat, LongTextsStayInTheirBuffer)
{
    std::string path(300, 'p');
    // The eight bytes past the size handed to the formatter are a guard; they must still be '#'
    // afterwards.
    char buffer[TraceLineBuffer + 8];
    std::memset(buffer, '#', sizeof buffer);
    int n = driver::TraceSprintf(buffer, TraceLineBuffer, "Drive%d->Load: File=%s|%d\n", 1, path.c_str(), 5);
    EXPECT_EQ(n, static_cast<int>(TraceLineBuffer - 1));
    EXPECT_EQ(buffer[TraceLineBuffer - 1], 0);
    EXPECT_EQ(std::string(buffer + TraceLineBuffer, 8), std::string(8, '#'));
    // In a larger buffer the conversion runs past the mark and the rest is left out.
    char large[1024];
    n = driver::TraceSprintf(large, sizeof large, "%s|%d", path.c_str(), 5);
    EXPECT_EQ(n, 300);
    EXPECT_EQ(std::string(large), path);
    // A width past the line does not matter.
    n = driver::TraceSprintf(large, sizeof large, "%*d", 100000, 1);
    EXPECT_LE(n, static_cast<int>(TraceLineBuffer));
}

TEST(TraceFormat, NumberTexts)
{
    char text[40];
    // Zero padding goes between sign and digits and the sign counts towards the width: '-', two
    // zeros and 255 make 6, which is also the returned length.
    EXPECT_EQ(IntToAscii(-255, 10, '0', 6, text, sizeof text), 6);
    EXPECT_STREQ(text, "-00255");
    IntToAscii(255, 2, ' ', 0, text, sizeof text);
    EXPECT_STREQ(text, "11111111");
    IntToAscii(35, 36, ' ', 3, text, sizeof text);
    EXPECT_STREQ(text, "  z");
    IntToNumber(1000000, 0, text, sizeof text);
    EXPECT_STREQ(text, "1,000,000");
}

TEST_F(TraceTest, SwitchesSelectWhatIsWritten)
{
    // -1 silences both print functions, and an enabler in scope does not override it.
    state.PrintfEnabled = -1;
    driver::TracePrintf("a\n");
    TraceEprintf("b\n");
    { PrintfEnabler on(true); driver::TracePrintf("c\n"); }
    EXPECT_EQ(trace, "");

    // At 0 the ordinary print is silent but TraceEprintf still writes, with five spaces in front.
    state.PrintfEnabled = 0;
    driver::TracePrintf("d\n");
    TraceEprintf("e\n");
    EXPECT_EQ(trace, "     e\n");
    trace.clear();
    {
        PrintfEnabler on(true);
        driver::TracePrintf("f\n");
    }
    // The enabler's destructor has put the old value back, so "g" below is not written.
    EXPECT_EQ(state.PrintfEnabled, 0);
    driver::TracePrintf("g\n");
    EXPECT_EQ(trace, "     ***** printf enable *****\n     f\n");

    trace.clear();
    state.PrintfEnabled = 1;
    { PrintfEnabler on(true); driver::TracePrintf("h\n"); }   // already on: no banner
    EXPECT_EQ(trace, "     h\n");
}

TEST_F(TraceTest, RepeatedLinesAppearOnce)
{
    state.PrintfEnabled = 1;
    driver::TracePrintf("same %d\n", 1);
    driver::TracePrintf("same %d\n", 1);
    driver::TracePrintf("other\n");
    driver::TracePrintf("same %d\n", 1);
    EXPECT_EQ(trace, "     same 1\n     other\n     same 1\n");
    // A line suppressed while output was off still counts as the previous line.
    trace.clear();
    state.PrintfEnabled = 0;
    driver::TracePrintf("quiet\n");
    state.PrintfEnabled = 1;
    driver::TracePrintf("quiet\n");
    EXPECT_EQ(trace, "");
}

TEST_F(TraceTest, ReportLevelsRouteToSinks)
{
    Report(3, "nothing without levels\n");
    EXPECT_EQ(trace, "");
    // With the trace off, the levels behave as bits: 2 matches 2, while 1 does not.
    state.SerialReportLevel = 2;
    Report(2, "serial\n");
    EXPECT_EQ(trace, "serial\n");
    trace.clear();
    Report(1, "too low\n");
    EXPECT_EQ(trace, "");
    // Levels above 3 count only while the CDB trace is on.
    Report(6, "masked\n");   // 6 & 3 = 2
    EXPECT_EQ(trace, "masked\n");
    trace.clear();
    state.SerialReportLevel = 1;
    Report(6, "x\n");
    EXPECT_EQ(trace, "");
    // The same level 6 is now written although it shares no bit with the serial level 1.
    state.TraceOn = 1;
    Report(6, "wide\n");
    EXPECT_EQ(trace, "wide\n");

    trace.clear();
    // The bell character sounds for a matching level and adds no text to the trace.
    state.BeepReportLevel = 2;
    int beeps = BeepCount();
    Report(2, "\a");
    EXPECT_EQ(BeepCount(), beeps + 1);
    Report(1, "\a");
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(trace, "");
}

TEST_F(TraceTest, PrinterStreamGoesToTheReportFile)
{
    std::string host = dir + "/report.txt";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(SetReportFile(drivetest::Win(host)));
    state.PrintfEnabled = 1;
    driver::TracePrintf("line %d\nsecond\n", 1);
    state.ParallelReportLevel = 3;
    Report(1, "report\n");
    SetReportFile("");
    // Both lines of the one print call carry the five-space indent, and so does the report, unlike
    // the serial reports above.
    EXPECT_EQ(halverd::test::ReadFile(host), "     line 1\n     second\n     report\n");
    EXPECT_EQ(trace, "");
}

} // namespace

TEST(TraceHexDump, SixteenBytesALineWithADashBeforeTheNinthAndTheText)
{
    const char data[] = "ABCDEFGH\x01\x02ijklmnQRS";   // 19 bytes
    // The length is given as 19 to leave out the literal's terminator. Sixteen bytes fill the
    // first line, and the other three start the next at offset 0x10. Bytes 01 and 02 show as dots.
    auto lines = HexDumpLines(data, 19);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0000: 41 42 43 44 45 46 47 48-01 02 69 6A 6B 6C 6D 6E - ABCDEFGH..ijklmn");
    EXPECT_EQ(lines[1], "0010: 51 52 53 - QRS");
}

TEST(TraceHexDump, ARunOfRepeatedLinesBecomesOneColon)
{
    // 80 bytes make five lines. Those at 0010, 0020 and 0030 equal the first and collapse into the
    // colon; 0040 is printed because its last byte differs.
    unsigned char data[80] = {};
    data[79] = 0x7F;                       // the last line differs again
    auto lines = HexDumpLines(data, sizeof data);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 5), "0000:");
    EXPECT_EQ(lines[1], ":");
    EXPECT_EQ(lines[2].substr(0, 5), "0040:");
    // 0x7F has no printable form either, so the text column is all dots.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 16), "................");
    EXPECT_TRUE(HexDumpLines(data, 0).empty());
}
