/*
 * Funnels every message box through MsgBoxCaption, which hands it to the installed forms. The
 * formatting variants first print into a fixed buffer on the stack and then call their plain
 * counterpart. Error boxes are also written to the program log, wrapped into lines, once the box
 * has returned.
 */
#include "common/msgbox.h"

#include "common/rvlog2.h"
#include "common/uihooks.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formats into the forms' buffer; vsnprintf cuts what does not fit.
struct FormatBuffer {
    char text[MsgBoxFormatSize];
    FormatBuffer(const char* format, std::va_list args) __attribute__((format(printf, 2, 0)))
    {
        // Emptied first, so a null format leaves an empty text, for which no box is shown and the
        // answer is 0.
        text[0] = '\0';
        if (format) std::vsnprintf(text, sizeof text, format, args);
    }
};

} // namespace

int MsgBoxCaption(const char* caption, unsigned flags, const char* text)
{
    if (!text || !*text) return 0;
    return Ui().MessageBox(caption, flags, text);
}

int MsgBox(unsigned flags, const char* text) { return MsgBoxCaption(nullptr, flags, text); }

int MsgBoxF(unsigned flags, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    FormatBuffer buffer(format, args);
    va_end(args);
    return MsgBox(flags, buffer.text);
}

int PlainBoxF(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    FormatBuffer buffer(format, args);
    va_end(args);
    return MsgBox(platform::MB_OK, buffer.text);
}

int ErrorBox(const char* text)
{
    const int result = MsgBox(platform::MB_ICONERROR, text);
    LogWrapped(text, "Error");
    return result;
}

int ErrorBoxF(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    FormatBuffer buffer(format, args);
    va_end(args);
    return ErrorBox(buffer.text);
}

int InfoBox(const char* text) { return MsgBox(platform::MB_ICONINFORMATION, text); }

int InfoBoxF(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    FormatBuffer buffer(format, args);
    va_end(args);
    return InfoBox(buffer.text);
}

int WarningBox(const char* text) { return MsgBox(platform::MB_ICONEXCLAMATION, text); }

void LogWrapped(const char* text, const char* label)
{
    if (!TheLog || !text) return;
    // The 2 stands for ": ", so "Error" gives an indent of 7 and leaves 71 columns for text on
    // each line.
    const int indent = label ? static_cast<int>(std::strlen(label)) + 2 : 0;
    std::string line;
    if (label) line = std::string(label) + ": ";
    int column = indent;
    bool lineHasText = false;
    // Prints the line and starts the next one with blanks in place of the label.
    auto endLine = [&] {
        line += '\n';
        TheLog->Print("%s", line.c_str());
        line.assign(label ? static_cast<std::size_t>(indent) : 0, ' ');
        column = indent;
        lineHasText = false;
    };
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 0; i < length;) {
        if (text[i] == '\n') {
            endLine();
            ++i;
            continue;
        }
        // A multi-byte character is taken whole, so a wrap cannot split it; columns count bytes.
        const std::size_t unit = platform::CharBytes(std::string_view(text, length), i);
        line.append(text + i, unit);
        column += static_cast<int>(unit);
        lineHasText = true;
        i += unit;
        // No wrap at the end of the text or before a line feed, which would otherwise add an empty
        // line.
        if (column > 77 && i < length && text[i] != '\n') endLine();
    }
    // Prints the unfinished last line; after a closing line feed there is none.
    if (lineHasText) {
        line += '\n';
        TheLog->Print("%s", line.c_str());
    }
}
