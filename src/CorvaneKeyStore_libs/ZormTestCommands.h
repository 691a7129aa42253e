#pragma once
/* Commands of the key store's test service, on a connection the caller opened
 * with zorm_get_test_connection(). Keys are 16 bytes and travel word-packed;
 * replies are unpacked into the caller's targets (a buffer and its 32-bit
 * capacity, which receives the item's length). Each failure prints its line;
 * an unexpected number of output scalars or a reply that does not unpack
 * gives 0xe007c00a. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t zormtest_new_key(uint32_t conn, const uint8_t key[16], uint64_t a, uint32_t b, void* d1, uint32_t* c1,
                          uint32_t* out, void* d2, uint32_t* c2, void* d3, uint32_t* c3);
uint32_t zormtest_new_ekwk(uint32_t conn, const uint8_t key[16], uint64_t a, uint32_t b, void* d1, uint32_t* c1,
                           uint32_t* o1, void* d2, uint32_t* c2, uint32_t* o2, void* d3, uint32_t* c3, uint32_t* o3,
                           void* d4, uint32_t* c4, void* d5, uint32_t* c5);
uint32_t zormtest_new_ek(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d, uint32_t l,
                         const void* unused, void* out, uint32_t* out_size);
uint32_t zormtest_rewrap_ek(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d1, uint32_t l1, uint32_t b,
                            const void* d2, uint32_t l2, uint32_t c, const void* d3, uint32_t l3, uint32_t e,
                            void* out, uint32_t* out_size, uint32_t* o);
uint32_t zormtest_unwrap_key(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d1, uint32_t l1,
                             uint64_t b, void* d2, uint32_t* c2, void* d3, uint32_t* c3);
uint32_t zormtest_unwrap_ek(uint32_t conn, const uint8_t key[16], uint64_t a, const void* d1, uint32_t l1,
                            uint64_t b, const void* d2, uint32_t l2, uint64_t c, void* d3, uint32_t* c3, void* d4,
                            uint32_t* c4);
uint32_t zormtest_check_class(uint32_t conn, const uint8_t key[16], uint32_t key_class);
uint32_t zormtest_last_user(uint32_t conn, uint32_t a, const uint8_t key[16]);

#ifdef __cplusplus
}
#endif
