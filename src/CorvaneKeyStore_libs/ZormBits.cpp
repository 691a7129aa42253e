/*
 * Stateless helpers for packed class values and byte buffers. The class functions treat bits 0 to
 * 4 as a number and the bits above as flags, so masking with 31 comes before each lookup by class.
 */
#include "CorvaneKeyStore_libs/ZormBits.h"

#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

extern "C" {

bool zorm_class_flag32(uint32_t value) {
    return (value >> 5) & 1;
}

bool zorm_class_flag64(uint32_t value) {
    return (value >> 6) & 1;
}

uint32_t zorm_class_clear_flag64(uint32_t value) {
    return value & ~(1u << 6);
}

uint32_t zorm_class_set_flag64(uint32_t value) {
    return value | (1u << 6);
}

// Multiplying by 32 moves high to bit 5 and up: class 7 with high 2 gives 7 | 64 = 71, which has
// the bit 6 flag set.
uint32_t zorm_class_make(uint32_t key_class, uint32_t high) {
    return (key_class & 31u) | (high * 32u);
}

int32_t zorm_class_number(uint32_t value) {
    const uint32_t n = value & 31u;
    return n < 21 ? static_cast<int32_t>(n) : -1;
}

// Bit n of the mask stands for class n; the set bits are 6 to 13 and 18 to 20.
bool zorm_class_in_set_a(uint32_t value) {
    return (0x1C3FC0u >> (value & 31u)) & 1;
}

// Classes 1 to 5, 13 to 15 and 17; class 13 is in both sets.
bool zorm_class_in_set_b(uint32_t value) {
    return (0x2E03Eu >> (value & 31u)) & 1;
}

uint32_t zorm_nibble(uint32_t value) {
    return value & 15u;
}

bool zorm_same_nibble(uint32_t a, uint32_t b) {
    return ((a ^ b) & 15u) == 0;
}

bool zorm_is_nonzero16(const uint8_t value[16]) {
    return zorm_is_nonzero(value, 16);
}

bool zorm_is_nonzero(const void* buffer, size_t length) {
    if (!buffer) return false;
    const auto* p = static_cast<const uint8_t*>(buffer);
    return std::any_of(p, p + length, [](uint8_t b) { return b != 0; });
}

bool zorm_is_nonzero_u32(const uint32_t* pointer) {
    return pointer && *pointer != 0;
}

// Length 0 counts as equal without touching either pointer. A result of 1 means different and
// gives no ordering.
int zorm_compare_safe(const void* a, const void* b, size_t length) {
    if (length == 0) return 0;
    return CRYPTO_memcmp(a, b, length) == 0 ? 0 : 1;
}

void zorm_reverse_bytes(void* buffer, size_t length) {
    if (!buffer || length < 2) return;
    auto* p = static_cast<uint8_t*>(buffer);
    std::reverse(p, p + length);
}

bool zorm_check_length(const void* /*value*/, size_t length) {
    return length == 4 || length == 32;
}

uint32_t zorm_hash16(const uint8_t value[16]) {
    uint8_t digest[32];
    zorm_sha256(value, 16, digest);
    uint32_t out;
    std::memcpy(&out, digest, sizeof out);
    return out;
}

}  // extern "C"
