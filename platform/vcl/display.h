#pragma once
// Whether a program with windows can show them here: a display to connect to, or a
// platform plug-in that needs none (offscreen, as the tests run). Asked before the
// application object is made, which would otherwise abort the process.
#include <string>

namespace vcl {

// False with the reason in words when no display can be reached.
bool DisplayAvailable(std::string& why);

} // namespace vcl
