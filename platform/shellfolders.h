#pragma once
// Special folders of the shell.
#include <string>

namespace platform {

// The user's desktop folder on the host: $HALVERD_DESKTOP when set, else the XDG
// desktop folder ($XDG_DESKTOP_DIR, then XDG_DESKTOP_DIR of user-dirs.dirs, then
// $HOME/Desktop). False when none can be named.
bool GetDesktopFolder(std::string& hostPath);

} // namespace platform
