#pragma once
// Data sealed for the user, as the platform's per-user data protection gives it: only
// the same user on the same computer opens it again. The key is the user's own, kept
// in the home root where only that user can read it.
#include <string>

namespace platform {

// plain sealed into a text of letters, digits, "+", "/" and "=".
bool ProtectText(const std::string& plain, std::string& sealed);
// false when the text was not sealed with this user's key or was changed since.
bool UnprotectText(const std::string& sealed, std::string& plain);

} // namespace platform
