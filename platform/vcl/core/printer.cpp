/*
 * Writes documents as text to numbered spool files, with one document open at a time in spool_.
 * BeginDoc opens a file, TextOut and NewPage add to it and do nothing while none is open, and
 * EndDoc closes it.
 */
#include "platform/vcl/core/printer.h"

#include "platform/roots.h"

#include <fcntl.h>
#include <unistd.h>

namespace vcl {

TPrinter::~TPrinter() { EndDoc(); }

bool TPrinter::BeginDoc()
{
    // A document still open is finished first, so its stream isn't lost.
    EndDoc();
    const std::string folder = platform::MachineRoot() + "/spool";
    if (!platform::EnsureDirectory(folder)) return false;
    // O_EXCL: two programs printing at once each get a file of their own.
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/print%05d.txt", n);
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // A taken name leads to the next number: with print00001.txt present, print00002.txt is
        // tried.
        if (fd < 0) continue;
        spool_ = ::fdopen(fd, "w");
        if (!spool_) {
            ::close(fd);
            return false;
        }
        spoolPath_ = path;
        page_ = 1;
        return true;
    }
    return false;
}

void TPrinter::EndDoc()
{
    if (spool_) std::fclose(spool_);
    spool_ = nullptr;
}

void TPrinter::NewPage()
{
    if (!spool_) return;
    std::fputc('\f', spool_);
    ++page_;
}

int TPrinter::TextHeight(const std::string&) const
{
    // A point is 1/72 inch, so size 10 gives 10 * 600 / 72 = 83, rounded down.
    return fontSize_ * PixelsPerInchY() / 72;
}

void TPrinter::TextOut(int, int, const std::string& text)
{
    if (!spool_) return;
    std::fputs(text.c_str(), spool_);
    std::fputc('\n', spool_);
    // Flushed so that the text reaches the file before EndDoc.
    std::fflush(spool_);
}

TPrinter& Printer()
{
    static TPrinter printer;
    return printer;
}

} // namespace vcl
