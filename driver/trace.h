#pragma once
// Trace and report output of the virtual drive adapter. The driver's own printf
// dialect writes one trace stream (the printer port of the old machines) and, in the
// report form, routes each message by level to a printer, a serial terminal, a report
// file and the speaker. Here the report file and standard error stand in for those
// ports: the printer stream goes to the report file when one is open, else to
// standard error; the serial terminal is standard error; a beep is only counted.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace driver {

// The switches (PrintfEnabled, the report levels and ports, TraceOn, TraceLimit,
// TraceCount) and the output state are the current DriverState's (state.h).

// Longest text one call formats; the formatter stops at the next character or
// conversion once this many are written.
inline constexpr std::size_t TraceLineMax = 256;
// The line buffer: room for one conversion past the mark, and never written beyond.
inline constexpr std::size_t TraceLineBuffer = 272;

// The dialect: %d %x %X %p %c %s %S %n %B %D with widths ('0' fill, '*'); anything up
// to the conversion letter (".24") is skipped; another letter is written as is.
// Writes at most size - 1 characters and a terminator; returns the length written.
int TraceVsprintf(char* buffer, std::size_t size, const char* format, std::va_list args);
int TraceSprintf(char* buffer, std::size_t size, const char* format, ...);

// Trace lines. A line equal to the previous line (whether or not it was written) is
// not written again. TracePrintf writes when PrintfEnabled is positive; TraceEprintf,
// the error trace, whenever it is not negative. Both return the length of the text.
// (Named apart from the C library's printf family: the dialect differs.)
int TraceVprintf(const char* format, std::va_list args);
int TracePrintf(const char* format, ...);
int TraceEprintf(const char* format, ...);

// Report output at a level 0..7 (masked with 3, or 7 while TraceOn): each character
// goes to every sink whose level S has S + L > 3; a BEL beeps when BeepReportLevel + L > 3.
int Report(int level, const char* format, ...);

// Opens a scope in which TracePrintf writes (when the switch is not negative).
class PrintfEnabler {
public:
    explicit PrintfEnabler(bool enable);
    ~PrintfEnabler();
    PrintfEnabler(const PrintfEnabler&) = delete;
    PrintfEnabler& operator=(const PrintfEnabler&) = delete;

private:
    int old_;
};

// Number texts: digits "0123456789abcdefghijklmnopqrstuvwxyz", radix 2..36, a '-' for
// negative decimal values, filled to width with fill. Return the length.
int IntToAscii(std::int64_t value, int radix, char fill, int width, char* buffer, std::size_t size);
// Decimal with a comma every three digits, right-aligned with blanks.
int IntToNumber(std::int64_t value, int width, char* buffer, std::size_t size);
// "%02X" bytes separated by one blank.
std::string Dump(const void* bytes, int count);
// The report form of a hex dump: 16 bytes a line as "%04X:" offset, each byte after a
// blank ('-' before the ninth), then " - " and the printable characters; a run of
// lines equal to the one before becomes one ":" line.
std::vector<std::string> HexDumpLines(const void* bytes, int count);
// Writes those lines as reports at the given level.
void ReportHexDump(int level, const void* bytes, int count);

// Level of the command answer dumps: only a sink that reports everything shows them.
inline constexpr int DumpReportLevel = 0;
// Report dumps of the answers a program was given: a header line with the bytes sent,
// then one hex line for each descriptor or page sent whole. READ TOC formats 0 and 1
// have 8-byte descriptors, format 2 11-byte ones, all after a 4-byte header; MODE SENSE
// pages lie from pagesAt, each two bytes longer than its length byte.
void ReportTocDump(int format, const std::uint8_t* answer, std::size_t bytes);
void ReportModeDump(const std::uint8_t* answer, std::size_t bytes, std::size_t pagesAt);

// The outputs. Report file: a Windows-form path, created anew; an empty path closes it.
bool SetReportFile(const std::string& path);
// Tests and hosts may redirect the standard error stand-in.
void SetErrorOutput(std::function<void(const char*, std::size_t)> write);
// The speaker: count beeps, sounded only while BeepReportLevel is positive.
void Beep(int count);
// Beeps given so far.
int BeepCount();
// Sets the serial terminal up again while SerialReportLevel is positive (standard
// error needs nothing, so this only counts); the set-ups so far.
void SerialSetup();
int SerialSetupCount();
// Forgets the previous line and the printer column (a new driver start).
void ResetTrace();

// The printer port: a 5-blank indent starts every line.
void PioPut(char c);

} // namespace driver
