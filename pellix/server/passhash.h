#pragma once
// Stored passwords. The user list keeps a salted hash (rvpasshash) of the encoded
// password the client sends, never the encoded password itself. Lists written
// in the older form hold the encoded password as such; both forms are checked here.
#include "pellix/server/pstring.h"

// True for the stored hash form ("$pbkdf2-sha256$...").
bool IsPasswordHash(const char* stored);
// A new salted hash of an encoded password. Only the part before the first "=" counts,
// as in SamePassword.
STRING HashPassword(const char* encoded);
// Whether a password given by a client opens a stored one (hash or older form).
// The given text is always taken as a password, never as a hash.
bool CheckPassword(const char* stored, const char* given);
