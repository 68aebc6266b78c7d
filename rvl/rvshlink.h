#pragma once
// Shortcut files. A shortcut is kept as a freedesktop desktop entry: the target as a
// program to run (Exec) or a document or folder to open (URL), the description as
// Comment and the icon as Icon, with the Windows-form texts kept beside them so that
// reading the file gives back exactly what was written.
#include "rvl/rvstr.h"

#include <string>

struct RVShellLinkData {
    std::string target;        // Windows-form path, system code page
    std::string description;
    std::string iconFile;      // Windows-form path, empty for none
    int iconIndex = 0;
};

// Writes (replaces) the shortcut file named in Windows form; false with the last
// system error when it cannot be written.
bool RVWriteShellLinkFile(const char* path, const RVShellLinkData& link);
// Whether a file's name is a shortcut's: ".LNK", or ".desktop" as the desktop and the
// suite's installer name them (letter case ignored).
bool RVIsShortcutName(const std::string& path);
// Reads a shortcut file; false when it cannot be read or is not a desktop entry.
bool RVReadShellLinkFile(const char* path, RVShellLinkData& link);

// The desktop folder in Windows form, read on the first call and kept; empty when it
// cannot be read (then read again on the next call).
RVStr RVGetDesktopPath();
