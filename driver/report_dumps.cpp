/*
 * Writes table of contents answers and mode data to the report as hex lines, one per entry or
 * page.
 */
#include "driver/trace.h"

namespace driver {

namespace {

// One hex line; the line feed goes apart, as a long line stops the formatter before it.
void ReportBytes(const std::uint8_t* bytes, std::size_t count)
{
    Report(DumpReportLevel, "%*D", static_cast<int>(count), bytes);
    Report(DumpReportLevel, "\n");
}

} // namespace

void ReportTocDump(int format, const std::uint8_t* answer, std::size_t bytes)
{
    if (format < 0 || format > 2)
        return;
    Report(DumpReportLevel, "Dump TOC Format %d, %d Bytes\n", format, static_cast<int>(bytes));
    // Entries follow a 4-byte header: in format 0, 20 bytes give entries at 4 and 12. An entry cut
    // short is left out.
    const std::size_t step = format == 2 ? 11 : 8;
    for (std::size_t at = 4; at + step <= bytes; at += step)
        ReportBytes(answer + at, step);
}

void ReportModeDump(const std::uint8_t* answer, std::size_t bytes, std::size_t pagesAt)
{
    Report(DumpReportLevel, "Dump Mode data, %d Bytes\n", static_cast<int>(bytes));
    for (std::size_t at = pagesAt; at + 2 <= bytes;) {
        // The length byte does not count the page's first two bytes; adding them also keeps the
        // loop moving when it is 0.
        const std::size_t length = answer[at + 1] + 2u;
        if (at + length > bytes)
            break;
        ReportBytes(answer + at, length);
        at += length;
    }
}

} // namespace driver
