#pragma once
/* The "prederived" password configuration of a key bag: the client derives a
 * 32-byte key from the password with PBKDF2-HMAC-SHA-256 before the key store
 * sees it, and the store keeps the salt, iteration count and kind. Opening a
 * backup bag tries the DER backup-bag key first and the key store's bag
 * after. */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZORM_PREDERIVED_MAGIC 0x616b7370u /* "pska" in memory order */
#define ZORM_PREDERIVED_SALT_LENGTH 20u
#define ZORM_PREDERIVED_KEY_LENGTH 32u

typedef struct zorm_prederived_params {
    uint32_t magic;
    uint32_t iterations;
    uint8_t* salt; /* owned */
    uint64_t salt_length;
    uint32_t kind; /* 1 to 3 */
} zorm_prederived_params;

/* Iteration counts by kind. */
uint32_t zorm_prederived_iterations(uint32_t kind);

int zorm_prederived_params_create(uint32_t kind, zorm_prederived_params** out_params);
int zorm_prederived_params_free(zorm_prederived_params* params);
int zorm_prederived_derive(const zorm_prederived_params* params, const void* password, size_t password_length,
                           uint8_t out_key[32]);
int zorm_prederived_enable(int32_t handle, const void* password, size_t password_length, uint32_t kind,
                           zorm_prederived_params** out_params);
int zorm_prederived_change(int32_t handle, const void* old_password, size_t old_length, const void* new_password,
                           size_t new_length, zorm_prederived_params** params);
uint32_t zorm_prederived_unlock(int32_t handle, const void* password, size_t password_length,
                                const zorm_prederived_params* params);

/* Method 30 with "pdps", "pdp", "pdpi", "pdpt" and, with a secret, "p". */
uint32_t _set_prederived_configuration(int32_t handle, const void* secret, int32_t secret_length,
                                       const uint8_t key[32], const zorm_prederived_params* params);
/* Method 31; true with a new record in `*out_params` when the bag has one. */
bool _get_prederived_configuration(int32_t handle, zorm_prederived_params** out_params);

/* The handle is -1 unless a key-store bag was loaded and unlocked. */
uint32_t zorm_kc_backup_open_keybag(const uint8_t* der, size_t length, const void* password, size_t password_length,
                                    int32_t* out_handle, uint8_t out_key_pair[64]);

#ifdef __cplusplus
}
#endif
