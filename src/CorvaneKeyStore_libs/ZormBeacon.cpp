/*
 * Sends queries and small updates to the service through numbered methods and cuts the raw replies
 * into the caller's outputs. A typical call checks its arguments, gets a connection, sends a
 * selector with scalars or one structure, and then checks the reply before storing anything. The
 * beacon and swizzler functions share selector 135 and are told apart by the first scalar. Buffers
 * returned through a uint8_t** are new allocations that pass to the caller, while the temporary
 * copies they are cut from are wiped.
 */
#include "CorvaneKeyStore_libs/ZormBeacon.h"

#include "CorvaneKeyStore_libs/DerPrimitives.h"
#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormConnection.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace der = zorm::der;

namespace {

// The layout zorm_bak_get_beacon reads: 8 leading bytes it does not return, 28 bytes at offset 8
// and a 64-bit value at offset 36, so 8 + 28 + 8 = 44.
constexpr size_t kBeaconSize = 44;
// Covers both parts cut out by zorm_bak_get_swizzler_internal, which end at 8 + 40 + 145 = 193;
// the last 3 bytes are not returned.
constexpr size_t kSwizzlerCopy = 196;

using Reply = zorm::ReplyBuffer;

// function and line only label the connection attempt. A zero connection ends the call with
// ZORM_ERROR_GENERAL before anything is sent.
uint32_t callForReply(const char* function, uint32_t line, uint32_t selector, std::vector<uint64_t> scalars,
                      Reply& reply) {
    zorm::Method m;
    m.selector = selector;
    m.scalars = std::move(scalars);
    const uint32_t connection = zorm::connectionOrLog(function, line);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    return zorm::callForReply(connection, m, reply);
}

// The beacon reply zero-padded into a new 44-byte buffer, and how long the
// reply really was.
uint32_t beacon(uint64_t selectorValue, const void* data, uint64_t length, uint8_t** out, size_t& replyLength) {
    if (!out) return ZORM_ERROR_BAD_ARGUMENT;
    Reply reply(16384);
    zorm::Method m;
    m.selector = 135;
    // The leading 1 asks for the beacon; the swizzler call sends 2 in this place.
    m.scalars = {1, selectorValue};
    m.structIn = data;
    // Without data the length is forced to 0, so a stray length is never sent with a null pointer.
    m.structInSize = data ? static_cast<size_t>(length) : 0;
    const uint32_t connection = zorm::connectionOrLog("zorm_bak_get_beacon_internal", 3892);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    const uint32_t result = zorm::callForReply(connection, m, reply);
    if (result != ZORM_SUCCESS) return result;
    // The zeroed allocation supplies the padding and the minimum limits the copy: a 30-byte reply
    // leaves 14 zero bytes at the end, and a 60-byte reply is cut to 44. replyLength keeps the
    // real length so that a caller can tell these cases apart.
    auto* copy = static_cast<uint8_t*>(std::calloc(kBeaconSize, 1));
    if (!copy) return ZORM_ERROR_NO_MEMORY;
    std::memcpy(copy, reply.data(), std::min(reply.length(), kBeaconSize));
    *out = copy;
    replyLength = reply.length();
    return ZORM_SUCCESS;
}

}  // namespace

extern "C" {

uint32_t zorm_bak_get_beacon_internal(uint64_t selector_value, const void* data, uint64_t length, uint8_t** out,
                                      uint64_t* out_length) {
    if (!out_length) return ZORM_ERROR_BAD_ARGUMENT;
    size_t replyLength = 0;
    const uint32_t result = beacon(selector_value, data, length, out, replyLength);
    // The caller gets the buffer size, not the reply length; zorm_bak_get_beacon needs the latter
    // and therefore calls beacon directly.
    if (result == ZORM_SUCCESS) *out_length = kBeaconSize;
    return result;
}

// The low bit sent is the inverse of flag, and value sits from bit 16 up. With value 3, flag 1
// gives 0x30000 and flag 0 gives 0x30001.
uint32_t zorm_bak_get_beacon(int flag, uint32_t value, const void* data, uint64_t length, uint8_t** out,
                             uint64_t* out_length, uint64_t* out_value) {
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    // The flag as given, sign-extended as every signed argument of the library.
    const uint64_t selectorValue =
        static_cast<uint64_t>(static_cast<int64_t>(flag) ^ 1) | (static_cast<uint64_t>(value) << 16);
    uint8_t* copy44 = nullptr;
    size_t replyLength = 0;
    const uint32_t result = beacon(selectorValue, data, length, &copy44, replyLength);
    if (result != ZORM_SUCCESS) return result;
    // From here on both failures and the success run to the common cleanup, so the 44-byte copy is
    // wiped whichever way it ends.
    uint32_t outcome = ZORM_ERROR_UNEXPECTED_KIND;
    // Padded or cut replies are refused here, since their fields could be partly zeros or belong
    // to another layout.
    if (replyLength == kBeaconSize) {
        outcome = ZORM_ERROR_NO_MEMORY;
        if (uint8_t* copy = zorm::copyOut(copy44 + 8, 28)) {
            *out = copy;
            *out_length = 28;
            // Offset 36 is not a multiple of 8, so the value is copied bytewise instead of being
            // read through a uint64_t pointer.
            if (out_value) std::memcpy(out_value, copy44 + 36, sizeof *out_value);
            outcome = ZORM_SUCCESS;
        }
    }
    zorm::wipeAndFree(copy44, kBeaconSize);
    return outcome;
}

uint32_t zorm_bak_get_swizzler_internal(uint64_t value, uint8_t** out_first, uint64_t* out_first_length,
                                        uint8_t** out_second, uint64_t* out_second_length) {
    if (!out_first || !out_first_length || !out_second || !out_second_length) return ZORM_ERROR_BAD_ARGUMENT;
    Reply reply(16384);
    const uint32_t result = callForReply("zorm_bak_get_swizzler_internal", 3952, 135, {2, value}, reply);
    if (result != ZORM_SUCCESS) return result;
    zorm::WipedBuffer<kSwizzlerCopy> copy;
    std::memcpy(copy.data(), reply.data(), std::min(reply.length(), kSwizzlerCopy));
    // The two parts are adjacent: bytes 8 to 47, then bytes 48 to 192.
    uint8_t* first = zorm::copyOut(copy.data() + 8, 40);
    uint8_t* second = zorm::copyOut(copy.data() + 48, 145);
    // The outputs are set together or not at all, so if one allocation fails the other is wiped
    // and released.
    if (!first || !second) {
        zorm::wipeAndFree(first, 40);
        zorm::wipeAndFree(second, 145);
        return ZORM_ERROR_NO_MEMORY;
    }
    *out_first = first;
    *out_first_length = 40;
    *out_second = second;
    *out_second_length = 145;
    return ZORM_SUCCESS;
}

uint32_t zorm_bak_get_swizzler(uint8_t** out_first, uint64_t* out_first_length, uint8_t** out_second,
                               uint64_t* out_second_length) {
    return zorm_bak_get_swizzler_internal(0, out_first, out_first_length, out_second, out_second_length);
}

// Uses the test connection instead of the one the other functions get from connectionOrLog. A null
// item, or one without data, still sends the method but with no structure.
uint32_t zorm_test_send_data(const zorm_data* item) {
    const uint32_t connection = zorm_get_test_connection();
    if (connection == 0) return ZORM_ERROR_GENERAL;
    zorm::Method m;
    m.selector = 12;
    if (item && item->data) {
        m.structIn = item->data;
        m.structInSize = static_cast<size_t>(item->length);
    }
    return zorm::callOn(connection, m);
}

uint32_t zorm_get_drask_key(uint8_t** out, uint64_t* out_length) {
    if (!out || !out_length) return ZORM_ERROR_BAD_ARGUMENT;
    Reply reply(16384);
    const uint32_t result = callForReply("zorm_get_drask_key", 4001, 150, {}, reply);
    if (result != ZORM_SUCCESS) return result;
    // The reply has no fixed size here; whatever length arrived is copied whole and reported.
    uint8_t* copy = zorm::copyOut(reply.data(), reply.length());
    if (!copy) return ZORM_ERROR_NO_MEMORY;
    *out = copy;
    *out_length = reply.length();
    return ZORM_SUCCESS;
}

uint32_t zorm_sealed_hashes_set(const uint8_t identifier[16], uint32_t value, const void* hashes,
                                uint64_t hashes_length) {
    if (!hashes || hashes_length > 48) return static_cast<uint32_t>(ZORM_STATUS_MISSING_ARGUMENT);
    // The identifier's 16 bytes are always read: a missing one is a missing
    // required pointer, refused before the connection as every command does.
    if (!identifier) return ZORM_ERROR_BAD_ARGUMENT;
    const uint32_t connection = zorm::connectionOrLog("zorm_sealed_hashes_set", 4045);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    // Sizes are computed first because the header needs the content length. With value 5 and 48
    // bytes of hashes the content is 18 + 3 + 50 = 71 bytes and the whole element 73.
    const size_t content = der::elementSize(16) + der::elementSize(der::unsignedBodySize(value)) +
                           der::elementSize(static_cast<size_t>(hashes_length));
    const size_t size = der::elementSize(content);
    zorm::WipedBuffer<256> buffer;
    if (size > buffer.size()) return ZORM_ERROR_BAD_ARGUMENT;
    uint8_t* start = buffer.data();
    der_range range = {start, start + size};
    // Written back to front, so the finished SEQUENCE reads identifier, value, hashes. Reordering
    // these lines would change the encoded order.
    const bool ok = der::writeElement(range, der::kOctetString, hashes, static_cast<size_t>(hashes_length)) &&
                    der::writeUnsigned(range, der::kInteger, value) &&
                    der::writeElement(range, der::kOctetString, identifier, 16) &&
                    der::writeHeader(range, der::kSequence, content);
    if (!ok || range.end != start) return ZORM_ERROR_BAD_ARGUMENT;
    zorm::Method m;
    m.selector = 114;
    // The method keeps only a pointer, so buffer has to stay alive until callOn returns.
    m.structIn = start;
    m.structInSize = size;
    return zorm::callOn(connection, m);
}

uint32_t zorm_keepsel_get_state(int32_t handle, zorm_keepsel_state* out) {
    Reply reply(4096);
    const uint32_t result = callForReply("zorm_keepsel_get_state", 4139, 139, {zorm::s32(handle)}, reply);
    if (result != ZORM_SUCCESS) return result;
    // An empty reply is refused before decoding, and a decoding failure is reported with the same
    // code.
    if (reply.length() == 0 || zorm_keepsel_state_decode(reply.data(), reply.length(), out) != ZORM_STATUS_OK)
        return ZORM_ERROR_BAD_ARGUMENT;
    return ZORM_SUCCESS;
}

uint32_t zorm_get_cx_window(uint64_t* out) {
    if (!out) return static_cast<uint32_t>(ZORM_STATUS_MISSING_ARGUMENT);
    Reply reply(4096);
    const uint32_t result = callForReply("zorm_get_cx_window", 4192, 152, {}, reply);
    if (result != ZORM_SUCCESS) return result;
    if (reply.length() != 8) return ZORM_ERROR_REPLY_SIZE;
    std::memcpy(out, reply.data(), 8);
    return ZORM_SUCCESS;
}

// Connection, call and decoding failures all become 1. Decoding goes into a local, so the outputs
// stay untouched unless the whole reply was valid; null outputs are skipped.
uint32_t ZORMGetStashStats(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d) {
    Reply reply(4096);
    if (callForReply("ZORMGetStashStats", 4213, 158, {}, reply) != ZORM_SUCCESS) return 1;
    zorm_stash_stats stats;
    if (zorm_stash_stats_decode(reply.data(), reply.length(), &stats) != ZORM_STATUS_OK) return 1;
    if (a) *a = stats.tag4;
    if (b) *b = stats.tag2;
    if (c) *c = stats.tag5;
    if (d) *d = stats.tag3;
    return 0;
}

uint32_t ZORMGetKeyBagStats(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e) {
    Reply reply(4096);
    // The length is checked before indexing, so reading bytes 0 to 4 stays within the reply.
    if (callForReply("ZORMGetKeyBagStats", 4246, 163, {}, reply) != ZORM_SUCCESS || reply.length() != 16) return 1;
    uint8_t* outputs[5] = {a, b, c, d, e};
    for (size_t i = 0; i < 5; ++i)
        if (outputs[i]) *outputs[i] = reply.data()[i];
    return 0;
}

}  // extern "C"
