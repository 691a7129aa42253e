/*
 * Builds the constant key table from DER_KEY_LIST, and equal-format slots from text at run time.
 */
#include "CorvaneKeyStore_libs/DerKeys.h"

#include <cstring>

static_assert(sizeof(der_key_slot) == DER_KEY_SLOT_SIZE, "a key slot is 18 bytes");

extern "C" {

const der_key_slot der_keys[DER_KEY_COUNT] = {
#define DER_KEY_ROW(ident, text) {0x0c, sizeof(text) - 1, text},
    DER_KEY_LIST(DER_KEY_ROW)
#undef DER_KEY_ROW
};

bool der_key_from_text(const char* text, uint8_t slot[DER_KEY_SLOT_SIZE]) {
    if (!text || !slot) return false;
    // Looking one byte past the maximum detects over-long text without scanning further: 17 means
    // too long.
    const std::size_t n = strnlen(text, DER_KEY_MAX_TEXT + 1);
    if (n < 1 || n > DER_KEY_MAX_TEXT) return false;
    std::memset(slot, 0, DER_KEY_SLOT_SIZE);
    slot[0] = 0x0c;
    slot[1] = static_cast<uint8_t>(n);
    std::memcpy(slot + 2, text, n);
    return true;
}

}  // extern "C"
