/*
 * Checks Ed25519 signatures with OpenSSL, over bytes in memory or over whole files. IsSignedFile
 * reads the file and its signature file with ReadWhole and hands both to VerifySignature. A failed
 * read, a wrong length or a failed OpenSSL call gives the same false as a signature that does not
 * match.
 */
#include "pellix/client/signature.h"

#include "rvl/rvfile.h"
#include "rvl/rvfind.h"

#include <memory>
#include <openssl/evp.h>

namespace pellix {

namespace {

constexpr std::size_t kSignatureBytes = 64;
// An update is one archive; anything larger is no update of the suite.
constexpr std::uint64_t kMaxSignedFile = 1ull << 30;

// The limit is checked before the allocation and keeps size within a DWORD for Read. A read
// shorter than size fails; an empty file gives true with no bytes.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    const std::uint64_t size = RVGetFileSize64(path.c_str());
    if (size > kMaxSignedFile)
        return false;
    RVFile file;
    if (!file.Open(path.c_str(), "rb"))
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return size == 0 || file.Read(bytes.data(), static_cast<DWORD>(size)) == size;
}

} // namespace

const PublicKey& ReleaseKey()
{
    static const PublicKey key{0x96, 0x31, 0x78, 0xb7, 0xfa, 0x78, 0x87, 0xb7, 0x3a, 0x46, 0x98,
                               0x4a, 0x6f, 0x97, 0x1b, 0x68, 0x71, 0x1f, 0x36, 0x1e, 0xb2, 0xb8,
                               0x28, 0x73, 0x8b, 0x91, 0x1a, 0xf7, 0x8a, 0xa5, 0x77, 0xc0};
    return key;
}

bool VerifySignature(const std::string& data, const std::string& signature, const PublicKey& key)
{
    if (signature.size() != kSignatureBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes internally, so the digest stays null and all the data goes into one
    // EVP_DigestVerify call.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means a match; errors may give negative values.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

bool IsSignedFile(const std::string& file, const std::string& signatureFile, const PublicKey& key)
{
    std::string data, signature;
    return ReadWhole(file, data) && ReadWhole(signatureFile, signature) && VerifySignature(data, signature, key);
}

} // namespace pellix
