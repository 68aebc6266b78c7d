#pragma once
// Opening a file or an address the user asked to see with the desktop's program for
// it: an opener that takes nothing is said in a box, never left as a click that does
// nothing.
#include <string>

// Opens target (a Windows-form file, a host path or an address); false, after an
// error box that names it as shown and says why, when nothing opened it.
bool OpenOrSay(const std::string& target, const std::string& shown);
