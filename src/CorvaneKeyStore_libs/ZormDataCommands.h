#pragma once
/* Key-store commands that return variable-length data: keys, signatures,
 * remote-session replies, parameter dictionaries and state records. A reply
 * handed out is a new zero-filled buffer of exactly its length that the caller
 * frees; reply buffers are wiped before they are released. A reply larger
 * than its buffer gives 0xe007c00a; an allocation failure 0xe00002bd with
 * nothing handed out. */

#include "CorvaneKeyStore_libs/ZormRecords.h"
#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t zorm_stash_escrow(int32_t h, uint32_t flag, uint64_t a, int32_t b, const void* data, int32_t length,
                           uint8_t** out, uint32_t* out_length);
/* `key` names one parameter key (at most 16 characters) or is null for all. */
uint32_t zorm_get_internal_info_for_key(int32_t h, const char* key, uint8_t** out, uint64_t* out_length);
uint32_t zorm_get_internal_info(int32_t h, uint8_t** out, uint64_t* out_length);
uint32_t zorm_get_internal_info_sm(uint8_t** out, uint64_t* out_length);
uint32_t zorm_get_internal_info_pct_age(int32_t h, uint64_t* seconds);
uint32_t zorm_fdr_hmac_data(const void* data, int32_t length, uint8_t** out, uint32_t* out_length);

/* Two byte strings word-packed and sent by address; absent ones are empty. */
uint32_t _zorm_verify_password(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2, uint32_t a,
                               uint32_t b);
uint32_t zorm_verify_password(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2);
uint32_t zorm_verify_password_flag_a(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2);
uint32_t zorm_verify_password_flag_b(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2);
uint32_t zorm_verify_password_flags_ab(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2);
uint32_t zorm_verify_password_with_flags(int flag_b, int flag_a, int32_t h, const void* p1, int32_t l1,
                                         const void* p2, int32_t l2);

uint32_t zorm_create_signing_key(uint32_t a, int32_t b, uint8_t** out, uint64_t* out_length);
uint32_t zorm_create_signing_key_with_params(uint32_t a, int32_t b, const void* params, uint64_t params_length,
                                             uint8_t** out, uint64_t* out_length);
uint32_t zorm_sign_signing_key(int32_t a, int32_t b, const void* p1, int32_t l1, int32_t c, const void* p2,
                               int32_t l2, uint8_t** out, uint64_t* out_length);
uint32_t zorm_validate_signing_key(int32_t h, int32_t b, const uint8_t* key, uint64_t key_length);
uint32_t zorm_remote_session(int32_t a, uint32_t b, const void* p1, int32_t l1, const void* p2, int32_t l2,
                             const void* p3, int32_t l3, uint32_t* out);

uint32_t remote_session_operate(int32_t h, uint32_t method, uint64_t a, uint64_t b, uint8_t** out,
                                uint64_t* out_length);
uint32_t zorm_session_op109(int32_t h);
uint32_t zorm_session_op45(int32_t h, uint64_t a, uint64_t b, uint8_t** out, uint64_t* out_length);
uint32_t zorm_session_op46(int32_t h, uint64_t a, uint64_t b, uint8_t** out, uint64_t* out_length);
uint32_t zorm_session_op148(int32_t h, uint64_t a, int32_t b, uint8_t** out, uint64_t* out_length);
uint32_t zorm_session_op48(int32_t h, uint8_t** out, uint64_t* out_length);
uint32_t zorm_session_op56(int32_t h, uint8_t** out, uint64_t* out_length);
uint32_t zorm_session_op161(int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_session_op52(int32_t h);
uint32_t zorm_session_op64(void);

uint32_t zorm_drain_backup_keys(int32_t h, uint8_t** out, uint32_t* out_length);
/* The records are 124 bytes each; `count` receives how many came. */
uint32_t zorm_drain_backup_keys_info(int32_t h, uint8_t** out, uint64_t* count);
uint32_t zorm_set_backup_bag(uint32_t a, int32_t b, const void* data, int32_t length, uint8_t** out,
                             uint32_t* out_length);
uint32_t zorm_make_public_backup_bag(int32_t h, uint32_t* out);

/* The basic part of the device state (its first 66 bytes) into `record`; a
 * reply that does not decode gives 0xe00002ca and leaves `record` as it was. */
uint32_t _get_device_state(int32_t h, uint32_t method, zorm_device_state* record);
uint32_t zorm_get_device_state(int32_t h, zorm_device_state* record);
uint32_t zorm_get_device_state_m35(int32_t h, zorm_device_state* record);
uint32_t zorm_get_internal_state(int32_t h, zorm_device_state* record);
uint32_t zorm_remote_peer_get_state(int32_t h, const void* data, uint64_t length, zorm_remote_peer_state* record);

uint32_t zorm_smartcard_register(int32_t h, uint64_t a, uint64_t b, uint32_t c, const void* data, uint64_t length,
                                 uint8_t** out, uint64_t* out_length);
uint32_t zorm_smartcard_request_unlock(int32_t h, const void* data, uint64_t length, uint8_t** out,
                                       uint64_t* out_length);
uint32_t zorm_smartcard_unlock(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2, uint8_t** out,
                               uint64_t* out_length);

/* A 16-byte reset token through `token` (the caller frees) and the state byte.
 * A token of another length, or a reply that is no dictionary, gives
 * 0xe00002ca with nothing handed out. */
uint32_t _zorm_se_get_reset_token_for_keepsel_secret(int32_t h, uint64_t a, uint64_t b, uint32_t c,
                                                     uint8_t** token, uint8_t* state);
uint32_t zorm_se_get_reset_token_for_keepsel_secret(int32_t h, uint64_t a, uint64_t b, uint8_t** token,
                                                    uint8_t* state);
uint32_t zorm_se_get_reset_token_for_keepsel_secret_c0(int32_t h, uint64_t a, uint64_t b, uint8_t** token,
                                                       uint8_t* state);
uint32_t zorm_se_get_reset_token_with_c(uint32_t c, int32_t h, uint64_t a, uint64_t b, uint8_t** token,
                                        uint8_t* state);
uint32_t zorm_se_get_reset_token(int32_t h, uint8_t** token, uint8_t* state);
uint32_t zorm_se_get_reset_sig(int32_t h, uint8_t** rest, uint64_t* rest_length, uint8_t** head,
                               uint64_t* head_length);
uint32_t zorm_se_get_reset_pubkey(int32_t h, uint8_t** out, uint64_t* out_length);
uint32_t zorm_se_get_passcode_derivation(int32_t h, const void* data, size_t length, uint64_t a, uint64_t b,
                                         uint64_t c, uint8_t** out, uint64_t* out_length);
/* The six items in the order "acmh", "un", "lbl", "d", "ts", "pub". */
uint32_t zorm_get_tolk_srp(int32_t h, const void* acmh, uint32_t acmh_length, const void* un, uint32_t un_length,
                           const void* lbl, uint32_t lbl_length, const void* d, uint32_t d_length, const void* ts,
                           uint32_t ts_length, const void* pub, uint32_t pub_length, uint8_t** out,
                           uint64_t* out_length);

/* Look-ups in a secure-element dictionary: 0 or -1. The data ones answer a
 * pointer into `der`; the integer ones need `length` 8. */
int zorm_se_info_lookup(const char* key, bool as_integer, const uint8_t* der, uint64_t length, void* out,
                        uint64_t* out_length);
int zorm_se_info_sesu(const uint8_t* der, uint64_t length, const uint8_t** out, uint64_t* out_length);
int zorm_se_info_saep(const uint8_t* der, uint64_t length, const uint8_t** out, uint64_t* out_length);
int zorm_se_info_sam(const uint8_t* der, uint64_t length, uint32_t* out);
int zorm_se_info_sav(const uint8_t* der, uint64_t length, uint32_t* out);

#ifdef __cplusplus
}
#endif
