/*
 * Converts between fixed C records and their DER encodings. Most records are dictionaries:
 * encoders fill a der_dict and hand it to finish, while decoders look up their keys with Query or
 * Merged. The passcode derivation and the stash statistics are instead a SEQUENCE of
 * context-tagged items in descending tag order. How strict a decoder is varies by field: integers
 * missing from a dictionary read as 0, while some byte strings must be there at their exact size.
 */
#include "CorvaneKeyStore_libs/ZormRecords.h"

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

// A field added, removed or repadded in one of these records stops the build here.
static_assert(sizeof(zorm_device_state) == 84, "the device state record is 84 bytes");
static_assert(sizeof(zorm_blob_state) == 88, "the blob state record is 88 bytes");
static_assert(sizeof(zorm_remote_peer_state) == 104, "the remote peer state record is 104 bytes");

namespace der = zorm::der;

namespace {

// One pass over an encoded dictionary for the given keys. Whether the walk
// held: a walk that stopped because every key was found held too.
class Query {
public:
    // The vector gets its final size before the query takes a raw pointer to its elements;
    // resizing it later would leave that pointer dangling.
    Query(const uint8_t* der, size_t length, std::initializer_list<const uint8_t*> keys) : entries_(keys.size()) {
        size_t i = 0;
        for (const uint8_t* key : keys) entries_[i++].key = key;
        query_.count = entries_.size();
        query_.entries = entries_.data();
        const bool walked = der_dict_foreach(der, length, der_dict_query_callback, &query_);
        // Absent keys are not a failure. A completed walk that found 1 of 3 keys is ok; a walk
        // that broke off after 2 of 3 is not, and a duplicate always fails.
        ok_ = !query_.duplicate && (walked || query_.found == query_.count);
    }

    bool ok() const { return ok_; }
    bool duplicate() const { return query_.duplicate != 0; }
    bool present(size_t i) const { return entries_[i].value.begin != nullptr; }
    // A missing or malformed INTEGER reads as 0.
    int64_t integer(size_t i) const {
        const der_range& v = entries_[i].value;
        return v.begin ? der_read_integer(v.begin, v.end) : 0;
    }
    // Decoders take a mutable range, so they get this separate cursor and leave `value`, which
    // present() tests, alone.
    der_range* cursor(size_t i) { return &entries_[i].cursor; }
    const der_range& value(size_t i) const { return entries_[i].value; }

private:
    std::vector<der_dict_query_entry> entries_;
    der_dict_query query_{};
    bool ok_ = false;
};

// Serialises a finished builder into the caller's outputs and frees it.
int finish(der_dict& dict, int status, uint8_t** out_der, uint32_t* out_length, int failure) {
    uint8_t* der = nullptr;
    size_t length = 0;
    // A failure while adding fields skips the encoding but still reaches the free below.
    if (status == ZORM_STATUS_OK) status = der_dict_encode(&dict, &der, &length);
    der_dict_free(&dict);
    if (status != ZORM_STATUS_OK) return failure;
    if (length > std::numeric_limits<uint32_t>::max()) {
        // The refused buffer holds the whole encoded record, so it is wiped as well as freed.
        zorm::wipeAndFree(der, length);
        return failure;
    }
    *out_der = der;
    *out_length = static_cast<uint32_t>(length);
    return ZORM_STATUS_OK;
}

// An encoded dictionary merged into a builder, freed when released.
class Merged {
public:
    Merged(const uint8_t* der, size_t length) : ok_(der_dict_merge(&dict_, der, length) == ZORM_STATUS_OK) {}
    ~Merged() { der_dict_free(&dict_); }
    bool ok() const { return ok_; }
    // Copies the named value when it has exactly `length` bytes; else leaves
    // `destination` zeroed.
    bool copy(const char* name, void* destination, size_t length) const {
        if (der_dict_get_named(&dict_, name, destination, length) == ZORM_STATUS_OK) return true;
        std::memset(destination, 0, length);
        return false;
    }

private:
    // Must stay declared before `ok_`: members are initialised in declaration order, and the
    // initialiser of `ok_` merges into this builder.
    der_dict dict_ = {};
    bool ok_;
};

}  // namespace

extern "C" {

int zorm_device_state_encode(const zorm_device_state* record, bool extended, uint8_t** out_der,
                             uint32_t* out_length) {
    if (!record || !out_der || !out_length) return ZORM_STATUS_INVALID;
    // Fields are read from a local copy, which is wiped before returning.
    zorm_device_state r;
    std::memcpy(&r, record, sizeof r);
    der_dict dict = {};
    int s = ZORM_STATUS_OK;
    // The first failure sticks in `s` and turns the later adds into no-ops, so one check in finish
    // covers them all.
    auto add = [&](const uint8_t* key, int64_t value) {
        if (s == ZORM_STATUS_OK) s = der_dict_add_int(&dict, key, value);
    };
    add(DER_KEY(ss), r.ss);
    add(DER_KEY(sls), r.sls);
    // A 64-bit value with its top bit set goes in as a negative number, and the cast in the
    // decoder restores the same bits: all ones is stored as -1 and comes back as all ones.
    add(DER_KEY(sb), static_cast<int64_t>(r.sb));
    add(DER_KEY(sfa), r.sfa);
    add(DER_KEY(sgs), r.sgs);
    add(DER_KEY(srcd), static_cast<int64_t>(r.srcd));
    add(DER_KEY(sms), static_cast<int64_t>(r.sms));
    add(DER_KEY(bh), r.bh);
    add(DER_KEY(mua), r.mua);
    if (s == ZORM_STATUS_OK) s = der_dict_add_data(&dict, DER_KEY(uuuid), r.uuuid, sizeof r.uuuid);
    // The short form leaves these four keys out; the decoder then reads them as 0.
    if (extended) {
        add(DER_KEY(sas), r.sas);
        add(DER_KEY(sgpe), r.sgpe);
        add(DER_KEY(lt), static_cast<int64_t>(r.lt));
        add(DER_KEY(cxw), static_cast<int64_t>(r.cxw));
    }
    zorm::wipe(&r, sizeof r);
    return finish(dict, s, out_der, out_length, ZORM_STATUS_INVALID);
}

int zorm_device_state_decode(const uint8_t* der, size_t length, zorm_device_state* out_record) {
    if (!der || length == 0 || !out_record) return ZORM_STATUS_INVALID;
    // Cleared before parsing, so a failed decode leaves zeros and no stale fields.
    std::memset(out_record, 0, sizeof *out_record);
    Query q(der, length,
            {DER_KEY(ss), DER_KEY(sls), DER_KEY(sb), DER_KEY(sfa), DER_KEY(sgs), DER_KEY(srcd), DER_KEY(sms),
             DER_KEY(bh), DER_KEY(mua), DER_KEY(uuuid), DER_KEY(sas), DER_KEY(sgpe), DER_KEY(lt), DER_KEY(cxw)});
    if (!q.ok()) return ZORM_STATUS_INVALID;
    zorm_device_state r = {};
    // The numbers are positions in the key list above, so a key inserted there shifts each one
    // after it. The casts keep the low bits: 0x100000001 becomes 1 here.
    r.ss = static_cast<uint32_t>(q.integer(0));
    r.sls = static_cast<uint32_t>(q.integer(1));
    r.sb = static_cast<uint64_t>(q.integer(2));
    r.sfa = static_cast<uint32_t>(q.integer(3));
    r.sgs = static_cast<uint32_t>(q.integer(4));
    r.srcd = static_cast<uint64_t>(q.integer(5));
    r.sms = static_cast<uint64_t>(q.integer(6));
    r.bh = static_cast<int32_t>(q.integer(7));
    r.mua = static_cast<uint32_t>(q.integer(8));
    uint8_t uuid[16];
    // A uuuid that does not decode to exactly 16 bytes is no error; the field stays zero. The
    // temporary keeps a partial result out of the record.
    if (der_decode_exact(q.cursor(9), DER_TAG_OCTET_STRING, uuid, sizeof uuid)) std::memcpy(r.uuuid, uuid, 16);
    // Narrowed to a signed byte, so 255 becomes -1.
    r.sas = static_cast<int8_t>(q.integer(10));
    r.sgpe = static_cast<int8_t>(q.integer(11));
    r.lt = static_cast<uint64_t>(q.integer(12));
    r.cxw = static_cast<uint64_t>(q.integer(13));
    std::memcpy(out_record, &r, sizeof r);
    return ZORM_STATUS_OK;
}

int zorm_keepsel_state_decode(const uint8_t* der, size_t length, zorm_keepsel_state* out_record) {
    if (!der || !out_record) return ZORM_STATUS_INVALID;
    *out_record = {};
    // All four fields are integers, so a dictionary without them still decodes, to an all-zero
    // record.
    Query q(der, length, {DER_KEY(ses), DER_KEY(sfa), DER_KEY(mua), DER_KEY(ss)});
    if (!q.ok()) return ZORM_STATUS_INVALID;
    out_record->ses = static_cast<uint8_t>(q.integer(0));
    out_record->sfa = static_cast<uint32_t>(q.integer(1));
    out_record->mua = static_cast<uint32_t>(q.integer(2));
    out_record->ss = static_cast<uint32_t>(q.integer(3));
    return ZORM_STATUS_OK;
}

int zorm_identifier_triple_decode(const uint8_t* der, size_t length, uint8_t out_uuid[16], uint8_t out_guid[16],
                                  uint8_t out_kid[16]) {
    if (!der || !out_uuid || !out_guid || !out_kid) return ZORM_STATUS_INVALID;
    Query q(der, length, {DER_KEY(uuid), DER_KEY(guid), DER_KEY(kid)});
    // All three identifiers are gathered here first, so the outputs are written together or not at
    // all.
    uint8_t fields[3][16];
    bool ok = q.ok();
    // The loop ends at the first field that does not decode, because `ok` is part of its
    // condition.
    for (size_t i = 0; ok && i < 3; ++i) ok = der_decode_exact(q.cursor(i), DER_TAG_OCTET_STRING, fields[i], 16);
    if (!ok) return ZORM_STATUS_INVALID;
    std::memcpy(out_uuid, fields[0], 16);
    std::memcpy(out_guid, fields[1], 16);
    std::memcpy(out_kid, fields[2], 16);
    return ZORM_STATUS_OK;
}

int zorm_blob_state_decode(const uint8_t* der, size_t length, zorm_blob_state* out_record) {
    if (!der || !out_record) return ZORM_STATUS_INVALID;
    *out_record = {};
    Query q(der, length,
            {DER_KEY(kt), DER_KEY(kid), DER_KEY(id), DER_KEY(f), DER_KEY(kv), DER_KEY(sfa), DER_KEY(sfao),
             DER_KEY(sb), DER_KEY(sbo), DER_KEY(mua), DER_KEY(sr), DER_KEY(cap), DER_KEY(refc)});
    zorm_blob_state r = {};
    // Unlike the integers below, these three byte strings are required: if one does not decode,
    // the whole record is refused and the output stays zeroed.
    if (!q.ok() || !der_decode_exact(q.cursor(1), DER_TAG_OCTET_STRING, r.kid, sizeof r.kid) ||
        !der_decode_exact(q.cursor(2), DER_TAG_OCTET_STRING, r.id, sizeof r.id) ||
        !der_decode_truncated(q.cursor(10), DER_TAG_OCTET_STRING, r.sr, sizeof r.sr)) {
        return ZORM_STATUS_INVALID;
    }
    r.kt = static_cast<uint32_t>(q.integer(0));
    r.f = static_cast<uint32_t>(q.integer(3));
    r.kv = static_cast<uint32_t>(q.integer(4));
    r.sfa = static_cast<uint32_t>(q.integer(5));
    r.sfao = static_cast<uint32_t>(q.integer(6));
    r.sb = static_cast<uint32_t>(q.integer(7));
    r.sbo = static_cast<uint32_t>(q.integer(8));
    r.mua = static_cast<uint32_t>(q.integer(9));
    // `cap` and `refc` count only when their bit is set in `f`, so `f` must be assigned first. A
    // value whose bit is clear is ignored and the field stays 0.
    if (r.f & ZORM_BLOB_FLAG_CAP) r.cap = static_cast<uint64_t>(q.integer(11));
    if (r.f & ZORM_BLOB_FLAG_REFC) r.refc = static_cast<uint32_t>(q.integer(12));
    *out_record = r;
    return ZORM_STATUS_OK;
}

int zorm_remote_peer_state_decode(const uint8_t* der, size_t length, zorm_remote_peer_state* out_record) {
    if (!der || !out_record) return ZORM_STATUS_INVALID;
    *out_record = {};
    Query q(der, length, {DER_KEY(puts), DER_KEY(puers), DER_KEY(pwers), DER_KEY(ps), DER_KEY(pub), DER_KEY(pkcv)});
    if (!q.ok()) return ZORM_STATUS_INVALID;
    zorm_remote_peer_state r = {};
    r.puts = static_cast<uint32_t>(q.integer(0));
    r.puers = static_cast<uint32_t>(q.integer(1));
    r.pwers = static_cast<uint32_t>(q.integer(2));
    r.ps = static_cast<uint32_t>(q.integer(3));
    // The public key may be absent, which leaves a length of 0, but one that is present and does
    // not decode fails the record.
    if (q.present(4)) {
        // Passes the room available in and brings the real length back.
        uint64_t capacity = sizeof r.pub;
        if (!der_decode_copy(q.cursor(4), DER_TAG_OCTET_STRING, r.pub, &capacity)) return ZORM_STATUS_INVALID;
        r.pub_length = capacity;
    }
    // Optional like `pub`, but when present it must fill the field exactly.
    if (q.present(5) && !der_decode_exact(q.cursor(5), DER_TAG_OCTET_STRING, r.pkcv, sizeof r.pkcv))
        return ZORM_STATUS_INVALID;
    *out_record = r;
    return ZORM_STATUS_OK;
}

int zorm_persona_options_encode(const zorm_persona_options* record, uint8_t** out_der, uint32_t* out_length) {
    if (!out_der || !out_length) return ZORM_STATUS_OUTPUT;
    *out_der = nullptr;
    *out_length = 0;
    // Nothing to encode is a success with a null buffer and length 0, so callers must not take
    // success to mean there are bytes.
    if (!record || record->flags == 0) return ZORM_STATUS_OK;
    der_dict dict = {};
    int s = ZORM_STATUS_OK;
    // The flag bits decide which identifiers are written: with only the volume bit set, the
    // dictionary holds a single entry.
    if (record->flags & ZORM_PERSONA_HAS_PERSONA)
        s = der_dict_add_data_named(&dict, "persona_uuid", record->persona_uuid, 16);
    if (s == ZORM_STATUS_OK && (record->flags & ZORM_PERSONA_HAS_VOLUME))
        s = der_dict_add_data_named(&dict, "volume_uuid", record->volume_uuid, 16);
    return finish(dict, s, out_der, out_length, ZORM_STATUS_OUTPUT);
}

int zorm_persona_options_decode(const uint8_t* der, size_t length, zorm_persona_options* out_record) {
    if (!out_record) return ZORM_STATUS_INVALID;
    *out_record = {};
    const Merged dict(der, length);
    if (!dict.ok()) return ZORM_STATUS_INVALID;
    // The flags are rebuilt from what was found. An identifier of another length counts as absent,
    // not as an error.
    if (dict.copy("volume_uuid", out_record->volume_uuid, 16)) out_record->flags |= ZORM_PERSONA_HAS_VOLUME;
    if (dict.copy("persona_uuid", out_record->persona_uuid, 16)) out_record->flags |= ZORM_PERSONA_HAS_PERSONA;
    return ZORM_STATUS_OK;
}

int zorm_lockrel_options_encode(const zorm_lockrel_options* record, uint8_t** out_der, uint32_t* out_length) {
    if (!out_der || !out_length) return ZORM_STATUS_OUTPUT;
    *out_der = nullptr;
    *out_length = 0;
    if (!record) return ZORM_STATUS_OK;
    der_dict dict = {};
    // This record has no presence flags, so both entries are written even when they are all zeros.
    int s = der_dict_add_data_named(&dict, "options", record->options, sizeof record->options);
    if (s == ZORM_STATUS_OK) s = der_dict_add_data_named(&dict, "kc", record->kc, sizeof record->kc);
    return finish(dict, s, out_der, out_length, ZORM_STATUS_OUTPUT);
}

int zorm_lockrel_options_decode(const uint8_t* der, size_t length, zorm_lockrel_options* out_record) {
    if (!out_record) return ZORM_STATUS_INVALID;
    *out_record = {};
    const Merged dict(der, length);
    if (!dict.ok()) return ZORM_STATUS_INVALID;
    // The results are ignored on purpose: a missing or wrongly sized entry leaves its field zeroed
    // and the decode still succeeds.
    dict.copy("options", out_record->options, sizeof out_record->options);
    dict.copy("kc", out_record->kc, sizeof out_record->kc);
    return ZORM_STATUS_OK;
}

namespace {
// Fixes which key belongs to which slot of `items` for both the encoder and the decoder, so the
// two cannot drift apart. The index must be below 6.
const uint8_t* authKey(size_t i) {
    static const uint8_t* const keys[6] = {DER_KEY(acmh), DER_KEY(un), DER_KEY(lbl),
                                           DER_KEY(d),    DER_KEY(ts), DER_KEY(pub)};
    return keys[i];
}
}  // namespace

int zorm_auth_items_encode(const zorm_auth_items* record, uint8_t** out_der, uint32_t* out_length) {
    if (!record || !out_der || !out_length) return ZORM_STATUS_MISSING_ARGUMENT;
    der_dict dict = {};
    for (size_t i = 0; i < 6; ++i) {
        const zorm_auth_item& item = record->items[i];
        // A null pointer marks an absent item; a non-null pointer with length 0 is still added.
        if (!item.data) continue;
        // Handled here and not through finish because a failed add reports a different code from a
        // failed encoding.
        if (der_dict_add_data(&dict, authKey(i), item.data, item.length) != ZORM_STATUS_OK) {
            der_dict_free(&dict);
            return ZORM_STATUS_OUTPUT;
        }
    }
    return finish(dict, ZORM_STATUS_OK, out_der, out_length, ZORM_STATUS_INVALID);
}

int zorm_auth_items_decode(const uint8_t* der, size_t length, zorm_auth_items* out_record) {
    if (!out_record) return ZORM_STATUS_MISSING_ARGUMENT;
    *out_record = {};
    // Tested after the record is cleared, so a null input still leaves it empty.
    if (!der) return ZORM_STATUS_MISSING_ARGUMENT;
    Query q(der, length, {authKey(0), authKey(1), authKey(2), authKey(3), authKey(4), authKey(5)});
    if (!q.ok()) return ZORM_STATUS_LAYOUT;
    zorm_auth_items r = {};
    for (size_t i = 0; i < 6; ++i) {
        if (!q.present(i)) continue;
        // The items refer to bytes inside `der`, so the input must outlive the record.
        if (!der_decode_ref(q.cursor(i), DER_TAG_OCTET_STRING, &r.items[i].length, &r.items[i].data))
            return ZORM_STATUS_LAYOUT;
    }
    *out_record = r;
    return ZORM_STATUS_OK;
}

uint32_t zorm_bc_decode(const uint8_t* der, size_t length) {
    if (!der) return 0;
    Query q(der, length, {DER_KEY(bc)});
    // Only a duplicate is rejected. A missing key reads as 0 and cannot be told apart from a
    // stored 0.
    if (q.duplicate()) return 0;
    // Keeps the low five bits: 37 becomes 5.
    return static_cast<uint32_t>(q.integer(0)) & 31u;
}

uint32_t zorm_operation_decode(const uint8_t* der, size_t length) {
    if (!der) return 0;
    // The position in this table defines the returned number, oe being 1 and skck 30, so new
    // entries may only go at the end.
    static const uint8_t* const operations[30] = {
        DER_KEY(oe),   DER_KEY(od),   DER_KEY(odel),  DER_KEY(oc),    DER_KEY(ocwe), DER_KEY(osgn),
        DER_KEY(oskc), DER_KEY(ow),   DER_KEY(ouw),   DER_KEY(ock),   DER_KEY(oa),   DER_KEY(osa),
        DER_KEY(osc),  DER_KEY(ogss), DER_KEY(oga),   DER_KEY(orwk),  DER_KEY(ovk),  DER_KEY(oska),
        DER_KEY(oskc2), DER_KEY(oskgp), DER_KEY(osko), DER_KEY(osks), DER_KEY(oece), DER_KEY(oecd),
        DER_KEY(oect), DER_KEY(etk),  DER_KEY(ocww),  DER_KEY(oke),   DER_KEY(okd),  DER_KEY(skck)};
    const uint8_t* value = nullptr;
    size_t n = 0;
    // The value is compared below as a whole encoded element, so it must match a key's encoding
    // byte for byte. 0 means no match.
    if (!der_dict_lookup(DER_KEY(o), &value, &n, der, length)) return 0;
    for (uint32_t i = 0; i < 30; ++i)
        if (der_element_equal_key(operations[i], value, value + n)) return i + 1;
    return 0;
}

size_t zorm_passcode_derivation_size(size_t data_length, uint64_t a, uint64_t b, uint64_t c) {
    size_t content = der::elementSize(data_length);
    // An encoded element takes at least two bytes, so 0 can only mean that no size could be given.
    if (content == 0) return 0;
    // With 16 data bytes and the values 1, 2 and 300, the elements take 18, 3, 3 and 4 bytes, 28
    // in all, and the outer header makes it 30.
    for (uint64_t v : {a, b, c}) content += der::elementSize(der::unsignedBodySize(v));
    return der::elementSize(content);
}

int zorm_passcode_derivation_encode(const void* data, size_t length, uint64_t a, uint64_t b, uint64_t c,
                                    uint8_t* out, size_t capacity) {
    if (!out || (!data && length)) return ZORM_STATUS_OUTPUT;
    der_range range = {out, out + capacity};
    // Written from the end backwards, so the bytes read as tag 3 with a, tag 2 with b, tag 1 with
    // c, then tag 0 with the data. The header comes last because its length is what has been
    // written.
    const bool ok = der::writeElement(range, DER_TAG_CONTEXT(0), data, length) &&
                    der::writeUnsigned(range, DER_TAG_CONTEXT(1), c) &&
                    der::writeUnsigned(range, DER_TAG_CONTEXT(2), b) &&
                    der::writeUnsigned(range, DER_TAG_CONTEXT(3), a) &&
                    der::writeHeader(range, der::kSequence, static_cast<size_t>(out + capacity - range.end));
    // The encoding must fill the buffer exactly, so `capacity` has to be the result of
    // zorm_passcode_derivation_size. Where 30 bytes are needed, a buffer of 31 fails.
    return ok && range.end == out ? ZORM_STATUS_OK : ZORM_STATUS_OUTPUT;
}

int zorm_passcode_derivation_decode(const uint8_t** out_data, size_t* out_length, bool* out_flag1, bool* out_flag2,
                                    bool* out_flag3, const uint8_t* der, size_t length) {
    if (!der) return ZORM_STATUS_LAYOUT;
    der_range range = {const_cast<uint8_t*>(der), const_cast<uint8_t*>(der) + length};
    uint64_t values[3] = {};
    // Reads the tags in the order the encoder lays them out, so the three values come back as a, b
    // and c.
    if (!der_decode_sequence(&range) || !der_decode_uint64(&range, DER_TAG_CONTEXT(3), &values[0]) ||
        !der_decode_uint64(&range, DER_TAG_CONTEXT(2), &values[1]) ||
        !der_decode_uint64(&range, DER_TAG_CONTEXT(1), &values[2])) {
        return ZORM_STATUS_LAYOUT;
    }
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    // The data element may be left out, giving a null pointer and length 0. If anything follows
    // the integers, it must be that element and nothing more.
    if (range.begin != range.end) {
        if (!der_decode_ref(&range, DER_TAG_CONTEXT(0), &dataLength, &data) || range.begin != range.end)
            return ZORM_STATUS_LAYOUT;
    }
    // Reached only after the whole input has been checked, so a failure leaves the outputs
    // untouched. The values are reduced to nonzero or not: 300 gives true.
    if (out_flag1) *out_flag1 = values[0] != 0;
    if (out_flag2) *out_flag2 = values[1] != 0;
    if (out_flag3) *out_flag3 = values[2] != 0;
    // Points into `der`, so it is valid only as long as the input is.
    if (out_data) *out_data = data;
    if (out_length) *out_length = dataLength;
    return ZORM_STATUS_OK;
}

int zorm_stash_stats_decode(const uint8_t* der, size_t length, zorm_stash_stats* out_record) {
    if (!der || !out_record) return ZORM_STATUS_LAYOUT;
    *out_record = {};
    der_range range = {const_cast<uint8_t*>(der), const_cast<uint8_t*>(der) + length};
    // Indexed by tag number, because the record's fields are not in tag order: its third field
    // takes tag 3, its fourth tag 5, and tags 2 and 4 come last.
    uint64_t byTag[6] = {};
    if (!der_decode_sequence(&range)) return ZORM_STATUS_LAYOUT;
    // Tags run from 5 down to 0 on the wire and all six must be there; one missing fails the
    // decode and leaves the record zeroed.
    for (int tag = 5; tag >= 0; --tag)
        if (!der_decode_uint64(&range, DER_TAG_CONTEXT(tag), &byTag[tag])) return ZORM_STATUS_LAYOUT;
    *out_record = {byTag[0], byTag[1], byTag[3], byTag[5], byTag[2], byTag[4]};
    return ZORM_STATUS_OK;
}

}  // extern "C"
