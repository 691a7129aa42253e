/*
 * Routes each platform operation through one constant table of function pointers. A wrapper asks
 * require for its slot, which checks the table and then the entry, and passes its own arguments to
 * the function found. The cached-key getter instead reads its slot directly, because an empty one
 * is an ordinary answer there, and keeps fetched keys in a static array shared by its callers.
 */
#include "CorvaneKeyStore_libs/platform/PlatformOps.h"

#include "CorvaneKeyStore_libs/ZormBits.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/platform/PlatformLib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSource = "platform/platform";

// The entries are positional and must keep the order of the struct in PlatformOps.h. The 15 nulls
// at the end stand for op3 to op17.
constexpr zorm_platform_ops kOps = {
    nullptr,            // get_key: no cached-key provider here
    zorm_default_rng,   // get_rng
    zorm_random_bytes,  // random_bytes
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// One fetched key: length counts the bytes of key in use, and both mean something only once cached
// is set.
struct CachedKey {
    uint8_t cached;
    uint8_t key[59];
    uint64_t length;
};

CachedKey cachedKeys[7];

// Whether the table is there; in this program it always is, but the check
// stays so another build that leaves it out stops cleanly.
bool tablePresent() {
    return reinterpret_cast<std::uintptr_t>(zorm_platform) != 0;
}

// Requires the table (first line) and the slot (second line), then answers
// the slot's function.
template <typename Fn>
Fn require(Fn zorm_platform_ops::*member, uint32_t tableLine) {
    // The second number is one above the first, so the two failures can be told apart: get_rng
    // reports 62 for a missing table and 63 for an empty slot.
    REQUIRE_func(tablePresent(), tableLine, kSource);
    Fn fn = zorm_platform->*member;
    REQUIRE_func(fn != nullptr, tableLine + 1, kSource);
    return fn;
}

}  // namespace

extern "C" {

const zorm_platform_ops* const zorm_platform = &kOps;

int zorm_platform_cached_key(uint32_t index, bool reverse, uint8_t* destination, uint64_t* length_in_out) {
    REQUIRE_func(tablePresent(), 36, kSource);
    // Asked before the index is checked, so without a provider even index 7 gets this status
    // instead of aborting.
    if (!zorm_platform->get_key) return ZORM_STATUS_UNSUPPORTED;
    if (index >= 7) std::abort();
    if (!destination || !length_in_out) return ZORM_STATUS_MISSING_ARGUMENT;
    CachedKey& slot = cachedKeys[index];
    // A failed fetch leaves cached at 0, so the next call for this index asks the provider again.
    if (!slot.cached) {
        const int status = zorm_platform->get_key(index, slot.key, &slot.length);
        if (status != 0) return status;
        // The length must be checked before the slot is marked and copied from: 59 passes, 60 does
        // not.
        REQUIRE_func(slot.length <= sizeof slot.key, 36, kSource);
        slot.cached = 1;
    }
    // On entry the caller's length is its capacity. When it is too small it is left unchanged, and
    // the key stays cached for another try with a larger buffer.
    if (*length_in_out < slot.length) return ZORM_STATUS_MISSING_ARGUMENT;
    std::memcpy(destination, slot.key, slot.length);
    *length_in_out = slot.length;
    // Only the caller's copy is reversed; the slot keeps the provider's byte order for later calls
    // in either direction.
    if (reverse) zorm_reverse_bytes(destination, slot.length);
    return 0;
}

zorm_rng* zorm_platform_get_rng(void) {
    return require(&zorm_platform_ops::get_rng, 62)();
}

// With this table the call reaches zorm_random_bytes, which comes back through
// zorm_platform_get_rng, so filling slot 2 with it needs slot 1 as well.
void zorm_platform_random_bytes(void* buffer, size_t length) {
    require(&zorm_platform_ops::random_bytes, 70)(buffer, length);
}

int zorm_platform_op3(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f, uint64_t g, uint64_t h) {
    return require(&zorm_platform_ops::op3, 78)(a, b, c, d, e, f, g, h);
}

int zorm_platform_op4(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f, uint64_t g, uint64_t h) {
    return require(&zorm_platform_ops::op4, 86)(a, b, c, d, e, f, g, h);
}

int zorm_platform_op5(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f, uint64_t g, uint64_t h) {
    return require(&zorm_platform_ops::op5, 94)(a, b, c, d, e, f, g, h);
}

// A variadic call cannot hand its "..." on directly, so the slot takes a va_list. It is opened
// after the last named argument and closed only when the slot has returned.
int zorm_platform_op6(uint64_t a, uint64_t b, ...) {
    zorm_op2v_fn fn = require(&zorm_platform_ops::op6, 106);
    va_list rest;
    va_start(rest, b);
    const int result = fn(a, b, rest);
    va_end(rest);
    return result;
}

// Works as op6 does, but with five fixed arguments ahead of the list.
int zorm_platform_op7(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, ...) {
    zorm_op5v_fn fn = require(&zorm_platform_ops::op7, 115);
    va_list rest;
    va_start(rest, e);
    const int result = fn(a, b, c, d, e, rest);
    va_end(rest);
    return result;
}

int zorm_platform_op8(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f, uint64_t g) {
    return require(&zorm_platform_ops::op8, 123)(a, b, c, d, e, f, g);
}

int zorm_platform_op9(uint64_t a) {
    return require(&zorm_platform_ops::op9, 131)(a);
}

int zorm_platform_op10(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op10, 139)(a, b, c);
}

int zorm_platform_op11(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op11, 147)(a, b, c);
}

int zorm_platform_op12(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op12, 155)(a, b, c);
}

int zorm_platform_op13(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op13, 163)(a, b, c);
}

int zorm_platform_op14(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op14, 171)(a, b, c);
}

int zorm_platform_op15(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op15, 179)(a, b, c);
}

int zorm_platform_op16(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op16, 187)(a, b, c);
}

int zorm_platform_op17(uint64_t a, uint64_t b, uint64_t c) {
    return require(&zorm_platform_ops::op17, 195)(a, b, c);
}

}  // extern "C"
