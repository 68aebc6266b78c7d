#pragma once
// The shell icons the data and audio items show in the project lists.
#include <memory>

class QIcon;

// The shell's large icon of a path; null off the application's GUI thread (pixmaps
// live there only) and when the shell has none.
std::unique_ptr<QIcon> ItemIcon(const char* path);
// A new icon with the other's image; null for null.
std::unique_ptr<QIcon> CopyIcon(const std::unique_ptr<QIcon>& icon);
