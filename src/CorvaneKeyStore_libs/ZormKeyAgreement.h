#pragma once
/* Protecting a 32-byte key for a recipient: under a symmetric key, or for the
 * holder of a Curve25519 key pair through an ephemeral key agreement whose
 * shared secret is condensed with SHA-256. The protected form is an RFC 3394
 * key wrap or one AES-256-CBC encryption with a zero initial vector,
 * optionally after an HKDF-SHA-256 derivation. Status codes: 0, -1, -11, -19. */

#include "CorvaneKeyStore_libs/ZormKeyWrap.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ephemeral public key and the shared key it yields. */
typedef struct zorm_ecdh_record {
    uint8_t ephemeral_public[32];
    uint8_t shared_key[32];
} zorm_ecdh_record;

#define ZORM_KEY_REF_SYMMETRIC 0u
#define ZORM_KEY_REF_KEY_PAIR 1u   /* private key (32) then public key (32) */
#define ZORM_KEY_REF_AGREEMENT 2u  /* a prepared zorm_ecdh_record; wrap only */

typedef struct zorm_key_ref {
    uint32_t type;
    union {
        struct {
            uint32_t reserved;
            uint8_t key[32];
        } symmetric;
        uint8_t key_pair[64];
        zorm_ecdh_record agreement;
        uint8_t storage[132];
    } u;
} zorm_key_ref;

/* Wrap options. */
#define ZORM_WRAP_CBC 0x04u          /* AES-256-CBC, zero IV, instead of the key wrap */
#define ZORM_WRAP_HKDF 0x08u         /* derive the wrapping key with HKDF-SHA-256 first */
#define ZORM_WRAP_KERRN_LABEL 0x10u  /* label "Kerrn derived_key" instead of "derived_key" */
#define ZORM_WRAP_NO_KEY_PAIR 0x80u  /* refuse key-pair types */

int zorm_ecdh_generate_shared(const uint8_t recipient_public[32], zorm_ecdh_record* out_record);
int zorm_ecdh_compute_shared(const uint8_t ephemeral_public[32], const uint8_t own_private[32],
                             const uint8_t own_public[32], uint8_t out_shared_key[32]);
int zorm_ecdh_compute_shared_with_pair(const uint8_t ephemeral_public[32], const uint8_t key_pair[64],
                                       uint8_t out_shared_key[32]);
/* HKDF-SHA-256 with an empty salt, the label's bytes (pass its terminating
 * zero in `label_length`) as info, 32 bytes in and out. */
int zorm_hkdf_sha256_label(const uint8_t input_key[32], const char* label, size_t label_length, uint8_t out[32]);

int zorm_wrap_to_key(const zorm_key_ref* key_ref, zorm_block_fn block, uint32_t options, const uint8_t* plaintext,
                     size_t plaintext_length, uint8_t* out, uint32_t* out_length);
int zorm_unwrap_with_key(const zorm_key_ref* key_ref, zorm_block_fn block, uint32_t options,
                         const uint8_t* protected_key, size_t protected_length, uint8_t* out, uint32_t* out_length);
/* Unwraps a key-wrapped key for a key pair; a result code. `out_length` holds
 * the capacity on entry and the produced length after. */
uint32_t zorm_unwrap_with_key_pair(const uint8_t key_pair[64], const uint8_t* protected_key, size_t protected_length,
                                   uint8_t* out, uint64_t* out_length);

/* Three bytes identifying a key in diagnostics: the start of HMAC-SHA-256
 * keyed with the first half of `data` over 16 bytes 0x01. */
int zorm_key_fingerprint(const uint8_t* data, size_t length, uint8_t* out, size_t out_length);
/* Prints the fingerprint, never the key, and only on internal builds. */
void zorm_dump_key_fingerprint(const char* label, const uint8_t* data, size_t length);

#ifdef __cplusplus
}
#endif
