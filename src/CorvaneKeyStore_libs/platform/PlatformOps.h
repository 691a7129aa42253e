#pragma once
/* The platform operations table: one constant table of 18 operation slots
 * through which the library reaches what differs between the environments it
 * is built for. In this program only the random generator (slot 1) and the
 * random bytes (slot 2) are filled; calling the wrapper of an empty slot stops
 * the process, except the cached-key getter, which answers -12. */

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A cryptographically secure random generator: `generate` fills `length`
 * bytes and returns 0. */
typedef struct zorm_rng zorm_rng;
struct zorm_rng {
    int (*generate)(zorm_rng* rng, size_t length, void* out);
};

/* Fetches the key of slot `index` into `key` (room for 59 bytes), setting
 * `length`; 0 on success. */
typedef int (*zorm_get_key_fn)(uint32_t index, uint8_t* key, uint64_t* length);
typedef int (*zorm_op8_fn)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
typedef int (*zorm_op2v_fn)(uint64_t, uint64_t, va_list);
typedef int (*zorm_op5v_fn)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, va_list);
typedef int (*zorm_op7_fn)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
typedef int (*zorm_op1_fn)(uint64_t);
typedef int (*zorm_op3_fn)(uint64_t, uint64_t, uint64_t);

typedef struct zorm_platform_ops {
    zorm_get_key_fn get_key;                    /* 0 */
    zorm_rng* (*get_rng)(void);                 /* 1 */
    void (*random_bytes)(void* buffer, size_t length); /* 2 */
    zorm_op8_fn op3, op4, op5;
    zorm_op2v_fn op6;
    zorm_op5v_fn op7;
    zorm_op7_fn op8;
    zorm_op1_fn op9;
    zorm_op3_fn op10;
    zorm_op3_fn op11, op12, op13, op14, op15, op16, op17;
} zorm_platform_ops;

extern const zorm_platform_ops* const zorm_platform;

/* The key of cached slot `index` (0 to 6), fetched once through slot 0 and
 * served from the cache after; reversed in place when `reverse`. -12 without a
 * provider, -11 when the caller's capacity is too small. */
int zorm_platform_cached_key(uint32_t index, bool reverse, uint8_t* destination, uint64_t* length_in_out);
zorm_rng* zorm_platform_get_rng(void);
void zorm_platform_random_bytes(void* buffer, size_t length);

/* The reserved slots: each passes its arguments on and returns the result. */
int zorm_platform_op3(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
int zorm_platform_op4(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
int zorm_platform_op5(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
int zorm_platform_op6(uint64_t, uint64_t, ...);
int zorm_platform_op7(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, ...);
int zorm_platform_op8(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
int zorm_platform_op9(uint64_t);
int zorm_platform_op10(uint64_t, uint64_t, uint64_t);
int zorm_platform_op11(uint64_t, uint64_t, uint64_t);
int zorm_platform_op12(uint64_t, uint64_t, uint64_t);
int zorm_platform_op13(uint64_t, uint64_t, uint64_t);
int zorm_platform_op14(uint64_t, uint64_t, uint64_t);
int zorm_platform_op15(uint64_t, uint64_t, uint64_t);
int zorm_platform_op16(uint64_t, uint64_t, uint64_t);
int zorm_platform_op17(uint64_t, uint64_t, uint64_t);

#ifdef __cplusplus
}
#endif
