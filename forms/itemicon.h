#pragma once
// The image of an icon description (disc/itemicon.h) for the project lists and the
// disc windows.
#include "disc/itemicon.h"

#include <memory>

class QIcon;

// The shell's large icon of ShellPath, else the icon file's own picture, else the
// built-in icon; null off the application's GUI thread (pixmaps live there only) and
// when there is none.
std::unique_ptr<QIcon> IconImage(const DiscIcon& icon);
