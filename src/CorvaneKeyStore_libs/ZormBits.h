#pragma once
/* Small helpers: key-class values (bits 0 to 4 the class, bits 5 and 6
 * flags), byte-buffer tests, a constant-time comparison and a 32-bit hash of a
 * 16-byte value. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

bool zorm_class_flag32(uint32_t value);
bool zorm_class_flag64(uint32_t value);
uint32_t zorm_class_clear_flag64(uint32_t value);
uint32_t zorm_class_set_flag64(uint32_t value);
uint32_t zorm_class_make(uint32_t key_class, uint32_t high);
/* The class number, or -1 when it is 21 or more. */
int32_t zorm_class_number(uint32_t value);
bool zorm_class_in_set_a(uint32_t value);
bool zorm_class_in_set_b(uint32_t value);

uint32_t zorm_nibble(uint32_t value);
bool zorm_same_nibble(uint32_t a, uint32_t b);

bool zorm_is_nonzero16(const uint8_t value[16]);
bool zorm_is_nonzero(const void* buffer, size_t length);
bool zorm_is_nonzero_u32(const uint32_t* pointer);

/* 0 when the two ranges are equal; takes the same time whatever they hold. */
int zorm_compare_safe(const void* a, const void* b, size_t length);
void zorm_reverse_bytes(void* buffer, size_t length);
/* Whether `length` is 4 or 32; `value` is not read. */
bool zorm_check_length(const void* value, size_t length);
/* The first four bytes, in host order, of SHA-256 over the 16 bytes. */
uint32_t zorm_hash16(const uint8_t value[16]);

#ifdef __cplusplus
}
#endif
