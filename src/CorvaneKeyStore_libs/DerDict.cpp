/*
 * Keeps a dictionary as a linked list of entries that are already encoded, so adding does the
 * encoding work and serialising only sorts and joins. The typed add functions work out the size of
 * their value and go through addEntry, which builds the entry and links it in front. Lookups go
 * through findEntry, which parses the stored encodings again until a key matches. Adding does not
 * look for an entry with the same key: the newest one is found first, and both are serialised.
 * Merging is the path that removes the old entry before adding.
 */
#include "CorvaneKeyStore_libs/DerDict.h"

#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/DerPrimitives.h"
#include "CorvaneKeyStore_libs/ZormLogLine.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace der = zorm::der;

namespace {

// Checks the two bytes in front of the key text, the tag and a one-byte length. The text itself is
// not read, so the caller's slot must really hold as many bytes as the length says.
bool validKey(const uint8_t* key) {
    return key && key[0] == der::kUtf8String && key[1] >= 1 && key[1] <= DER_KEY_MAX_TEXT;
}

// Tag byte, length byte and text: a key of 3 characters takes 5 bytes. Call it only after validKey
// has accepted the key.
size_t keySize(const uint8_t* key) {
    return static_cast<size_t>(key[1]) + 2;
}

// Encodes one entry: the value element (written backwards by `writeValue`,
// `valueSize` bytes), then the key, then the SEQUENCE header.
template <typename WriteValue>
int addEntry(der_dict* dict, const uint8_t* key, size_t valueSize, WriteValue writeValue) {
    // A value size of 0 means that sizing the value failed, as even an element without a body has
    // a tag and a length.
    if (!dict || !validKey(key) || valueSize == 0) return ZORM_STATUS_INVALID;
    if (valueSize > std::numeric_limits<size_t>::max() - keySize(key)) return ZORM_STATUS_INVALID;
    // With the key "ab" (4 bytes) and a boolean (3 bytes) the content is 7 bytes, and the tag and
    // length of the SEQUENCE make the total 9.
    const size_t content = keySize(key) + valueSize;
    const size_t total = der::elementSize(content);
    if (total == 0) return ZORM_STATUS_INVALID;
    auto* buffer = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!buffer) return ZORM_STATUS_NO_MEMORY;
    der_range range = {buffer, buffer + total};
    // Each write goes in front of the one before and moves range.end down. Ending exactly at the
    // start of the buffer proves that the computed sizes match what was written; otherwise the
    // entry is dropped.
    const bool written = writeValue(range) && der::writeBytes(range, key, keySize(key)) &&
                         der::writeHeader(range, der::kSequence, content) && range.end == buffer;
    if (!written) {
        zorm::wipeAndFree(buffer, total);
        return ZORM_STATUS_INVALID;
    }
    auto* entry = static_cast<der_dict_entry*>(std::calloc(1, sizeof(der_dict_entry)));
    if (!entry) {
        zorm::wipeAndFree(buffer, total);
        return ZORM_STATUS_INVALID;
    }
    entry->der = buffer;
    entry->length = total;
    // The entry is linked in only when complete, so a failed add leaves the dictionary as it was.
    entry->next = dict->first;
    dict->first = entry;
    return ZORM_STATUS_OK;
}

// The key and value elements of an entry's encoding.
struct Member {
    // These elements point into the encoding they were read from and are good only while that
    // buffer lives.
    der::Element sequence;
    der::Element key;
    der::Element value;
};

// Reads the key inside the body of the SEQUENCE, then the value from where the key ends. The key
// may have any tag here, which is why memberLess compares tags first.
bool parseMember(const uint8_t* encoding, size_t length, Member& m) {
    return der::readElement(encoding, encoding + length, der::kSequence, m.sequence) &&
           der::readElement(m.sequence.body, m.sequence.end, m.key) &&
           der::readElement(m.key.end, m.sequence.end, m.value);
}

// Key order of the wire format: tag number, then the text bytes, a prefix
// first. A member that does not parse sorts before every one that does, by
// its raw bytes, so the order stays total.
bool memberLess(const std::pair<const uint8_t*, size_t>& a, const std::pair<const uint8_t*, size_t>& b) {
    Member ma;
    Member mb;
    const bool okA = parseMember(a.first, a.second, ma);
    const bool okB = parseMember(b.first, b.second, mb);
    if (!okA || !okB) {
        // If just one of the two parses, the one that does not comes first.
        if (okA != okB) return !okA;
        return std::lexicographical_compare(a.first, a.first + a.second, b.first, b.first + b.second);
    }
    if (ma.key.tag != mb.key.tag) return ma.key.tag < mb.key.tag;
    const size_t la = ma.key.bodyLength();
    const size_t lb = mb.key.bodyLength();
    // Only the shared length is compared: "ab" and "abc" are equal over 2 bytes, and the shorter
    // length then puts "ab" first.
    const int c = std::memcmp(ma.key.body, mb.key.body, std::min(la, lb));
    if (c != 0) return c < 0;
    return la < lb;
}

// Gives the first match from the front, which is the newest entry with that key, and skips entries
// that do not parse. The member is filled in only on a match.
const der_dict_entry* findEntry(const der_dict* dict, const uint8_t* key, Member* member) {
    if (!dict || !validKey(key)) return nullptr;
    for (const der_dict_entry* e = dict->first; e; e = e->next) {
        Member m;
        if (!parseMember(e->der, e->length, m)) continue;
        if (der_element_equal_key(key, m.key.header, m.sequence.end)) {
            if (member) *member = m;
            return e;
        }
    }
    return nullptr;
}

// The encoding goes first, because wiping the entry destroys the pointer to it. The entry must
// already be out of the list.
void freeEntry(der_dict_entry* entry) {
    zorm::wipeAndFree(entry->der, entry->length);
    zorm::wipeAndFree(entry, sizeof(der_dict_entry));
}

bool mergeMember(const uint8_t* key_begin, size_t key_length, const uint8_t* value_begin, size_t value_length,
                 void* context) {
    auto* dict = static_cast<der_dict*>(context);
    der::Element key;
    if (!der::readElement(key_begin, key_begin + key_length, der::kUtf8String, key)) {
        zorm::printLine("_merge_dict_cb", 627, "bad 1");
        zorm::printLine("_merge_dict_cb", 640, "fail");
        return false;
    }
    uint8_t slot[DER_KEY_SLOT_SIZE] = {};
    // The length is checked before it is narrowed to one byte and before the copy, so the text
    // cannot run past the slot.
    if (key.bodyLength() < 1 || key.bodyLength() > DER_KEY_MAX_TEXT) {
        zorm::printLine("_merge_dict_cb", 640, "fail");
        return false;
    }
    slot[0] = der::kUtf8String;
    slot[1] = static_cast<uint8_t>(key.bodyLength());
    std::memcpy(slot + 2, key.body, key.bodyLength());
    // Removing first is what makes this a replacement, since adding alone would keep both entries.
    // Removing an absent key also returns success.
    if (der_dict_remove(dict, slot) != 0 ||
        der_dict_add_raw(dict, slot, value_begin, value_begin + value_length) != 0) {
        zorm::printLine("_merge_dict_cb", 640, "fail");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int der_dict_add_data(der_dict* dict, const uint8_t* key, const void* data, uint64_t length) {
    // The length test matters only where size_t is narrower than 64 bits; there it keeps the cast
    // below from cutting the length short.
    if (!data || length > std::numeric_limits<size_t>::max()) return ZORM_STATUS_INVALID;
    const auto n = static_cast<size_t>(length);
    return addEntry(dict, key, der::elementSize(n),
                    [&](der_range& r) { return der::writeElement(r, der::kOctetString, data, n); });
}

int der_dict_add_data_named(der_dict* dict, const char* key_text, const void* data, uint64_t length) {
    uint8_t slot[DER_KEY_SLOT_SIZE];
    if (!data || !der_key_from_text(key_text, slot)) return ZORM_STATUS_MISSING_ARGUMENT;
    const int status = der_dict_add_data(dict, slot, data, length);
    // The slot holds a copy of the key text, so it is wiped whether or not the add succeeded.
    zorm::wipe(slot, sizeof slot);
    return status;
}

int der_dict_add_bool(der_dict* dict, const uint8_t* key, bool value) {
    // DER allows only 0xff for true.
    const uint8_t body = value ? 0xff : 0x00;
    return addEntry(dict, key, der::elementSize(1),
                    [&](der_range& r) { return der::writeElement(r, der::kBoolean, &body, 1); });
}

int der_dict_add_int(der_dict* dict, const uint8_t* key, int64_t value) {
    // DER uses the fewest bytes that keep the sign: 127 fits in one, while 128 needs two, 00 80.
    return addEntry(dict, key, der::elementSize(der::signedBodySize(value)),
                    [&](der_range& r) { return der::writeSigned(r, der::kInteger, value); });
}

int der_dict_add_string(der_dict* dict, const uint8_t* key, const char* text) {
    if (!text) return ZORM_STATUS_INVALID;
    const size_t n = std::strlen(text);
    return addEntry(dict, key, der::elementSize(n),
                    [&](der_range& r) { return der::writeElement(r, der::kUtf8String, text, n); });
}

// Takes just the one element that der_element_size measures at the start of the range and copies
// it, so the caller may free its buffer afterwards.
int der_dict_add_raw(der_dict* dict, const uint8_t* key, const uint8_t* element_begin, const uint8_t* element_end) {
    const size_t size = der_element_size(element_begin, element_end);
    if (size == 0) return ZORM_STATUS_INVALID;
    return addEntry(dict, key, size, [&](der_range& r) { return der::writeBytes(r, element_begin, size); });
}

// Stores the nested dictionary as it is encoded now; later changes to it do not reach this entry.
// An empty one is refused, as der_dict_encode cannot encode it.
int der_dict_add_dict(der_dict* dict, const uint8_t* key, const der_dict* nested) {
    if (!dict || !validKey(key) || der_dict_is_empty(nested)) return ZORM_STATUS_INVALID;
    uint8_t* encoded = nullptr;
    size_t length = 0;
    const int status = der_dict_encode(nested, &encoded, &length);
    if (status != ZORM_STATUS_OK) return status;
    const int added = der_dict_add_raw(dict, key, encoded, encoded + length);
    zorm::wipeAndFree(encoded, length);
    return added;
}

int der_dict_encode(const der_dict* dict, uint8_t** out_der, size_t* out_length) {
    if (!dict || !out_der || !out_length || !dict->first) return ZORM_STATUS_INVALID;
    std::vector<std::pair<const uint8_t*, size_t>> members;
    size_t total = 0;
    for (const der_dict_entry* e = dict->first; e; e = e->next) {
        if (members.size() >= (size_t{1} << 60) - 1) return ZORM_STATUS_INVALID;
        if (e->length > std::numeric_limits<size_t>::max() - total) return ZORM_STATUS_INVALID;
        members.emplace_back(e->der, static_cast<size_t>(e->length));
        total += static_cast<size_t>(e->length);
    }
    // The sort is stable, so entries with equal keys stay in list order, the newest first.
    std::stable_sort(members.begin(), members.end(), memberLess);

    const size_t size = der::elementSize(total);
    auto* buffer = size ? static_cast<uint8_t*>(std::calloc(size, 1)) : nullptr;
    if (!buffer) {
        zorm::wipe(members.data(), members.size() * sizeof(members[0]));
        // A size of 0 means the total cannot be encoded; with any other size it was the allocation
        // that failed.
        return size ? ZORM_STATUS_NO_MEMORY : ZORM_STATUS_INVALID;
    }
    der_range range = {buffer, buffer + size};
    bool ok = true;
    // The buffer is filled from its end, so the members go in last to first: for keys "a" and "b",
    // "b" is written first and "a" then lands in front of it.
    for (auto it = members.rbegin(); ok && it != members.rend(); ++it) ok = der::writeBytes(range, it->first, it->second);
    ok = ok && der::writeHeader(range, der::kSet, total) && range.end == buffer;
    zorm::wipe(members.data(), members.size() * sizeof(members[0]));
    if (!ok) {
        zorm::wipeAndFree(buffer, size);
        return ZORM_STATUS_INVALID;
    }
    *out_der = buffer;
    *out_length = size;
    return ZORM_STATUS_OK;
}

// Frees the entries but not the der_dict itself, which is left empty and can be filled again.
int der_dict_free(der_dict* dict) {
    if (!dict) return ZORM_STATUS_INVALID;
    der_dict_entry* e = dict->first;
    dict->first = nullptr;
    while (e) {
        der_dict_entry* next = e->next;
        freeEntry(e);
        e = next;
    }
    return ZORM_STATUS_OK;
}

bool der_dict_is_empty(const der_dict* dict) {
    return !dict || !dict->first;
}

// The entry still belongs to the dictionary, and the pointer is dead once the entry is removed,
// replaced by a merge or freed.
der_dict_entry* der_dict_find(const der_dict* dict, const uint8_t* key) {
    return const_cast<der_dict_entry*>(findEntry(dict, key, nullptr));
}

// A key that is not found counts as success. Only the newest entry with the key goes, so an older
// one with the same key is what lookups find next.
int der_dict_remove(der_dict* dict, const uint8_t* key) {
    if (!dict) return ZORM_STATUS_INVALID;
    const der_dict_entry* target = findEntry(dict, key, nullptr);
    // Walking the links rather than the entries lets the first entry be unlinked like any other. A
    // null target matches nothing, as the loop stops at a null link.
    for (der_dict_entry** link = &dict->first; *link; link = &(*link)->next) {
        if (*link == target) {
            der_dict_entry* e = *link;
            *link = e->next;
            freeEntry(e);
            break;
        }
    }
    return ZORM_STATUS_OK;
}

// For 3 bytes of data this gives a length of 5 when whole and 3 otherwise. Both outputs may be
// null, which makes it a plain test for the key.
bool der_dict_get(const der_dict* dict, const uint8_t* key, bool whole, const uint8_t** out_begin,
                  size_t* out_length) {
    Member m;
    if (!findEntry(dict, key, &m)) return false;
    if (out_begin) *out_begin = whole ? m.value.header : m.value.body;
    if (out_length) *out_length = whole ? m.value.size() : m.value.bodyLength();
    return true;
}

// True says that the key was found; the value is whatever der_read_integer makes of the element.
// Without the key the output is left alone.
bool der_dict_get_int(const der_dict* dict, const uint8_t* key, int64_t* out_value) {
    Member m;
    if (!findEntry(dict, key, &m)) return false;
    if (out_value) *out_value = der_read_integer(m.value.header, m.value.end);
    return true;
}

bool der_dict_get_bool(const der_dict* dict, const uint8_t* key, bool* out_value) {
    Member m;
    if (!findEntry(dict, key, &m)) return false;
    if (out_value) *out_value = der_read_bool(m.value.header, m.value.end);
    return true;
}

int der_dict_get_named(const der_dict* dict, const char* key_text, void* destination, size_t length) {
    uint8_t slot[DER_KEY_SLOT_SIZE];
    if (!destination || !der_key_from_text(key_text, slot)) return ZORM_STATUS_INVALID;
    Member m;
    if (!findEntry(dict, slot, &m)) return ZORM_STATUS_MALFORMED;
    // The stored length must match exactly, so the destination is either filled completely or not
    // touched.
    if (m.value.bodyLength() != length) return ZORM_STATUS_LAYOUT;
    if (length) std::memcpy(destination, m.value.body, length);
    return ZORM_STATUS_OK;
}

// Members go in one by one and nothing is rolled back, so after a failure those already merged
// stay in the dictionary.
int der_dict_merge(der_dict* dict, const uint8_t* der, size_t length) {
    if (!dict) return ZORM_STATUS_MISSING_ARGUMENT;
    return der_dict_foreach(der, length, mergeMember, dict) ? ZORM_STATUS_OK : ZORM_STATUS_INVALID;
}

}  // extern "C"
