#pragma once
// Where the icon of a disc or of a project item comes from; the forms make the image
// (forms/itemicon.h). A virtual disc shows its own icon file or one of the
// programs' built-in icons (75 an audio disc, 76 another disc); a data or audio item
// shows the shell's icon of its source. Paths are in either form, host or Windows.
#include <string>

struct DiscIcon {
    std::string File;        // an icon file, shown as its own picture
    std::string ShellPath;   // a file or folder, shown with the shell's icon for it
    int Resource = 0;        // a built-in icon by number
    bool IsEmpty() const { return File.empty() && ShellPath.empty() && Resource == 0; }
};

// The shell's icon of an item's source; empty for a null path.
inline DiscIcon ItemIcon(const char* path)
{
    DiscIcon icon;
    if (path) icon.ShellPath = path;
    return icon;
}
