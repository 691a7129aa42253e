// Parameter dictionaries over arbitrary bytes: the walk, the look-ups, the
// multi-key query and merging into a builder, whose serialisation must walk
// again. The same bytes also go through the hexadecimal reader.

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerHex.h"
#include "CorvaneKeyStore_libs/DerItems.h"
#include "CorvaneKeyStore_libs/DerKeys.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Runs one input through the dictionary readers, then through merge and encode, and last through
// the hexadecimal reader. touch is the walk's callback for both the raw input and the encoder's
// output. Pointers returned by the look-ups must lie inside the input, since they refer to it and
// are not freed.
bool touch(const uint8_t* key, size_t keyLength, const uint8_t* value, size_t valueLength, void*) {
    // Reading the last byte of key and value exposes a length that runs too far, and volatile
    // keeps the reads from being dropped. Both lengths must be at least 1.
    volatile uint8_t a = key[keyLength - 1];
    volatile uint8_t b = value[valueLength - 1];
    (void)a;
    (void)b;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Merging prints a line for a refused member; keep the run quiet.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    const std::vector<uint8_t> der(data, data + size);
    const uint8_t* bytes = der.data();
    (void)der_dict_foreach(bytes, der.size(), touch, nullptr);

    const uint8_t* value = nullptr;
    size_t valueLength = 0;
    // A missing key is a fine outcome; only a reported hit has its whole span checked.
    if (der_dict_lookup(DER_KEY(p), &value, &valueLength, bytes, der.size()) &&
        (value < bytes || value + valueLength > bytes + der.size())) {
        std::abort();
    }
    int64_t integer = 0;
    (void)der_dict_lookup_int(DER_KEY(iter), bytes, der.size(), &integer);
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    if (der_dict_lookup_data(DER_KEY(salt), bytes, der.size(), &body, &bodyLength) &&
        (body < bytes || body + bodyLength > bytes + der.size())) {
        std::abort();
    }

    // One walk serves all three keys: the callback fills the cursor and value of the entries it
    // matches.
    der_dict_query_entry entries[3] = {{DER_KEY(p), {}, {}}, {DER_KEY(salt), {}, {}}, {DER_KEY(iter), {}, {}}};
    der_dict_query query = {3, 0, 0, entries};
    (void)der_dict_foreach(bytes, der.size(), der_dict_query_callback, &query);
    for (auto& entry : entries) {
        // An entry whose key was not met still has the null begin it started with.
        if (!entry.value.begin) continue;
        zorm_data item = {};
        (void)der_decode_data(&entry.cursor, true, &item);
        (void)der_read_integer(entry.value.begin, entry.value.end);
    }

    der_dict dict = {};
    // An input may merge successfully and add no members, in which case there is nothing to
    // serialise.
    if (der_dict_merge(&dict, bytes, der.size()) == 0 && !der_dict_is_empty(&dict)) {
        uint8_t* encoded = nullptr;
        size_t encodedLength = 0;
        if (der_dict_encode(&dict, &encoded, &encodedLength) != 0) std::abort();
        if (!der_dict_foreach(encoded, encodedLength, touch, nullptr)) std::abort();
        std::free(encoded);
    }
    // Reached after a failed merge too, so whatever was added before the failure is released here.
    der_dict_free(&dict);

    uint8_t* decoded = nullptr;
    size_t decodedLength = 0;
    if (der_hex_decode(reinterpret_cast<const char*>(bytes), der.size(), &decoded, &decodedLength) == 0) {
        // Two digits make one byte, so 6 accepted characters must give 3 bytes.
        if (decodedLength != der.size() / 2) std::abort();
        std::free(decoded);
    }
    return 0;
}
