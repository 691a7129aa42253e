/*
 * Turns each data command into one or more calls on the key store connection. A command typically
 * gets the connection, fills a zorm::Method with a selector, scalars and sometimes a struct input,
 * and receives the answer in a ReplyBuffer or a single scalar. Reply bytes then reach the caller
 * as a new buffer through copyAll or copyWanted, or are decoded into a record or dictionary
 * values. Variable-length arguments are packed into one Block, or passed by address as scalars, so
 * those buffers must outlive the call. The zorm_se_info functions at the end make no call and just
 * read DER the caller already holds.
 */
#include "CorvaneKeyStore_libs/ZormDataCommands.h"

#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormPack.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormTime.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"
#include "platform/log/Log.h"

#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zorm::address;
using zorm::s32;

namespace {

using Reply = zorm::ReplyBuffer;
using Block = zorm::PackedBlock;
using zorm::callForReply;

zorm_pack_entry entry(const void* data, int32_t length) {
    return zorm::packEntry(data, length);
}

// Copy rule "always": a new buffer of the reply's length and the length.
template <typename Length>
uint32_t copyAll(const Reply& reply, uint8_t** out, Length* outLength) {
    // The reply buffer goes away with the command, so the caller gets its own copy. Both outputs
    // are written after the copy succeeds; on ZORM_ERROR_NO_MEMORY they keep their old values.
    uint8_t* copy = zorm::copyOut(reply.data(), reply.length());
    if (!copy) return ZORM_ERROR_NO_MEMORY;
    *out = copy;
    *outLength = static_cast<Length>(reply.length());
    return ZORM_SUCCESS;
}

// Copy rule "when wanted": only with both outputs, and no buffer for an
// empty reply.
uint32_t copyWanted(const Reply& reply, uint8_t** out, uint64_t* outLength) {
    // Missing outputs are not an error here: the command itself has succeeded and its reply is
    // dropped.
    if (!out || !outLength) return ZORM_SUCCESS;
    // An empty reply sets the length to 0 but leaves *out as it was, so callers must look at the
    // length before they use or free the pointer.
    if (reply.length() == 0) {
        *outLength = 0;
        return ZORM_SUCCESS;
    }
    return copyAll(reply, out, outLength);
}

void logError(const std::string& text) {
    platform::log::writeLegacy(LOG_ERR, text);
}

}  // namespace

extern "C" {

// Returns a reply just when flag is nonzero; with flag 0 both outputs may be null and stay
// untouched. The connection is checked before the arguments, so without one the answer is
// ZORM_ERROR_GENERAL even for bad outputs.
uint32_t zorm_stash_escrow(int32_t h, uint32_t flag, uint64_t a, int32_t b, const void* data, int32_t length,
                           uint8_t** out, uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_stash_escrow", 890);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (flag && (!out || !out_length)) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 54;
    m.scalars = {s32(h), flag, a, s32(b)};
    m.structIn = data;
    // A negative length must not reach the cast, where -1 would become the largest size_t. Null
    // data also forces the size to 0.
    m.structInSize = data && length > 0 ? static_cast<size_t>(length) : 0;
    Reply reply(32768);
    const uint32_t result = callForReply(connection, m, reply);
    if (result != ZORM_SUCCESS || !flag) return result;
    return copyAll(reply, out, out_length);
}

// Asks for one named entry, or sends no struct input when key is null. The text is first converted
// into a fixed-size key slot, and text that does not convert is refused before any call is made.
uint32_t zorm_get_internal_info_for_key(int32_t h, const char* key, uint8_t** out, uint64_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_get_internal_info_for_key", 1245);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    uint8_t slot[DER_KEY_SLOT_SIZE] = {};
    if (key && !der_key_from_text(key, slot)) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 93;
    m.scalars = {s32(h)};
    if (key) {
        m.structIn = slot;
        m.structInSize = sizeof slot;
    }
    Reply reply(32768);
    const uint32_t result = callForReply(connection, m, reply);
    // An empty reply and a reply-size error both become ZORM_ERROR_BAD_ARGUMENT, so a success from
    // this function comes with at least one byte. The lookups built on it rely on that one rule.
    if (result == ZORM_ERROR_REPLY_SIZE || (result == ZORM_SUCCESS && reply.length() == 0))
        return ZORM_ERROR_BAD_ARGUMENT;
    if (result != ZORM_SUCCESS) return result;
    return copyAll(reply, out, out_length);
}

uint32_t zorm_get_internal_info(int32_t h, uint8_t** out, uint64_t* out_length) {
    return zorm_get_internal_info_for_key(h, nullptr, out, out_length);
}

// Fetches the "sm" entry with handle -1 and unpacks its data value from the returned dictionary.
// Each failure, null outputs included, is reported as ZORM_ERROR_GENERAL, so callers cannot tell
// the causes apart.
uint32_t zorm_get_internal_info_sm(uint8_t** out, uint64_t* out_length) {
    if (!out || !out_length) return ZORM_ERROR_GENERAL;
    uint8_t* info = nullptr;
    uint64_t infoLength = 0;
    if (zorm_get_internal_info_for_key(-1, "sm", &info, &infoLength) != ZORM_SUCCESS) return ZORM_ERROR_GENERAL;
    const uint8_t* value = nullptr;
    uint32_t valueLength = 0;
    uint32_t result = ZORM_ERROR_GENERAL;
    // An entry that is present but empty counts as a failure. The value is copied before info is
    // wiped, because the lookup hands back a plain pointer and no buffer of its own.
    if (der_dict_lookup_data(DER_KEY(sm), info, infoLength, &value, &valueLength) && valueLength > 0) {
        if (uint8_t* copy = zorm::copyOut(value, valueLength)) {
            *out = copy;
            *out_length = valueLength;
            result = ZORM_SUCCESS;
        }
    }
    zorm::wipeAndFree(info, infoLength);
    return result;
}

// Reads the stored "pct" number and answers how far it lies behind the current time. With seconds
// null the function just tells whether the entry exists.
uint32_t zorm_get_internal_info_pct_age(int32_t h, uint64_t* seconds) {
    uint8_t* info = nullptr;
    uint64_t infoLength = 0;
    if (zorm_get_internal_info_for_key(h, "pct", &info, &infoLength) != ZORM_SUCCESS) return ZORM_ERROR_GENERAL;
    int64_t value = 0;
    const bool found = der_dict_lookup_int(DER_KEY(pct), info, infoLength, &value);
    zorm::wipeAndFree(info, infoLength);
    if (!found) return ZORM_ERROR_GENERAL;
    if (seconds) {
        // A stored value of 1000 at time 1600 gives 600. A negative value, or one at or after the
        // current time, gives 0, which keeps the unsigned subtraction from wrapping to a huge age.
        const uint64_t now = zorm_now_seconds();
        *seconds = (value >= 0 && static_cast<uint64_t>(value) < now) ? now - static_cast<uint64_t>(value) : 0;
    }
    return ZORM_SUCCESS;
}

// The input travels as the struct input, with a zero or negative length sent as size 0. Null data
// is refused here, unlike in zorm_stash_escrow.
uint32_t zorm_fdr_hmac_data(const void* data, int32_t length, uint8_t** out, uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_fdr_hmac_data", 1889);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!data || !out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 41;
    m.structIn = data;
    m.structInSize = length > 0 ? static_cast<size_t>(length) : 0;
    Reply reply(32768);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyAll(reply, out, out_length);
}

// Common body of the verify functions below, which differ just in a and b. Both byte strings are
// packed into one block, and the result code of the call is the whole answer; no reply is read.
uint32_t _zorm_verify_password(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2, uint32_t a,
                               uint32_t b) {
    const uint32_t connection = zorm::connectionOrLog("_zorm_verify_password", 1938);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Block block;
    if (!block.pack({entry(p1, l1), entry(p2, l2)})) return ZORM_ERROR_NO_MEMORY;
    zorm::Method m;
    m.selector = 42;
    // The block goes by address and size among the scalars, not as the struct input, so it has to
    // stay alive until callOn returns. The order is fixed: h, a, address, size, b.
    m.scalars = {s32(h), a, address(block.data()), s32(static_cast<int32_t>(block.size())), b};
    return zorm::callOn(connection, m);
}
uint32_t zorm_verify_password(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2) {
    return _zorm_verify_password(h, p1, l1, p2, l2, 0, 0);
}
uint32_t zorm_verify_password_flag_a(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2) {
    return _zorm_verify_password(h, p1, l1, p2, l2, 1, 0);
}
uint32_t zorm_verify_password_flag_b(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2) {
    return _zorm_verify_password(h, p1, l1, p2, l2, 0, 1);
}
uint32_t zorm_verify_password_flags_ab(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2) {
    return _zorm_verify_password(h, p1, l1, p2, l2, 1, 1);
}
// The flags arrive as b first, then a, the reverse of the order _zorm_verify_password takes.
// Nonzero values become 1, so flag_b 5 with flag_a 0 acts like zorm_verify_password_flag_b.
uint32_t zorm_verify_password_with_flags(int flag_b, int flag_a, int32_t h, const void* p1, int32_t l1,
                                         const void* p2, int32_t l2) {
    return _zorm_verify_password(h, p1, l1, p2, l2, flag_a ? 1 : 0, flag_b ? 1 : 0);
}

namespace {
// Shared by the two creation functions, which pass their own name and line on to connectionOrLog
// and their own reply capacity: 256 bytes without parameters, 32768 with them. Outputs are checked
// before the connection here.
uint32_t createSigningKey(const char* function, uint32_t line, size_t capacity, uint32_t a, int32_t b,
                          const void* params, uint64_t paramsLength, uint8_t** out, uint64_t* outLength) {
    if (!out || !outLength) return ZORM_ERROR_BAD_ARGUMENT;
    const uint32_t connection = zorm::connectionOrLog(function, line);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    zorm::Method m;
    m.selector = 49;
    m.scalars = {a, s32(b)};
    m.structIn = params;
    // Null params send size 0 whatever paramsLength says, so a stray length cannot go out with a
    // null pointer.
    m.structInSize = params ? static_cast<size_t>(paramsLength) : 0;
    Reply reply(capacity);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyAll(reply, out, outLength);
}
}  // namespace

uint32_t zorm_create_signing_key(uint32_t a, int32_t b, uint8_t** out, uint64_t* out_length) {
    return createSigningKey("zorm_create_signing_key", 2020, 256, a, b, nullptr, 0, out, out_length);
}

uint32_t zorm_create_signing_key_with_params(uint32_t a, int32_t b, const void* params, uint64_t params_length,
                                             uint8_t** out, uint64_t* out_length) {
    return createSigningKey("zorm_create_signing_key_with_params", 2042, 32768, a, b, params, params_length, out,
                            out_length);
}

// Packs p1 and p2, in that order, into one struct input, while the three integers go as scalars.
// The block copy is what gets sent, so block must live until callForReply returns.
uint32_t zorm_sign_signing_key(int32_t a, int32_t b, const void* p1, int32_t l1, int32_t c, const void* p2,
                               int32_t l2, uint8_t** out, uint64_t* out_length) {
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    const uint32_t connection = zorm::connectionOrLog("zorm_sign_signing_key", 2072);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Block block;
    if (!block.pack({entry(p1, l1), entry(p2, l2)})) return ZORM_ERROR_NO_MEMORY;
    zorm::Method m;
    m.selector = 50;
    m.scalars = {s32(a), s32(b), s32(c)};
    m.structIn = block.data();
    m.structInSize = block.size();
    Reply reply(256);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyAll(reply, out, out_length);
}

// Checks a key by using it. A key with a nonzero version goes to method 116 as it is; a version 0
// key is tried out by creating a fresh key and having the given one sign it. Success of that trial
// is the verdict, and both products are thrown away.
uint32_t zorm_validate_signing_key(int32_t h, int32_t b, const uint8_t* key, uint64_t key_length) {
    if (!key || key_length == 0) return ZORM_ERROR_BAD_ARGUMENT;
    der_range range = {const_cast<uint8_t*>(key), const_cast<uint8_t*>(key) + key_length};
    // This first pass only proves that the bytes start with a SEQUENCE, so malformed input is
    // logged and refused before the version is looked for. The range is a local cursor, and the
    // walk below starts again from key.
    if (!der_decode_sequence(&range)) {
        logError("error parsing signing key: " + std::to_string(static_cast<int32_t>(ZORM_ERROR_IO)));
        return ZORM_ERROR_GENERAL;
    }
    // The version is the [1] element of the key's SEQUENCE; 0 when there is none.
    uint64_t version = 0;
    der_sequence_foreach(
        key, key_length,
        [](const uint8_t* element, size_t size, void* context) {
            // Each element gets a fresh cursor, so a failed decode does not disturb the walk. The
            // callback answers true for elements that are not [1] and false once the version has
            // been read.
            der_range r = {const_cast<uint8_t*>(element), const_cast<uint8_t*>(element) + size};
            return !der_decode_uint64(&r, DER_TAG_CONTEXT(1), static_cast<uint64_t*>(context));
        },
        &version);
    if (version != 0) {
        // The key is passed by address and length in the two scalars, and null outputs discard any
        // reply.
        const uint32_t result = remote_session_operate(h, 116, address(key), key_length, nullptr, nullptr);
        if (result != ZORM_SUCCESS)
            logError("error: validating v1 local signing key failed: " + std::to_string(static_cast<int32_t>(result)));
        return result;
    }
    uint8_t* created = nullptr;
    uint64_t createdLength = 0;
    uint32_t result = zorm_create_signing_key(static_cast<uint32_t>(h), 11, &created, &createdLength);
    if (result != ZORM_SUCCESS) {
        logError("error: validating (create) v0 local signing key failed: " +
                 std::to_string(static_cast<int32_t>(result)));
        return result;
    }
    // Creation can succeed and still yield nothing to sign, so an empty result is treated as a
    // failure before the signing step.
    if (!created || createdLength == 0) {
        zorm::wipeAndFree(created, createdLength);
        return ZORM_ERROR_GENERAL;
    }
    uint8_t* signature = nullptr;
    uint64_t signatureLength = 0;
    // The key under test is p1 and the fresh key is p2, the data to be signed; swapping them would
    // test the wrong key. The value 11 matches the one used for creation.
    result = zorm_sign_signing_key(h, b, key, static_cast<int32_t>(key_length), 11, created,
                                   static_cast<int32_t>(createdLength), &signature, &signatureLength);
    if (result != ZORM_SUCCESS)
        logError("error: validating (sign) v0 local signing key failed: " + std::to_string(static_cast<int32_t>(result)));
    // Reached on both success and failure of the signing, so nothing leaks. After a failed
    // signing, signature is still null with length 0.
    zorm::wipeAndFree(created, createdLength);
    zorm::wipeAndFree(signature, signatureLength);
    return result;
}

// The scalars go out as b, then a, the reverse of the parameter order. The answer is one scalar,
// narrowed to 32 bits; out may be null, and it is written just on success.
uint32_t zorm_remote_session(int32_t a, uint32_t b, const void* p1, int32_t l1, const void* p2, int32_t l2,
                             const void* p3, int32_t l3, uint32_t* out) {
    const uint32_t connection = zorm::connectionOrLog("zorm_remote_session", 2099);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Block block;
    if (!block.pack({entry(p1, l1), entry(p2, l2), entry(p3, l3)}))
        return ZORM_ERROR_NO_MEMORY;
    zorm::Method m;
    m.selector = 44;
    m.scalars = {b, s32(a)};
    m.structIn = block.data();
    m.structInSize = block.size();
    uint64_t value = 0;
    const uint32_t result = zorm::callForScalar(connection, std::move(m), value);
    if (result == ZORM_SUCCESS && out) *out = static_cast<uint32_t>(value);
    return result;
}

// General call for methods that take h and two further scalars; the method argument is used
// directly as the selector. A null out or out_length is allowed and drops the reply, so the
// wrappers below that want no data pass null for both.
uint32_t remote_session_operate(int32_t h, uint32_t method, uint64_t a, uint64_t b, uint8_t** out,
                                uint64_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("remote_session_operate", 2178);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    zorm::Method m;
    m.selector = method;
    m.scalars = {s32(h), a, b};
    Reply reply(15360);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyWanted(reply, out, out_length);
}
uint32_t zorm_session_op109(int32_t h) { return remote_session_operate(h, 109, 0, 0, nullptr, nullptr); }
uint32_t zorm_session_op45(int32_t h, uint64_t a, uint64_t b, uint8_t** out, uint64_t* out_length) {
    return remote_session_operate(h, 45, a, b, out, out_length);
}
uint32_t zorm_session_op46(int32_t h, uint64_t a, uint64_t b, uint8_t** out, uint64_t* out_length) {
    return remote_session_operate(h, 46, a, b, out, out_length);
}
// The second value is 32 bits wide here and is widened through s32, while the other wrappers hand
// over full 64-bit values.
uint32_t zorm_session_op148(int32_t h, uint64_t a, int32_t b, uint8_t** out, uint64_t* out_length) {
    return remote_session_operate(h, 148, a, s32(b), out, out_length);
}
uint32_t zorm_session_op48(int32_t h, uint8_t** out, uint64_t* out_length) {
    return remote_session_operate(h, 48, 0, 0, out, out_length);
}
uint32_t zorm_session_op56(int32_t h, uint8_t** out, uint64_t* out_length) {
    return remote_session_operate(h, 56, 0, 0, out, out_length);
}
uint32_t zorm_session_op161(int32_t h, uint64_t a, uint64_t b) {
    return remote_session_operate(h, 161, a, b, nullptr, nullptr);
}
uint32_t zorm_session_op52(int32_t h) { return remote_session_operate(h, 52, 0, 0, nullptr, nullptr); }
uint32_t zorm_session_op64(void) { return remote_session_operate(0, 64, 0, 0, nullptr, nullptr); }

namespace {
// Shared call behind the two backup-key functions, told apart by which: 0 for the plain data, 1
// for the fixed-size records. An empty reply becomes ZORM_ERROR_NOT_FOUND, so the callers go on to
// copy just non-empty data.
uint32_t drain(uint32_t connection, int32_t h, uint64_t which, Reply& reply) {
    zorm::Method m;
    m.selector = 20;
    m.scalars = {s32(h), which};
    const uint32_t result = callForReply(connection, m, reply);
    if (result != ZORM_SUCCESS) return result;
    return reply.length() == 0 ? ZORM_ERROR_NOT_FOUND : ZORM_SUCCESS;
}
}  // namespace

uint32_t zorm_drain_backup_keys(int32_t h, uint8_t** out, uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_drain_backup_keys", 2233);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    Reply reply(32768);
    const uint32_t result = drain(connection, h, 0, reply);
    return result != ZORM_SUCCESS ? result : copyAll(reply, out, out_length);
}

// Returns an array of 124-byte records and their number, not their length in bytes: a reply of 372
// bytes gives a count of 3. Callers that need the buffer's size must multiply the count by 124.
uint32_t zorm_drain_backup_keys_info(int32_t h, uint8_t** out, uint64_t* count) {
    const uint32_t connection = zorm::connectionOrLog("zorm_drain_backup_keys_info", 2261);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out || !count) return ZORM_ERROR_BAD_ARGUMENT;
    Reply reply(32768);
    const uint32_t result = drain(connection, h, 1, reply);
    if (result != ZORM_SUCCESS) return result;
    // A reply that is not a whole number of records, such as 130 bytes, is refused before copying,
    // so the outputs keep their old values.
    if (reply.length() % 124) return ZORM_ERROR_REPLY_SIZE;
    uint64_t length = 0;
    const uint32_t copied = copyAll(reply, out, &length);
    if (copied == ZORM_SUCCESS) *count = length / 124;
    return copied;
}

// The pointer out also selects the form of the call: the third scalar tells the other side whether
// a reply is wanted. With out null no reply buffer is offered and out_length is ignored; with out
// set, out_length is required.
uint32_t zorm_set_backup_bag(uint32_t a, int32_t b, const void* data, int32_t length, uint8_t** out,
                             uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_set_backup_bag", 2307);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (out && !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 21;
    // The data goes by address and length as scalars, so the caller's buffer is read during the
    // call and must stay valid until it returns.
    m.scalars = {a, s32(b), out ? 1u : 0u, address(data), s32(length)};
    if (!out) return zorm::callOn(connection, m);
    Reply reply(32768);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyAll(reply, out, out_length);
}

// The answer is a single scalar narrowed to 32 bits, and *out is left alone unless the call
// succeeds.
uint32_t zorm_make_public_backup_bag(int32_t h, uint32_t* out) {
    const uint32_t connection = zorm::connectionOrLog("zorm_make_public_backup_bag", 2339);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 82;
    m.scalars = {s32(h)};
    uint64_t value = 0;
    const uint32_t result = zorm::callForScalar(connection, std::move(m), value);
    if (result == ZORM_SUCCESS) *out = static_cast<uint32_t>(value);
    return result;
}

namespace {
// Calls a method of one scalar whose reply is a state record.
uint32_t stateReply(const char* function, uint32_t line, uint32_t selector, int32_t h, const void* data,
                    uint64_t length, const void* record, Reply& reply) {
    const uint32_t connection = zorm::connectionOrLog(function, line);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    // The record is checked for null here but not written; decoding is left to the callers, which
    // differ in how they treat an empty or malformed reply.
    if (!record) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = selector;
    m.scalars = {s32(h)};
    m.structIn = data;
    m.structInSize = data ? static_cast<size_t>(length) : 0;
    return callForReply(connection, m, reply);
}
}  // namespace

// Decodes into a local record first and copies just the first ZORM_DEVICE_STATE_BASIC_SIZE bytes.
// Fields of the caller's record past that point keep their old contents, and a reply that fails to
// decode changes nothing in it.
uint32_t _get_device_state(int32_t h, uint32_t method, zorm_device_state* record) {
    Reply reply(4096);
    const uint32_t result = stateReply("_get_device_state", 2409, method, h, nullptr, 0, record, reply);
    if (result != ZORM_SUCCESS) return result;
    zorm::Wiped<zorm_device_state> decoded;
    if (zorm_device_state_decode(reply.data(), reply.length(), &decoded.value) != ZORM_STATUS_OK)
        return ZORM_ERROR_IO;
    std::memcpy(record, &decoded.value, ZORM_DEVICE_STATE_BASIC_SIZE);
    return ZORM_SUCCESS;
}
uint32_t zorm_get_device_state(int32_t h, zorm_device_state* record) { return _get_device_state(h, 17, record); }
uint32_t zorm_get_device_state_m35(int32_t h, zorm_device_state* record) { return _get_device_state(h, 35, record); }

// Unlike _get_device_state, this decodes straight into the caller's record, which must therefore
// be a complete zorm_device_state. Empty, wrongly sized and undecodable replies all become
// ZORM_ERROR_BAD_ARGUMENT.
uint32_t zorm_get_internal_state(int32_t h, zorm_device_state* record) {
    Reply reply(4096);
    const uint32_t result = stateReply("zorm_get_internal_state", 3806, 142, h, nullptr, 0, record, reply);
    if (result == ZORM_ERROR_REPLY_SIZE || (result == ZORM_SUCCESS && reply.length() == 0))
        return ZORM_ERROR_BAD_ARGUMENT;
    if (result != ZORM_SUCCESS) return result;
    return zorm_device_state_decode(reply.data(), reply.length(), record) == ZORM_STATUS_OK ? ZORM_SUCCESS
                                                                                          : ZORM_ERROR_BAD_ARGUMENT;
}

uint32_t zorm_remote_peer_get_state(int32_t h, const void* data, uint64_t length, zorm_remote_peer_state* record) {
    Reply reply(4096);
    const uint32_t result = stateReply("zorm_remote_peer_get_state", 2440, 57, h, data, length, record, reply);
    if (result != ZORM_SUCCESS) return result;
    // The old contents are cleared after the call has succeeded and before decoding, so a failed
    // call leaves the record alone while a decoded one carries no leftovers from an earlier peer.
    zorm::wipe(record, sizeof *record);
    return zorm_remote_peer_state_decode(reply.data(), reply.length(), record) == ZORM_STATUS_OK ? ZORM_SUCCESS
                                                                                               : ZORM_ERROR_IO;
}

// The scalars are sent as h, c, a, b, which is not the parameter order. The reply follows
// copyWanted, so both outputs may be null and an empty reply succeeds with length 0.
uint32_t zorm_smartcard_register(int32_t h, uint64_t a, uint64_t b, uint32_t c, const void* data, uint64_t length,
                                 uint8_t** out, uint64_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_smartcard_register", 2580);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    zorm::Method m;
    m.selector = 59;
    m.scalars = {s32(h), c, a, b};
    m.structIn = data;
    m.structInSize = data ? static_cast<size_t>(length) : 0;
    Reply reply(2048);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyWanted(reply, out, out_length);
}

uint32_t zorm_smartcard_request_unlock(int32_t h, const void* data, uint64_t length, uint8_t** out,
                                       uint64_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_smartcard_request_unlock", 2621);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    zorm::Method m;
    m.selector = 61;
    m.scalars = {s32(h)};
    m.structIn = data;
    m.structInSize = data ? static_cast<size_t>(length) : 0;
    Reply reply(2048);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyWanted(reply, out, out_length);
}

// Packing comes before the connection check here, so a failed pack gives ZORM_ERROR_NO_MEMORY even
// when there is no connection.
uint32_t zorm_smartcard_unlock(int32_t h, const void* p1, int32_t l1, const void* p2, int32_t l2, uint8_t** out,
                               uint64_t* out_length) {
    Block block;
    if (!block.pack({entry(p1, l1), entry(p2, l2)})) return ZORM_ERROR_NO_MEMORY;
    const uint32_t connection = zorm::connectionOrLog("zorm_smartcard_unlock", 2652);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    zorm::Method m;
    m.selector = 62;
    m.scalars = {s32(h)};
    m.structIn = block.data();
    m.structInSize = block.size();
    Reply reply(2048);
    const uint32_t result = callForReply(connection, m, reply);
    return result != ZORM_SUCCESS ? result : copyWanted(reply, out, out_length);
}

// Reads two optional values from the reply dictionary: a 16-byte token under "sert" and a small
// number under "ses". A missing entry is not an error and leaves its output unchanged, so callers
// should set *token and *state beforehand to notice that. The token's length is not returned
// because it is fixed.
uint32_t _zorm_se_get_reset_token_for_keepsel_secret(int32_t h, uint64_t a, uint64_t b, uint32_t c,
                                                     uint8_t** token, uint8_t* state) {
    const uint32_t connection = zorm::connectionOrLog("_zorm_se_get_reset_token_for_keepsel_secret", 2923);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!token || !state) return ZORM_ERROR_BAD_ARGUMENT;
    Reply reply(4096);
    const uint32_t result = callForReply(connection, 72, {s32(h), a, b, c}, reply);
    if (result != ZORM_SUCCESS) return result;
    if (reply.length() == 0) return ZORM_ERROR_REPLY_SIZE;

    der_dict_query_entry entries[2] = {{DER_KEY(sert), {}, {}}, {DER_KEY(ses), {}, {}}};
    der_dict_query query = {2, 0, 0, entries};
    const bool walked = der_dict_foreach(reply.data(), reply.length(), der_dict_query_callback, &query);
    // A repeated key is always refused. A walk that stopped early is accepted when both entries
    // had been found by then, and a walk that reached the end may lack either of them.
    if (query.duplicate || (!walked && query.found != query.count)) return ZORM_ERROR_IO;
    uint8_t tokenBytes[16];
    const bool hasToken = entries[0].value.begin != nullptr;
    // The decode must yield exactly 16 bytes; a shorter or longer token fails the whole command
    // instead of being padded or cut.
    if (hasToken && !der_decode_exact(&entries[0].cursor, DER_TAG_OCTET_STRING, tokenBytes, sizeof tokenBytes))
        return ZORM_ERROR_IO;
    if (hasToken) {
        uint8_t* copy = zorm::copyOut(tokenBytes, sizeof tokenBytes);
        // The stack copy is wiped before the result of copyOut is tested, so it is cleared on the
        // out-of-memory path too.
        zorm::wipe(tokenBytes, sizeof tokenBytes);
        if (!copy) return ZORM_ERROR_NO_MEMORY;
        *token = copy;
    }
    if (entries[1].value.begin) {
        const int64_t value = der_read_integer(entries[1].value.begin, entries[1].value.end);
        // The range check comes before the cast: 256 would otherwise turn into 0. A value outside
        // 0 to 255 leaves *state as it was, and the command still succeeds.
        if (value >= 0 && value <= 255) *state = static_cast<uint8_t>(value);
    }
    return ZORM_SUCCESS;
}
// This wrapper and those after it fix the last scalar c: 1 here, 0 in the next, the caller's
// choice in the third. The short form sends 0 for a and b as well.
uint32_t zorm_se_get_reset_token_for_keepsel_secret(int32_t h, uint64_t a, uint64_t b, uint8_t** token,
                                                    uint8_t* state) {
    return _zorm_se_get_reset_token_for_keepsel_secret(h, a, b, 1, token, state);
}
uint32_t zorm_se_get_reset_token_for_keepsel_secret_c0(int32_t h, uint64_t a, uint64_t b, uint8_t** token,
                                                       uint8_t* state) {
    return _zorm_se_get_reset_token_for_keepsel_secret(h, a, b, 0, token, state);
}
uint32_t zorm_se_get_reset_token_with_c(uint32_t c, int32_t h, uint64_t a, uint64_t b, uint8_t** token,
                                        uint8_t* state) {
    return _zorm_se_get_reset_token_for_keepsel_secret(h, a, b, c, token, state);
}
uint32_t zorm_se_get_reset_token(int32_t h, uint8_t** token, uint8_t* state) {
    return _zorm_se_get_reset_token_for_keepsel_secret(h, 0, 0, 0, token, state);
}

// Splits one reply into its first 5 bytes and the remainder, each in a buffer of its own: a
// 70-byte reply gives a head of 5 and a rest of 65. The outputs for rest come before those for
// head in the parameter list.
uint32_t zorm_se_get_reset_sig(int32_t h, uint8_t** rest, uint64_t* rest_length, uint8_t** head,
                               uint64_t* head_length) {
    if (!rest || !rest_length || !head || !head_length) return ZORM_ERROR_BAD_ARGUMENT;
    const uint32_t connection = zorm::connectionOrLog("zorm_se_get_reset_sig", 3024);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Reply reply(4096);
    const uint32_t result = callForReply(connection, 90, {s32(h)}, reply);
    if (result != ZORM_SUCCESS) return result;
    // Six bytes is the smallest reply that fills the head and leaves something for the rest; it
    // also keeps the subtraction below from wrapping.
    if (reply.length() < 6) return ZORM_ERROR_REPLY_SIZE;
    uint8_t* first = zorm::copyOut(reply.data(), 5);
    uint8_t* second = zorm::copyOut(reply.data() + 5, reply.length() - 5);
    // Both copies are made before any output is set, so the caller gets two buffers or none. If
    // one allocation failed the other is released, and free accepts the null one.
    if (!first || !second) {
        std::free(first);
        std::free(second);
        return ZORM_ERROR_NO_MEMORY;
    }
    *head = first;
    *head_length = 5;
    *rest = second;
    *rest_length = reply.length() - 5;
    return ZORM_SUCCESS;
}

uint32_t zorm_se_get_reset_pubkey(int32_t h, uint8_t** out, uint64_t* out_length) {
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    const uint32_t connection = zorm::connectionOrLog("zorm_se_get_reset_pubkey", 3062);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Reply reply(4096);
    const uint32_t result = callForReply(connection, 89, {s32(h)}, reply);
    if (result != ZORM_SUCCESS) return result;
    // An empty key is an error, so a success comes with at least one byte.
    if (reply.length() == 0) return ZORM_ERROR_REPLY_SIZE;
    return copyAll(reply, out, out_length);
}

// Encodes the request into a buffer sized beforehand and passes its address and size as scalars.
// The encoding comes first, so a request that cannot be encoded gives ZORM_ERROR_REPLY_SIZE even
// when the outputs are null or there is no connection.
uint32_t zorm_se_get_passcode_derivation(int32_t h, const void* data, size_t length, uint64_t a, uint64_t b,
                                         uint64_t c, uint8_t** out, uint64_t* out_length) {
    const size_t size = zorm_passcode_derivation_size(length, a, b, c);
    std::vector<uint8_t> request(size, 0);
    struct WipeOnExit {
        std::vector<uint8_t>& bytes;
        // The guard is declared after request and so is destroyed before it, while the bytes still
        // exist. It covers all the returns below, including a failed encode that may have written
        // part of the request.
        ~WipeOnExit() { zorm::wipe(bytes.data(), bytes.size()); }
    } wipeRequest{request};
    if (size == 0 || zorm_passcode_derivation_encode(data, length, a, b, c, request.data(), size) != ZORM_STATUS_OK)
        return ZORM_ERROR_REPLY_SIZE;
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    const uint32_t connection = zorm::connectionOrLog("zorm_se_get_passcode_derivation", 3161);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    Reply reply(128);
    const uint32_t result = callForReply(connection, 155, {s32(h), address(request.data()), size}, reply);
    return result != ZORM_SUCCESS ? result : copyAll(reply, out, out_length);
}

// Encodes six byte strings into one request and sends it by address. Their order in the list below
// is what tells them apart, so it must not change.
uint32_t zorm_get_tolk_srp(int32_t h, const void* acmh, uint32_t acmh_length, const void* un, uint32_t un_length,
                           const void* lbl, uint32_t lbl_length, const void* d, uint32_t d_length, const void* ts,
                           uint32_t ts_length, const void* pub, uint32_t pub_length, uint8_t** out,
                           uint64_t* out_length) {
    zorm_auth_items items = {{{static_cast<const uint8_t*>(acmh), acmh_length},
                              {static_cast<const uint8_t*>(un), un_length},
                              {static_cast<const uint8_t*>(lbl), lbl_length},
                              {static_cast<const uint8_t*>(d), d_length},
                              {static_cast<const uint8_t*>(ts), ts_length},
                              {static_cast<const uint8_t*>(pub), pub_length}}};
    uint8_t* request = nullptr;
    uint32_t requestLength = 0;
    if (zorm_auth_items_encode(&items, &request, &requestLength) != ZORM_STATUS_OK) return ZORM_ERROR_BAD_ARGUMENT;
    uint32_t result = ZORM_ERROR_BAD_ARGUMENT;
    // From here on errors are stored in result instead of returned, so that the encoded request is
    // wiped and freed in one place at the end.
    if (out && out_length) {
        const uint32_t connection = zorm::connectionOrLog("zorm_get_tolk_srp", 3210);
        if (connection == 0) {
            result = ZORM_ERROR_GENERAL;
        } else {
            Reply reply(16384);
            result = callForReply(connection, 159, {s32(h), address(request), requestLength}, reply);
            if (result == ZORM_SUCCESS) result = copyAll(reply, out, out_length);
        }
    }
    zorm::wipeAndFree(request, requestLength);
    return result;
}

// Looks up one key in DER the caller holds; the shape of out depends on as_integer. For an
// integer, out is an 8-byte destination. For data, out is the address of a const uint8_t pointer,
// and no copy is made here, so the caller must not free what it receives.
int zorm_se_info_lookup(const char* key, bool as_integer, const uint8_t* der, uint64_t length, void* out,
                        uint64_t* out_length) {
    uint8_t slot[DER_KEY_SLOT_SIZE];
    if (!der || !out || !out_length || !der_key_from_text(key, slot)) return ZORM_STATUS_INVALID;
    if (as_integer) {
        // In integer mode out_length is an input: it must already say 8, the size of the int64_t
        // written to out. In data mode its incoming value is ignored.
        if (*out_length != 8) return ZORM_STATUS_INVALID;
        int64_t value = 0;
        if (!der_dict_lookup_int(slot, der, length, &value)) return ZORM_STATUS_INVALID;
        // Copying bytewise avoids assuming that the caller's untyped pointer is aligned for an
        // int64_t.
        std::memcpy(out, &value, sizeof value);
        return ZORM_STATUS_OK;
    }
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    if (!der_dict_lookup_data(slot, der, length, &data, &dataLength)) return ZORM_STATUS_INVALID;
    *static_cast<const uint8_t**>(out) = data;
    *out_length = dataLength;
    return ZORM_STATUS_OK;
}

namespace {
// Sets the size to 8, as zorm_se_info_lookup requires, and then narrows the result to 32 bits: a
// stored -1 comes out as 4294967295. *out is unchanged when the lookup fails.
int lookupInteger(const char* key, const uint8_t* der, uint64_t length, uint32_t* out) {
    if (!out) return ZORM_STATUS_INVALID;
    int64_t value = 0;
    uint64_t size = sizeof value;
    const int status = zorm_se_info_lookup(key, true, der, length, &value, &size);
    if (status == ZORM_STATUS_OK) *out = static_cast<uint32_t>(value);
    return status;
}
}  // namespace

// Passing out, a pointer to a pointer, as the untyped output fits data mode; the integer functions
// below must go through lookupInteger instead.
int zorm_se_info_sesu(const uint8_t* der, uint64_t length, const uint8_t** out, uint64_t* out_length) {
    return zorm_se_info_lookup("sesu", false, der, length, out, out_length);
}
int zorm_se_info_saep(const uint8_t* der, uint64_t length, const uint8_t** out, uint64_t* out_length) {
    return zorm_se_info_lookup("saep", false, der, length, out, out_length);
}
int zorm_se_info_sam(const uint8_t* der, uint64_t length, uint32_t* out) { return lookupInteger("sam", der, length, out); }
int zorm_se_info_sav(const uint8_t* der, uint64_t length, uint32_t* out) { return lookupInteger("sav", der, length, out); }

}  // extern "C"
