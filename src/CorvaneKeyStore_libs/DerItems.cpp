/*
 * Encodes and decodes single DER items on top of readElement and writeElement. A decoder reads the
 * element at range->begin, checks its tag and size, delivers the body and only then moves begin
 * past it, so calls in a row read consecutive items and a failed call can be retried. Encoders
 * fill the range from its end downwards, so the items of a structure are written last to first.
 * Decoders that return references point into the input buffer, which must outlive them.
 */
#include "CorvaneKeyStore_libs/DerItems.h"

#include "CorvaneKeyStore_libs/DerPrimitives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

using zorm::der::Element;
using zorm::der::readElement;

namespace {

bool readAt(const der_range* range, der_tag tag, Element& e) {
    return range && readElement(range->begin, range->end, tag, e);
}

void consume(der_range* range, const Element& e) {
    range->begin = const_cast<uint8_t*>(e.end);
}

// Fixes the byte order by shifting, so the encoding is the same on any host: 0x01020304 becomes 04
// 03 02 01.
void wordBytes(uint32_t word, uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

extern "C" {

// A null item is encoded as an empty OCTET STRING, but a non-zero length with null data fails.
bool der_encode_data(der_range* range, const zorm_data* item) {
    if (!range) return false;
    const uint8_t* data = item ? item->data : nullptr;
    const uint64_t length = item ? item->length : 0;
    if (length && !data) return false;
    if (length > std::numeric_limits<size_t>::max()) return false;
    return zorm::der::writeElement(*range, zorm::der::kOctetString, data, static_cast<size_t>(length));
}

// The id must have 24 readable bytes; a null id is written as an empty OCTET STRING.
bool der_encode_id24(der_range* range, const uint8_t* id) {
    if (!range) return false;
    return zorm::der::writeElement(*range, zorm::der::kOctetString, id, id ? 24 : 0);
}

size_t der_sizeof_data(const zorm_data* item) {
    const uint64_t length = item ? item->length : 0;
    if (length > std::numeric_limits<size_t>::max()) return 0;
    return zorm::der::elementSize(static_cast<size_t>(length));
}

size_t der_sizeof_data_word(const zorm_data_word* item) {
    zorm_data data = {item ? item->data : nullptr, item ? item->length : 0};
    const size_t size = der_sizeof_data(&data);
    // Adds the word's own element, 4 bytes plus a 2-byte header. A size of 0 means overflow and is
    // passed on instead of being added to.
    return size ? size + zorm::der::elementSize(4) : 0;
}

bool der_encode_data_word(der_range* range, const zorm_data_word* record) {
    if (!range) return false;
    // Works on a copy of the range, because the word may fit while the data does not; the caller's
    // range moves only after both are written.
    der_range r = *range;
    uint8_t word[4] = {};
    if (record) wordBytes(record->word, word);
    zorm_data data = {record ? record->data : nullptr, record ? record->length : 0};
    // Backwards: the word goes last on the wire, so it is written first.
    if (!zorm::der::writeElement(r, zorm::der::kOctetString, word, 4) || !der_encode_data(&r, &data)) return false;
    *range = r;
    return true;
}

// Copies the body into a caller buffer whose capacity arrives in *length_in_out and is replaced by
// the body's length. If either pointer is null, the element is skipped without a copy and the
// length is not updated.
bool der_decode_copy(der_range* range, der_tag tag, void* destination, uint64_t* length_in_out) {
    Element e;
    if (!readAt(range, tag, e)) return false;
    if (destination && length_in_out) {
        // Only the low 32 bits of the caller's length count as capacity.
        const uint64_t capacity = static_cast<uint32_t>(*length_in_out);
        if (e.bodyLength() > capacity) return false;
        if (e.bodyLength()) std::memcpy(destination, e.body, e.bodyLength());
        *length_in_out = e.bodyLength();
    }
    consume(range, e);
    return true;
}

// By reference, item->data points into the input. Otherwise item->data and item->length describe
// the caller's buffer on entry; with null data the item is skipped and its length stays as it was.
bool der_decode_data(der_range* range, bool by_reference, zorm_data* item) {
    if (!item) return false;
    if (by_reference) {
        Element e;
        if (!readAt(range, DER_TAG_OCTET_STRING, e)) return false;
        item->data = const_cast<uint8_t*>(e.body);
        item->length = e.bodyLength();
        consume(range, e);
        return true;
    }
    uint64_t length = item->length;
    if (!der_decode_copy(range, DER_TAG_OCTET_STRING, item->data, &length)) return false;
    item->length = length;
    return true;
}

bool der_decode_data_word(der_range* range, bool by_reference, zorm_data_word* record) {
    if (!record) return false;
    Element data;
    Element word;
    // Both elements are decoded and checked before anything is stored. The word is read from
    // data.end, as the range itself has not moved yet.
    if (!readAt(range, DER_TAG_OCTET_STRING, data) ||
        !readElement(data.end, range->end, DER_TAG_OCTET_STRING, word) || word.bodyLength() > 4) {
        return false;
    }
    if (by_reference) {
        record->data = const_cast<uint8_t*>(data.body);
        record->length = data.bodyLength();
    } else if (record->data) {
        if (data.bodyLength() > static_cast<uint32_t>(record->length)) return false;
        if (data.bodyLength()) std::memcpy(record->data, data.body, data.bodyLength());
        record->length = data.bodyLength();
    }
    // Least significant byte first, as the word is stored in memory.
    uint32_t value = 0;
    // A word of fewer than 4 bytes has its missing high bytes taken as zero: 34 12 gives 0x1234,
    // and an empty body gives 0.
    for (size_t i = 0; i < word.bodyLength(); ++i) value |= static_cast<uint32_t>(word.body[i]) << (8 * i);
    record->word = value;
    consume(range, word);
    return true;
}

bool der_decode_id24(der_range* range, uint8_t* destination) {
    Element e;
    if (!readAt(range, DER_TAG_OCTET_STRING, e) || e.bodyLength() > 24) return false;
    // A body shorter than 24 bytes fills only the front of the destination; the rest keeps its
    // earlier contents.
    if (destination && e.bodyLength()) std::memcpy(destination, e.body, e.bodyLength());
    consume(range, e);
    return true;
}

bool der_decode_exact(der_range* range, der_tag tag, void* destination, size_t length) {
    Element e;
    if (!readAt(range, tag, e)) return false;
    // The length is compared only when there is a destination; with null, an element of any length
    // is skipped.
    if (destination) {
        if (e.bodyLength() != length) return false;
        if (length) std::memcpy(destination, e.body, length);
    }
    consume(range, e);
    return true;
}

bool der_decode_truncated(der_range* range, der_tag tag, void* destination, size_t capacity) {
    Element e;
    if (!readAt(range, tag, e)) return false;
    // Excess body bytes are dropped without an error, and the range still moves past the whole
    // element.
    const size_t n = std::min(e.bodyLength(), capacity);
    if (destination && n) std::memcpy(destination, e.body, n);
    consume(range, e);
    return true;
}

bool der_decode_alloc(der_range* range, der_tag tag, uint8_t** out_data, size_t* out_length) {
    Element e;
    if (!readAt(range, tag, e)) return false;
    if (out_data && out_length) {
        // Allocates at least one byte, so an empty body still gives a non-null copy. The caller
        // owns the copy and must free it.
        auto* copy = static_cast<uint8_t*>(std::calloc(std::max<size_t>(e.bodyLength(), 1), 1));
        if (!copy) return false;
        if (e.bodyLength()) std::memcpy(copy, e.body, e.bodyLength());
        *out_data = copy;
        *out_length = e.bodyLength();
    }
    consume(range, e);
    return true;
}

bool der_decode_ref(der_range* range, der_tag tag, uint32_t* out_length, const uint8_t** out_data) {
    Element e;
    // The length is reported in 32 bits, so a longer body is refused instead of being cut.
    if (!readAt(range, tag, e) || e.bodyLength() > std::numeric_limits<uint32_t>::max()) return false;
    if (out_length) *out_length = static_cast<uint32_t>(e.bodyLength());
    if (out_data) *out_data = e.body;
    consume(range, e);
    return true;
}

// Reads the body as an unsigned big-endian number. The output is set to 0 first, so it holds 0
// after a failure.
bool der_decode_uint64(der_range* range, der_tag tag, uint64_t* out_value) {
    if (out_value) *out_value = 0;
    Element e;
    if (!readAt(range, tag, e) || e.bodyLength() == 0) return false;
    const uint8_t* p = e.body;
    while (p < e.end && *p == 0) ++p;
    // Leading zeros are already skipped, so the 9-byte body 00 ff ff ff ff ff ff ff ff is accepted
    // as the largest 64-bit value.
    if (e.end - p > 8) return false;
    uint64_t value = 0;
    for (; p < e.end; ++p) value = (value << 8) | *p;
    if (out_value) *out_value = value;
    consume(range, e);
    return true;
}

bool der_decode_sequence(der_range* range) {
    Element e;
    if (!readAt(range, DER_TAG_SEQUENCE, e)) return false;
    // Steps into the element instead of over it. Whatever followed the SEQUENCE is no longer in
    // the range, so a caller needing it must keep a copy of the range.
    range->begin = const_cast<uint8_t*>(e.body);
    range->end = const_cast<uint8_t*>(e.end);
    return true;
}

// Returns 0 for anything that is not an INTEGER of 1 to 8 bytes, so a caller cannot tell that from
// an encoded zero.
int64_t der_read_integer(const uint8_t* begin, const uint8_t* end) {
    Element e;
    if (!readElement(begin, end, DER_TAG_INTEGER, e) || e.bodyLength() < 1 || e.bodyLength() > 8) return 0;
    // Starting from all ones extends the sign: the body 80 becomes 0xffffffffffffff80, which is
    // -128, while 00 80 gives 128.
    uint64_t value = (e.body[0] & 0x80) ? ~uint64_t{0} : 0;
    for (const uint8_t* p = e.body; p < e.end; ++p) value = (value << 8) | *p;
    return static_cast<int64_t>(value);
}

bool der_read_bool(const uint8_t* begin, const uint8_t* end) {
    Element e;
    // Any non-zero byte counts as true; a malformed element reads as false.
    return readElement(begin, end, DER_TAG_BOOLEAN, e) && e.bodyLength() == 1 && e.body[0] != 0;
}

size_t der_element_size(const uint8_t* begin, const uint8_t* end) {
    Element e;
    return readElement(begin, end, e) ? e.size() : 0;
}

// Compares only the first element on each side, header included, so bytes after it don't matter.
// Two undecodable inputs have size 0 and are unequal.
bool der_element_equal(const uint8_t* a_begin, const uint8_t* a_end, const uint8_t* b_begin, const uint8_t* b_end) {
    const size_t a = der_element_size(a_begin, a_end);
    return a != 0 && a == der_element_size(b_begin, b_end) && std::memcmp(a_begin, b_begin, a) == 0;
}

bool der_element_equal_key(const uint8_t* key, const uint8_t* b_begin, const uint8_t* b_end) {
    if (!key) return false;
    // Bounds the read to the 18-byte slot. The key "bc" has length byte 2 and gives 4 bytes; a
    // length byte above 16 is cut to 18, the element then fails to decode and nothing matches.
    const size_t slot = std::min<size_t>(static_cast<size_t>(key[1]) + 2, 18);
    return der_element_equal(key, key + slot, b_begin, b_end);
}

bool der_sequence_foreach(const uint8_t* der, size_t length, der_sequence_callback callback, void* context) {
    Element sequence;
    if (!der || !readElement(der, der + length, DER_TAG_SEQUENCE, sequence)) return false;
    for (const uint8_t* p = sequence.body; p < sequence.end;) {
        Element e;
        if (!readElement(p, sequence.end, e)) return false;
        // Stopping early counts as success here, unlike in der_dict_foreach, and the elements
        // after that point are not checked.
        if (callback && !callback(p, e.size(), context)) return true;
        p = e.end;
    }
    return true;
}

}  // extern "C"
