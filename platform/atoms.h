#pragma once
// The session-wide global atom table, shared by every program of the user: strings
// of at most 255 bytes held without case (a second add of another spelling gets the
// first atom and keeps the first spelling), reference-counted, with ids
// 0xC000-0xFFFF. "#nnn" (1..49151) names an integer atom, which needs no table entry.
#include "platform/winerror.h"

#include <cstdint>

namespace platform {

using ATOM = std::uint16_t;

// The atom, or 0 with ERROR_INVALID_PARAMETER (empty, too long, bad "#nnn") or
// ERROR_NOT_ENOUGH_MEMORY (table full).
ATOM GlobalAddAtom(const char* text);
// The atom without adding a reference, or 0 with ERROR_FILE_NOT_FOUND.
ATOM GlobalFindAtom(const char* text);
// Copies the spelling (integer atoms as "#nnn") into buffer of size bytes, truncating;
// the length copied, or 0 with ERROR_INVALID_HANDLE for an unknown atom.
unsigned GlobalGetAtomName(ATOM atom, char* buffer, int size);
// Drops one reference: 0 on success, else the atom itself (ERROR_INVALID_HANDLE).
ATOM GlobalDeleteAtom(ATOM atom);

} // namespace platform
