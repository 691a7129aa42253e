/*
 * Turns disk-encryption key operations into DER requests, sends each as a numbered method over the
 * key store connection and copies the wanted parts of the reply to the caller. The key commands
 * check their required pointers, describe themselves in a Command and go through send(), which
 * encodes, calls and decodes in one 4096-byte buffer. The blob state and size commands reuse only
 * encode(), because their results are not a leading OCTET STRING. The entry points that fix
 * arguments forward to these commands and leave the pointer checks to them.
 */
#include "CorvaneKeyStore_libs/ZormFvKeys.h"

#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"
#include "CorvaneKeyStore_libs/ZormCommand.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using RequestBuffer = zorm::WipedBuffer<4096>;

// One element of a request: the 24-byte context, a caller item, or a 16-byte key.
struct Element {
    // Selects how encode() reads the pointer. Key carries no length of its own: it stands for
    // exactly 16 bytes.
    enum class Kind { Context, Item, Key } kind;
    // Borrowed, and cast back according to kind, so both must agree. The three helpers below keep
    // them paired; the pointed-to data has to live until encode() returns.
    const void* pointer;
};
Element context(const zorm_fv_context* c) { return {Element::Kind::Context, c}; }
Element item(const zorm_data* d) { return {Element::Kind::Item, d}; }
Element key(const uint8_t* k) { return {Element::Kind::Key, k}; }

// Where the request goes: by address and length among the scalars (before or
// after the caller's own), or as the input structure.
enum class Carry { AddressFirst, AddressLast, Structure };

// What differs between commands that share send(). The function name and line are only handed to
// connectionOrLog and have no effect on the request.
struct Command {
    const char* function;
    uint32_t line;
    uint32_t selector;
    Carry carry;
    std::vector<uint64_t> scalars;  // the caller's scalars
};

// Encodes the elements backwards into `buffer`: false when they do not fit.
bool encode(RequestBuffer& buffer, std::initializer_list<Element> elements, der_range& request) {
    // DER puts a length before its content, so writing from the end towards the start means each
    // length is known when its header is written. range.end moves down as elements go in; the
    // bytes from there to buffer.end() are what has been encoded so far.
    der_range range = {buffer.data(), buffer.end()};
    // Reverse order here leaves the elements in their listed order in the finished request, with
    // the context first.
    for (auto it = std::rbegin(elements); it != std::rend(elements); ++it) {
        bool ok = false;
        switch (it->kind) {
        case Element::Kind::Context: {
            const auto* c = static_cast<const zorm_fv_context*>(it->pointer);
            // A null context is passed on as null and gives the empty form of the first element,
            // so the positions of the later ones do not shift.
            ok = der_encode_id24(&range, c ? reinterpret_cast<const uint8_t*>(c->words) : nullptr);
            break;
        }
        case Element::Kind::Item:
            ok = der_encode_data(&range, static_cast<const zorm_data*>(it->pointer));
            break;
        case Element::Kind::Key:
            // Reads 16 bytes unconditionally, which is why the commands that take a key refuse a
            // null one before calling send().
            ok = zorm::der::writeElement(range, zorm::der::kOctetString, it->pointer, 16);
            break;
        }
        if (!ok) return false;
    }
    // The content length is everything written so far. With a context and a key that is 26 + 18 =
    // 44 bytes, and the two-byte SEQUENCE header makes the request 46 bytes.
    if (!zorm::der::writeHeader(range, zorm::der::kSequence, static_cast<size_t>(buffer.end() - range.end)))
        return false;
    // The request sits at the tail of the buffer, so its start depends on its size and has to be
    // taken from here, not from buffer.data().
    request = {range.end, buffer.end()};
    return true;
}

// Sends the request and reads the reply: the first OCTET STRING into `out`
// and the data word into `word`, each by copy when given.
uint32_t send(const Command& c, std::initializer_list<Element> elements, zorm_data* out, zorm_data_word* word) {
    // Holds the request and then the reply. It must stay alive across the call, since two of the
    // three carry forms pass only its address.
    RequestBuffer buffer;
    const uint32_t connection = zorm::connectionOrLog(c.function, c.line);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    der_range request = {};
    if (!encode(buffer, elements, request)) return ZORM_ERROR_IO;

    const uint64_t address = zorm::address(request.begin);
    const uint64_t length = static_cast<uint64_t>(request.end - request.begin);
    zorm::Method m;
    m.selector = c.selector;
    switch (c.carry) {
    // For a command whose own scalar is kind, this gives {address, length, kind}, while
    // AddressLast gives {kind, address, length}. The order belongs to the method being called, so
    // the two are not interchangeable.
    case Carry::AddressFirst:
        m.scalars = {address, length};
        m.scalars.insert(m.scalars.end(), c.scalars.begin(), c.scalars.end());
        break;
    case Carry::AddressLast:
        m.scalars = c.scalars;
        m.scalars.insert(m.scalars.end(), {address, length});
        break;
    // Here the scalars hold the caller's values alone, and the request travels as the input
    // structure.
    case Carry::Structure:
        m.scalars = c.scalars;
        m.structIn = request.begin;
        m.structInSize = static_cast<size_t>(length);
        break;
    }
    // In: the capacity offered for the reply. Out: the length reported back. The reply is written
    // from the start of the same buffer, so the request must not be read after the call.
    size_t replyLength = buffer.size();
    m.structOut = buffer.data();
    m.structOutSize = &replyLength;
    const uint32_t result = zorm::callOn(connection, m);
    if (result != ZORM_SUCCESS) return result;
    // Has to come before the range below is built, or a larger reported length would let the
    // decoder read past the buffer.
    if (replyLength > buffer.size()) return ZORM_ERROR_REPLY_SIZE;

    der_range reply = {buffer.data(), buffer.data() + replyLength};
    // Checked even when the caller wants nothing back, so a reply that is not a SEQUENCE fails in
    // that case too.
    if (!der_decode_sequence(&reply)) return ZORM_ERROR_IO;
    if (out) {
        // The caller's length is the capacity on entry. Decoding through a copy of the record
        // keeps that value intact if this item, or the word after it, does not decode.
        zorm_data copy = *out;
        if (!der_decode_data(&reply, false, &copy)) return ZORM_ERROR_IO;
        // The word, when wanted, is read into a copy so a failure leaves the
        // caller's record as it was.
        if (word) {
            zorm_data_word w = *word;
            if (!der_decode_data_word(&reply, false, &w)) return ZORM_ERROR_IO;
            *word = w;
        }
        // Reached only once everything asked for has decoded; from here the length means bytes
        // written instead of capacity.
        out->length = copy.length;
    } else if (word) {
        zorm_data_word w = *word;
        if (!der_decode_data_word(&reply, false, &w)) return ZORM_ERROR_IO;
        *word = w;
    }
    return ZORM_SUCCESS;
}

}  // namespace

extern "C" {

uint32_t zorm_fv_new_vek(const zorm_fv_context* ctx, const zorm_data* a, const zorm_data* b, const uint8_t* k,
                         zorm_data* out, zorm_data_word* out_word) {
    // Only the key and the output are required. The context, a, b and out_word may be null, and
    // zorm_fv_new_vek_with_flags relies on that for a and b.
    if (!k || !out) return ZORM_ERROR_BAD_ARGUMENT;
    return send({"zorm_fv_new_vek", 180, 74, Carry::AddressFirst, {}}, {context(ctx), item(a), item(b), key(k)}, out,
                out_word);
}

uint32_t zorm_fv_new_kek(const zorm_fv_context* ctx, uint32_t kind, const zorm_data* a, const uint8_t* k,
                         zorm_data* out) {
    if (!k || !out) return ZORM_ERROR_BAD_ARGUMENT;
    // The kind goes ahead of the request address, unlike in the other commands that use send()
    // with a kind.
    return send({"zorm_fv_new_kek", 509, 76, Carry::AddressLast, {kind}}, {context(ctx), item(a), key(k)}, out,
                nullptr);
}

uint32_t zorm_fv_new_sibling_vek(const zorm_fv_context* ctx, const zorm_data* a, const uint8_t* k, zorm_data* out,
                                 zorm_data_word* out_word) {
    if (!k || !out) return ZORM_ERROR_BAD_ARGUMENT;
    return send({"zorm_fv_new_sibling_vek", 544, 99, Carry::AddressFirst, {}}, {context(ctx), item(a), key(k)}, out,
                out_word);
}

uint32_t zorm_fv_rewrap_kek(const zorm_fv_context* ctx, const zorm_data* a, const zorm_data* b, const uint8_t* k,
                            const zorm_data* c, zorm_data* out) {
    // The item a is the one input besides the context that may be null; the elements go out in the
    // order context, a, b, key, c.
    if (!b || !k || !c || !out) return ZORM_ERROR_BAD_ARGUMENT;
    return send({"zorm_fv_rewrap_kek", 583, 77, Carry::AddressFirst, {}},
                {context(ctx), item(a), item(b), key(k), item(c)}, out, nullptr);
}

uint32_t zorm_fv_unwrap_vek_with_acm(const zorm_fv_context* ctx, uint32_t kind, const zorm_data* x,
                                     const zorm_data* d1, const zorm_data* d2, const zorm_data* d3,
                                     zorm_data_word* out_word) {
    // Of the four items only d2 is required. No item is returned, so send() gets a null output and
    // reads at most the data word.
    if (!d2) return ZORM_ERROR_BAD_ARGUMENT;
    return send({"zorm_fv_unwrap_vek_with_acm", 654, 75, Carry::AddressFirst, {kind}},
                {context(ctx), item(x), item(d1), item(d2), item(d3)}, nullptr, out_word);
}

uint32_t zorm_fv_import(const zorm_fv_context* ctx, uint32_t kind, const zorm_data* d1, const uint8_t* k,
                        zorm_data* out) {
    // The output is optional here: with a null one, send() only checks that the reply is a
    // SEQUENCE.
    if (!d1 || !k) return ZORM_ERROR_BAD_ARGUMENT;
    return send({"zorm_fv_import", 3342, 79, Carry::Structure, {kind}}, {context(ctx), item(d1), key(k)}, out,
                nullptr);
}

// Does its own call instead of using send(), because the whole reply is one record for
// zorm_blob_state_decode rather than an item and a word.
uint32_t zorm_fv_get_blob_state(const zorm_fv_context* ctx, const zorm_data* blob, zorm_blob_state* out) {
    if (!blob || !out) return ZORM_ERROR_BAD_ARGUMENT;
    RequestBuffer buffer;
    const uint32_t connection = zorm::connectionOrLog("zorm_fv_get_blob_state", 3271);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    der_range request = {};
    if (!encode(buffer, {context(ctx), item(blob)}, request)) return ZORM_ERROR_IO;
    size_t replyLength = buffer.size();
    zorm::Method m;
    m.selector = 85;
    m.structIn = request.begin;
    m.structInSize = static_cast<size_t>(request.end - request.begin);
    m.structOut = buffer.data();
    m.structOutSize = &replyLength;
    const uint32_t result = zorm::callOn(connection, m);
    if (result != ZORM_SUCCESS) return result;
    if (replyLength > buffer.size()) return ZORM_ERROR_REPLY_SIZE;
    // A reply that does not decode is a failure of the command (its status as
    // a result code), never success.
    zorm_blob_state decoded;
    // Decoding into a local record means the caller's copy is replaced only by a complete one. The
    // local is wiped once it has been copied out.
    const int status = zorm_blob_state_decode(buffer.data(), replyLength, &decoded);
    if (status != ZORM_STATUS_OK) return zorm_status_to_result(status);
    *out = decoded;
    zorm::wipe(&decoded, sizeof decoded);
    return ZORM_SUCCESS;
}

// The request goes in as a structure with kind as the only scalar, and the answer comes back as a
// scalar, so there is no DER reply to decode.
uint32_t zorm_fv_get_size(const zorm_fv_context* ctx, uint32_t kind, uint64_t* out) {
    if (!out) return ZORM_ERROR_BAD_ARGUMENT;
    RequestBuffer buffer;
    const uint32_t connection = zorm::connectionOrLog("zorm_fv_get_size", 3314);
    if (connection == 0) return ZORM_ERROR_GENERAL;
    der_range request = {};
    if (!encode(buffer, {context(ctx)}, request)) return ZORM_ERROR_IO;
    zorm::Method m;
    m.selector = 78;
    m.scalars = {kind};
    m.structIn = request.begin;
    m.structInSize = static_cast<size_t>(request.end - request.begin);
    return zorm::callForScalar(connection, std::move(m), *out);
}

uint32_t zorm_fv_new_vek_default(const zorm_data* a, const zorm_data* b, const uint8_t* k, zorm_data* out) {
    // Sends a filled context whose middle word is 2, whereas the default KEK commands pass no
    // context at all.
    const zorm_fv_context ctx = {{0, 2, 0}};
    return zorm_fv_new_vek(&ctx, a, b, k, out, nullptr);
}

uint32_t zorm_fv_new_vek_with_flags(uint32_t flags, const uint8_t* k, zorm_data* out) {
    // Either of bits 1 and 2 selects 0x82, which is 2 with bit 7 added. Flags 3 gives 3 & 6 = 2
    // and so 0x82; flags 1 or 8 gives 0 and so 2.
    const zorm_fv_context ctx = {{0, (flags & 6) ? 0x82u : 2u, 0}};
    return zorm_fv_new_vek(&ctx, nullptr, nullptr, k, out, nullptr);
}

uint32_t zorm_fv_new_kek_default(uint32_t kind, const zorm_data* a, const uint8_t* k, zorm_data* out) {
    return zorm_fv_new_kek(nullptr, kind, a, k, out);
}

uint32_t zorm_fv_rewrap_kek_default(const zorm_data* a, const zorm_data* b, const uint8_t* k, const zorm_data* c,
                                    zorm_data* out) {
    return zorm_fv_rewrap_kek(nullptr, a, b, k, c, out);
}

uint32_t zorm_fv_unwrap_vek_with_context(const zorm_fv_context* ctx, const zorm_data* x, const zorm_data* d1,
                                         const zorm_data* d2, zorm_data_word* out_word) {
    return zorm_fv_unwrap_vek_with_acm(ctx, 0, x, d1, d2, nullptr, out_word);
}

uint32_t zorm_fv_unwrap_vek_of_kind(const zorm_data* x, const zorm_data* d1, const zorm_data* d2,
                                    const zorm_data* d3, uint32_t kind) {
    // With neither an item nor a word requested, the result code is the whole answer.
    return zorm_fv_unwrap_vek_with_acm(nullptr, kind, x, d1, d2, d3, nullptr);
}

uint32_t zorm_fv_unwrap_vek(const zorm_data* x, const zorm_data* d1, const zorm_data* d2, const zorm_data* d3) {
    return zorm_fv_unwrap_vek_of_kind(x, d1, d2, d3, 0);
}

uint32_t zorm_fv_unwrap_vek_with_kind_and_context(const zorm_fv_context* ctx, uint32_t kind, const zorm_data* x,
                                                  const zorm_data* d1, const zorm_data* d2, zorm_data_word* out_word) {
    return zorm_fv_unwrap_vek_with_acm(ctx, kind, x, d1, d2, nullptr, out_word);
}

uint32_t zorm_fv_get_placeholder_blob_state(const zorm_fv_context* ctx, zorm_blob_state* out) {
    // Works on a copy so the caller's context keeps its options: a middle word of 2 is sent as
    // 0x12, and a null context is sent as 0, 0x10, 0.
    zorm_fv_context copy = ctx ? *ctx : zorm_fv_context{};
    copy.words[1] |= 0x10;
    // zorm_fv_get_blob_state refuses a null blob, so a single zero byte takes its place. It is a
    // local, which is enough because the request is encoded and sent before that call returns.
    uint8_t placeholder = 0;
    const zorm_data blob = {&placeholder, 1};
    return zorm_fv_get_blob_state(&copy, &blob, out);
}

uint32_t zorm_fv_get_blob_flag(const zorm_data* blob, uint8_t* flag) {
    if (!flag) return ZORM_ERROR_BAD_ARGUMENT;
    const zorm_fv_context ctx = {};
    zorm_blob_state record = {};
    // A null blob is refused inside this call. The flag is written only after both this result and
    // the record's kind have been checked.
    const uint32_t result = zorm_fv_get_blob_state(&ctx, blob, &record);
    if (result != ZORM_SUCCESS) return result;
    // The flag is taken from f only for this kind. With f = 0x08000000 the shift by 27 gives 1;
    // with 0x04000000 it gives 0.
    if (record.kt != 1) return ZORM_ERROR_UNEXPECTED_KIND;
    *flag = (record.f >> 27) & 1u;
    return ZORM_SUCCESS;
}

uint32_t zorm_fv_get_size_kind2(uint64_t* out) { return zorm_fv_get_size(nullptr, 2, out); }
uint32_t zorm_fv_get_size_kind1(uint64_t* out) { return zorm_fv_get_size(nullptr, 1, out); }

}  // extern "C"
