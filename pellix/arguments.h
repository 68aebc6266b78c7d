#pragma once
// The command line's arguments and the files the windows name, as paths of the suite.
#include <cstdint>
#include <string>

namespace pellix {

// An argument as a path of the suite: a host path becomes its drive form.
std::string SuitePath(const std::string& arg);
// Whether the argument names an existing file (not a folder).
bool IsExistingFile(const std::string& arg);
// The file's own name of a path, cut after its last "\\" or "/" (a host path typed
// into a box has the latter): what an item carries, never the sender's folders.
std::string OwnFileName(const std::string& path);
// A file's size in bytes, in full (0 for none).
std::uint64_t FileSize(const std::string& path);

} // namespace pellix
