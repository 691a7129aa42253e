#pragma once
/* The disk-encryption key commands: each sends a DER request
 *   SEQUENCE { OCTET STRING context (24 bytes or empty), further OCTET STRINGs }
 * with its own method and reads a DER reply whose first OCTET STRING (and,
 * for some, a data word after it) is handed back. `key` is 16 bytes; `out` is
 * the caller's buffer with its capacity in `length`, which becomes the bytes
 * written. A missing required argument gives 0xe00002c2 before anything is
 * sent; a request or reply that does not encode or decode gives 0xe00002ca. */

#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "CorvaneKeyStore_libs/ZormRecords.h"
#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t zorm_fv_new_vek(const zorm_fv_context* context, const zorm_data* a, const zorm_data* b, const uint8_t* key,
                         zorm_data* out, zorm_data_word* out_word);
uint32_t zorm_fv_new_kek(const zorm_fv_context* context, uint32_t kind, const zorm_data* a, const uint8_t* key,
                         zorm_data* out);
uint32_t zorm_fv_new_sibling_vek(const zorm_fv_context* context, const zorm_data* a, const uint8_t* key,
                                 zorm_data* out, zorm_data_word* out_word);
uint32_t zorm_fv_rewrap_kek(const zorm_fv_context* context, const zorm_data* a, const zorm_data* b,
                            const uint8_t* key, const zorm_data* c, zorm_data* out);
uint32_t zorm_fv_unwrap_vek_with_acm(const zorm_fv_context* context, uint32_t kind, const zorm_data* x,
                                     const zorm_data* d1, const zorm_data* d2, const zorm_data* d3,
                                     zorm_data_word* out_word);
uint32_t zorm_fv_import(const zorm_fv_context* context, uint32_t kind, const zorm_data* d1, const uint8_t* key,
                        zorm_data* out);
/* The reply decoded into `out`; a reply that does not decode gives
 * 0xe00002bc (the decoder's status as a result), never success. */
uint32_t zorm_fv_get_blob_state(const zorm_fv_context* context, const zorm_data* blob, zorm_blob_state* out);
uint32_t zorm_fv_get_size(const zorm_fv_context* context, uint32_t kind, uint64_t* out);

/* Entry points that fix arguments. */
uint32_t zorm_fv_new_vek_default(const zorm_data* a, const zorm_data* b, const uint8_t* key, zorm_data* out);
/* Context option 0x82 when (flags & 6) != 0, else 2. */
uint32_t zorm_fv_new_vek_with_flags(uint32_t flags, const uint8_t* key, zorm_data* out);
uint32_t zorm_fv_new_kek_default(uint32_t kind, const zorm_data* a, const uint8_t* key, zorm_data* out);
uint32_t zorm_fv_rewrap_kek_default(const zorm_data* a, const zorm_data* b, const uint8_t* key, const zorm_data* c,
                                    zorm_data* out);
uint32_t zorm_fv_unwrap_vek_with_context(const zorm_fv_context* context, const zorm_data* x, const zorm_data* d1,
                                         const zorm_data* d2, zorm_data_word* out_word);
uint32_t zorm_fv_unwrap_vek_of_kind(const zorm_data* x, const zorm_data* d1, const zorm_data* d2,
                                    const zorm_data* d3, uint32_t kind);
uint32_t zorm_fv_unwrap_vek(const zorm_data* x, const zorm_data* d1, const zorm_data* d2, const zorm_data* d3);
uint32_t zorm_fv_unwrap_vek_with_kind_and_context(const zorm_fv_context* context, uint32_t kind, const zorm_data* x,
                                                  const zorm_data* d1, const zorm_data* d2, zorm_data_word* out_word);
/* Blob state of a one-byte placeholder blob, with option bit 0x10 added to a
 * copy of the context (all zero when absent). */
uint32_t zorm_fv_get_placeholder_blob_state(const zorm_fv_context* context, zorm_blob_state* out);
/* Bit 27 of the blob's flags; the record must be of kind 1, else 0xe007c018. */
uint32_t zorm_fv_get_blob_flag(const zorm_data* blob, uint8_t* flag);
uint32_t zorm_fv_get_size_kind2(uint64_t* out);
uint32_t zorm_fv_get_size_kind1(uint64_t* out);

#ifdef __cplusplus
}
#endif
