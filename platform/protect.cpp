/*
 * Seals text with AES-256-GCM under a key file of the user and carries the result as Base64. Both
 * directions share one layout: the 12-byte nonce, the encrypted bytes, then the 16-byte tag.
 * UserKey gives both the same key and makes it on first use. The caller's output string is
 * assigned only after the last step has succeeded, so a false result leaves it as it was.
 */
#include "platform/protect.h"

#include "platform/random.h"
#include "platform/roots.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kKeySize = 32;
// This is OpenSSL's default nonce length for GCM, so no call sets it; another value would need
// one.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// The user's key, made on first use with only the user's read and write rights.
bool UserKey(unsigned char (&key)[kKeySize])
{
    if (!EnsureDirectory(HomeRoot()))
        return false;
    const std::string path = HomeRoot() + "/protect.key";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        unsigned char fresh[kKeySize];
        if (!GenRandom(fresh, sizeof fresh))
            return false;
        const std::string temporary = path + ".new";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool written = fd >= 0 && ::write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) &&
                       ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        // Two processes may make a key at once: the first one linked in wins.
        if (!written || (::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
            ::unlink(temporary.c_str());
            return false;
        }
        ::unlink(temporary.c_str());
        // The key is read back under its final name instead of using fresh, because another
        // process's key may have been linked in first.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
    }
    // A file shorter than the key is refused.
    bool read = ::read(fd, key, kKeySize) == static_cast<ssize_t>(kKeySize);
    ::close(fd);
    return read;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

} // namespace

bool ProtectText(const std::string& plain, std::string& sealed)
{
    unsigned char key[kKeySize];
    // A text of 5 bytes gives a box of 12 + 5 + 16 = 33 bytes, which is 44 characters of Base64.
    std::vector<unsigned char> box(kNonceSize + plain.size() + kTagSize);
    Cipher c(EVP_CIPHER_CTX_new());
    int n = 0, last = 0;
    // The order matters: the nonce must be in the box before the cipher is set up with it, and the
    // tag exists only after the final step. GCM adds no padding, so the tag's place follows from
    // plain.size().
    if (!UserKey(key) || !GenRandom(box.data(), kNonceSize) || !c ||
        EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key, box.data()) != 1 ||
        EVP_EncryptUpdate(c.get(), box.data() + kNonceSize, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.get(), box.data() + kNonceSize + n, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, box.data() + kNonceSize + plain.size()) != 1)
        return false;
    // Four characters for each started group of 3 bytes, and one byte for the NUL that
    // EVP_EncodeBlock appends but does not count.
    std::vector<unsigned char> text(4 * ((box.size() + 2) / 3) + 1);
    int length = EVP_EncodeBlock(text.data(), box.data(), static_cast<int>(box.size()));
    sealed.assign(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
    return true;
}

bool UnprotectText(const std::string& sealed, std::string& plain)
{
    if (sealed.empty() || sealed.size() % 4 != 0)
        return false;
    std::vector<unsigned char> box(sealed.size() / 4 * 3);
    int length = EVP_DecodeBlock(box.data(), reinterpret_cast<const unsigned char*>(sealed.data()),
                                 static_cast<int>(sealed.size()));
    if (length < 0)
        return false;
    std::size_t size = static_cast<std::size_t>(length);
    // A box of 29 bytes is 40 characters with one "="; the decoder reports 30, and this brings it
    // back to 29.
    for (std::size_t i = sealed.size(); i > 0 && sealed[i - 1] == '='; --i)
        --size;   // the padding the decoder counts as bytes
    // Exactly 28 bytes is a sealed empty text.
    if (size < kNonceSize + kTagSize)
        return false;
    unsigned char key[kKeySize];
    const std::size_t count = size - kNonceSize - kTagSize;
    // The spare byte keeps the vector from being empty when count is 0.
    std::vector<unsigned char> out(count + 1);
    Cipher c(EVP_CIPHER_CTX_new());
    int n = 0, last = 0;
    // The tag is checked in the final step, so it must be set before that. Until then the bytes in
    // out are unverified and stay inside this function.
    if (!UserKey(key) || !c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key, box.data()) != 1 ||
        EVP_DecryptUpdate(c.get(), out.data(), &n, box.data() + kNonceSize, static_cast<int>(count)) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, box.data() + kNonceSize + count) != 1 ||
        EVP_DecryptFinal_ex(c.get(), out.data() + n, &last) != 1)
        return false;
    plain.assign(reinterpret_cast<const char*>(out.data()), count);
    return true;
}

} // namespace platform
