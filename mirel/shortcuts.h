#pragma once
// The desktop shortcuts mirel makes for discs it takes in, and the icon files behind
// them. A shortcut is the platform's desktop entry in the desktop's folder; its icon
// is a picture of the disc's icon in "scicons" in the user's state folder, never in
// the program's folder, which every user of the host may share.
#include <string>
#include <vector>

class RVQuarn;

// A desktop shortcut to the disc's header file, named after the disc (a number added
// when the name is taken); true when it exists afterwards, its path in made.
bool CreateDiscShortcut(RVQuarn* disc, std::string* made = nullptr);
// The user's command: a shortcut for each disc, and a box that says where they are,
// or why none was made.
void MakeDiscShortcuts(const std::vector<RVQuarn*>& discs);
// Removes the shortcuts whose target is the header file, then the unused icons.
void DeleteDiscShortcuts(const std::string& headerPath);
// Deletes the shortcut icon files no desktop shortcut names any more.
void PurgeShortcutIcons();
// Deletes a file (Windows form).
bool DeleteFileAt(const std::string& path);
