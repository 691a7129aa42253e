// Every DER item decoder over arbitrary bytes: none may read past the input,
// and a failed decode must leave its range where it was.

#include "CorvaneKeyStore_libs/DerItems.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Gives each decoder its own copy of the input and checks where the range ends up afterwards. A
// decoder may move the range it is given, so every call that takes one gets a fresh Range instead
// of sharing. The readers at the end take plain pointers and share a single copy. Output buffers
// are kept small so that long items test the capacity rules.
struct Range {
    Range(const uint8_t* data, size_t size) : bytes(data, data + size) {
        // The pointers refer to this object's own vector; a copied Range would still point into
        // the buffer of its source.
        range = {bytes.data(), bytes.data() + bytes.size()};
    }
    // On failure both ends must be unmoved. On success begin may advance, but never before the
    // buffer or beyond end.
    void check(bool ok) const {
        if (!ok && (range.begin != bytes.data() || range.end != bytes.data() + bytes.size())) std::abort();
        if (range.begin < bytes.data() || range.begin > range.end) std::abort();
    }
    std::vector<uint8_t> bytes;
    der_range range;
};

// Touches both ends of the element, which needs a size of at least 1. It returns true for the
// first 999 elements and false on the 1000th, bounding the work on long inputs.
bool countElements(const uint8_t* element, size_t size, void* context) {
    volatile uint8_t first = element[0];
    volatile uint8_t last = element[size - 1];
    (void)first;
    (void)last;
    return ++*static_cast<int*>(context) < 1000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const der_tag tags[] = {DER_TAG_OCTET_STRING, DER_TAG_INTEGER, DER_TAG_CONTEXT(0), DER_TAG_SEQUENCE};
    // The first byte doubles as tag selector and data: 6 % 4 is 2, which picks DER_TAG_CONTEXT(0).
    const der_tag tag = size ? tags[data[0] % 4] : DER_TAG_OCTET_STRING;
    {
        Range r(data, size);
        uint8_t out[16];
        // The capacity offered runs from 0 to 16, so a destination that is too small is tried as
        // well; a first byte of 18 gives 18 % 17 = 1.
        uint64_t length = size ? data[0] % (sizeof out + 1) : 0;
        r.check(der_decode_copy(&r.range, tag, out, &length));
        if (length > sizeof out) std::abort();
    }
    {
        Range r(data, size);
        zorm_data item = {};
        r.check(der_decode_data(&r.range, true, &item));
        uint8_t copy[8];
        // With false the item arrives with a buffer and its capacity, 8, in length; the length
        // that comes back may not exceed it.
        zorm_data byCopy = {copy, sizeof copy};
        Range r2(data, size);
        r2.check(der_decode_data(&r2.range, false, &byCopy));
        if (byCopy.length > sizeof copy) std::abort();
    }
    {
        Range r(data, size);
        zorm_data_word word = {};
        r.check(der_decode_data_word(&r.range, true, &word));
        uint8_t copy[8];
        zorm_data_word byCopy = {copy, sizeof copy, 0, 0};
        Range r2(data, size);
        r2.check(der_decode_data_word(&r2.range, false, &byCopy));
    }
    {
        Range r(data, size);
        uint8_t id[24];
        r.check(der_decode_id24(&r.range, id));
    }
    {
        Range r(data, size);
        uint8_t exact[16];
        r.check(der_decode_exact(&r.range, tag, exact, sizeof exact));
        Range r2(data, size);
        uint8_t truncated[5];
        r2.check(der_decode_truncated(&r2.range, tag, truncated, sizeof truncated));
    }
    {
        Range r(data, size);
        uint8_t* copy = nullptr;
        size_t length = 0;
        const bool ok = der_decode_alloc(&r.range, tag, &copy, &length);
        r.check(ok);
        if (ok) {
            // Writing to the last byte shows that the allocation is writable and really as long as
            // reported. A zero length is skipped because length - 1 would wrap.
            if (length) copy[length - 1] ^= 1;
            std::free(copy);
        }
    }
    {
        Range r(data, size);
        const uint8_t* ref = nullptr;
        uint32_t length = 0;
        const bool ok = der_decode_ref(&r.range, tag, &length, &ref);
        r.check(ok);
        if (ok && length) {
            volatile uint8_t last = ref[length - 1];
            (void)last;
        }
    }
    {
        Range r(data, size);
        uint64_t value = 0;
        r.check(der_decode_uint64(&r.range, tag, &value));
    }
    {
        Range r(data, size);
        const bool ok = der_decode_sequence(&r.range);
        // Checked by hand and only on success: the range must then stay inside the input, while
        // nothing is asked of it after a failure.
        if (ok && (r.range.begin < r.bytes.data() || r.range.end > r.bytes.data() + r.bytes.size())) std::abort();
    }
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* begin = copy.data();
    const uint8_t* end = copy.data() + copy.size();
    (void)der_read_integer(begin, end);
    (void)der_read_bool(begin, end);
    // An element's reported size may not exceed the bytes available.
    if (der_element_size(begin, end) > copy.size()) std::abort();
    (void)der_element_equal(begin, end, begin, end);
    int count = 0;
    (void)der_sequence_foreach(begin, copy.size(), countElements, &count);
    return 0;
}
