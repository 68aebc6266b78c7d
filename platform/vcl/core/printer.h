#pragma once
// The printer as the programs draw on it: a page in printer pixels, a font size and
// text drawn at a position. There is no printer queue here: each document goes to a
// text spool file in the computer's "spool" folder, one line per text drawn and a
// form feed between pages.
#include <cstdio>
#include <string>

namespace vcl {

class TPrinter {
public:
    TPrinter() = default;
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Starts a document in a new spool file; false when none can be made.
    bool BeginDoc();
    void EndDoc();
    void NewPage();
    bool Printing() const { return spool_ != nullptr; }
    int PageNumber() const { return page_; }

    // A4 at 600 pixels per inch.
    int PixelsPerInchX() const { return 600; }
    int PixelsPerInchY() const { return 600; }
    int PageWidth() const { return 4960; }
    int PageHeight() const { return 7015; }

    int FontSize() const { return fontSize_; }
    void SetFontSize(int points) { fontSize_ = points > 0 ? points : 1; }
    // The height of a line of the font in printer pixels.
    int TextHeight(const std::string& text) const;
    void TextOut(int x, int y, const std::string& text);

    // The spool file of the current document, or of the last one.
    const std::string& SpoolPath() const { return spoolPath_; }

private:
    std::FILE* spool_ = nullptr;
    std::string spoolPath_;
    int page_ = 0;
    int fontSize_ = 10;
};

// The program's printer.
TPrinter& Printer();

} // namespace vcl
