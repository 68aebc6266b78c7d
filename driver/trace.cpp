/*
 * Formats messages in the driver's own printf dialect and sends the text character by character to
 * its outputs. Trace lines are compared with the last line kept in the driver state and reach the
 * printer stream only while the switch allows; reports use the same bounded formatter but are
 * routed by level and skip the repeat check. Both kinds share one printer column, which lives in
 * the current DriverState with the switches and the report handle.
 */
#include "driver/trace.h"

#include "driver/state.h"
#include "platform/fs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace driver {

namespace {

// The standard error stand-in, or standard error itself.
void ToError(const char* text, std::size_t size)
{
    const DriverState& s = State();
    if (s.ErrorOutput)
        s.ErrorOutput(text, size);
    else
        std::fwrite(text, 1, size, stderr);
}

// Appends to a bounded buffer; the text written so far stays terminated.
class Out {
public:
    Out(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}
    void Put(char c)
    {
        // One place is kept back for the terminator: with size 4, three characters are stored and
        // the rest are dropped without an error. A size of 0 stores nothing, as 0 + 1 < 0 is
        // false.
        if (length_ + 1 < size_)
            buffer_[length_++] = c;
    }
    void Put(const std::string& text)
    {
        for (char c : text)
            Put(c);
    }
    void Pad(const std::string& text, int width, char fill)
    {
        for (int i = static_cast<int>(text.size()); i < width && length_ + 1 < size_; ++i)
            Put(fill);
        Put(text);
    }
    std::size_t Length() const { return length_; }
    bool Full() const { return length_ + 1 >= size_; }
    void Terminate()
    {
        if (size_ > 0)
            buffer_[length_] = 0;
    }

private:
    char* buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
};

std::string Digits(std::uint64_t value, int radix)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % static_cast<unsigned>(radix)]);
        value /= static_cast<unsigned>(radix);
    } while (value != 0);
    return text;
}

// A signed number with its sign ahead of a zero fill, as C's printf does it.
std::string Number(std::int64_t value, int radix, char fill, int width)
{
    // Only decimal numbers get a sign; in another radix a negative value shows its 64-bit two's
    // complement, so -1 in radix 16 is sixteen f's. Subtracting from 0 in unsigned arithmetic also
    // gives the right magnitude for the lowest int64_t, which plain negation could not hold.
    bool negative = value < 0 && radix == 10;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = Digits(magnitude, radix);
    if (fill == '0') {
        // The sign takes one place of the width before zeros go in: -5 at width 4 becomes "-005",
        // while blank fill gives two blanks and "-5". A fill other than '0' is treated as a blank.
        int room = width - (negative ? 1 : 0);
        while (static_cast<int>(digits.size()) < room)
            digits.insert(digits.begin(), '0');
        return negative ? "-" + digits : digits;
    }
    std::string text = negative ? "-" + digits : digits;
    while (static_cast<int>(text.size()) < width)
        text.insert(text.begin(), ' ');
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Grouped(std::int64_t value)
{
    bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = Digits(magnitude, 10);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one at i
        // = 1 (six left) and one at i = 4 (three left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return negative ? "-" + text : text;
}

void ToPrinter(const char* text, std::size_t size)
{
    platform::HANDLE file = State().ReportFile;
    if (file != platform::INVALID_HANDLE_VALUE)
        platform::WriteFile(file, text, static_cast<platform::DWORD>(size));
    else
        ToError(text, size);
}

} // namespace

int TraceVsprintf(char* buffer, std::size_t size, const char* format, std::va_list args)
{
    Out out(buffer, size);
    const char* f = format ? format : "";
    while (*f && !out.Full() && out.Length() < TraceLineMax) {
        if (*f != '%') {
            out.Put(*f++);
            continue;
        }
        ++f;
        if (*f == '%') {
            out.Put(*f++);
            continue;
        }
        char fill = ' ';
        int width = 0;
        if (*f == '0') {
            fill = '0';
            ++f;
        }
        if (*f == '*') {
            width = va_arg(args, int);
            ++f;
        } else {
            while (std::isdigit(static_cast<unsigned char>(*f)))
                width = width * 10 + (*f++ - '0');
        }
        // A width past the line cannot show anyway.
        if (width < 0)
            width = 0;
        if (width > static_cast<int>(TraceLineBuffer))
            width = static_cast<int>(TraceLineBuffer);
        // A flag such as '-' is skipped together with the digits after it, so "%-5d" formats with
        // width 0.
        while (*f && !std::isalpha(static_cast<unsigned char>(*f)))
            ++f;
        if (!*f)
            break;
        char conversion = *f++;
        switch (conversion) {
        case 'd':
            out.Put(Number(va_arg(args, int), 10, fill, width));
            break;
        case 'x':
            out.Put(Number(va_arg(args, unsigned), 16, fill, width));
            break;
        case 'X':
            out.Put(Upper(Number(va_arg(args, unsigned), 16, fill, width)));
            break;
        case 'p': {
            auto value = reinterpret_cast<std::uintptr_t>(va_arg(args, void*));
            out.Put(Upper(Number(static_cast<std::int64_t>(value), 16, '0', 8)));
            break;
        }
        case 'c':
            out.Pad(std::string(1, static_cast<char>(va_arg(args, int))), width, ' ');
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            // strnlen stops at the buffer size, so a long text is read no further than could be
            // shown.
            std::string text = s ? std::string(s, strnlen(s, size)) : "(null)";
            out.Pad(text, width, fill);
            break;
        }
        case 'S': {
            const char16_t* s = va_arg(args, const char16_t*);
            std::string text;
            if (!s)
                text = "(null)";
            for (; s && *s && text.size() < size; ++s)
                text += static_cast<char>(*s & 0xFF);
            out.Pad(text, width, fill);
            break;
        }
        case 'n':
            out.Pad(Grouped(va_arg(args, int)), width, ' ');
            break;
        case 'B':
            out.Pad(va_arg(args, int) ? "true" : "false", width, ' ');
            break;
        // The width is a byte count here, not a column count: "%*D" takes the count, then the
        // pointer, and without a width a non-null pointer dumps nothing. At three characters a
        // byte, a 272-byte buffer caps the count at 91.
        case 'D': {
            const void* p = va_arg(args, const void*);
            // Only as many bytes as can show.
            int count = width;
            if (static_cast<std::size_t>(count) > size / 3 + 1)
                count = static_cast<int>(size / 3 + 1);
            out.Put(p ? Dump(p, count) : "(null)");
            break;
        }
        // No argument is taken for an unknown letter: "%ld" writes "ld" and the number stays for
        // the next conversion to read.
        default:
            out.Put(conversion);
            break;
        }
    }
    out.Terminate();
    return static_cast<int>(out.Length());
}

int TraceSprintf(char* buffer, std::size_t size, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = TraceVsprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int TraceVprintf(const char* format, std::va_list args)
{
    DriverState& s = State();
    char line[TraceLineBuffer];
    int n = TraceVsprintf(line, sizeof line, format, args);
    if (std::strcmp(line, s.LastStr) == 0)
        return n;
    // The copy takes sizeof LastStr bytes from line, so LastStr must not be larger than
    // TraceLineBuffer. The comparison above stops at the terminator, so the bytes after it do not
    // matter.
    std::memcpy(s.LastStr, line, sizeof s.LastStr);
    if (s.PrintfEnabled > 0)
        for (int i = 0; i < n; ++i)
            PioPut(line[i]);
    return n;
}

int TracePrintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = TraceVprintf(format, args);
    va_end(args);
    return n;
}

int TraceEprintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // Raising the switch by one turns 0 into 1, which writes, but -1 into 0, which stays silent.
    // The matching decrement brings back the caller's setting.
    ++State().PrintfEnabled;
    int n = TraceVprintf(format, args);
    --State().PrintfEnabled;
    va_end(args);
    return n;
}

int Report(int level, const char* format, ...)
{
    const DriverState& s = State();
    if (s.ParallelReportLevel == 0 && s.SerialReportLevel == 0 && s.FileReportLevel == 0)
        return 0;
    char text[2048];
    std::va_list args;
    va_start(args, format);
    int n = TraceVsprintf(text, sizeof text, format, args);
    va_end(args);
    // With TraceOn off, level 5 is masked to 1. A sink of level 1 then takes only level 3, a sink
    // of level 3 takes levels from 1 up, and a sink of level 4 takes everything.
    int l = level & (s.TraceOn ? 7 : 3);
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        // A BEL is never passed to the text sinks. With TraceOn, levels 4 to 7 pass the test below
        // even at BeepReportLevel 0, but Beep counts nothing unless that level is positive.
        if (c == 7) {
            if (s.BeepReportLevel + l > 3)
                Beep(1);
            continue;
        }
        // A sink of level 0 is not set up. The report file of this form is never
        // opened: its level routes nowhere.
        if (s.SerialReportLevel > 0 && s.SerialReportLevel + l > 3)
            ToError(&c, 1);
        if (s.ParallelReportLevel > 0 && s.ParallelReportLevel + l > 3)
            PioPut(c);
    }
    return n;
}

// A negative switch is left alone, so tracing that is fully off stays off. The marker line appears
// only when the scope turns writing on, not inside a scope that already writes.
PrintfEnabler::PrintfEnabler(bool enable) : old_(State().PrintfEnabled)
{
    if (enable && old_ >= 0) {
        State().PrintfEnabled = 1;
        if (old_ <= 0)
            TracePrintf("***** printf enable *****\n");
    }
}

// The saved value is put back whatever changed in between, so nested scopes must end in reverse
// order of their start.
PrintfEnabler::~PrintfEnabler() { State().PrintfEnabled = old_; }

int IntToAscii(std::int64_t value, int radix, char fill, int width, char* buffer, std::size_t size)
{
    if (radix < 2 || radix > 36)
        radix = 10;
    Out out(buffer, size);
    out.Put(Number(value, radix, fill, width));
    out.Terminate();
    return static_cast<int>(out.Length());
}

int IntToNumber(std::int64_t value, int width, char* buffer, std::size_t size)
{
    Out out(buffer, size);
    out.Pad(Grouped(value), width, ' ');
    out.Terminate();
    return static_cast<int>(out.Length());
}

std::string Dump(const void* bytes, int count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::string text;
    char hex[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", p[i]);
        if (i > 0)
            text += ' ';
        text += hex;
    }
    return text;
}

std::vector<std::string> HexDumpLines(const void* bytes, int count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::vector<std::string> lines;
    bool repeating = false;
    for (int offset = 0; offset < count; offset += 16) {
        int n = std::min(16, count - offset);
        // Only full 16-byte rows can fold, so a short last row is always shown. 64 equal bytes
        // give the row at 0000 and a single ":"; the next differing row carries its own offset,
        // which shows how much was folded.
        if (offset > 0 && n == 16 && std::memcmp(p + offset, p + offset - 16, 16) == 0) {
            if (!repeating)
                lines.push_back(":");
            repeating = true;
            continue;
        }
        repeating = false;
        char part[8];
        // Offsets wrap at 64 KiB, which keeps the text at four digits and within part.
        std::snprintf(part, sizeof part, "%04X:", offset & 0xFFFF);
        std::string line = part;
        for (int i = 0; i < n; ++i) {
            std::snprintf(part, sizeof part, "%c%02X", i == 8 ? '-' : ' ', p[offset + i]);
            line += part;
        }
        line += " - ";
        for (int i = 0; i < n; ++i) {
            std::uint8_t c = p[offset + i];
            line += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        }
        lines.push_back(line);
    }
    return lines;
}

void ReportHexDump(int level, const void* bytes, int count)
{
    for (const std::string& line : HexDumpLines(bytes, count))
        Report(level, "%s\n", line.c_str());
}

bool SetReportFile(const std::string& path)
{
    platform::HANDLE& file = State().ReportFile;
    if (file != platform::INVALID_HANDLE_VALUE)
        platform::CloseHandle(file);
    file = platform::INVALID_HANDLE_VALUE;
    if (path.empty())
        return true;
    file = platform::CreateFile(path, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS);
    return file != platform::INVALID_HANDLE_VALUE;
}

void SetErrorOutput(std::function<void(const char*, std::size_t)> write) { State().ErrorOutput = std::move(write); }

void Beep(int count)
{
    DriverState& s = State();
    if (s.BeepReportLevel > 0 && count > 0)
        s.Beeps += count;
}

int BeepCount() { return State().Beeps; }

void SerialSetup()
{
    DriverState& s = State();
    if (s.SerialReportLevel > 0)
        ++s.SerialSetups;
}

int SerialSetupCount() { return State().SerialSetups; }

void ResetTrace()
{
    DriverState& s = State();
    std::memset(s.LastStr, 0, sizeof s.LastStr);
    s.Column = 0;
}

void PioPut(char c)
{
    static const char indent[] = "     ";
    int& column = State().Column;
    // A newline is written without an indent and returns the column to 0, so an empty line holds
    // no blanks; the indent waits for the next line's first character.
    if (c == '\n') {
        ToPrinter("\n", 1);
        column = 0;
        return;
    }
    if (column == 0)
        ToPrinter(indent, 5);
    ToPrinter(&c, 1);
    ++column;
}

} // namespace driver
