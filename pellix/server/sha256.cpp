/*
 * Computes SHA-256 digests over data that arrives in pieces, and builds HMAC and PBKDF2 on top of
 * them. Update gathers bytes into 64-byte blocks and Block folds every full one into the eight
 * state words; Final pads the remainder and reads the words out. Hmac keeps two hash objects
 * already fed with the key and copies them for each message, which saves PBKDF2 two block
 * computations per round.
 */
#include "pellix/server/sha256.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pellix {

namespace {

const std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

} // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void Sha256::Block(const std::uint8_t* p)
{
    std::uint32_t w[64];
    // Bytes are read most significant first whatever the machine's byte order: 61 62 63 80 gives
    // 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) |
               (std::uint32_t(p[4 * i + 2]) << 8) | std::uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t S1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        std::uint32_t ch = (e & f) ^ (~e & g);
        std::uint32_t t1 = h + S1 + ch + K[i] + w[i];
        std::uint32_t S0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = S0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d;
    h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
}

void Sha256::Update(const void* data, std::size_t length)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    totalLength_ += length;
    while (length > 0) {
        // Takes no more than the open block has room for: with 60 bytes pending and 10 given, 4
        // complete the block and 6 stay pending.
        std::size_t take = std::min<std::size_t>(64 - pendingLength_, length);
        std::memcpy(pending_ + pendingLength_, p, take);
        pendingLength_ += take;
        p += take;
        length -= take;
        if (pendingLength_ == 64) {
            Block(pending_);
            pendingLength_ = 0;
        }
    }
}

Digest Sha256::Final()
{
    // Read before padding, since Update counts the padding bytes in totalLength_ too.
    std::uint64_t bits = totalLength_ * 8;
    std::uint8_t pad = 0x80;
    Update(&pad, 1);
    std::uint8_t zero = 0;
    // Zeros run until 8 bytes are left for the length. After 3 message bytes and 0x80 that takes
    // 52 zeros; with 60 message bytes pending, 3 zeros close this block and 56 more go into
    // another.
    while (pendingLength_ != 56)
        Update(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(length, 8);
    Digest out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
    return out;
}

Digest Sha256Of(std::string_view data)
{
    Sha256 s;
    s.Update(data.data(), data.size());
    return s.Final();
}

namespace {

// HMAC with the key's inner and outer states prepared once, for PBKDF2's many rounds.
class Hmac {
public:
    explicit Hmac(std::string_view key)
    {
        std::uint8_t block[64] = {};
        // A key longer than a block is replaced by its 32-byte digest; a shorter one is filled up
        // with zeros to 64 bytes.
        if (key.size() > 64) {
            Digest d = Sha256Of(key);
            std::memcpy(block, d.data(), d.size());
        } else {
            std::memcpy(block, key.data(), key.size());
        }
        std::uint8_t ipad[64], opad[64];
        for (int i = 0; i < 64; ++i) {
            ipad[i] = block[i] ^ 0x36;
            opad[i] = block[i] ^ 0x5c;
        }
        inner_.Update(ipad, 64);
        outer_.Update(opad, 64);
    }
    Digest Of(const void* message, std::size_t length) const
    {
        // Works on copies, so the keyed states stay unchanged and the method can be called again
        // for the next message.
        Sha256 in = inner_;
        in.Update(message, length);
        Digest d = in.Final();
        Sha256 out = outer_;
        out.Update(d.data(), d.size());
        return out.Final();
    }

private:
    Sha256 inner_, outer_;
};

} // namespace

Digest HmacSha256(std::string_view key, std::string_view message)
{
    return Hmac(key).Of(message.data(), message.size());
}

std::vector<std::uint8_t> Pbkdf2Sha256(std::string_view password, std::string_view salt,
                                       std::uint32_t iterations, std::size_t length)
{
    Hmac prf(password);
    std::vector<std::uint8_t> out;
    // Each pass yields up to 32 bytes: a length of 40 takes two, the second giving 8. A length of
    // 0 returns an empty vector.
    for (std::uint32_t block = 1; out.size() < length; ++block) {
        std::string first(salt);
        first.push_back(static_cast<char>(block >> 24));
        first.push_back(static_cast<char>(block >> 16));
        first.push_back(static_cast<char>(block >> 8));
        first.push_back(static_cast<char>(block));
        Digest u = prf.Of(first.data(), first.size());
        Digest t = u;
        // Starts at 1 because the HMAC above is already the first iteration; 0 iterations
        // therefore give the same result as 1.
        for (std::uint32_t i = 1; i < iterations; ++i) {
            u = prf.Of(u.data(), u.size());
            for (std::size_t j = 0; j < t.size(); ++j)
                t[j] ^= u[j];
        }
        for (std::size_t j = 0; j < t.size() && out.size() < length; ++j)
            out.push_back(t[j]);
    }
    return out;
}

} // namespace pellix
