/*
 * Declares the C entry points through which callers create, load, save and unlock bags, wrap keys
 * with them and manage their volumes, backups and personas. Every function returns a 32-bit status
 * and delivers results through pointers. Creating or loading a bag yields a signed handle, which
 * later commands take as an argument. Variable-size results come in two styles: a `uint8_t**`
 * receives a newly made copy with its length, while a plain `out` with a length pointer is a
 * caller's buffer whose capacity must be set beforehand.
 */
#pragma once
/* Key-bag, stash, backup and persona commands with bodies of their own.
 * Identifiers are 16 bytes; a null identifier is refused (0xe00002c2) and
 * never read. Word-packed structures that cannot be made give 0xe00002bd
 * before anything is sent. Required arguments are checked after the
 * connection. */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* `a5` is encoded before sending; an encoding that fails or exceeds the internal 4096-byte buffer
   returns ZORM_ERROR_IO. */
uint32_t zorm_stash_create_for_bag_and_kek(int32_t a0, uint32_t a1, uint32_t a2, uint64_t a3, int32_t a4,
                                           const zorm_data* a5);
/* The same command with 0 for `a2` and no data, which is why the parameter names skip from `a1` to
   `a3`. */
uint32_t zorm_stash_create_for_bag(int32_t a0, uint32_t a1, uint64_t a3, int32_t a4);
/* `out_flag` may be null. When given, it receives 0 or 1, and only on success. */
uint32_t _zorm_stash_load(int32_t a0, uint32_t a1, uint8_t* out_flag);
/* Clears `*out` when given, loads with flag 1 and sets `*out` on success. */
uint32_t zorm_stash_load_with_flag(int32_t h, uint8_t* out);
uint32_t zorm_stash_load(int32_t h);

/* The general form behind the creation variants below. `out_handle` is required and is written
   only on success. */
uint32_t _create_bag(const void* first, int32_t first_length, const void* second, int32_t second_length,
                     uint32_t a4, uint32_t a5, int32_t a6, int32_t* out_handle);
uint32_t zorm_create_bag(const void* passcode, int32_t length, uint32_t kind, int32_t* out_handle);
uint32_t zorm_create_bag_flagged(const void* passcode, int32_t length, uint32_t kind, int32_t* out_handle);
/* The kind is fixed at 2 and `value` is the caller's, whereas the variants with a `kind` parameter
   fix the value at -1. */
uint32_t zorm_create_bag_kind2(const void* passcode, int32_t length, int32_t value, int32_t* out_handle);
uint32_t zorm_create_bag_kind8000002(const void* passcode, int32_t length, int32_t value, int32_t* out_handle);
uint32_t zorm_create_bag_with_data(const void* passcode, int32_t length, const void* second, int32_t second_length,
                                   int32_t value, int32_t* out_handle);
uint32_t zorm_create_bag_with_data_flagged(const void* passcode, int32_t length, const void* second,
                                           int32_t second_length, int32_t value, int32_t* out_handle);
/* Like zorm_create_bag_with_data, but with 0x8000002 as the kind instead of 2. */
uint32_t zorm_create_bag_kind8000002_with_data(const void* passcode, int32_t length, const void* second,
                                               int32_t second_length, int32_t value, int32_t* out_handle);
uint32_t zorm_create_bag_kind8000002_with_data_flagged(const void* passcode, int32_t length, const void* second,
                                                       int32_t second_length, int32_t value, int32_t* out_handle);
/* (a, b, c, d): third to fifth arguments 0, seventh -1. */
uint32_t zorm_create_bag_simple(const void* a, int32_t b, uint32_t c, int32_t* d);

/* Accepts raw bytes and produces a handle. A null `data` is refused, while a length of zero or
   less is sent as empty. */
uint32_t zorm_load_bag(const void* data, int32_t length, int32_t* out_handle);
uint32_t zorm_invalidate_bag(const void* data, int32_t length);
/* `*out` receives a separate copy of up to 32768 bytes. Both pointers are required and stay
   unchanged on failure. */
uint32_t zorm_save_bag(int32_t handle, uint8_t** out, uint32_t* out_length);
uint32_t zorm_get_bag_uuid(int32_t handle, uint8_t out_identifier[16]);
uint32_t _zorm_unlock_with_sync_bag(const void* data, int32_t length, uint64_t a2, int32_t a3, uint32_t a4,
                                    int32_t a5);
uint32_t zorm_unlock_with_sync_bag(const void* data, int32_t length, uint64_t a2, int32_t a3, int32_t a5);
/* Sends 0 for `a4` where zorm_unlock_with_sync_bag sends 1. */
uint32_t zorm_unlock_with_sync_bag_a4_0(const void* data, int32_t length, uint64_t a2, int32_t a3, int32_t a5);
/* The copy holds at most 34 bytes; read `*out_length` for the real size. */
uint32_t zorm_copy_volume_cookie_persona(int32_t handle, const uint8_t persona[16], uint8_t** out,
                                         uint32_t* out_length);
uint32_t zorm_copy_volume_cookie(int32_t handle, uint8_t** out, uint32_t* out_length);
/* `out_state` may be null if only the status matters. */
uint32_t zorm_get_lock_state(int32_t handle, uint32_t* out_state);
/* Set `*length` to the capacity of `out` before the call; it becomes the produced size on success.
   `out_scalar` is optional. */
uint32_t zorm_wrap_key(const void* key, int32_t key_length, int32_t a2, int32_t a3, void* out, uint32_t* length,
                       uint32_t* out_scalar);
uint32_t zorm_unwrap_key(const void* wrapped, int32_t length, int32_t a2, int32_t a3, void* out,
                         uint32_t* out_length);
/* `out` receives 108 bytes. */
uint32_t zorm_rewrap_key_for_backup(const void* key, int32_t key_length, int32_t a2, int32_t a3, uint64_t a4,
                                    uint32_t a5, uint8_t out[108]);
/* A handle of 0 sends the request without any handle. */
uint32_t zorm_get_system(int32_t handle, uint32_t* out);
/* `cookie` may be null, and `cookie_length` is then ignored. Both identifiers are required. */
uint32_t zorm_set_keybag_for_volume_with_cookie_persona(int32_t handle, const uint8_t volume[16], uint32_t a2,
                                                        const void* cookie, uint32_t cookie_length,
                                                        const uint8_t persona[16]);
uint32_t zorm_set_keybag_for_volume_with_cookie(int32_t handle, const uint8_t volume[16], uint32_t a2,
                                                const void* cookie, uint32_t cookie_length);
uint32_t zorm_set_keybag_for_volume(int32_t handle, const uint8_t volume[16], uint32_t a2);
/* Returns its reply as a copy of up to 32768 bytes. The two functions below fix `a3` at 1 and 0. */
uint32_t _zorm_backup_enable_volume(const uint8_t volume[16], uint64_t a1, uint64_t a2, uint32_t a3, uint8_t** out,
                                    uint32_t* out_length);
uint32_t zorm_backup_enable_volume(const uint8_t volume[16], uint64_t a1, uint64_t a2, uint8_t** out,
                                   uint32_t* out_length);
uint32_t zorm_backup_enable_volume_a3_0(const uint8_t volume[16], uint64_t a1, uint64_t a2, uint8_t** out,
                                        uint32_t* out_length);
uint32_t zorm_backup_disable_volume(const uint8_t volume[16]);
uint32_t zorm_backup_copy_current_bag_uuid(const uint8_t volume[16], uint8_t out_identifier[16]);
uint32_t zorm_backup_rewrap_key(const uint8_t volume[16], const void* key, int32_t key_length, int32_t a3,
                                uint64_t a4, uint32_t a5, uint8_t out[108]);
/* Both byte strings are required, unlike the optional second one in the bag creation calls. */
uint32_t zorm_backup_rewrap_ek(const uint8_t volume[16], const void* first, int32_t first_length, const void* second,
                               int32_t second_length, int32_t a5, uint64_t a6, uint32_t a7, uint8_t out[108]);
uint32_t zorm_kc_backup_unwrap_key(uint64_t a0, const void* wrapped, int32_t length, void* out,
                                   uint32_t* out_length);
uint32_t zorm_kc_backup_wrap_key(int32_t a0, const void* key, int32_t length, void* out, uint32_t* out_length);
uint32_t zorm_kc_backup_get_handle(int32_t a0, int32_t* out_handle);
/* Succeeds only if exactly 16 bytes come back; otherwise `out_identifier` is left alone. */
uint32_t zorm_kc_backup_get_uuid(int32_t a0, uint8_t out_identifier[16]);
uint32_t zorm_keybag_persona_create(int32_t handle, uint64_t a1, uint64_t a2, const uint8_t persona[16]);
uint32_t zorm_keybag_persona_create_with_flags(int32_t handle, uint64_t a1, uint64_t a2, const uint8_t persona[16],
                                               uint32_t flags);
/* With no personas to report, this succeeds with `*out` null and `*out_length` 0. Replies are
   limited to 8192 bytes. */
uint32_t zorm_keybag_persona_list(int32_t handle, uint8_t** out, uint32_t* out_length);
uint32_t zorm_keybag_persona_delete(int32_t handle, const uint8_t persona[16]);
/* `*out_length` must hold the capacity of `out` on entry. */
uint32_t zorm_auth_token_create(int32_t handle, const void* secret, int32_t secret_length, uint32_t a3, void* out,
                                uint32_t* out_length);

#ifdef __cplusplus
}
#endif
