/*
 * Turns a password into one storable text and later checks a typed password against it. Hashing
 * draws a random salt, derives 32 bytes from password and salt, and joins the mark, the iteration
 * count, the salt and the result with '$'. Checking parses that text back and repeats the
 * derivation with the salt and count found there, not with the constants below.
 */
#include "rvl/rvpasshash.h"

#include "platform/random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>

namespace {

constexpr const char* kMark = "$pbkdf2-sha256$";
// Written into each new hash and read back from it, so a change here leaves stored hashes
// checkable as long as Parse accepts their count.
constexpr std::uint32_t kIterations = 10000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::string Hex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Accepts lower-case digits only, as Hex writes them. An empty text succeeds with empty output,
// which is why Parse tests the salt separately.
bool Unhex(std::string_view text, std::string& out)
{
    if (text.size() % 2)
        return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

struct Parsed {
    std::uint32_t iterations = 0;
    std::string salt;
    std::string hash;
};

bool Parse(std::string_view stored, Parsed& p)
{
    const std::string_view mark(kMark);
    if (stored.substr(0, mark.size()) != mark)
        return false;
    std::string_view rest = stored.substr(mark.size());
    std::size_t a = rest.find('$');
    // One to seven digits: 9999999 still fits in 32 bits, so the sum below cannot overflow before
    // the range check.
    if (a == std::string_view::npos || a == 0 || a > 7)
        return false;
    std::size_t b = rest.find('$', a + 1);
    if (b == std::string_view::npos)
        return false;
    std::uint32_t iterations = 0;
    for (char c : rest.substr(0, a)) {
        if (c < '0' || c > '9')
            return false;
        iterations = iterations * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (iterations == 0 || iterations > 1000000)
        return false;
    p.iterations = iterations;
    // The salt may have any length but zero; the hash must be exactly kHashBytes, because the
    // comparison in RvCheckPasswordHash reads that many bytes from it.
    return Unhex(rest.substr(a + 1, b - a - 1), p.salt) && !p.salt.empty() &&
           Unhex(rest.substr(b + 1), p.hash) && p.hash.size() == kHashBytes;
}

bool Derive(std::string_view password, std::string_view salt, std::uint32_t iterations, std::uint8_t* out)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

} // namespace

bool RvIsPasswordHash(std::string_view stored)
{
    Parsed p;
    return Parse(stored, p);
}

std::string RvHashPassword(std::string_view password)
{
    std::uint8_t salt[kSaltBytes];
    // The empty result does not start with the mark, so Parse refuses it and no password matches
    // it.
    if (!platform::GenRandom(salt, sizeof salt))
        return std::string();
    std::uint8_t dk[kHashBytes];
    std::string_view saltText(reinterpret_cast<const char*>(salt), sizeof salt);
    if (!Derive(password, saltText, kIterations, dk))
        return std::string();
    return kMark + std::to_string(kIterations) + "$" + Hex(salt, sizeof salt) + "$" + Hex(dk, sizeof dk);
}

bool RvCheckPasswordHash(std::string_view stored, std::string_view password)
{
    Parsed p;
    if (!Parse(stored, p))
        return false;
    std::uint8_t dk[kHashBytes];
    // Constant time: every byte is compared whatever the first difference.
    return Derive(password, p.salt, p.iterations, dk) && CRYPTO_memcmp(dk, p.hash.data(), kHashBytes) == 0;
}
