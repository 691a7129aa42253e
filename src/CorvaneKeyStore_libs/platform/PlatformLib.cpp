/*
 * Draws cryptographically secure random bytes from OpenSSL through a small generator object.
 * zorm_random_bytes asks the platform table for the generator, which leads back to
 * zorm_default_rng here, and then calls its generate function. The checks on the generator and on
 * its result go through REQUIRE_func.
 */
#include "CorvaneKeyStore_libs/platform/PlatformLib.h"

#include "CorvaneKeyStore_libs/ZormLog.h"

#include <openssl/rand.h>

#include <climits>

namespace {

constexpr const char* kSource = "platform/platform_lib";

int generate(zorm_rng* /*rng*/, size_t length, void* out) {
    // A null buffer is accepted only with length 0, for which the loop does not run and the result
    // is 0.
    if (!out && length) return -1;
    auto* bytes = static_cast<unsigned char*>(out);
    // RAND_bytes takes an int count; larger requests go in pieces.
    while (length > 0) {
        const int chunk = length > INT_MAX ? INT_MAX : static_cast<int>(length);
        if (RAND_bytes(bytes, chunk) != 1) return -1;
        bytes += chunk;
        length -= static_cast<size_t>(chunk);
    }
    return 0;
}

zorm_rng defaultGenerator = {generate};

// OpenSSL's default generator, seeded from the operating system.
zorm_rng* obtainDefault(int* error) {
    *error = RAND_status() == 1 ? 0 : -1;
    return &defaultGenerator;
}

}  // namespace

extern "C" {

zorm_rng* zorm_default_rng(void) {
    int error = -1;
    zorm_rng* rng = obtainDefault(&error);
    REQUIRE_func(rng != nullptr, 22, kSource);
    REQUIRE_func(error == 0, 23, kSource);
    return rng;
}

void zorm_random_bytes(void* buffer, size_t length) {
    zorm_rng* rng = zorm_platform_get_rng();
    REQUIRE_func(rng->generate(rng, length, buffer) == 0, 31, kSource);
}

}  // extern "C"
