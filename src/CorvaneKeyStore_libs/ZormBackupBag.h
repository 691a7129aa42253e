#pragma once
/* The password-protected key pair of a backup key bag: the Curve25519 private
 * key wrapped (RFC 3394) under a key derived from the password with
 * PBKDF2-HMAC-SHA-256, carried as
 *   SEQUENCE { [0] version, [1] uuid (16), [2] wrapped key (40),
 *              [3] salt (16), [4] iterations }
 * The record carries its iteration count: sealing writes a strong count,
 * opening uses the record's. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* PBKDF2 rounds for a newly sealed record: 600,000 rounds of HMAC-SHA-256 is
 * the current recommendation for password storage (a few tenths of a second
 * per seal or open), where a single round would let a stolen record be
 * guessed at billions of passwords a second. */
#define ZORM_BACKUP_BAG_ITERATIONS 600000ull

typedef struct zorm_backup_bag_key {
    uint64_t version;        /* 0 */
    uint8_t uuid[16];        /* the first 16 bytes of the public key */
    uint8_t wrapped_key[40];
    uint8_t salt[16];
    uint64_t iterations;
} zorm_backup_bag_key;

/* 0, or -19 when the DER form is malformed (nothing is written then). */
int zorm_backup_bag_decode(const uint8_t* der, size_t length, zorm_backup_bag_key* out_record);
/* Seals a 64-byte key pair (private key, then public key): 0, -10 or -1. */
int zorm_backup_bag_seal(const uint8_t key_pair[64], const void* password, size_t password_length,
                         zorm_backup_bag_key* out_record);
/* Opens a record into a 64-byte key pair: 0; -12 version not 0; -10 key
 * derivation; -1 unwrap failed (a wrong password); -24 the key does not match
 * the record's identifier. The key pair is written only on success. */
int zorm_backup_bag_open(const zorm_backup_bag_key* record, const void* password, size_t password_length,
                         uint8_t out_key_pair[64]);
/* Decode then open; a result code. */
uint32_t zorm_backup_bag_unwrap_der(const uint8_t* der, size_t length, const void* password, size_t password_length,
                                    uint8_t out_key_pair[64]);
/* Decode then copy the identifier; a result code. */
uint32_t zorm_backup_bag_copy_uuid(const uint8_t* der, size_t length, uint8_t out_uuid[16]);

size_t zorm_backup_bag_encoded_size(const zorm_backup_bag_key* record);
/* Writes the DER form into exactly `length` bytes: 0, or -23. */
int zorm_backup_bag_encode(const zorm_backup_bag_key* record, uint8_t* buffer, size_t length);

#ifdef __cplusplus
}
#endif
