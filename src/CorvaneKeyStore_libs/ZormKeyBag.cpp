/*
 * Turns C calls on bags, stashes, backups and personas into numbered methods sent over a
 * connection. A typical command fetches the connection, then refuses null required pointers, then
 * arranges its arguments as scalars, a raw structure or a packed block and hands them to a shared
 * helper that makes the call. Many entry points just fix some arguments of a broader one. No state
 * is kept here between calls. Handles, lengths and allocated pointers are stored only after
 * success, while caller buffers used directly as the reply target carry no such promise on
 * failure.
 */
#include "CorvaneKeyStore_libs/ZormKeyBag.h"

#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"
#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <cstring>

using zorm::address;
using zorm::packEntry;
using zorm::s32;

namespace {

// Passed by the variants that have no persona parameter. The persona entry is a required part of
// the block and a null pointer would be refused, so they need a real 16-byte array to point at.
constexpr uint8_t kNoPersona[16] = {};
// Reply capacity for the three rewrap commands. It must stay equal to the 108 in their `out[108]`
// parameters, because the reply is written straight into the caller's array.
constexpr size_t kRewrappedSize = 108;

// Refers to the caller's 16 bytes without checking the pointer, so each command tests its
// identifiers for null before building entries with this.
zorm_pack_entry identifier(const uint8_t* id) {
    return {id, 16};
}

// A method of scalars and one output scalar.
uint32_t scalarOut(const char* function, uint32_t line, uint32_t selector, std::vector<uint64_t> scalars,
                   const void* structIn, size_t structInSize, uint64_t& out) {
    // Unlike packedCommand and structInOut, this helper fetches the connection itself, so its
    // callers pass their own name and number along for the log instead of doing that step first.
    const uint32_t connection = zorm::connectionOrLog(function, line);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    zorm::Method m;
    m.selector = selector;
    m.scalars = std::move(scalars);
    m.structIn = structIn;
    // A null structure forces the size to 0, whatever size the caller gave.
    m.structInSize = structIn ? structInSize : 0;
    return zorm::callForScalar(connection, std::move(m), out);
}

// A method whose input structure is a packed block of identifiers and byte
// strings, with its reply (if any) into the caller's fixed buffer of exactly
// `outSize` bytes. A block that cannot be made is not sent.
uint32_t packedCommand(uint32_t connection, uint32_t selector, std::vector<uint64_t> scalars,
                       std::initializer_list<zorm_pack_entry> entries, void* out, size_t outSize,
                       size_t* replyLength = nullptr) {
    // The method keeps only a pointer into this block, so the block has to live until callOn has
    // returned.
    zorm::PackedBlock block;
    if (!block.pack(entries)) return ZORM_ERROR_NO_MEMORY;
    zorm::Method m;
    m.selector = selector;
    m.scalars = std::move(scalars);
    m.structIn = block.data();
    m.structInSize = block.size();
    // Carries the capacity into the call and the reply size out of it. It is a local, so the
    // caller's `replyLength` stays untouched when the call fails.
    size_t length = outSize;
    // With no `out`, the method is sent without any reply buffer. Commands that expect no reply
    // pass nullptr and 0.
    if (out) {
        m.structOut = out;
        m.structOutSize = &length;
    }
    const uint32_t result = zorm::callOn(connection, m);
    if (result != ZORM_SUCCESS) return result;
    // A successful call can still report more bytes than the buffer holds. With a capacity of 34,
    // a reported 40 is refused here, while a reported 30 passes and is handed on through
    // `replyLength`.
    if (out && length > outSize) return ZORM_ERROR_REPLY_SIZE;
    if (replyLength) *replyLength = length;
    return ZORM_SUCCESS;
}

// A method whose caller structure goes in as it is and whose reply goes into
// the caller's buffer of capacity `*outLength`, which receives the size.
uint32_t structInOut(uint32_t connection, uint32_t selector, std::vector<uint64_t> scalars, const void* in,
                     int32_t inLength, void* out, uint32_t* outLength, uint64_t* scalar = nullptr) {
    // The scalar goes into a local first, so the caller's variable changes only once both the
    // status and the reply size have been accepted.
    uint64_t value = 0;
    uint32_t count = 1;
    // Reads `*outLength` without a test, so callers must have refused a null pointer already. The
    // widened copy is needed because the method wants a size_t while the C interface uses 32 bits.
    size_t length = *outLength;
    zorm::Method m;
    m.selector = selector;
    m.scalars = std::move(scalars);
    m.structIn = in;
    // Zero and negative lengths both become 0. Without the test, -1 would turn into the largest
    // size_t value when cast.
    m.structInSize = in && inLength > 0 ? static_cast<size_t>(inLength) : 0;
    m.structOut = out;
    m.structOutSize = &length;
    // The output scalar is requested only when the caller wants one; otherwise the method is sent
    // without a place for it.
    if (scalar) {
        m.scalarsOut = &value;
        m.scalarOutCount = &count;
    }
    const uint32_t result = zorm::callOn(connection, m);
    if (result != ZORM_SUCCESS) return result;
    // Compares against the original capacity, which is why `*outLength` must not be overwritten
    // before this line. It also ensures that the narrowing to 32 bits below loses nothing.
    if (length > *outLength) return ZORM_ERROR_REPLY_SIZE;
    *outLength = static_cast<uint32_t>(length);
    if (scalar) *scalar = value;
    return ZORM_SUCCESS;
}

// Hands out a copy of the reply with its length.
uint32_t handOut(const zorm::ReplyBuffer& reply, uint8_t** out, uint32_t* outLength) {
    // The reply buffer belongs to the calling command and ends with it, so the bytes must be
    // copied before they are handed out. The output pointers are set only once the copy exists.
    uint8_t* copy = zorm::copyOut(reply.data(), reply.length());
    if (!copy) return ZORM_ERROR_NO_MEMORY;
    *out = copy;
    *outLength = static_cast<uint32_t>(reply.length());
    return ZORM_SUCCESS;
}

}  // namespace

extern "C" {

// Encodes `a5` as an item inside a DER sequence and passes the result by address and length among
// the scalars, not as the input structure. The scalar order differs from the parameter order: a0,
// a1, a3, a4, a2, then address and length.
uint32_t zorm_stash_create_for_bag_and_kek(int32_t a0, uint32_t a1, uint32_t a2, uint64_t a3, int32_t a4,
                                           const zorm_data* a5) {
    const uint32_t connection = zorm::connectionOrLog("zorm_stash_create_for_bag_and_kek", 53);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    // Holds the whole encoding, headers included, so it must fit in 4096 bytes. It has to stay
    // alive through callOn because the scalars carry only its address.
    zorm::WipedBuffer<4096> buffer;
    // The encoding is built from the back: each write moves `range.end` towards the start, so the
    // finished bytes run from `range.end` to `buffer.end()`.
    der_range range = {buffer.data(), buffer.end()};
    // The item is written before its sequence header because the header needs the item's length.
    // If the item takes 34 bytes, the header is given 34 and adds 2, so 36 bytes are sent. `a5` is
    // passed on unchecked, null included, and a failure in either step returns before anything is
    // sent.
    if (!der_encode_data(&range, a5) ||
        !zorm::der::writeHeader(range, zorm::der::kSequence, static_cast<size_t>(buffer.end() - range.end)))
        return ZORM_ERROR_IO;
    zorm::Method m;
    m.selector = 33;
    m.scalars = {s32(a0), a1, a3, s32(a4), a2, address(range.end), static_cast<uint64_t>(buffer.end() - range.end)};
    return zorm::callOn(connection, m);
}

// Uses the same selector as the broader call, with `a2` set to 0 and a null pointer for the data.
uint32_t zorm_stash_create_for_bag(int32_t a0, uint32_t a1, uint64_t a3, int32_t a4) {
    return zorm_stash_create_for_bag_and_kek(a0, a1, 0, a3, a4, nullptr);
}

uint32_t _zorm_stash_load(int32_t a0, uint32_t a1, uint8_t* out_flag) {
    uint64_t value = 0;
    const uint32_t result = scalarOut("_zorm_stash_load", 80, 34, {s32(a0), a1}, nullptr, 0, value);
    // Any nonzero scalar is stored as 1, and nothing is stored on failure. The flag pointer is
    // optional.
    if (result == ZORM_SUCCESS && out_flag) *out_flag = value != 0;
    return result;
}

uint32_t zorm_stash_load_with_flag(int32_t h, uint8_t* out) {
    // Clearing first means that a caller who ignores the status reads 0 after any failure,
    // including a missing connection.
    if (out) *out = 0;
    uint8_t flag = 0;
    const uint32_t result = _zorm_stash_load(h, 1, &flag);
    if (result == ZORM_SUCCESS && out) *out = flag;
    return result;
}

// Differs from the flag variant in sending 0 as the second scalar and in dropping the returned
// value.
uint32_t zorm_stash_load(int32_t h) { return _zorm_stash_load(h, 0, nullptr); }

// The common path for all the bag creation variants. Both byte strings travel as address and
// length pairs among the scalars, so the caller's memory must stay valid until the call returns.
uint32_t _create_bag(const void* first, int32_t first_length, const void* second, int32_t second_length,
                     uint32_t a4, uint32_t a5, int32_t a6, int32_t* out_handle) {
    const uint32_t connection = zorm::connectionOrLog("_create_bag", 190);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out_handle) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 2;
    // The order is fixed by position and is not the parameter order: `a5` and `a6` lead, the two
    // pairs follow and `a4` comes last. A variant without second data sends a null address with
    // length 0, which keeps `a4` in seventh place.
    m.scalars = {a5, s32(a6), address(first), s32(first_length), address(second), s32(second_length), a4};
    uint64_t value = 0;
    const uint32_t result = zorm::callForScalar(connection, std::move(m), value);
    // Keeps the low 32 bits and reads them as signed, so a scalar of 0xFFFFFFFE becomes the handle
    // -2.
    if (result == ZORM_SUCCESS) *out_handle = static_cast<int32_t>(static_cast<uint32_t>(value));
    return result;
}

// Fixes `a6` at -1 and `a4` at 0. The flagged variant below differs only in sending 1 for `a4`.
uint32_t zorm_create_bag(const void* passcode, int32_t length, uint32_t kind, int32_t* out_handle) {
    return _create_bag(passcode, length, nullptr, 0, 0, kind, -1, out_handle);
}
uint32_t zorm_create_bag_flagged(const void* passcode, int32_t length, uint32_t kind, int32_t* out_handle) {
    return _create_bag(passcode, length, nullptr, 0, 1, kind, -1, out_handle);
}
// Here the fixed argument is the kind, 2, and the caller's `value` takes the place that holds -1
// in zorm_create_bag.
uint32_t zorm_create_bag_kind2(const void* passcode, int32_t length, int32_t value, int32_t* out_handle) {
    return _create_bag(passcode, length, nullptr, 0, 0, 2, value, out_handle);
}
uint32_t zorm_create_bag_kind8000002(const void* passcode, int32_t length, int32_t value, int32_t* out_handle) {
    return _create_bag(passcode, length, nullptr, 0, 0, 0x8000002, value, out_handle);
}
// The second byte string is not checked here or in _create_bag; its pointer and length are
// forwarded as given.
uint32_t zorm_create_bag_with_data(const void* passcode, int32_t length, const void* second, int32_t second_length,
                                   int32_t value, int32_t* out_handle) {
    return _create_bag(passcode, length, second, second_length, 0, 2, value, out_handle);
}
uint32_t zorm_create_bag_with_data_flagged(const void* passcode, int32_t length, const void* second,
                                           int32_t second_length, int32_t value, int32_t* out_handle) {
    return _create_bag(passcode, length, second, second_length, 1, 2, value, out_handle);
}
uint32_t zorm_create_bag_kind8000002_with_data(const void* passcode, int32_t length, const void* second,
                                               int32_t second_length, int32_t value, int32_t* out_handle) {
    return _create_bag(passcode, length, second, second_length, 0, 0x8000002, value, out_handle);
}
uint32_t zorm_create_bag_kind8000002_with_data_flagged(const void* passcode, int32_t length, const void* second,
                                                       int32_t second_length, int32_t value, int32_t* out_handle) {
    return _create_bag(passcode, length, second, second_length, 1, 0x8000002, value, out_handle);
}
// Makes exactly the same _create_bag call as zorm_create_bag.
uint32_t zorm_create_bag_simple(const void* a, int32_t b, uint32_t c, int32_t* d) {
    return _create_bag(a, b, nullptr, 0, 0, c, -1, d);
}

// Sends the saved bytes as the input structure, in contrast to _create_bag, which passes
// addresses. A handle comes back as the output scalar.
uint32_t zorm_load_bag(const void* data, int32_t length, int32_t* out_handle) {
    const uint32_t connection = zorm::connectionOrLog("zorm_load_bag", 607);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!data || !out_handle) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 6;
    m.structIn = data;
    // Zero or negative lengths send an empty structure instead of a huge converted size.
    m.structInSize = length > 0 ? static_cast<size_t>(length) : 0;
    uint64_t value = 0;
    const uint32_t result = zorm::callForScalar(connection, std::move(m), value);
    if (result == ZORM_SUCCESS) *out_handle = static_cast<int32_t>(static_cast<uint32_t>(value));
    return result;
}

// Takes the same kind of input as zorm_load_bag but returns only a status, since the method has no
// output.
uint32_t zorm_invalidate_bag(const void* data, int32_t length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_invalidate_bag", 629);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!data) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 87;
    m.structIn = data;
    m.structInSize = length > 0 ? static_cast<size_t>(length) : 0;
    return zorm::callOn(connection, m);
}

uint32_t zorm_save_bag(int32_t handle, uint8_t** out, uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_save_bag", 679);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    // Sets the upper limit for a saved bag at 32768 bytes. Only the bytes actually returned are
    // copied out.
    zorm::ReplyBuffer reply(32768);
    const uint32_t result = zorm::callForReply(connection, 3, {s32(handle)}, reply);
    return result != ZORM_SUCCESS ? result : handOut(reply, out, out_length);
}

uint32_t zorm_get_bag_uuid(int32_t handle, uint8_t out_identifier[16]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_get_bag_uuid", 782);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out_identifier) return ZORM_ERROR_BAD_ARGUMENT;
    // Acts as the capacity, so a reply longer than 16 bytes gives ZORM_ERROR_REPLY_SIZE. The size
    // reported back stays in this local.
    uint32_t length = 16;
    return structInOut(connection, 23, {s32(handle)}, nullptr, 0, out_identifier, &length);
}

uint32_t _zorm_unlock_with_sync_bag(const void* data, int32_t length, uint64_t a2, int32_t a3, uint32_t a4,
                                    int32_t a5) {
    const uint32_t connection = zorm::connectionOrLog("_zorm_unlock_with_sync_bag", 578);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!data) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 67;
    // `a5` is the last parameter but the first scalar; the others follow in their own order.
    m.scalars = {s32(a5), a2, s32(a3), a4};
    m.structIn = data;
    m.structInSize = length > 0 ? static_cast<size_t>(length) : 0;
    return zorm::callOn(connection, m);
}
// Sends 1 for `a4`, and the variant below sends 0. Everything else is the same.
uint32_t zorm_unlock_with_sync_bag(const void* data, int32_t length, uint64_t a2, int32_t a3, int32_t a5) {
    return _zorm_unlock_with_sync_bag(data, length, a2, a3, 1, a5);
}
uint32_t zorm_unlock_with_sync_bag_a4_0(const void* data, int32_t length, uint64_t a2, int32_t a3, int32_t a5) {
    return _zorm_unlock_with_sync_bag(data, length, a2, a3, 0, a5);
}

uint32_t zorm_copy_volume_cookie_persona(int32_t handle, const uint8_t persona[16], uint8_t** out,
                                         uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_copy_volume_cookie_persona", 813);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out || !out_length || !persona) return ZORM_ERROR_BAD_ARGUMENT;
    // Limits the reply to 34 bytes. A shorter one is accepted, and the caller receives its real
    // length along with a copy of just those bytes.
    zorm::WipedBuffer<34> cookie;
    size_t length = 0;
    const uint32_t result =
        packedCommand(connection, 68, {s32(handle)}, {identifier(persona)}, cookie.data(), cookie.size(), &length);
    if (result != ZORM_SUCCESS) return result;
    uint8_t* copy = zorm::copyOut(cookie.data(), length);
    if (!copy) return ZORM_ERROR_NO_MEMORY;
    *out = copy;
    *out_length = static_cast<uint32_t>(length);
    return ZORM_SUCCESS;
}
uint32_t zorm_copy_volume_cookie(int32_t handle, uint8_t** out, uint32_t* out_length) {
    return zorm_copy_volume_cookie_persona(handle, kNoPersona, out, out_length);
}

// Has no check for a null output: the call is still made and its status returned, and the value is
// dropped.
uint32_t zorm_get_lock_state(int32_t handle, uint32_t* out_state) {
    uint64_t value = 0;
    const uint32_t result = scalarOut("zorm_get_lock_state", 889, 7, {s32(handle)}, nullptr, 0, value);
    if (result == ZORM_SUCCESS && out_state) *out_state = static_cast<uint32_t>(value);
    return result;
}

uint32_t zorm_wrap_key(const void* key, int32_t key_length, int32_t a2, int32_t a3, void* out, uint32_t* length,
                       uint32_t* out_scalar) {
    const uint32_t connection = zorm::connectionOrLog("zorm_wrap_key", 913);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!key || !out || !length) return ZORM_ERROR_BAD_ARGUMENT;
    uint64_t scalar = 0;
    // The scalars are sent as `a3`, then `a2`, the reverse of the parameter order. On entry
    // `*length` must hold the capacity of `out`.
    const uint32_t result = structInOut(connection, 10, {s32(a3), s32(a2)}, key, key_length, out, length, &scalar);
    if (result == ZORM_SUCCESS && out_scalar) *out_scalar = static_cast<uint32_t>(scalar);
    return result;
}

// Mirrors zorm_wrap_key with the same reversed scalar order, but asks for no output scalar.
// `*out_length` is the capacity going in and the produced size coming out.
uint32_t zorm_unwrap_key(const void* wrapped, int32_t length, int32_t a2, int32_t a3, void* out,
                         uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_unwrap_key", 942);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!wrapped || !out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    return structInOut(connection, 11, {s32(a3), s32(a2)}, wrapped, length, out, out_length);
}

uint32_t zorm_rewrap_key_for_backup(const void* key, int32_t key_length, int32_t a2, int32_t a3, uint64_t a4,
                                    uint32_t a5, uint8_t out[108]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_rewrap_key_for_backup", 966);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!key || !out) return ZORM_ERROR_BAD_ARGUMENT;
    uint32_t length = kRewrappedSize;
    // Here `a2` goes before `a3`, unlike in zorm_wrap_key. The produced size stays in the local,
    // so the caller learns only the status.
    return structInOut(connection, 24, {s32(a2), s32(a3), a4, a5}, key, key_length, out, &length);
}

uint32_t zorm_get_system(int32_t handle, uint32_t* out) {
    uint64_t value = 0;
    std::vector<uint64_t> scalars;
    // A handle of 0 is left out altogether: the method then has no scalars, which is not the same
    // request as one scalar of 0.
    if (handle != 0) scalars.push_back(s32(handle));
    const uint32_t result = scalarOut("zorm_get_system", 987, 14, std::move(scalars), nullptr, 0, value);
    if (result == ZORM_SUCCESS && out) *out = static_cast<uint32_t>(value);
    return result;
}

uint32_t zorm_set_keybag_for_volume_with_cookie_persona(int32_t handle, const uint8_t volume[16], uint32_t a2,
                                                        const void* cookie, uint32_t cookie_length,
                                                        const uint8_t persona[16]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_set_keybag_for_volume_with_cookie_persona", 1074);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!volume || !persona) return ZORM_ERROR_BAD_ARGUMENT;
    // The cookie entry stays in the block even when there is no cookie, so the persona remains the
    // third entry. A null cookie with a length of 34 is packed with length 0.
    return packedCommand(connection, 65, {s32(handle), a2},
                         {identifier(volume), zorm_pack_entry{cookie, cookie ? cookie_length : 0u},
                          identifier(persona)},
                         nullptr, 0);
}
uint32_t zorm_set_keybag_for_volume_with_cookie(int32_t handle, const uint8_t volume[16], uint32_t a2,
                                                const void* cookie, uint32_t cookie_length) {
    return zorm_set_keybag_for_volume_with_cookie_persona(handle, volume, a2, cookie, cookie_length, kNoPersona);
}
// Sends the same three entries as the full call, with an empty cookie and the shared persona
// constant.
uint32_t zorm_set_keybag_for_volume(int32_t handle, const uint8_t volume[16], uint32_t a2) {
    return zorm_set_keybag_for_volume_with_cookie_persona(handle, volume, a2, nullptr, 0, kNoPersona);
}

uint32_t _zorm_backup_enable_volume(const uint8_t volume[16], uint64_t a1, uint64_t a2, uint32_t a3, uint8_t** out,
                                    uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("_zorm_backup_enable_volume", 1101);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!volume || !out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    // Used only as storage. packedCommand receives the raw pointer, so the reply size comes back
    // in `length`, and the copy below uses that instead of `reply.length()`.
    zorm::ReplyBuffer reply(32768);
    size_t length = 0;
    const uint32_t result =
        packedCommand(connection, 110, {a1, a2, a3}, {identifier(volume)}, reply.data(), 32768, &length);
    if (result != ZORM_SUCCESS) return result;
    uint8_t* copy = zorm::copyOut(reply.data(), length);
    if (!copy) return ZORM_ERROR_NO_MEMORY;
    *out = copy;
    *out_length = static_cast<uint32_t>(length);
    return ZORM_SUCCESS;
}
// Sends 1 for `a3`; the next function sends 0 and is otherwise identical.
uint32_t zorm_backup_enable_volume(const uint8_t volume[16], uint64_t a1, uint64_t a2, uint8_t** out,
                                   uint32_t* out_length) {
    return _zorm_backup_enable_volume(volume, a1, a2, 1, out, out_length);
}
uint32_t zorm_backup_enable_volume_a3_0(const uint8_t volume[16], uint64_t a1, uint64_t a2, uint8_t** out,
                                        uint32_t* out_length) {
    return _zorm_backup_enable_volume(volume, a1, a2, 0, out, out_length);
}

uint32_t zorm_backup_disable_volume(const uint8_t volume[16]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_backup_disable_volume", 1143);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!volume) return ZORM_ERROR_BAD_ARGUMENT;
    return packedCommand(connection, 111, {}, {identifier(volume)}, nullptr, 0);
}

uint32_t zorm_backup_copy_current_bag_uuid(const uint8_t volume[16], uint8_t out_identifier[16]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_backup_copy_current_bag_uuid", 1165);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!volume || !out_identifier) return ZORM_ERROR_BAD_ARGUMENT;
    // The reply goes directly into the caller's 16 bytes, with 16 as the capacity.
    return packedCommand(connection, 112, {}, {identifier(volume)}, out_identifier, 16);
}

uint32_t zorm_backup_rewrap_key(const uint8_t volume[16], const void* key, int32_t key_length, int32_t a3,
                                uint64_t a4, uint32_t a5, uint8_t out[108]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_backup_rewrap_key", 1186);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!volume || !key || !out) return ZORM_ERROR_BAD_ARGUMENT;
    // The volume comes first and the key second in the block. The key's signed length is handed to
    // packEntry as it is.
    return packedCommand(connection, 113, {s32(a3), a4, a5}, {identifier(volume), packEntry(key, key_length)}, out,
                         kRewrappedSize);
}

uint32_t zorm_backup_rewrap_ek(const uint8_t volume[16], const void* first, int32_t first_length, const void* second,
                               int32_t second_length, int32_t a5, uint64_t a6, uint32_t a7, uint8_t out[108]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_backup_rewrap_ek", 1212);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!volume || !first || !second || !out) return ZORM_ERROR_BAD_ARGUMENT;
    // Uses selector 113 like zorm_backup_rewrap_key, but packs three entries where that one packs
    // two.
    return packedCommand(connection, 113, {s32(a5), a6, a7},
                         {identifier(volume), packEntry(first, first_length), packEntry(second, second_length)}, out,
                         kRewrappedSize);
}

uint32_t zorm_kc_backup_unwrap_key(uint64_t a0, const void* wrapped, int32_t length, void* out,
                                   uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_kc_backup_unwrap_key", 1292);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!wrapped || !out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    // The second scalar is always 64. `a0` is a full 64-bit value here, while
    // zorm_kc_backup_wrap_key takes a signed 32-bit one.
    return structInOut(connection, 130, {a0, 64}, wrapped, length, out, out_length);
}

uint32_t zorm_kc_backup_wrap_key(int32_t a0, const void* key, int32_t length, void* out, uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_kc_backup_wrap_key", 1311);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!key || !out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    return structInOut(connection, 129, {s32(a0)}, key, length, out, out_length);
}

uint32_t zorm_kc_backup_get_handle(int32_t a0, int32_t* out_handle) {
    uint64_t value = 0;
    const uint32_t result = scalarOut("zorm_kc_backup_get_handle", 1330, 131, {s32(a0)}, nullptr, 0, value);
    if (result == ZORM_SUCCESS && out_handle) *out_handle = static_cast<int32_t>(static_cast<uint32_t>(value));
    return result;
}

uint32_t zorm_kc_backup_get_uuid(int32_t a0, uint8_t out_identifier[16]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_kc_backup_get_uuid", 1352);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out_identifier) return ZORM_ERROR_BAD_ARGUMENT;
    // The reply lands in a local, so the caller's array changes only after a complete identifier
    // has arrived.
    uint8_t id[16] = {};
    uint32_t length = sizeof id;
    const uint32_t result = structInOut(connection, 132, {s32(a0)}, nullptr, 0, id, &length);
    if (result != ZORM_SUCCESS) return result;
    // structInOut has already refused more than 16 bytes, so this catches shorter replies. Eight
    // bytes, for example, give ZORM_ERROR_REPLY_SIZE.
    if (length != sizeof id) return ZORM_ERROR_REPLY_SIZE;
    std::memcpy(out_identifier, id, sizeof id);
    return ZORM_SUCCESS;
}

uint32_t zorm_keybag_persona_create(int32_t handle, uint64_t a1, uint64_t a2, const uint8_t persona[16]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_keybag_persona_create", 1423);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!persona) return ZORM_ERROR_BAD_ARGUMENT;
    return packedCommand(connection, 96, {s32(handle), a1, a2}, {identifier(persona)}, nullptr, 0);
}

uint32_t zorm_keybag_persona_create_with_flags(int32_t handle, uint64_t a1, uint64_t a2, const uint8_t persona[16],
                                               uint32_t flags) {
    const uint32_t connection = zorm::connectionOrLog("zorm_keybag_persona_create_with_flags", 1445);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!persona) return ZORM_ERROR_BAD_ARGUMENT;
    // Differs from zorm_keybag_persona_create in its selector, 117 instead of 96, and in the extra
    // fourth scalar.
    return packedCommand(connection, 117, {s32(handle), a1, a2, flags}, {identifier(persona)}, nullptr, 0);
}

uint32_t zorm_keybag_persona_list(int32_t handle, uint8_t** out, uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_keybag_persona_list", 1471);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::ReplyBuffer reply(8192);
    const uint32_t result = zorm::callForReply(connection, 97, {s32(handle)}, reply);
    if (result != ZORM_SUCCESS) return result;
    // An empty list is a success with a null pointer and length 0, so no copy is made and callers
    // must accept null here.
    if (reply.length() == 0) {
        *out = nullptr;
        *out_length = 0;
        return ZORM_SUCCESS;
    }
    return handOut(reply, out, out_length);
}

uint32_t zorm_keybag_persona_delete(int32_t handle, const uint8_t persona[16]) {
    const uint32_t connection = zorm::connectionOrLog("zorm_keybag_persona_delete", 1493);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!persona) return ZORM_ERROR_BAD_ARGUMENT;
    return packedCommand(connection, 98, {s32(handle)}, {identifier(persona)}, nullptr, 0);
}

uint32_t zorm_auth_token_create(int32_t handle, const void* secret, int32_t secret_length, uint32_t a3, void* out,
                                uint32_t* out_length) {
    const uint32_t connection = zorm::connectionOrLog("zorm_auth_token_create", 1514);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    // The secret is passed by address and length after the handle and `a3`, with no input
    // structure. Its memory must stay valid until the call returns. The token is written straight
    // into `out`, up to the capacity in `*out_length`.
    return structInOut(connection, 38, {s32(handle), a3, address(secret), s32(secret_length)}, nullptr, 0, out,
                       out_length);
}

}  // extern "C"
