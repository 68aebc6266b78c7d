#pragma once
// The running program's own file, as GetModuleFileName of the program module gives
// it: the Windows form of the path.
#include <string>

namespace platform {

// False (last error set) when the program's file cannot be named.
bool GetProgramFileName(std::string& winPath);

} // namespace platform
