#pragma once
// The command line as the writers see it: parameters in Windows form, and the file a
// second start hands over to the running copy.
#include <string>
#include <vector>

// The program's parameters in Windows form (a host path that exists becomes "Z:\...").
std::vector<std::string> ParamsFromArguments(int argc, char** argv);
// The file a second start hands over: the whole command line when it names an
// existing file, else the first parameter that does; empty when none.
std::string HandOverCandidate(const std::vector<std::string>& params);
