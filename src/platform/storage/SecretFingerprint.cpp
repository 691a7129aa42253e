/*
 * Hashes a secret's bytes with OpenSSL and spells the digest in hexadecimal.
 */
#include "platform/storage/SecretFingerprint.h"

#include <openssl/evp.h>

#include <array>

namespace platform::storage {

std::string secretFingerprint(const Secret& secret) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const auto bytes = secret.reveal();
    // Empty means the digest failed, so rule it out before comparing two fingerprints.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xa7 becomes "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

}  // namespace platform::storage
