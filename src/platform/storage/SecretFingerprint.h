#pragma once
// A fingerprint of a secret that may be stored and compared where the secret
// itself must never be: the SHA-256 digest of its bytes, as 64 lowercase
// hexadecimal digits. Any thread.

#include "platform/foundation/Secret.h"

#include <string>

namespace platform::storage {

std::string secretFingerprint(const Secret& secret);

}  // namespace platform::storage
