#pragma once
// The program log of ostrel, mirel and lurven: text gathered into whole lines, a
// header when a log is opened, echo of every line to the log window (paused while
// worker threads run) and to the printer, and hex dumps and readable dumps of SCSI
// answers and CD file-system records in the suite's diagnostic line formats.
//
// Every thread may print: the line buffer is kept under a lock, and lines that a
// worker thread emits while the echo is not paused reach the window through the
// main thread's message queue. The window is the forms' (common/uihooks.h); a
// program without forms has none.
#include "rvl/rvlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

class RVLog2 : public RVLog {
public:
    // The header's banner line of each program.
    static constexpr const char* OstrelBanner = "===== KAVRIN Ostrel loging start.        =====\n";
    static constexpr const char* MirelBanner = "===== KAVRIN Halverd loging start.       =====\n";
    static constexpr const char* LurvenBanner = "===== KAVRIN Lurven loging start.        =====\n";
    // Longest gathered line: a text that would bring it to this many bytes first ends
    // the gathered part as a line of its own.
    static constexpr std::size_t LineLimit = 997;

    RVLog2();
    virtual ~RVLog2();

    // A new log at path (the previous file of that name moves to its first free
    // backup name), opened with its header. A null or empty path does nothing.
    bool Create(const char* path);
    // Closes the log and opens the path (null: the stored one) for appending; when a
    // file is open writes the header and enables the file.
    bool Open(const char* path);

    void ShowLogWindow(bool show, const char* caption = nullptr);
    bool IsLogWindowVisible() const;
    // Off pauses the window echo (counted), on resumes it; a note (or the default one)
    // tells the window when the pause starts and when the last resume ends it.
    void SetEcho(bool on, const char* note = nullptr);
    int EchoPauseCount() const { return pause_.load(); }

    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PutChar(char c) { Print("%c", c); }
    void DebugPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "%s(%d)" with the source file and line, then the formatted text when given.
    void PrintAt(const char* file, int line, const char* format = nullptr, ...) __attribute__((format(printf, 4, 5)));
    void VPrint(const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));

    void HexDump(const void* data, int count, const char* title = nullptr);
    // The bytes as "%02X" separated by blanks, between prefix and suffix; no line end.
    void HexBytes(const void* data, int count, const char* suffix = nullptr, const char* prefix = nullptr);

    // Dumps of command answers (big-endian addresses; offsets are the answer's).
    void DumpDiscInfo(const std::uint8_t* data);    // READ DISC INFORMATION, 162 bytes
    void DumpTrackInfo(const std::uint8_t* data);   // READ TRACK INFORMATION, 28 bytes
    void DumpToc0(const std::uint8_t* data);
    void DumpToc1(const std::uint8_t* data);
    void DumpFullToc(int format, const std::uint8_t* data, bool bcd);
    void DumpPma(const std::uint8_t* data);
    // A sub-channel Q list of length bytes: 3 header bytes, then 5-byte entries.
    void DumpSubCode(const std::uint8_t* data, int length);
    // ISO 9660 records (little-endian fields); code: 1 ISO 9660, 2 DOS, 19 Joliet, 20 Romeo.
    void DumpDirRecord(int fileSystem, const std::uint8_t* record);
    void DumpPathRecord(int fileSystem, const std::uint8_t* record);
    static const char* FileSystemName(int code);

    // Every line emitted from now on is also added to text (null: no longer), so that
    // a report written into the log can be shown where the user asked for it.
    void SetCapture(std::string* text) { capture_.store(text); }
    void SetPrinterEcho(bool on);
    bool PrinterEcho() const { return printerEcho_; }
    void StartPrinter();
    void PrintLine(const char* text);
    void EndPrinter();

    void ProgressReport(std::time_t start, int processSeconds, const char* title);

    // Lines reach the file only while enabled (the base's flag; off until Open).
    // Auto-flush is a counter that callers raise and lower around stretches that
    // must reach the disk.
    std::atomic<int> autoFlush{0};
    // The banner of the program that owns the log.
    const char* banner = OstrelBanner;

private:
    void AddText(const char* text, std::size_t length);
    void EmitLine();
    void WriteHeader();
    void FlushIfAuto();

    std::mutex lock_;
    char line_[1000] = {};
    std::size_t lineLength_ = 0;
    std::atomic<int> pause_{0};
    bool printerEcho_ = false;
    std::atomic<std::string*> capture_{nullptr};
    int printerLeft_ = 0;
    int printerTop_ = 0;
    int printerLineHeight_ = 0;
    int printerLinesPerPage_ = 0;
    int printerLine_ = 0;
};

// The program's log; null when there is none.
extern RVLog2* TheLog;

// Prints to the program log when there is one.
template <class... Args>
void LogLine(const char* format, Args... args)
{
    if (TheLog)
        TheLog->Print(format, args...);
}

// Writes a form's creation or destruction line ("...Tick=%d\n") with a tick count
// to the program log, when there is one, and flushes it.
void LogFormTick(const char* format, unsigned tick);

// Adds a text to the log window from any thread (queued to the main thread from
// others); nothing when there is no window.
void EchoToLogWindow(const char* text);

