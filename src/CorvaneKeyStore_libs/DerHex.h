#pragma once
/* Hexadecimal text to bytes. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes `text_length` characters (pairs of 0-9, a-f, A-F, high digit first)
 * into a new buffer the caller frees. -1 for an odd length, a missing
 * argument or a character that is not a hex digit; -17 out of memory. */
int der_hex_decode(const char* text, size_t text_length, uint8_t** out_bytes, size_t* out_length);

#ifdef __cplusplus
}
#endif
