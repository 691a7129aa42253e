/*
 * Makes a random recovery key by mapping each random byte to one alphabet character, and wipes
 * both working buffers before handing the key back.
 */
#include "platform/cloudaccounts/RecoveryPasswordGenerator.h"

#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <string>

namespace platform::cloudaccounts {

std::optional<Secret> RecoveryPasswordGenerator::generate() {
    const std::size_t alphabetSize = std::strlen(kAlphabet);  // 32: a byte maps without bias
    std::array<unsigned char, kGroups * kGroupLength> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::nullopt;
    std::string key;
    // Room for 30 characters covers the 24 letters and 5 hyphens, so the string does not regrow
    // and leave pieces of the key in freed memory.
    key.reserve(kGroups * (kGroupLength + 1));
    for (std::size_t i = 0; i < random.size(); ++i) {
        if (i > 0 && i % kGroupLength == 0) key += '-';
        // Each character stands for 8 of the 256 byte values; byte 37 gives index 5, "F".
        key += kAlphabet[random[i] % alphabetSize];
    }
    secureWipe(random.data(), random.size());
    Secret secret(key);
    secureWipe(key.data(), key.size());
    return secret;
}

}  // namespace platform::cloudaccounts
