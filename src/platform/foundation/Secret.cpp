/*
 * Keeps the bytes in a string and overwrites them before letting go of them. Assignment, moving
 * and destruction all go through clear(), which hands the buffer to secureWipe.
 */
#include "platform/foundation/Secret.h"

#include <openssl/crypto.h>

#include <ostream>

namespace platform {

void secureWipe(void* data, std::size_t size) {
    if (data && size) OPENSSL_cleanse(data, size);
}

Secret::Secret(std::string_view bytes) : bytes_(bytes) {}

Secret::Secret(const Secret& other) : bytes_(other.bytes_) {}

Secret::Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) {
    // Moving a short string copies its bytes and can leave them behind in the source, so the
    // source is wiped too.
    other.clear();
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        clear();
        bytes_ = other.bytes_;
    }
    return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::move(other.bytes_);
        other.clear();
    }
    return *this;
}

Secret::~Secret() { clear(); }

void Secret::clear() {
    // Wipe the whole buffer, the spare capacity included, before letting go.
    bytes_.resize(bytes_.capacity());
    secureWipe(bytes_.data(), bytes_.size());
    bytes_.clear();
}

bool operator==(const Secret& a, const Secret& b) {
    if (a.bytes_.size() != b.bytes_.size()) return false;
    // CRYPTO_memcmp needs equal lengths, hence the test above; its running time does not depend on
    // where the bytes differ.
    return CRYPTO_memcmp(a.bytes_.data(), b.bytes_.data(), a.bytes_.size()) == 0;
}

std::ostream& operator<<(std::ostream& os, const Secret&) { return os << "<private>"; }

}  // namespace platform
