/*
 * Maps each public call onto one numbered method of the service: the arguments become a list of
 * 64-bit scalars, sent with a selector and a name and number that identify the call site. Buffers
 * travel either as an address and length among the scalars or as the method's input structure, and
 * a few calls read a scalar or a structure back. Related functions often share a selector and
 * differ in one fixed scalar, so the selector and the order of the scalars are the contract to
 * preserve. No state is kept here between calls.
 */
#include "CorvaneKeyStore_libs/ZormCatalog.h"

#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/platform/DeviceAccess.h"

using zorm::address;
using zorm::command;
using zorm::s32;

namespace {

// A method with one caller structure passed as it is.
uint32_t structCommand(const char* function, uint32_t line, uint32_t selector, std::vector<uint64_t> scalars,
                       const void* data, uint64_t length) {
    zorm::Method m;
    m.selector = selector;
    m.scalars = std::move(scalars);
    m.structIn = data;
    // A null pointer always goes with size 0, whatever length the caller gave.
    m.structInSize = data ? static_cast<size_t>(length) : 0;
    return command(function, line, m);
}

// Writes only after success and only if the caller wants the value, keeping its low 32 bits. It
// hands the result back so that callers can return it directly.
uint32_t storeWord(uint32_t result, uint64_t value, uint32_t* out) {
    if (result == ZORM_SUCCESS && out) *out = static_cast<uint32_t>(value);
    return result;
}

}  // namespace

extern "C" {

// The empty list means that the method gets no scalars, not even a handle; the wrappers that take
// a handle send it through s32, which sign-extends it, so -1 becomes 64 one bits.
uint32_t zorm_stash_destroy(void) { return command("zorm_stash_destroy", 128, 37, {}); }
uint32_t zorm_stash_commit(int32_t h) { return command("zorm_stash_commit", 141, 36, {s32(h)}); }
uint32_t zorm_stash_enable(int32_t h) { return command("zorm_stash_enable", 157, 51, {s32(h)}); }
uint32_t zorm_stash_persist(int32_t h) { return command("zorm_stash_persist", 173, 53, {s32(h)}); }
uint32_t zorm_invalidate_sync_bags(void) { return command("zorm_invalidate_sync_bags", 565, 66, {}); }
uint32_t zorm_unload_bag(int32_t h) { return command("zorm_unload_bag", 645, 4, {s32(h)}); }
uint32_t zorm_unload_session_bags(int32_t h) { return command("zorm_unload_session_bags", 662, 55, {s32(h)}); }
uint32_t zorm_lock_bag(int32_t h) { return command("zorm_lock_bag", 843, 13, {s32(h)}); }

// The passcode is sent as its address and length among the scalars, not copied into a structure,
// so the buffer must stay valid for the whole call. The plain and flagged variants below differ
// only in the final scalar, 0 or 1.
uint32_t _zorm_unlock_bag(int32_t h, const void* passcode, int32_t length, uint32_t flag) {
    return command("_zorm_unlock_bag", 860, 12, {s32(h), address(passcode), s32(length), flag});
}
uint32_t zorm_unlock_bag(int32_t h, const void* passcode, int32_t length) {
    return _zorm_unlock_bag(h, passcode, length, 0);
}
uint32_t zorm_unlock_bag_flagged(int32_t h, const void* passcode, int32_t length) {
    return _zorm_unlock_bag(h, passcode, length, 1);
}

// Shared body for the variants below. All of them send five scalars, with the flag last.
uint32_t _zorm_set_system_with_passcode(int32_t a, int32_t b, const void* passcode, int32_t length, uint32_t flag) {
    return command("_zorm_set_system_with_passcode", 1015, 5, {s32(a), s32(b), address(passcode), s32(length), flag});
}
uint32_t zorm_set_system_with_passcode(int32_t a, int32_t b, const void* passcode, int32_t length) {
    return _zorm_set_system_with_passcode(a, b, passcode, length, 0);
}
uint32_t zorm_set_system_with_passcode_flagged(int32_t a, int32_t b, const void* passcode, int32_t length) {
    return _zorm_set_system_with_passcode(a, b, passcode, length, 1);
}
// Takes the flag first but still sends it last, and passes on values other than 0 and 1 unchanged.
uint32_t zorm_set_system_with_passcode_flag(uint32_t flag, int32_t a, int32_t b, const void* passcode,
                                            int32_t length) {
    return _zorm_set_system_with_passcode(a, b, passcode, length, flag);
}
// Uses the same method with a null passcode of length 0, so the receiver still gets all five
// scalars.
uint32_t zorm_set_system(int32_t a, int32_t b) { return _zorm_set_system_with_passcode(a, b, nullptr, 0, 0); }

// The connection is obtained before the buffers are packed, so a missing connection is reported
// ahead of a packing failure.
uint32_t _zorm_recover_with_escrow_bag(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                       const void* d3, int32_t l3, uint32_t flag) {
    const uint32_t connection = zorm::connectionOrLog("_zorm_recover_with_escrow_bag", 1858);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    // A block that cannot be made is not sent as address 0 and length 0.
    zorm::PackedBlock block;
    // The three buffers are packed in this order into one block, which lets the method take a
    // single address and length in place of three pairs.
    if (!block.pack({zorm::packEntry(d1, l1), zorm::packEntry(d2, l2), zorm::packEntry(d3, l3)}))
        return ZORM_ERROR_NO_MEMORY;
    zorm::Method m;
    m.selector = 18;
    // Only the address of the block is sent, so block must outlive the callOn below; moving it
    // into a narrower scope would leave that address dangling.
    m.scalars = {s32(h), address(block.data()), s32(static_cast<int32_t>(block.size())), flag};
    return zorm::callOn(connection, m);
}
uint32_t zorm_recover_with_escrow_bag(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                      const void* d3, int32_t l3) {
    return _zorm_recover_with_escrow_bag(h, d1, l1, d2, l2, d3, l3, 0);
}
uint32_t zorm_recover_with_escrow_bag_flagged(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                              const void* d3, int32_t l3) {
    return _zorm_recover_with_escrow_bag(h, d1, l1, d2, l2, d3, l3, 1);
}

// The service answers with a 64-bit scalar, which is received in a local and narrowed by
// storeWord, so out keeps its old value on failure.
uint32_t zorm_generation(int32_t h, uint32_t value, uint32_t* out) {
    uint64_t scalar = 0;
    const uint32_t result = zorm::scalarCommand("zorm_generation", 1912, 40, {s32(h), value}, nullptr, 0, scalar);
    return storeWord(result, scalar, out);
}

uint32_t zorm_clear_backup_bag(int32_t h) { return command("zorm_clear_backup_bag", 2290, 22, {s32(h)}); }
uint32_t zorm_obliterate_class_d(void) { return command("zorm_obliterate_class_d", 2547, 19, {}); }

// Two buffers go by different routes: addr as a bare address among the scalars, data as the input
// structure. A negative length is turned into 0 first, because converting -1 straight to uint64_t
// would give the largest possible size.
uint32_t zorm_migrate_s_key(int32_t h, uint32_t a, const void* addr, uint32_t b, const void* data, int32_t length) {
    return structCommand("zorm_migrate_s_key", 2559, 63, {s32(h), a, address(addr), b}, data,
                         static_cast<uint64_t>(length < 0 ? 0 : length));
}

// Here a and b are already 64-bit and are sent unchanged, while the handle is sign-extended. The
// wrappers below fix the flag at 0 or 1 or let the caller choose it.
uint32_t _zorm_change_secret_epilogue(int32_t h, uint64_t a, uint64_t b, uint32_t flag) {
    return command("_zorm_change_secret_epilogue", 2883, 105, {s32(h), a, b, flag});
}
uint32_t zorm_change_secret_epilogue(int32_t h, uint64_t a, uint64_t b) {
    return _zorm_change_secret_epilogue(h, a, b, 0);
}
uint32_t zorm_change_secret_epilogue_flagged(int32_t h, uint64_t a, uint64_t b) {
    return _zorm_change_secret_epilogue(h, a, b, 1);
}
uint32_t zorm_change_secret_epilogue_flag(uint32_t flag, int32_t h, uint64_t a, uint64_t b) {
    return _zorm_change_secret_epilogue(h, a, b, flag);
}

uint32_t zorm_enable_cache_flow(int32_t h) { return command("zorm_enable_cache_flow", 3234, 160, {s32(h)}); }
// Selector 83 serves two kinds of lookup, and its first scalar says how to read the second: 0 for
// a uid here, 1 for a handle in the next function.
uint32_t zorm_drop_auxiliary_auth_by_uid(uint32_t uid) {
    return command("zorm_drop_auxiliary_auth_by_uid", 3651, 83, {0, uid});
}
uint32_t zorm_drop_auxiliary_auth_by_handle(int32_t h) {
    return command("zorm_drop_auxiliary_auth_by_handle", 3667, 83, {1, s32(h)});
}
uint32_t zorm_lower_iteration_count(void) { return command("zorm_lower_iteration_count", 3681, 92, {}); }
uint32_t zorm_reset_iteration_count(void) { return command("zorm_reset_iteration_count", 3695, 92, {}); }
uint32_t zorm_lkgp_recover(int32_t h, uint64_t a, uint64_t b) {
    return command("zorm_lkgp_recover", 4105, 133, {s32(h), a, b});
}

// Full form behind the three shorter variants below. It sends up to four buffers by address, can
// return a 32-bit value through out, and can fill a caller's buffer described by reply.
uint32_t zorm_change_secret_with_kek(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                     const void* d3, int32_t l3, const void* d4, int32_t l4, uint8_t k,
                                     uint32_t key_class, uint32_t flags, uint32_t* out, zorm_data* reply) {
    // Bit 3 tells the service whether a reply buffer is present, so it follows reply and overrides
    // what the caller set. Flags 1 with a reply are sent as 9, and flags 9 without one are sent as
    // 1.
    const uint32_t sentFlags = reply ? (flags | 8u) : (flags & ~8u);
    uint64_t scalar = 0;
    uint32_t count = 1;
    // Starts as the capacity of the caller's buffer, taken from reply->length, and is passed by
    // pointer so the call can replace it with the size of the reply.
    size_t replySize = reply ? static_cast<size_t>(reply->length) : 0;
    zorm::Method m;
    m.selector = 15;
    m.scalars = {s32(h), key_class, k, address(d1), s32(l1), address(d2), s32(l2),
                 address(d3), s32(l3), address(d4), s32(l4), sentFlags};
    m.scalarsOut = &scalar;
    m.scalarOutCount = &count;
    if (reply) {
        m.structOut = reply->data;
        m.structOutSize = &replySize;
    }
    const uint32_t result = command("zorm_change_secret_with_kek", 718, m);
    // The length is updated only on success; after a failure reply->length still holds the
    // capacity the caller set.
    if (result == ZORM_SUCCESS && reply) reply->length = replySize;
    return storeWord(result, scalar, out);
}
uint32_t zorm_change_secret_with_kek_no_reply(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                              const void* d3, int32_t l3, const void* d4, int32_t l4, uint8_t k,
                                              uint32_t key_class, uint32_t flags, uint32_t* out) {
    return zorm_change_secret_with_kek(h, d1, l1, d2, l2, d3, l3, d4, l4, k, key_class, flags, out, nullptr);
}
uint32_t zorm_change_secret_with_kek_no_flags(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                              const void* d3, int32_t l3, const void* d4, int32_t l4, uint8_t k,
                                              uint32_t key_class, uint32_t* out) {
    return zorm_change_secret_with_kek(h, d1, l1, d2, l2, d3, l3, d4, l4, k, key_class, 0, out, nullptr);
}
// Fills the last two buffers with null and length 0, k with 0xff and the flags with 0, and asks
// for no reply structure.
uint32_t zorm_change_secret_with_kek_short(int32_t h, const void* d1, int32_t l1, const void* d2, int32_t l2,
                                           uint32_t key_class, uint32_t* out) {
    return zorm_change_secret_with_kek(h, d1, l1, d2, l2, nullptr, 0, nullptr, 0, 0xff, key_class, 0, out, nullptr);
}

// In this call and in the drop and promote calls below, the handle is the last scalar, after the
// type, unlike in most wrappers here. Swapping them would still compile, as all scalars have the
// same type.
uint32_t zorm_assert_hold(int32_t h, uint32_t type, uint64_t value) {
    return command("zorm_assert_hold", 1773, 26, {type, value, s32(h)});
}
uint32_t zorm_assert_drop(int32_t h, uint32_t type) { return command("zorm_assert_drop", 1791, 27, {type, s32(h)}); }
uint32_t zorm_assert_promote(int32_t h, uint32_t type) {
    return command("zorm_assert_promote", 1806, 100, {type, s32(h)});
}
uint32_t zorm_unrel_heartbeat(int32_t h) { return command("zorm_unrel_heartbeat", 1826, 145, {s32(h)}); }
uint32_t zorm_assert_consume(int32_t h) { return command("zorm_assert_consume", 1841, 101, {s32(h)}); }
// The flag is not sent; it picks the method, 32 when nonzero and 8 otherwise.
uint32_t zorm_lock_device(int32_t h, int flag) {
    return command("zorm_lock_device", 2474, flag ? 32 : 8, {s32(h)});
}
uint32_t zorm_lock_cx(int32_t h) { return command("zorm_lock_cx", 2494, 141, {s32(h)}); }
// Shares selector 9 with the acm variant below. The last scalar, 0 here and 1 there, is the only
// difference in what is sent.
uint32_t zorm_unlock_device(int32_t h, const void* passcode, int32_t length) {
    return command("zorm_unlock_device", 2509, 9, {s32(h), address(passcode), s32(length), 0});
}
uint32_t zorm_unlock_device_with_acm(int32_t h, const void* passcode, int32_t length) {
    return command("zorm_unlock_device_with_acm", 2524, 9, {s32(h), address(passcode), s32(length), 1});
}
// Goes through the two named functions, so each call is still identified by its own name and
// number.
uint32_t zorm_unlock_device_choose(bool with_acm, int32_t h, const void* passcode, int32_t length) {
    return with_acm ? zorm_unlock_device_with_acm(h, passcode, length) : zorm_unlock_device(h, passcode, length);
}
uint32_t zorm_set_cx_window(uint64_t value) { return command("zorm_set_cx_window", 4175, 151, {value}); }

uint32_t zorm_remote_reset_all_peers(int32_t h) { return command("zorm_remote_reset_all_peers", 2370, 162, {s32(h)}); }
uint32_t zorm_remote_peer_drop(int32_t h, const void* data, uint64_t length) {
    return structCommand("zorm_remote_peer_drop", 2459, 58, {s32(h)}, data, length);
}
uint32_t zorm_smartcard_unregister(int32_t h) { return command("zorm_smartcard_unregister", 2604, 60, {s32(h)}); }
uint32_t zorm_se_fail(int32_t h) { return command("zorm_se_fail", 2781, 71, {s32(h)}); }
uint32_t zorm_se_set_healthy(int32_t h) { return command("zorm_se_set_healthy", 2797, 73, {s32(h)}); }
// The caller supplies the selector: 69 for the ordinary secret and 140 for the keepsel one. Both
// therefore share one name and number for the call site.
uint32_t __zorm_se_set_secret(int32_t h, uint64_t a, uint64_t b, uint32_t method) {
    return command("__zorm_se_set_secret", 2813, method, {s32(h), a, b});
}
uint32_t zorm_se_set_secret(int32_t h, uint64_t a, uint64_t b) { return __zorm_se_set_secret(h, a, b, 69); }
uint32_t zorm_se_set_keepsel_secret(int32_t h, uint64_t a, uint64_t b) { return __zorm_se_set_secret(h, a, b, 140); }
// Selector 70 with a final 0; the acm variant below sends the same scalars with a final 1.
uint32_t zorm_se_recover(int32_t h, uint64_t a, uint64_t b) {
    return command("zorm_se_recover", 2841, 70, {s32(h), a, b, 0});
}
uint32_t zorm_se_recover_with_acm(int32_t h, uint64_t a, uint64_t b) {
    return command("zorm_se_recover_with_acm", 2857, 70, {s32(h), a, b, 1});
}
uint32_t zorm_se_recover_choose(bool with_acm, int32_t h, uint64_t a, uint64_t b) {
    return with_acm ? zorm_se_recover_with_acm(h, a, b) : zorm_se_recover(h, a, b);
}
uint32_t zorm_se_set_nonce(int32_t h, const void* data, uint64_t length) {
    return structCommand("zorm_se_set_nonce", 2999, 88, {s32(h)}, data, length);
}
uint32_t zorm_se_delete_reset_token(int32_t h) { return command("zorm_se_delete_reset_token", 3086, 91, {s32(h)}); }
uint32_t zorm_se_support_in_rm(uint32_t value) { return command("zorm_se_support_in_rm", 3103, 94, {value}); }
// Any nonzero scalar is reported as 1. On failure the output byte is left alone.
uint32_t zorm_se_support_in_rm_is_set(uint8_t* out) {
    uint64_t scalar = 0;
    const uint32_t result = zorm::scalarCommand("zorm_se_support_in_rm_is_set", 3119, 107, {}, nullptr, 0, scalar);
    if (result == ZORM_SUCCESS && out) *out = scalar ? 1 : 0;
    return result;
}
uint32_t zorm_se_stage_stash(void) { return command("zorm_se_stage_stash", 3136, 95, {}); }
uint32_t zorm_se_secret_drop(int32_t h) { return command("zorm_se_secret_drop", 3711, 106, {s32(h)}); }
uint32_t zorm_se_keepsel_secret_drop(int32_t h) { return command("zorm_se_keepsel_secret_drop", 3727, 156, {s32(h)}); }
uint32_t zorm_keepsel_efface_blob(int32_t h) { return command("zorm_keepsel_efface_blob", 4121, 138, {s32(h)}); }

// The identifier is always sent as a 16-byte structure, so the pointer must cover 16 readable
// bytes. Null is refused first, since structCommand would otherwise send the method with an empty
// structure.
uint32_t zorm_delete_plimsel_leak(uint32_t value, const uint8_t* id) {
    if (!id) return ZORM_ERROR_BAD_ARGUMENT;
    return structCommand("zorm_delete_plimsel_leak", 269, 108, {value}, id, 16);
}
// Selector 86 both writes and reads an option: the first scalar is 1 for a write, with the value
// in third place. scalarCommand needs a place for its output scalar, so the setter gives it a
// local that is then ignored.
uint32_t zorm_kext_set_options(uint32_t option, uint64_t value) {
    uint64_t discarded = 0;
    return zorm::scalarCommand("zorm_kext_set_options", 820, 86, {1, option, value}, nullptr, 0, discarded);
}
// The reading form sends 0 first and a 0 where the setter puts its value. out is passed on by
// reference, so it has to be checked for null before it is dereferenced.
uint32_t zorm_kext_get_options(uint32_t option, uint64_t* out) {
    if (!out) return ZORM_ERROR_BAD_ARGUMENT;
    return zorm::scalarCommand("zorm_kext_get_options", 841, 86, {0, option, 0}, nullptr, 0, *out);
}
uint32_t zorm_internal_state(void) { return command("zorm_internal_state", 857, 16, {}); }
uint32_t zorm_run_internal_test(uint32_t value) { return command("zorm_run_internal_test", 871, 134, {value}); }
uint32_t zorm_prewarm_sps(void) { return command("zorm_prewarm_sps", 4028, 115, {}); }
uint32_t zorm_measure_and_seal_sealvane_manifest(const void* data, uint64_t length) {
    return structCommand("zorm_measure_and_seal_sealvane_manifest", 4075, 144, {}, data, length);
}
uint32_t zorm_seal_sealvane_manifest_lock(void) { return command("zorm_seal_sealvane_manifest_lock", 4089, 149, {}); }
uint32_t zorm_set_jcop_supports_updated_kud_policy(void) {
    return command("zorm_set_jcop_supports_updated_kud_policy", 4159, 137, {});
}

// Sends no numbered method. It attaches the port to the connection itself, with a fixed 0 as the
// second argument, and passes reference along unchanged.
uint32_t zorm_register_for_notifications(uint32_t port, uint64_t reference) {
    const uint32_t connection = zorm::connectionOrLog("zorm_register_for_notifications", 2001);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    return zorm::device::setNotificationPort(connection, 0, port, reference);
}

}  // extern "C"
