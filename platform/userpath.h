#pragma once
// Names as a Linux user types and reads them. The suite works with Windows-form names;
// where a user types or drops a name (a dialog's folder or file box, a command line, a
// project file made by hand) a host path works as well, and where the suite shows the
// name of a host file it shows it as the user knows it.
#include <string>
#include <string_view>

namespace platform {

// A host path ("/home/me/discs", "~/discs", "~") in its Windows form, through the drive
// that holds it; any other name (Windows form, relative) stays as written. The file
// calls take both forms; this is for names a program checks or keeps before it opens them.
std::string UserToWinPath(std::string_view typed);
// The same, whole: a relative name is taken from the current folder, as a command line
// takes it. A name that cannot be made whole stays as UserToWinPath gives it.
std::string UserToFullWinPath(std::string_view typed);
// A host file's name on the drive that maps the host's root ("Z:\home\me") in host
// form ("/home/me"); any other name as it is, so that the stand-in's own drives keep
// their letters.
std::string WinPathForUser(std::string_view winPath);
// A name inside a disc's file system ("\dir\file.bin") as the user reads it where
// the disc is mounted ("/dir/file.bin"); double-byte characters stay whole.
std::string DiscPathForUser(std::string_view discPath);

} // namespace platform
