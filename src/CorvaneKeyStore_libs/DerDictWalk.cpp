/*
 * Walks an encoded dictionary member by member and answers key queries without copying, so results
 * point into the caller's input. der_dict_foreach parses and hands each key and value to a
 * callback; the single-key look-ups run it with lookupCallback, and der_dict_query_callback can
 * fill several entries in one pass. A callback returning false ends the walk, which then reports
 * false as well, so the outcome is read from the context.
 */
#include "CorvaneKeyStore_libs/DerDictWalk.h"

#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"

namespace der = zorm::der;

namespace {

struct Lookup {
    const uint8_t* key;
    const uint8_t* value = nullptr;
    size_t length = 0;
    bool found = false;
};

bool lookupCallback(const uint8_t* key_begin, size_t key_length, const uint8_t* value_begin, size_t value_length,
                    void* context) {
    auto* lookup = static_cast<Lookup*>(context);
    if (!der_element_equal_key(lookup->key, key_begin, key_begin + key_length)) return true;
    lookup->value = value_begin;
    lookup->length = value_length;
    lookup->found = true;
    return false;  // the first occurrence answers
}

}  // namespace

extern "C" {

// The SET must fill the input exactly, or no callback runs. Members are checked as they are
// reached, so callbacks may already have run when a later member fails.
bool der_dict_foreach(const uint8_t* der, size_t length, der_dict_callback callback, void* context) {
    der::Element set;
    if (!der || !der::readElement(der, der + length, der::kSet, set) || set.end != der + length) return false;
    for (const uint8_t* p = set.body; p < set.end;) {
        der::Element member;
        der::Element key;
        der::Element value;
        if (!der::readElement(p, set.end, der::kSequence, member)) return false;
        if (!der::readElement(member.body, member.end, der::kUtf8String, key) || key.body - key.header != 2)
            return false;
        // Exactly one value element after the key.
        if (!der::readElement(key.end, member.end, value) || value.end != member.end) return false;
        // The key length runs on over the value. For the member 30 07 0c 02 62 63 04 01 05 the
        // callback gets key length 7 and value length 3.
        if (callback && !callback(key.header, static_cast<size_t>(member.end - key.header), value.header,
                                  value.size(), context)) {
            return false;
        }
        p = member.end;
    }
    return true;
}

bool der_dict_lookup(const uint8_t* key, const uint8_t** out_value_begin, size_t* out_value_length,
                     const uint8_t* der, size_t length) {
    if (!key) return false;
    Lookup lookup{key};
    // The walk returns false after a match as well as on malformed input, so its result is ignored
    // and lookup.found decides.
    der_dict_foreach(der, length, lookupCallback, &lookup);
    if (!lookup.found) return false;
    if (out_value_begin) *out_value_begin = lookup.value;
    if (out_value_length) *out_value_length = lookup.length;
    return true;
}

bool der_dict_lookup_int(const uint8_t* key, const uint8_t* der, size_t length, int64_t* out_value) {
    const uint8_t* value = nullptr;
    size_t n = 0;
    if (!der_dict_lookup(key, &value, &n, der, length)) return false;
    // A value that is not an INTEGER of 1 to 8 bytes reads as 0 and the look-up still returns
    // true.
    if (out_value) *out_value = der_read_integer(value, value + n);
    return true;
}

bool der_dict_lookup_data(const uint8_t* key, const uint8_t* der, size_t length, const uint8_t** out_data,
                          uint32_t* out_length) {
    const uint8_t* value = nullptr;
    size_t n = 0;
    if (!der_dict_lookup(key, &value, &n, der, length)) return false;
    der_range range = {const_cast<uint8_t*>(value), const_cast<uint8_t*>(value + n)};
    return der_decode_ref(&range, DER_TAG_OCTET_STRING, out_length, out_data);
}

bool der_dict_query_callback(const uint8_t* key_begin, size_t key_length, const uint8_t* value_begin,
                             size_t value_length, void* context) {
    auto* query = static_cast<der_dict_query*>(context);
    // Once all entries are filled, a further member ends the walk with false; query->found still
    // holds the full count.
    if (!query || query->found >= query->count) return false;
    for (uint64_t i = 0; i < query->count; ++i) {
        der_dict_query_entry& entry = query->entries[i];
        if (!der_element_equal_key(entry.key, key_begin, key_begin + key_length)) continue;
        // A non-null begin marks an entry as filled, so callers must start with null values. A
        // repeated key sets the duplicate flag and stops the walk.
        if (entry.value.begin) {
            query->duplicate = 1;
            return false;
        }
        auto* begin = const_cast<uint8_t*>(value_begin);
        entry.value = {begin, begin + value_length};
        entry.cursor = entry.value;
        ++query->found;
        return true;
    }
    return true;
}

}  // extern "C"
