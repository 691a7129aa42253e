/*
 * Packs a disk-encryption command into a DER request, sends it to the key store and unpacks the
 * answer. The wrappers fix the command number, the context and which data slots are filled, then
 * go through zorm_fv_set_protection. That function writes the request at the tail of a stack
 * buffer, passes its address and length as scalars and takes the reply back into the same buffer.
 * Key-store errors are returned unchanged; a request that does not encode or a reply that does not
 * decode gives an error of this code's own.
 */
#include "CorvaneKeyStore_libs/ZormProtection.h"

#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"
#include "CorvaneKeyStore_libs/ZormConnection.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"
#include "CorvaneKeyStore_libs/platform/DeviceAccess.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kProtectionMethod = 84;
constexpr uint32_t kOwnerCommand = 17;
constexpr uint32_t kSecurityStateCommand = 26;
using RequestBuffer = zorm::WipedBuffer<4096>;
using StatusBuffer = zorm::WipedBuffer<16384>;

// Encodes SEQUENCE { OCTET STRING second, OCTET STRING first } at the end of
// `buffer` and describes it in `out`. Written backwards, so `first` goes in
// before `second`.
bool encodePair(RequestBuffer& buffer, const zorm_data* first, const zorm_data* second, zorm_data& out) {
    // Two 4-byte items take 6 bytes each, so the content is 12 bytes and the finished pair 14 with
    // its 2-byte header.
    der_range range = {buffer.data(), buffer.end()};
    // The header length is the distance already written, so the header has to come after both
    // items; the short-circuit order guarantees that.
    if (!der_encode_data(&range, first) || !der_encode_data(&range, second) ||
        !zorm::der::writeHeader(range, zorm::der::kSequence, static_cast<size_t>(buffer.end() - range.end))) {
        return false;
    }
    // The result points into `buffer`, which must stay alive until the pair has been sent.
    out.data = range.end;
    out.length = static_cast<uint64_t>(buffer.end() - range.end);
    return true;
}

// Copies instead of casting because the record is a plain byte array with no alignment promise;
// the word is read in host byte order.
uint32_t readWord(const uint8_t* record, size_t offset) {
    uint32_t word;
    std::memcpy(&word, record + offset, sizeof word);
    return word;
}

}  // namespace

extern "C" {

uint32_t zorm_fv_set_protection(const zorm_fv_context* context, uint32_t command, uint64_t argument,
                                const zorm_data* data1, const zorm_data* data2, const zorm_data* data3,
                                zorm_data* out) {
    RequestBuffer buffer;
    const uint32_t connection = zorm_get_client_connection();
    if (connection == 0) {
        zorm_log_connection_failed("zorm_fv_set_protection", 617);
        return ZORM_ERROR_GENERAL;
    }
    // Backwards from the end: data 3 first, so the wire order is context,
    // data 1, data 2, data 3.
    der_range range = {buffer.data(), buffer.end()};
    // A null context stays a null id, which is not the same request as a context of three zero
    // words.
    const auto* id = context ? reinterpret_cast<const uint8_t*>(context->words) : nullptr;
    if (!der_encode_data(&range, data3) || !der_encode_data(&range, data2) || !der_encode_data(&range, data1) ||
        !der_encode_id24(&range, id) ||
        !zorm::der::writeHeader(range, zorm::der::kSequence, static_cast<size_t>(buffer.end() - range.end))) {
        return ZORM_ERROR_IO;
    }
    // The request travels by address, so `buffer` must not move or be reused before the call
    // returns.
    const uint64_t scalars[4] = {command, argument, reinterpret_cast<uintptr_t>(range.end),
                                 static_cast<uint64_t>(buffer.end() - range.end)};
    // Holds the capacity going in and the reply's length coming out.
    size_t replyLength = buffer.size();
    const uint32_t result = zorm::device::callMethod(connection, kProtectionMethod, scalars, 4, nullptr, 0, nullptr,
                                                     nullptr, buffer.data(), &replyLength);
    if (result != ZORM_SUCCESS) return result;
    // Checked before the length is used to form the end of the reply range, which would otherwise
    // run past the buffer.
    if (replyLength > buffer.size()) return ZORM_ERROR_REPLY_SIZE;
    if (replyLength == 0) return ZORM_SUCCESS;

    der_range reply = {buffer.data(), buffer.data() + replyLength};
    if (!der_decode_sequence(&reply)) return ZORM_ERROR_IO;
    // The outer SEQUENCE is checked even when the caller wants no data.
    if (out) {
        // Decoding works on a copy of the descriptor, so the caller's length changes only after
        // success.
        zorm_data copy = *out;
        if (!der_decode_data(&reply, false, &copy)) return ZORM_ERROR_IO;
        out->length = copy.length;
    }
    return ZORM_SUCCESS;
}

uint32_t zorm_fv_check_owner(const zorm_fv_context* context) {
    return zorm_fv_set_protection(context, kOwnerCommand, 0, nullptr, nullptr, nullptr, nullptr);
}

uint32_t zorm_fv_quarn_status(const zorm_fv_context* context, uint8_t* provisioned, uint8_t* initialized) {
    StatusBuffer buffer;
    // The length doubles as capacity, 16384 here, though a reply over 4096 bytes is already
    // refused by zorm_fv_set_protection.
    zorm_data out = {buffer.data(), buffer.size()};
    const uint32_t result =
        zorm_fv_set_protection(context, kSecurityStateCommand, 0, nullptr, nullptr, nullptr, &out);
    if (result != ZORM_SUCCESS) return result;

    // An empty reply left `out` at its capacity over a zero-filled buffer,
    // which does not decode either.
    der_range reply = {buffer.data(), buffer.data() + std::min<uint64_t>(out.length, buffer.size())};
    // Starts without a buffer of its own; the decode supplies the pointer that the copy below
    // reads from.
    zorm_data body = {};
    if (!der_decode_sequence(&reply) || !der_decode_data(&reply, true, &body)) return ZORM_ERROR_GENERAL;

    // A short body leaves the missing tail zero and a long one is cut at 21 bytes. With 12 bytes,
    // the word at offset 12 and the byte at 16 both read as 0.
    uint8_t record[ZORM_QUARN_STATUS_RECORD_SIZE] = {};
    std::memcpy(record, body.data, std::min<uint64_t>(body.length, sizeof record));
    // One nonzero word among offsets 4, 8 and 12 is enough: 0, 0 and 5 give 1.
    if (provisioned) {
        *provisioned = (readWord(record, 8) || readWord(record, 12) || readWord(record, 4)) ? 1 : 0;
    }
    if (initialized) *initialized = record[16];
    zorm::wipe(record, sizeof record);
    return ZORM_SUCCESS;
}

uint32_t zorm_fv_prot_cmd_3(const zorm_data* data1, const zorm_data* data2, const zorm_data* data3, zorm_data* out) {
    return zorm_fv_set_protection(nullptr, 3, 0, data1, data2, data3, out);
}

// Shares command 7 with zorm_fv_prot_cmd_stash_kek, but sends no context and no data.
uint32_t zorm_fv_prot_cmd_7(void) {
    return zorm_fv_set_protection(nullptr, 7, 0, nullptr, nullptr, nullptr, nullptr);
}

uint32_t zorm_fv_prot_cmd_stash_kek(int flag, const zorm_data* data1, const zorm_data* data2) {
    // Both option words contain 8; a nonzero flag adds 4, giving 12.
    const zorm_fv_context context = {{0, flag ? 12u : 8u, 0}};
    const uint32_t result = zorm_fv_set_protection(&context, 7, 0, data1, data2, nullptr, nullptr);
    // Only the option word and the result are logged, not the data. The result is printed as
    // signed, so 0xe00002bc appears as -536870212.
    zorm::systemLogInfo("zorm_fv_prot_cmd_stash_kek(" + std::to_string(context.words[1]) +
                        ") = " + std::to_string(static_cast<int32_t>(result)));
    return result;
}

uint32_t zorm_fv_prot_cmd_stash_destroy(void) {
    const uint32_t result = zorm_fv_set_protection(nullptr, 8, 0, nullptr, nullptr, nullptr, nullptr);
    zorm::systemLogInfo("zorm_fv_prot_cmd_stash_destroy = " + std::to_string(static_cast<int32_t>(result)));
    return result;
}

uint32_t zorm_fv_prot_cmd_11(const zorm_data* data2) {
    return zorm_fv_set_protection(nullptr, 11, 0, nullptr, data2, nullptr, nullptr);
}

uint32_t zorm_fv_prot_cmd_stash_commit(void) {
    const uint32_t result = zorm_fv_set_protection(nullptr, 13, 0, nullptr, nullptr, nullptr, nullptr);
    zorm::systemLogInfo("zorm_fv_prot_cmd_stash_commit = " + std::to_string(static_cast<int32_t>(result)));
    return result;
}

uint32_t zorm_fv_prot_cmd_16(const zorm_fv_context* context, const zorm_data* a, const zorm_data* b,
                             const zorm_data* c, const zorm_data* d) {
    // Both buffers must outlive the send, because data1 and data2 only point into them.
    RequestBuffer first;
    RequestBuffer second;
    zorm_data data1 = {};
    zorm_data data2 = {};
    // Each pair is reversed on the wire: data 1 holds b then a, data 2 holds d then c. Both must
    // also fit together in the 4096-byte outer request.
    if (!encodePair(first, a, b, data1) || !encodePair(second, c, d, data2)) return ZORM_ERROR_IO;
    return zorm_fv_set_protection(context, 16, 0, &data1, &data2, nullptr, nullptr);
}

uint32_t zorm_fv_prot_cmd_18(const zorm_data* data1, const zorm_data* data2, const zorm_data* data3) {
    // The one wrapper here that passes a nonzero argument, 4.
    return zorm_fv_set_protection(nullptr, 18, 4, data1, data2, data3, nullptr);
}

uint32_t zorm_fv_prot_cmd_25(const zorm_data* data3) {
    return zorm_fv_set_protection(nullptr, 25, 0, nullptr, nullptr, data3, nullptr);
}

uint32_t zorm_fv_prot_cmd_28(uint64_t value) {
    // The item is sent as 16 bytes, as the store has always received it; the
    // value fills the first 8 and the rest are zeros, so nothing beyond the
    // value is read.
    uint8_t item[16] = {};
    std::memcpy(item, &value, sizeof value);
    // An explicit zero context is passed, not null, so the request carries an id of 24 zero bytes.
    const zorm_fv_context context = {{0, 0, 0}};
    const zorm_data data1 = {item, sizeof item};
    return zorm_fv_set_protection(&context, 28, 0, &data1, nullptr, nullptr, nullptr);
}

}  // extern "C"
