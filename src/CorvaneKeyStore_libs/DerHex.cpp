/*
 * Turns hexadecimal text into a newly allocated byte buffer, setting the outputs only when the
 * whole text has decoded.
 */
#include "CorvaneKeyStore_libs/DerHex.h"

#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <algorithm>
#include <cstdlib>

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" int der_hex_decode(const char* text, size_t text_length, uint8_t** out_bytes, size_t* out_length) {
    if (!text || !out_bytes || !out_length || text_length % 2) return ZORM_STATUS_INVALID;
    const size_t n = text_length / 2;
    // At least one byte is allocated, so empty text succeeds with a non-null buffer and length 0.
    auto* bytes = static_cast<uint8_t*>(std::calloc(std::max<size_t>(n, 1), 1));
    if (!bytes) return ZORM_STATUS_NO_MEMORY;
    for (size_t i = 0; i < n; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The bytes decoded so far are wiped before the buffer is released.
            zorm::wipeAndFree(bytes, n);
            return ZORM_STATUS_INVALID;
        }
        // "4f" gives high 4 and low 15, so the byte is 0x4f.
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    *out_bytes = bytes;
    *out_length = n;
    return ZORM_STATUS_OK;
}
