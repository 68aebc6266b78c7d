#pragma once
// What a data project or an image says of a source the suite cannot take whole: a
// path too long, a name outside the system code page, a folder that cannot be read.
#include <cstdint>
#include <string>

// The numbered text that says why path cannot be taken, with path in it; error is the
// reason RVCheckTree gives. winPath, where given, is the entry itself, looked at to
// say what it is (a pipe, a file that cannot be read) rather than what it is not.
const char* UntakenPathText(const char* path, std::uint32_t error, const std::string& winPath = {});
// false when some path of the source at path cannot be taken whole (RVCheckTree), with
// the text naming it, as the user knows it, and saying why in refusal; a source that
// is not there is the caller's to report.
bool CheckSourceTree(const char* path, std::string& refusal);
