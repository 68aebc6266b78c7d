#pragma once
// Special folders of the shell.
#include <string>

namespace platform {

// The user's desktop folder on the host: $HALVERD_DESKTOP when set, else the XDG
// desktop folder ($XDG_DESKTOP_DIR, then XDG_DESKTOP_DIR of user-dirs.dirs, then
// $HOME/Desktop). False when none can be named.
bool GetDesktopFolder(std::string& hostPath);

// The user's data folder of the desktop: $XDG_DATA_HOME, else $HOME/.local/share.
std::string DesktopDataHome();

// The Windows folder of the stand-in computer, "C:\WINDOWS" (created when missing),
// without a final backslash.
bool GetWindowsDirectory(std::string& winPath);
// The program-files folder, "C:\Program Files" (not made: what is installed there makes it).
bool GetProgramFilesFolder(std::string& winPath);
// The start menu's program folder in Windows form: the desktop's applications
// folder under the data folder, where menu entries live (created when missing).
bool GetProgramsFolder(std::string& winPath);

} // namespace platform
