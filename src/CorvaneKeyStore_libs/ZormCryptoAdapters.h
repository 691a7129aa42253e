#pragma once
/* Thin adapters over OpenSSL for the cryptography the library needs:
 * SHA-256, HMAC-SHA-256, HKDF-SHA-256, PBKDF2, Curve25519, AES in CBC and ECB
 * modes, and elliptic-curve key import, export and sizes. Functions that
 * return int answer 0 on success and -1 on failure. */

#include <openssl/evp.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int zorm_sha256(const void* data, size_t length, uint8_t out[32]);
int zorm_hmac_sha256(const void* key, size_t key_length, const void* data, size_t length, uint8_t out[32]);
/* HKDF-SHA-256; an empty salt is the RFC's default salt. */
int zorm_hkdf_sha256(const void* salt, size_t salt_length, const void* input_key, size_t input_key_length,
                     const void* info, size_t info_length, uint8_t* out, size_t out_length);
/* PBKDF2 with HMAC over `digest`; iterations from 1 to INT_MAX. */
int zorm_pbkdf2(const EVP_MD* digest, size_t password_length, const void* password, size_t salt_length,
                const void* salt, uint64_t iterations, size_t key_length, void* key);

/* Curve25519: the public key of a private key, and the shared secret. */
int zorm_x25519_public(const uint8_t private_key[32], uint8_t public_key[32]);
int zorm_x25519(const uint8_t private_key[32], const uint8_t peer_public[32], uint8_t out[32]);

/* AES one-shot over length / 16 blocks, no padding; `encrypt` 1 or 0. */
int zorm_aes_cbc_one_shot(int encrypt, size_t key_length, const uint8_t* key, const uint8_t iv[16], size_t length,
                          const void* in, void* out);
int zorm_aes_ecb_one_shot(int encrypt, size_t key_length, const uint8_t* key, size_t length, const void* in,
                          void* out);
/* CBC over length / 16 blocks with a context already set up for AES-CBC and
 * its key; `iv` is updated to chain into the next call. */
int zorm_aes_cbc_update(int encrypt, EVP_CIPHER_CTX* context, uint8_t iv[16], size_t length, const void* in,
                        void* out);

/* Elliptic-curve sizes of a named curve (an OpenSSL NID) or of a key. */
size_t zorm_ec_field_bits(int curve);
size_t zorm_ec_field_size(int curve);
size_t zorm_ec_key_field_size(const EVP_PKEY* key);
size_t zorm_ec_point_length(int curve);
size_t zorm_ec_size_with_overhead(int curve);
/* The private scalar big-endian, left-padded to `length`. */
bool zorm_ec_export_private(int curve, const EVP_PKEY* key, size_t length, uint8_t* out);
/* The uncompressed point (0x04, X, Y) in a new buffer the caller frees;
 * 0, or -17 when it cannot be made. */
int zorm_ec_export_public(const EVP_PKEY* key, uint8_t** out_data, size_t* out_length);
/* A key pair of `curve` from its uncompressed public point and big-endian
 * private scalar (a public key alone when the private length is 0). The
 * caller frees the key with EVP_PKEY_free. */
bool zorm_ec_import_key(int curve, EVP_PKEY** key, size_t public_length, const uint8_t* public_data,
                        size_t private_length, const uint8_t* private_data);

#ifdef __cplusplus
}
#endif
