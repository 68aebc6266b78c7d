#pragma once
// vdisc copy-from DRIVE FOLDER [options]: a CD in a drive copied into a new virtual
// disc folder, as the disc manager's copy dialog copies it.
#include <string>
#include <vector>

// args: what follows "copy-from" on the command line. Returns the exit code.
int CopyFrom(const std::vector<std::string>& args);
