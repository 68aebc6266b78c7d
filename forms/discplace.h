#pragma once
// Where a window may write: the disc rule (virtual/discinuse.h) asked before a file
// or folder the user chose is written, replaced or made, its answer told in an error
// box that names the disc.
#include <string>

class RVQuarn;

// Whether path (either form) may take a file or a new folder: false, after an error
// box, when it is a file a disc is made of or lies in a disc a drive holds.
bool MayWriteOutsideDiscs(const std::string& path);

// Whether the disc may be read whole (exported, copied): false, after an error box,
// while a drive that holds it is being written by another program.
bool DiscNotBeingWritten(const RVQuarn& disc);
