#pragma once
// Salted password hashes (PBKDF2-HMAC-SHA-256) for every place that keeps a password to
// check later: a stored hash answers whether a typed password is the one, and tells
// nothing more.
#include <string>
#include <string_view>

// True for the stored hash form ("$pbkdf2-sha256$...").
bool RvIsPasswordHash(std::string_view stored);
// A new salted hash of the password; empty when no random salt could be had.
std::string RvHashPassword(std::string_view password);
// Whether the password opens the stored hash; false when stored is not a hash.
bool RvCheckPasswordHash(std::string_view stored, std::string_view password);
