/*
 * Hashes byte sequences in one call or piece by piece, and derives keyed digests and longer keys
 * from the same hash object.
 */
#pragma once
// SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104) and PBKDF2-HMAC-SHA-256 (RFC 8018).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pellix {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t length);
    // Ends the computation: the padding goes into the same state, so the object cannot continue
    // with more data.
    Digest Final();

private:
    void Block(const std::uint8_t* block);
    std::uint32_t h_[8];
    std::uint8_t pending_[64];
    std::size_t pendingLength_ = 0;
    std::uint64_t totalLength_ = 0;
};

Digest Sha256Of(std::string_view data);
Digest HmacSha256(std::string_view key, std::string_view message);
std::vector<std::uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                       std::uint32_t iterations, std::size_t length);

} // namespace pellix
