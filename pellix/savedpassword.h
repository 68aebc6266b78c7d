#pragma once
// The user's password as the settings keep it. The server expects the encoded form in
// every request, and that form opens the account as well as the password does, so it
// is stored sealed for this user (platform/protect.h) and never as it goes on the wire.
#include "pellix/server/pstring.h"

class RVRegistry;

namespace pellix {

// Writes the encoded password sealed into the value; an empty password writes an
// empty value.
bool SavePassword(RVRegistry& key, const char* name, const STRING& encoded);
// The encoded password of the value: a sealed one is opened, and a value of the
// older form (the encoded password as such) is taken as it is. Empty when the value
// is missing or cannot be opened by this user.
STRING LoadPassword(RVRegistry& key, const char* name);

} // namespace pellix
