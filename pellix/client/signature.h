#pragma once
// Signatures of the suite's releases: Ed25519 over a file's bytes, in a file of the
// same name with ".sig" appended. Only a file signed with the release key is run or
// installed by an update.
#include <array>
#include <string>

namespace pellix {

using PublicKey = std::array<unsigned char, 32>;

// The public half of the suite's release key.
const PublicKey& ReleaseKey();
// Whether signature (64 bytes) is the key's Ed25519 signature of data.
bool VerifySignature(const std::string& data, const std::string& signature, const PublicKey& key);
// The same for a file and its signature file (paths of the suite).
bool IsSignedFile(const std::string& file, const std::string& signatureFile, const PublicKey& key);

} // namespace pellix
