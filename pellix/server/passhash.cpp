/*
 * Hashes and checks stored passwords by the text before the first "=", so "abc=" and "abc" hash
 * alike.
 */
#include "pellix/server/passhash.h"

#include "pellix/server/names.h"
#include "rvl/rvpasshash.h"

#include <string_view>

namespace {

// The part of an encoded password that SamePassword compares.
std::string_view Significant(const char* encoded)
{
    std::string_view s(encoded ? encoded : "");
    return s.substr(0, s.find('='));
}

} // namespace

bool IsPasswordHash(const char* stored) { return stored && RvIsPasswordHash(stored); }

STRING HashPassword(const char* encoded)
{
    const std::string hash = RvHashPassword(Significant(encoded));
    return STRING(hash.c_str());
}

bool CheckPassword(const char* stored, const char* given)
{
    if (!stored || !given)
        return false;
    // The form of the stored text picks the check; a given text that looks like a hash is still
    // hashed as a password.
    if (!RvIsPasswordHash(stored))
        return SamePassword(stored, given);
    return RvCheckPasswordHash(stored, Significant(given));
}
