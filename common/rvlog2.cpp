/*
 * Formats log text, gathers it into lines and passes them to the log file, the log window, a
 * capture string and the printer. Print, DebugPrint and PrintAt end in VPrint, which formats first
 * and then gives the text to AddText under lock_; AddText calls EmitLine once the buffer holds a
 * line feed. Text without a line feed waits for the next print, so a line can be built from
 * several calls. The file gets lines only after Open has succeeded, while the other outputs have
 * their own switches.
 */
#include "common/rvlog2.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/uihooks.h"
#include "platform/clock.h"
#include "platform/vcl/core/printer.h"
#include "rvl/rvdate.h"
#include "rvl/rvfind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

RVLog2* TheLog = nullptr;

namespace {

const char kRule[] = "==================================================\n";

// The program's path with everything from its last "." replaced by ".LOG".
std::string DefaultLogPath()
{
    std::string path = ProgramPath();
    const std::size_t slash = path.find_last_of('\\');
    const std::size_t dot = path.rfind('.');
    // A dot counts only behind the last backslash: C:\a.b\prog has no extension to remove and
    // becomes C:\a.b\prog.LOG.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    return path.empty() ? path : path + ".LOG";
}

} // namespace

void EchoToLogWindow(const char* text)
{
    if (text) Ui().EchoToLogWindow(text);
}

void LogFormTick(const char* format, unsigned tick)
{
    if (!TheLog || !format) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    TheLog->Print(format, static_cast<int>(tick));
#pragma GCC diagnostic pop
    TheLog->Flush();
}


RVLog2::RVLog2()
{
    enabled = false;
    // The path is only stored here, which gives Open a name to use when it is called with null.
    SetFileName(DefaultLogPath().c_str());
}

RVLog2::~RVLog2()
{
    // Cleared before anything is closed, so that LogLine and LogFormTick no longer reach this
    // object.
    if (TheLog == this) TheLog = nullptr;
    Close();
    SetPrinterEcho(false);
    Ui().DeleteLogWindow();
}

bool RVLog2::Create(const char* path)
{
    if (!path || !*path) return IsOpen();
    Close();
    RVLog::Create(path);
    return Open(path);
}

bool RVLog2::Open(const char* path)
{
    Close();
    if (path && *path) SetFileName(path);
    if (!FileName().IsEmpty()) {
        RVLog::Open(FileName().CStr());
        Ui().SetLogWindowCaption(FileName().Str(), false);
    }
    if (!IsOpen()) return false;
    if (DevelopmentMode) Ui().SetLogWindowCaption(FileName().Str(), true);
    // Must be set before the header is written, because EmitLine skips the file while it is false.
    enabled = true;
    WriteHeader();
    return true;
}

void RVLog2::WriteHeader()
{
    Print("%s", kRule);
    Print("%s", banner);
    Print("%s", kRule);
    int build = 0;
    GetProgramVersion(nullptr, nullptr, &build);
    const std::time_t programTime = RVGetFileTime(ProgramPath().c_str());
    Print("Binary build number = %d(%s)\n", build, RVDateTime(programTime).Format());
    Print("Loging start time = %s\n", RVDateTime(static_cast<std::time_t>(platform::WallClockSeconds())).Format());
    if (IsWinNT()) Print("Running on Windows 2000 or NT\n");
}

void RVLog2::ShowLogWindow(bool show, const char* caption)
{
    Ui().ShowLogWindow(show, caption ? caption : FileName().Str());
}

bool RVLog2::IsLogWindowVisible() const { return Ui().IsLogWindowVisible(); }

void RVLog2::SetEcho(bool on, const char* note)
{
    if (!on) {
        // Pauses nest: two pauses need two resumes. fetch_add returns the old count, so only the
        // pause that starts from 0 sends a note.
        if (pause_.fetch_add(1) == 0) EchoToLogWindow(note ? note : "*** Stop show\n");
        return;
    }
    int count = pause_.load();
    // Lowers the count but not below 0, so a resume without a pause changes nothing. A failed
    // exchange reloads count; after a successful one it still holds the value before the
    // decrement, so 1 means that this call ended the last pause.
    while (count > 0 && !pause_.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1) EchoToLogWindow(note ? note : "*** Restart show\n");
}

void RVLog2::Print(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void RVLog2::DebugPrint(const char* format, ...)
{
    if (!DebugMode) return;
    std::va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void RVLog2::PrintAt(const char* file, int line, const char* format, ...)
{
    Print("%s(%d)", file ? file : "", line);
    if (!format) return;
    std::va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void RVLog2::VPrint(const char* format, std::va_list args)
{
    if (!format) return;
    char buffer[4096];
    std::va_list copy;
    // The first formatting pass uses up its argument list, so it gets a copy and args stays usable
    // for the second pass into the larger buffer.
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length < 0) return;
    // Held while the lines are emitted too. The mutex is not recursive, so nothing called from
    // EmitLine may print to this log on the same thread.
    std::lock_guard<std::mutex> guard(lock_);
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        AddText(buffer, static_cast<std::size_t>(length));
        return;
    }
    // A text longer than the formatting buffer is formatted whole and then gathered
    // in pieces, never cut.
    std::vector<char> big(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    AddText(big.data(), static_cast<std::size_t>(length));
}

// Gathers text into the line buffer, emitting it whenever it holds a line feed. A
// text that would bring the gathered line to the limit first ends the gathered part
// as a line of its own; a text longer than a line goes out in pieces of a line.
void RVLog2::AddText(const char* text, std::size_t length)
{
    // A piece is at most 996 bytes. With line_ at 1000 bytes, this leaves room for an added line
    // feed and the terminator.
    const std::size_t piece = LineLimit - 1;
    while (length > 0) {
        // With 900 bytes gathered and 200 arriving, the 900 go out with an added line feed and the
        // 200 start a new line. A text of 2000 bytes without a line feed goes out as two lines of
        // 996 bytes, and the last 8 stay gathered.
        if (lineLength_ > 0 && lineLength_ + length >= LineLimit) {
            line_[lineLength_++] = '\n';
            line_[lineLength_] = '\0';
            EmitLine();
        }
        const std::size_t take = std::min(length, piece - lineLength_);
        std::memcpy(line_ + lineLength_, text, take);
        lineLength_ += take;
        line_[lineLength_] = '\0';
        text += take;
        length -= take;
        if (std::memchr(line_, '\n', lineLength_)) EmitLine();
    }
}

void RVLog2::EmitLine()
{
    if (IsOpen() && enabled) {
        Write(line_);
        if (autoFlush.load() != 0) Flush();
    }
    if (pause_.load() == 0) EchoToLogWindow(line_);
    if (std::string* capture = capture_.load()) capture->append(line_);
    if (printerEcho_) {
        // The printer gets the text without its line feed, since PrintLine places each line by its
        // own line count.
        const char* end = std::strchr(line_, '\n');
        PrintLine(std::string(line_, end ? static_cast<std::size_t>(end - line_) : lineLength_).c_str());
    }
    lineLength_ = 0;
    line_[0] = '\0';
}

void RVLog2::FlushIfAuto()
{
    if (autoFlush.load() != 0) Flush();
}

void RVLog2::HexDump(const void* data, int count, const char* title)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!bytes) count = 0;
    if (title) Print("%s", title);
    // With a title and at most 16 bytes, the offset is left out, so that title and bytes can share
    // one line.
    const bool offsets = !(title && count <= 16);
    bool skipping = false;
    for (int offset = 0; offset < count; offset += 16) {
        // A run of rows equal to the one before is shown as a single colon line. The last row is
        // printed even when equal, so the end of the data stays visible: 64 equal bytes give row
        // 0000, the colon and row 0030.
        if (offset != 0 && count - offset > 16 && std::memcmp(bytes + offset, bytes + offset - 16, 16) == 0) {
            if (!skipping) Print("    :\n");
            skipping = true;
            continue;
        }
        skipping = false;
        // The longest row takes 78 bytes: 9 for an eight-digit offset and its colon, 48 for the
        // bytes, 3 for the dash, 16 for the text, and the line feed and terminator.
        char line[128];
        int at = 0;
        if (offsets) at += std::snprintf(line + at, sizeof line - at, "%04X:", offset);
        for (int i = 0; i < 16; ++i) {
            const char separator = i == 8 ? '-' : ' ';
            // The places of missing bytes in a short row are filled with blanks to keep the text
            // column aligned.
            if (offset + i < count)
                at += std::snprintf(line + at, sizeof line - at, "%c%02X", separator, bytes[offset + i]);
            else
                at += std::snprintf(line + at, sizeof line - at, "%c  ", separator);
        }
        at += std::snprintf(line + at, sizeof line - at, " - ");
        for (int i = 0; i < 16 && offset + i < count; ++i) {
            const std::uint8_t c = bytes[offset + i];
            line[at++] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        line[at++] = '\n';
        line[at] = '\0';
        Print("%s", line);
    }
    FlushIfAuto();
}

void RVLog2::HexBytes(const void* data, int count, const char* suffix, const char* prefix)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text = prefix ? prefix : "";
    for (int i = 0; bytes && i < count; ++i) {
        char part[4];
        std::snprintf(part, sizeof part, i + 1 < count ? "%02X " : "%02X", bytes[i]);
        text += part;
    }
    if (suffix) text += suffix;
    Print("%s", text.c_str());
    FlushIfAuto();
}

void RVLog2::SetPrinterEcho(bool on)
{
    // EndPrinter and StartPrinter both test printerEcho_, so the running document is ended before
    // the flag changes and a new one is started after it.
    if (printerEcho_) EndPrinter();
    if (!DevelopmentMode) return;
    printerEcho_ = on;
    if (on) StartPrinter();
}

void RVLog2::StartPrinter()
{
    if (!DevelopmentMode || !printerEcho_) return;
    vcl::TPrinter& printer = vcl::Printer();
    if (!printer.BeginDoc()) return;
    printer.SetFontSize(10);
    // Margins are fractions of an inch: at 600 pixels per inch the left one is 590 pixels and the
    // top one 354.
    printerLeft_ = printer.PixelsPerInchX() * 250 / 254;
    printerTop_ = printer.PixelsPerInchY() * 150 / 254;
    // Lines are one and a half text heights apart. The lower bound of 1 also keeps the next
    // division from dividing by zero.
    printerLineHeight_ = std::max(1, printer.TextHeight("TEXT") * 3 / 2);
    printerLinesPerPage_ = std::max(1, (printer.PageHeight() - printerTop_) / printerLineHeight_);
    printerLine_ = 0;
    lineLength_ = 0;
    line_[0] = '\0';
}

void RVLog2::PrintLine(const char* text)
{
    vcl::TPrinter& printer = vcl::Printer();
    if (!printer.Printing()) return;
    printer.TextOut(printerLeft_, printerTop_ + printerLine_ * printerLineHeight_, text ? text : "");
    if (++printerLine_ >= printerLinesPerPage_) {
        printer.NewPage();
        printerLine_ = 0;
    }
}

void RVLog2::EndPrinter()
{
    if (!DevelopmentMode || !printerEcho_) return;
    vcl::Printer().EndDoc();
}

void RVLog2::ProgressReport(std::time_t start, int processSeconds, const char* title)
{
    const std::time_t now = static_cast<std::time_t>(platform::WallClockSeconds());
    Print("*** Progress report ***\n");
    Print("%s\n", title ? title : "");
    Print("    ProcessTime: %d Sec\n", processSeconds);
    Print("     ResultTime: %d Sec\n", static_cast<int>(now - start));
}
