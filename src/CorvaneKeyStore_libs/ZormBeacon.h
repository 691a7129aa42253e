#pragma once
/* The backup beacon and swizzler (one method, two selectors), the Drask key,
 * the sealed hashes, the Keepsel state, the window value and the stash and
 * key-bag statistics. */

#include "CorvaneKeyStore_libs/ZormRecords.h"
#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The beacon reply zero-padded into a new 44-byte buffer; `out_length` is 44. */
uint32_t zorm_bak_get_beacon_internal(uint64_t selector_value, const void* data, uint64_t length, uint8_t** out,
                                      uint64_t* out_length);
/* The 28-byte value of a 44-byte beacon (else 0xe007c018) and its 64-bit value. */
uint32_t zorm_bak_get_beacon(int flag, uint32_t value, const void* data, uint64_t length, uint8_t** out,
                             uint64_t* out_length, uint64_t* out_value);
uint32_t zorm_bak_get_swizzler_internal(uint64_t value, uint8_t** out_first, uint64_t* out_first_length,
                                        uint8_t** out_second, uint64_t* out_second_length);
uint32_t zorm_bak_get_swizzler(uint8_t** out_first, uint64_t* out_first_length, uint8_t** out_second,
                               uint64_t* out_second_length);
/* Method 12 of the test service; 0xe00002bc without it. */
uint32_t zorm_test_send_data(const zorm_data* item);
uint32_t zorm_get_drask_key(uint8_t** out, uint64_t* out_length);
/* A null identifier or hashes, or more than 48 bytes of hashes, give -11
 * before the connection is used. */
uint32_t zorm_sealed_hashes_set(const uint8_t identifier[16], uint32_t value, const void* hashes,
                                uint64_t hashes_length);
uint32_t zorm_keepsel_get_state(int32_t handle, zorm_keepsel_state* out);
/* -11 for a null output; the reply must be exactly 8 bytes. */
uint32_t zorm_get_cx_window(uint64_t* out);
/* 0 or 1; outputs receive the stash statistics' [4], [2], [5] and [3]. */
uint32_t ZORMGetStashStats(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d);
/* 0 or 1; the first five bytes of the 16-byte reply. */
uint32_t ZORMGetKeyBagStats(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e);

#ifdef __cplusplus
}
#endif
