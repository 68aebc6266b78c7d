#pragma once
// A check every save dialog's choice passes before its caller sees it: the programs
// install the rule of where a file may go, so that no window writes over a file the
// rule keeps, whichever window asked.
#include <functional>
#include <string>

namespace vcl {

// check: the chosen file (Windows form) is accepted, or refused after the check told
// the user why; a refused choice ends the dialog as if it were cancelled. Null takes
// the check away.
void SetSaveTargetCheck(std::function<bool(const std::string& fileName)> check);

} // namespace vcl
