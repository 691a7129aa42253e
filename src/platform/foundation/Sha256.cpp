/*
 * Hashes the input in a single call and writes each digest byte as two digits, high half first, so
 * 0xA3 becomes "a3" and the 32 bytes give 64 characters.
 */
#include "platform/foundation/Sha256.h"

#include <openssl/evp.h>

#include <array>

namespace platform {

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xf]);
    }
    return hex;
}

}  // namespace platform
