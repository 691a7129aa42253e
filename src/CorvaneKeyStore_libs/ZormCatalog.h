#pragma once
/* The thin key-store commands: each sends one numbered method with a few
 * scalars and at most one caller structure, and answers the method's result
 * (0xe00002bc without a connection). `h` is a signed key-bag handle. Output
 * scalars and bytes are written only when the method answers 0. */

#include "CorvaneKeyStore_libs/ZormTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stash, key bags and secrets. */
uint32_t zorm_stash_destroy(void);
uint32_t zorm_stash_commit(int32_t h);
uint32_t zorm_stash_enable(int32_t h);
uint32_t zorm_stash_persist(int32_t h);
uint32_t zorm_invalidate_sync_bags(void);
uint32_t zorm_unload_bag(int32_t h);
uint32_t zorm_unload_session_bags(int32_t h);
uint32_t zorm_lock_bag(int32_t h);
uint32_t _zorm_unlock_bag(int32_t h, const void* passcode, int32_t length, uint32_t flag);
uint32_t zorm_unlock_bag(int32_t h, const void* passcode, int32_t length);
uint32_t zorm_unlock_bag_flagged(int32_t h, const void* passcode, int32_t length);
uint32_t _zorm_set_system_with_passcode(int32_t a, int32_t b, const void* passcode, int32_t length, uint32_t flag);
uint32_t zorm_set_system_with_passcode(int32_t a, int32_t b, const void* passcode, int32_t length);
uint32_t zorm_set_system_with_passcode_flagged(int32_t a, int32_t b, const void* passcode, int32_t length);
uint32_t zorm_set_system_with_passcode_flag(uint32_t flag, int32_t a, int32_t b, const void* passcode,
                                            int32_t length);
uint32_t zorm_set_system(int32_t a, int32_t b);
/* The three byte strings travel word-packed, by address. */
uint32_t _zorm_recover_with_escrow_bag(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                       const void* d3, int32_t l3, uint32_t flag);
uint32_t zorm_recover_with_escrow_bag(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                      const void* d3, int32_t l3);
uint32_t zorm_recover_with_escrow_bag_flagged(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                              const void* d3, int32_t l3);
uint32_t zorm_generation(int32_t h, uint32_t value, uint32_t* out);
uint32_t zorm_clear_backup_bag(int32_t h);
uint32_t zorm_obliterate_class_d(void);
uint32_t zorm_migrate_s_key(int32_t h, uint32_t a, const void* address, uint32_t b, const void* data,
                            int32_t length);
uint32_t _zorm_change_secret_epilogue(int32_t h, uint64_t a, uint64_t b, uint32_t flag);
uint32_t zorm_change_secret_epilogue(int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_change_secret_epilogue_flagged(int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_change_secret_epilogue_flag(uint32_t flag, int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_enable_cache_flow(int32_t h);
uint32_t zorm_drop_auxiliary_auth_by_uid(uint32_t uid);
uint32_t zorm_drop_auxiliary_auth_by_handle(int32_t h);
uint32_t zorm_lower_iteration_count(void);
uint32_t zorm_reset_iteration_count(void);
uint32_t zorm_lkgp_recover(int32_t h, uint64_t a, uint64_t b);

/* Changing a bag's secret under a key-encrypting key. Bit 3 of `flags` is set
 * when `reply` is given (its buffer receives the reply, its length the size)
 * and cleared when not; `out` receives the output scalar. */
uint32_t zorm_change_secret_with_kek(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                     const void* d3, int32_t l3, const void* d4, int32_t l4, uint8_t k,
                                     uint32_t key_class, uint32_t flags, uint32_t* out, zorm_data* reply);
uint32_t zorm_change_secret_with_kek_no_reply(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                              const void* d3, int32_t l3, const void* d4, int32_t l4, uint8_t k,
                                              uint32_t key_class, uint32_t flags, uint32_t* out);
uint32_t zorm_change_secret_with_kek_no_flags(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                              const void* d3, int32_t l3, const void* d4, int32_t l4, uint8_t k,
                                              uint32_t key_class, uint32_t* out);
uint32_t zorm_change_secret_with_kek_short(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                           uint32_t key_class, uint32_t* out);

/* Device lock, assertions and timing. */
uint32_t zorm_assert_hold(int32_t h, uint32_t type, uint64_t value);
uint32_t zorm_assert_drop(int32_t h, uint32_t type);
uint32_t zorm_assert_promote(int32_t h, uint32_t type);
uint32_t zorm_unrel_heartbeat(int32_t h);
uint32_t zorm_assert_consume(int32_t h);
uint32_t zorm_lock_device(int32_t h, int flag);
uint32_t zorm_lock_cx(int32_t h);
uint32_t zorm_unlock_device(int32_t h, const void* passcode, int32_t length);
uint32_t zorm_unlock_device_with_acm(int32_t h, const void* passcode, int32_t length);
uint32_t zorm_unlock_device_choose(bool with_acm, int32_t h, const void* passcode, int32_t length);
uint32_t zorm_set_cx_window(uint64_t value);

/* Secure element, remote peers, smartcard. */
uint32_t zorm_remote_reset_all_peers(int32_t h);
uint32_t zorm_remote_peer_drop(int32_t h, const void* data, uint64_t length);
uint32_t zorm_smartcard_unregister(int32_t h);
uint32_t zorm_se_fail(int32_t h);
uint32_t zorm_se_set_healthy(int32_t h);
uint32_t __zorm_se_set_secret(int32_t h, uint64_t a, uint64_t b, uint32_t method);
uint32_t zorm_se_set_secret(int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_se_set_keepsel_secret(int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_se_recover(int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_se_recover_with_acm(int32_t h, uint64_t a, uint64_t b);
uint32_t zorm_se_recover_choose(bool with_acm, int32_t h, uint64_t a, uint64_t b);
/* A null `data` sends no structure whatever `length` says. */
uint32_t zorm_se_set_nonce(int32_t h, const void* data, uint64_t length);
uint32_t zorm_se_delete_reset_token(int32_t h);
uint32_t zorm_se_support_in_rm(uint32_t value);
uint32_t zorm_se_support_in_rm_is_set(uint8_t* out);
uint32_t zorm_se_stage_stash(void);
uint32_t zorm_se_secret_drop(int32_t h);
uint32_t zorm_se_keepsel_secret_drop(int32_t h);
uint32_t zorm_keepsel_efface_blob(int32_t h);

/* System and kernel-extension controls. */
/* `id` is 16 bytes; a null `id` is refused (0xe00002c2) before any call. */
uint32_t zorm_delete_plimsel_leak(uint32_t value, const uint8_t* id);
uint32_t zorm_kext_set_options(uint32_t option, uint64_t value);
uint32_t zorm_kext_get_options(uint32_t option, uint64_t* out);
uint32_t zorm_internal_state(void);
uint32_t zorm_run_internal_test(uint32_t value);
uint32_t zorm_prewarm_sps(void);
uint32_t zorm_measure_and_seal_sealvane_manifest(const void* data, uint64_t length);
uint32_t zorm_seal_sealvane_manifest_lock(void);
uint32_t zorm_set_jcop_supports_updated_kud_policy(void);
/* Sets the connection's notification port (type 0). */
uint32_t zorm_register_for_notifications(uint32_t port, uint64_t reference);

#ifdef __cplusplus
}
#endif
