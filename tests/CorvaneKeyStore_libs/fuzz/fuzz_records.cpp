// The record decoders over arbitrary bytes: each must answer a status and
// never read past its input; a record that decodes must re-encode.

#include "CorvaneKeyStore_libs/ZormRecords.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Feeds the same bytes to each record decoder in turn, whatever the ones before it answered.
// Device state alone is taken through encode and decode again; for several others a decoded field
// or pointer is checked against its limit, and the rest just have to run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so the sanitizer sees any read past the end.
    std::vector<uint8_t> input(data, data + size);
    // Empty input reaches the decoders as a null pointer with size 0.
    const uint8_t* der = input.empty() ? nullptr : input.data();

    zorm_device_state device;
    if (zorm_device_state_decode(der, size, &device) == 0) {
        uint8_t* out = nullptr;
        uint32_t length = 0;
        if (zorm_device_state_encode(&device, true, &out, &length) != 0) std::abort();
        zorm_device_state again;
        if (zorm_device_state_decode(out, length, &again) != 0) std::abort();
        // Neither struct is cleared beforehand, so this comparison relies on the decoder setting
        // every byte of it.
        if (std::memcmp(&device, &again, sizeof device) != 0) std::abort();
        std::free(out);
    }
    zorm_keepsel_state keepsel;
    zorm_keepsel_state_decode(der, size, &keepsel);
    uint8_t a[16], b[16], c[16];
    zorm_identifier_triple_decode(der, size, a, b, c);
    zorm_blob_state blob;
    // Without its flag, cap must read as 0 and not as whatever the uninitialised struct held.
    if (zorm_blob_state_decode(der, size, &blob) == 0 && !(blob.f & ZORM_BLOB_FLAG_CAP) && blob.cap != 0) std::abort();
    zorm_remote_peer_state peer;
    if (zorm_remote_peer_state_decode(der, size, &peer) == 0 && peer.pub_length > sizeof peer.pub) std::abort();
    zorm_persona_options persona;
    zorm_persona_options_decode(der, size, &persona);
    zorm_lockrel_options lockrel;
    zorm_lockrel_options_decode(der, size, &lockrel);
    zorm_auth_items items;
    if (zorm_auth_items_decode(der, size, &items) == 0) {
        for (const auto& item : items.items)
            if (item.data && (item.data < der || item.data + item.length > der + size)) std::abort();
    }
    // The results are bounded for undecodable input too: at most 31 here and at most 30 for the
    // operation.
    if (zorm_bc_decode(der, size) > 31) std::abort();
    if (zorm_operation_decode(der, size) > 30) std::abort();
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
    bool f1, f2, f3;
    // Success may come with a null body, so the bounds are checked only when there is one.
    if (zorm_passcode_derivation_decode(&body, &bodyLength, &f1, &f2, &f3, der, size) == 0 && body &&
        (body < der || body + bodyLength > der + size))
        std::abort();
    zorm_stash_stats stats;
    zorm_stash_stats_decode(der, size, &stats);
    return 0;
}
