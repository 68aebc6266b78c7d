#pragma once
// The command line's arguments as paths of the suite.
#include <string>

namespace pellix {

// An argument as a path of the suite: a host path becomes its drive form.
std::string SuitePath(const std::string& arg);
// Whether the argument names an existing file (not a folder).
bool IsExistingFile(const std::string& arg);

} // namespace pellix
