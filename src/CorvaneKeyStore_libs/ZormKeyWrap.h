#pragma once
/* AES key wrap (RFC 3394) of short keys: 1 to 4 64-bit blocks. The block
 * cipher is AES under the caller's key, or a block function the caller
 * supplies so the key can be held elsewhere. Status 0 or -1. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The RFC's default initial value: eight bytes 0xA6. */
#define ZORM_AES_KEY_WRAP_DEFAULT_IV 0xA6A6A6A6A6A6A6A6ull

/* One raw AES block operation: `encrypt` 1 to wrap, 0 to unwrap, a 16-byte
 * all-zero initial vector, input and output (the same 16 bytes) and the length
 * 16. Returns true on success. */
typedef bool (*zorm_block_fn)(int encrypt, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length);

/* Wraps 8 to 32 bytes (a multiple of 8). `wrapped_length` holds the capacity
 * on entry and the produced length (plaintext + 8) on success. Without a block
 * function the key is 16, 24 or 32 bytes. */
int zorm_aes_key_wrap_ex(const uint8_t* key, size_t key_length, uint64_t initial_value, zorm_block_fn block,
                         const uint8_t* plaintext, uint64_t plaintext_length, uint8_t* wrapped,
                         uint64_t* wrapped_length);
int zorm_aes_key_wrap(const uint8_t* key, size_t key_length, uint64_t initial_value, zorm_block_fn block,
                      const uint8_t* plaintext, uint64_t plaintext_length, uint8_t* wrapped,
                      uint32_t* wrapped_length);
/* Unwraps 16 to 40 bytes (a multiple of 8); fails, writing nothing, when the
 * integrity value differs from `expected_initial_value`. */
int zorm_aes_key_unwrap_ex(const uint8_t* key, size_t key_length, uint64_t expected_initial_value,
                           zorm_block_fn block, const uint8_t* wrapped, uint64_t wrapped_length, uint8_t* plaintext,
                           uint64_t* plaintext_length);
int zorm_aes_key_unwrap(const uint8_t* key, size_t key_length, uint64_t expected_initial_value, zorm_block_fn block,
                        const uint8_t* wrapped, uint64_t wrapped_length, uint8_t* plaintext,
                        uint32_t* plaintext_length);

/* The length rounded up to a multiple of 8, plus 8; false when that does not
 * fit the width. */
bool zorm_aes_key_wrapped_length(uint32_t plaintext_length, uint32_t* out);
bool zorm_aes_key_wrapped_length_ex(uint64_t plaintext_length, uint64_t* out);
/* wrapped_length - 8; false when wrapped_length is below 8. */
bool zorm_aes_key_unwrapped_length(uint32_t wrapped_length, uint32_t* out);
bool zorm_aes_key_unwrapped_length_ex(uint64_t wrapped_length, uint64_t* out);

/* Wipes a 64-byte work area. */
void zorm_aes_key_wrap_clear(void* area);

#ifdef __cplusplus
}
#endif
