#pragma once
// Double-byte aware comparisons of the exchange texts. Text on the wire and in the
// list files is raw bytes of the system code page; only its lead bytes matter here.
#include "platform/codepage.h"

namespace pellix {

inline bool IsLeadByte(unsigned char c) { return platform::IsLeadByte(c); }

// ASCII letter case only: the trail byte of a double-byte character is never a letter.
bool SameTextIgnoreCase(const char* a, const char* b);
bool StartsWithIgnoreCase(const char* text, const char* prefix);

} // namespace pellix
