#pragma once
// The desktop shortcuts mirel makes for discs it takes in, and the icon files behind
// them. A shortcut is the platform's desktop entry; its icon is a picture of the
// disc's icon in the user's folder under "scicons" in the install folder.
#include <string>

class RVQuarn;

// A desktop shortcut to the disc's header file, named after the disc (a number added
// when the name is taken); true when it exists afterwards.
bool CreateDiscShortcut(RVQuarn* disc);
// Removes the shortcuts whose target is the header file, then the unused icons.
void DeleteDiscShortcuts(const std::string& headerPath);
// Deletes the shortcut icon files no desktop shortcut names any more.
void PurgeShortcutIcons();
// Deletes a file (Windows form).
bool DeleteFileAt(const std::string& path);
