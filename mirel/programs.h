#pragma once
// The suite's other programs as mirel finds and starts them: ostrel and lurven, the
// writers, and pellix, the exchange program, each looked for beside mirel's own
// program (or in a folder of its own next to mirel's folder).
#include "platform/winmsg.h"

#include <string>

// The first existing program of the search list; false (path empty) when none exists.
bool FindOstrelProgram(std::string& path);
bool FindLurvenProgram(std::string& path);
bool FindPellixProgram(std::string& path);
// pellix's hidden window, null while pellix does not run.
platform::HWND FindPellixWindow();
// Starts a whole command line; false when the program could not be started.
bool StartProcess(const std::string& commandLine);
// The program quoted, then " -OnMirel" (writers only, with the disc window open),
// " -Development", " -Custom" as the modes are, and the argument when there is one.
std::string ProgramCommandLine(const std::string& program, bool onMirel, const std::string& argument);
