#pragma once
// Name rules, protocol version numbers and password encodings of the exchange programs.
#include "pellix/server/pstring.h"

#include <cstdint>

// "major.minor" as major * 256 + minor; 0 without a point.
std::uint16_t VersionNumber(const char* text);
// A typed user ID, alias or password: letters, digits, "_", "-" and double-byte characters.
bool IsValidName(const char* text);
// Three letters (not "ALL") and five digits.
bool IsUserId(const char* text);
// At most 32 letters, digits, "_" or "-", and not of the user ID form.
bool IsAlias(const char* text);
// Three bytes or fewer, beginning with "all", or one of the reserved words.
bool IsReservedName(const char* text);
// A file name without a folder, a drive or "..": one that stays in the folder it is joined to.
bool IsPlainFileName(const char* text);
// Equal up to the first "=" or the end of either text.
bool SamePassword(const char* a, const char* b);
// Standard Base64 with padding.
STRING Base64Encode(const char* text);
// The 64 characters of the password encoding, in the system's own order.
const char* PasswordAlphabet();
