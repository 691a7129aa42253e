/*
 * Wraps and unwraps key material under a 32-byte symmetric key, a caller's block function or an
 * X25519 key pair. The two public dispatchers check the output pointers and choose a helper by the
 * type of the key reference. For a key pair, wrapping agrees on a shared key with a fresh
 * ephemeral key and puts the ephemeral public key in front of the wrapped bytes; unwrapping reads
 * it from there and derives the same key. The options choose between AES key wrap and AES-CBC and
 * must be the same in both directions.
 */
#include "CorvaneKeyStore_libs/ZormKeyAgreement.h"

#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormHexDump.h"
#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"
#include "CorvaneKeyStore_libs/platform/PlatformOps.h"

#include <algorithm>
#include <cstring>
#include <limits>

static_assert(sizeof(zorm_key_ref) == 136, "a key reference is 136 bytes");

namespace {

// The labels are passed with sizeof, so the terminating zero is part of the derivation: 12 bytes
// here and 18 for the other. Dropping it would derive different keys, and existing wrapped data
// would no longer unwrap.
constexpr char kLabel[] = "derived_key";
constexpr char kKerrnLabel[] = "Kerrn derived_key";
// Shared by the CBC wrap and unwrap paths, so no IV is stored with the output and 32 bytes of
// input take exactly 32 bytes.
constexpr uint8_t kZeroIv[16] = {};
constexpr const char* kSource = "shared_crypto";

// SHA-256 over 00 00 00 01, Z, the ephemeral public key and the recipient's
// public key: what both sides of the agreement compute.
int condense(const uint8_t z[32], const uint8_t ephemeralPublic[32], const uint8_t recipientPublic[32],
             uint8_t out[32]) {
    // 4 + 3 * 32 = 100 bytes. Only the last byte of the four-byte counter is set, so the first
    // three have to start out as zero.
    zorm::WipedBuffer<100> input;
    input.data()[3] = 1;
    std::memcpy(input.data() + 4, z, 32);
    // The ephemeral key comes before the recipient's on both sides. Swapping them on one side
    // would give the two sides different keys.
    std::memcpy(input.data() + 36, ephemeralPublic, 32);
    std::memcpy(input.data() + 68, recipientPublic, 32);
    return zorm_sha256(input.data(), input.size(), out);
}

// The wrapping key: the key itself, or with ZORM_WRAP_HKDF its derivation
// under the chosen label.
int wrappingKey(const uint8_t key[32], uint32_t options, uint8_t out[32]) {
    // Without the HKDF option the label option has no effect.
    if (!(options & ZORM_WRAP_HKDF)) {
        std::memcpy(out, key, 32);
        return 0;
    }
    if (options & ZORM_WRAP_KERRN_LABEL) return zorm_hkdf_sha256_label(key, kKerrnLabel, sizeof kKerrnLabel, out);
    return zorm_hkdf_sha256_label(key, kLabel, sizeof kLabel, out);
}

// Output is the 32-byte ephemeral public key followed by the protected key: 32 + 32 = 64 bytes for
// CBC, or 32 + 40 = 72 for key wrap, which adds 8 bytes. *outLength is the capacity on entry and
// changes only on success.
int wrapForKeyPair(const zorm_key_ref* ref, zorm_block_fn block, uint32_t options, const uint8_t* plaintext,
                   size_t plaintextLength, uint8_t* out, uint32_t* outLength) {
    const uint32_t produced = (options & ZORM_WRAP_CBC) ? 64 : 72;
    // A block function cannot be combined with a key agreement, and only 32-byte keys are
    // accepted.
    if (block || !plaintext || plaintextLength != 32 || *outLength < produced) return ZORM_STATUS_INVALID;
    zorm::Wiped<zorm_ecdh_record> record;
    if (ref->type == ZORM_KEY_REF_KEY_PAIR) {
        // The public half of the pair starts at byte 32. Wrapping needs nothing from the private
        // half.
        if (zorm_ecdh_generate_shared(ref->u.key_pair + 32, &record.value) != 0) return ZORM_STATUS_INVALID;
    } else {
        // The agreement was made beforehand, so each wrap with this reference reuses its ephemeral
        // public key and shared key.
        record.value = ref->u.agreement;
    }
    // Refused before anything is written to out.
    if (options & ZORM_WRAP_NO_KEY_PAIR) return ZORM_STATUS_INVALID;
    std::memcpy(out, record.value.ephemeral_public, 32);
    if (options & ZORM_WRAP_CBC) {
        // CBC uses the shared key directly; the HKDF options apply to key wrap only.
        // unwrapForKeyPair does the same.
        REQUIRE_func(zorm_aes_cbc_one_shot(1, 32, record.value.shared_key, kZeroIv, 32, plaintext, out + 32) == 0,
                     166, kSource);
    } else {
        zorm::WipedBuffer<32> key;
        // Room left after the public key: 72 - 32. The call also writes the produced length here,
        // so the caller's length is set separately from produced.
        uint32_t length = 40;
        if (wrappingKey(record.value.shared_key, options, key.data()) != 0 ||
            zorm_aes_key_wrap(key.data(), 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr, plaintext, 32, out + 32,
                              &length) != 0) {
            return ZORM_STATUS_INVALID;
        }
    }
    *outLength = produced;
    return ZORM_STATUS_OK;
}

int wrapSymmetric(const zorm_key_ref* ref, zorm_block_fn block, uint32_t options, const uint8_t* plaintext,
                  size_t plaintextLength, uint8_t* out, uint32_t* outLength) {
    // A block function takes precedence over the CBC option and always means key wrap. It also
    // replaces the key, so the reference and the HKDF options are not looked at.
    if (block || !(options & ZORM_WRAP_CBC)) {
        uint32_t produced = 0;
        // The range check has to come first: the cast would otherwise cut a longer length down to
        // a small one that might pass.
        if (plaintextLength > std::numeric_limits<uint32_t>::max() ||
            !zorm_aes_key_wrapped_length(static_cast<uint32_t>(plaintextLength), &produced)) {
            return ZORM_STATUS_MISSING_ARGUMENT;
        }
        if (*outLength < produced) return ZORM_STATUS_INVALID;
        uint32_t length = *outLength;
        int status;
        if (block) {
            status = zorm_aes_key_wrap(nullptr, 0, ZORM_AES_KEY_WRAP_DEFAULT_IV, block, plaintext, plaintextLength, out,
                                       &length);
        } else {
            if (!ref) return ZORM_STATUS_INVALID;
            zorm::WipedBuffer<32> key;
            if (wrappingKey(ref->u.symmetric.key, options, key.data()) != 0) return ZORM_STATUS_INVALID;
            status = zorm_aes_key_wrap(key.data(), 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr, plaintext,
                                       plaintextLength, out, &length);
        }
        if (status != 0) return ZORM_STATUS_INVALID;
        *outLength = length;
        return ZORM_STATUS_OK;
    }
    // CBC adds no padding, so the input must be whole 16-byte blocks: 48 bytes give 48, and 20 are
    // refused. A null plaintext is accepted only with length 0. The capacity check also guarantees
    // that the length fits the 32-bit result.
    if (!ref || plaintextLength % 16 || *outLength < plaintextLength || (!plaintext && plaintextLength))
        return ZORM_STATUS_INVALID;
    REQUIRE_func(zorm_aes_cbc_one_shot(1, 32, ref->u.symmetric.key, kZeroIv, plaintextLength, plaintext, out) == 0,
                 121, kSource);
    *outLength = static_cast<uint32_t>(plaintextLength);
    return ZORM_STATUS_OK;
}

// Reverses wrapForKeyPair: the first 32 bytes are the ephemeral public key and the rest is the
// protected key. The exact length must match the mode, 64 for CBC or 72 for key wrap, and the
// result is 32 bytes.
int unwrapForKeyPair(const zorm_key_ref* ref, uint32_t options, const uint8_t* protectedKey, size_t length,
                     uint8_t* out, uint32_t* outLength) {
    if (*outLength < 32) return ZORM_STATUS_MISSING_ARGUMENT;
    zorm::WipedBuffer<32> shared;
    if (options & ZORM_WRAP_CBC) {
        if (length != 64) return ZORM_STATUS_MISSING_ARGUMENT;
        if (zorm_ecdh_compute_shared_with_pair(protectedKey, ref->u.key_pair, shared.data()) != 0)
            return ZORM_STATUS_INVALID;
        REQUIRE_func(zorm_aes_cbc_one_shot(0, 32, shared.data(), kZeroIv, 32, protectedKey + 32, out) == 0, 296,
                     kSource);
        *outLength = 32;
        return ZORM_STATUS_OK;
    }
    if (length != 72) return ZORM_STATUS_MISSING_ARGUMENT;
    if (options & ZORM_WRAP_NO_KEY_PAIR) return ZORM_STATUS_INVALID;
    zorm::WipedBuffer<32> key;
    if (zorm_ecdh_compute_shared_with_pair(protectedKey, ref->u.key_pair, shared.data()) != 0 ||
        wrappingKey(shared.data(), options, key.data()) != 0) {
        return ZORM_STATUS_INVALID;
    }
    uint32_t produced = 32;
    if (zorm_aes_key_unwrap(key.data(), 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr, protectedKey + 32, 40, out,
                            &produced) != 0) {
        // Key wrap verifies a check value as it unwraps, so a wrong key or altered bytes end up
        // here, with a status of their own that differs from a failed agreement.
        return ZORM_STATUS_LAYOUT;
    }
    *outLength = produced;
    return ZORM_STATUS_OK;
}

int unwrapSymmetric(const zorm_key_ref* ref, zorm_block_fn block, uint32_t options, const uint8_t* protectedKey,
                    size_t length, uint8_t* out, uint32_t* outLength) {
    // Limits the result to 32 bytes in both modes: key wrap yields 40 - 8, and the largest
    // multiple of 16 within 40 is 32.
    if (length > 40) return ZORM_STATUS_LAYOUT;
    if (!block && (options & ZORM_WRAP_CBC)) {
        if (!ref) return ZORM_STATUS_INVALID;
        if (length % 16 || *outLength < length) return ZORM_STATUS_MISSING_ARGUMENT;
        REQUIRE_func(zorm_aes_cbc_one_shot(0, 32, ref->u.symmetric.key, kZeroIv, length, protectedKey, out) == 0, 273,
                     kSource);
        *outLength = static_cast<uint32_t>(length);
        return ZORM_STATUS_OK;
    }
    // The test against 8 must come first, since length - 8 is unsigned and would wrap around to a
    // huge value. A 40-byte input needs room for 32.
    if (length < 8 || *outLength < length - 8) return ZORM_STATUS_MISSING_ARGUMENT;
    uint32_t produced = *outLength;
    int status;
    if (block) {
        status = zorm_aes_key_unwrap(nullptr, 0, ZORM_AES_KEY_WRAP_DEFAULT_IV, block, protectedKey, length, out,
                                     &produced);
    } else {
        if (!ref) return ZORM_STATUS_INVALID;
        zorm::WipedBuffer<32> key;
        if (wrappingKey(ref->u.symmetric.key, options, key.data()) != 0) return ZORM_STATUS_INVALID;
        status = zorm_aes_key_unwrap(key.data(), 32, ZORM_AES_KEY_WRAP_DEFAULT_IV, nullptr, protectedKey, length, out,
                                     &produced);
    }
    if (status != 0) return ZORM_STATUS_LAYOUT;
    *outLength = produced;
    return ZORM_STATUS_OK;
}

}  // namespace

extern "C" {

// Makes the sender's side of an agreement. The ephemeral private key stays in this function and is
// not part of the record, so afterwards only the recipient's private key can lead to the same
// shared key.
int zorm_ecdh_generate_shared(const uint8_t recipient_public[32], zorm_ecdh_record* out_record) {
    if (!recipient_public || !out_record) return ZORM_STATUS_INVALID;
    zorm::WipedBuffer<32> ephemeral;
    zorm::WipedBuffer<32> z;
    zorm_platform_random_bytes(ephemeral.data(), ephemeral.size());
    // Written to the record first because condense() hashes it from there. If a later step fails,
    // the record is already partly filled and must not be used.
    REQUIRE_func(zorm_x25519_public(ephemeral.data(), out_record->ephemeral_public) == 0, 58, kSource);
    if (zorm_x25519(ephemeral.data(), recipient_public, z.data()) != 0) return ZORM_STATUS_INVALID;
    return condense(z.data(), out_record->ephemeral_public, recipient_public, out_record->shared_key) == 0
               ? ZORM_STATUS_OK
               : ZORM_STATUS_INVALID;
}

int zorm_ecdh_compute_shared(const uint8_t ephemeral_public[32], const uint8_t own_private[32],
                             const uint8_t own_public[32], uint8_t out_shared_key[32]) {
    if (!ephemeral_public || !own_private || !own_public || !out_shared_key) return ZORM_STATUS_INVALID;
    zorm::WipedBuffer<32> z;
    // The own private key with the ephemeral public key gives the same Z as the sender's ephemeral
    // private key with the recipient's public key, so the two hashes match.
    if (zorm_x25519(own_private, ephemeral_public, z.data()) != 0) return ZORM_STATUS_INVALID;
    return condense(z.data(), ephemeral_public, own_public, out_shared_key) == 0 ? ZORM_STATUS_OK
                                                                                : ZORM_STATUS_INVALID;
}

int zorm_ecdh_compute_shared_with_pair(const uint8_t ephemeral_public[32], const uint8_t key_pair[64],
                                       uint8_t out_shared_key[32]) {
    if (!key_pair) return ZORM_STATUS_INVALID;
    // A pair is laid out as the private key in bytes 0 to 31 and the public key in bytes 32 to 63.
    return zorm_ecdh_compute_shared(ephemeral_public, key_pair, key_pair + 32, out_shared_key);
}

int zorm_hkdf_sha256_label(const uint8_t input_key[32], const char* label, size_t label_length, uint8_t out[32]) {
    // No salt is used, so the input key and the label bytes alone determine the output.
    return zorm_hkdf_sha256(nullptr, 0, input_key, 32, label, label_length, out, 32) == 0 ? ZORM_STATUS_OK
                                                                                          : ZORM_STATUS_INVALID;
}

int zorm_wrap_to_key(const zorm_key_ref* key_ref, zorm_block_fn block, uint32_t options, const uint8_t* plaintext,
                     size_t plaintext_length, uint8_t* out, uint32_t* out_length) {
    if (!out || !out_length) return ZORM_STATUS_INVALID;
    // Without a reference the call counts as symmetric, which lets a caller pass only a block
    // function. With neither of them, the symmetric helper fails.
    const uint32_t type = key_ref ? key_ref->type : ZORM_KEY_REF_SYMMETRIC;
    switch (type) {
    case ZORM_KEY_REF_KEY_PAIR:
    case ZORM_KEY_REF_AGREEMENT:
        return wrapForKeyPair(key_ref, block, options, plaintext, plaintext_length, out, out_length);
    case ZORM_KEY_REF_SYMMETRIC:
        return wrapSymmetric(key_ref, block, options, plaintext, plaintext_length, out, out_length);
    default:
        return ZORM_STATUS_INVALID;
    }
}

int zorm_unwrap_with_key(const zorm_key_ref* key_ref, zorm_block_fn block, uint32_t options,
                         const uint8_t* protected_key, size_t protected_length, uint8_t* out, uint32_t* out_length) {
    if (!protected_key || protected_length == 0 || !out || !out_length) return ZORM_STATUS_INVALID;
    // Same default as for wrapping, but an agreement reference is not accepted here and falls
    // through to the invalid status.
    const uint32_t type = key_ref ? key_ref->type : ZORM_KEY_REF_SYMMETRIC;
    switch (type) {
    case ZORM_KEY_REF_KEY_PAIR:
        return unwrapForKeyPair(key_ref, options, protected_key, protected_length, out, out_length);
    case ZORM_KEY_REF_SYMMETRIC:
        return unwrapSymmetric(key_ref, block, options, protected_key, protected_length, out, out_length);
    default:
        return ZORM_STATUS_INVALID;
    }
}

uint32_t zorm_unwrap_with_key_pair(const uint8_t key_pair[64], const uint8_t* protected_key, size_t protected_length,
                                   uint8_t* out, uint64_t* out_length) {
    if (!key_pair || !out_length) return zorm_status_to_result(ZORM_STATUS_INVALID);
    zorm::Wiped<zorm_key_ref> ref;
    ref.value.type = ZORM_KEY_REF_KEY_PAIR;
    std::memcpy(ref.value.u.key_pair, key_pair, 64);
    // Clamped rather than cut: a capacity of 0x100000000 would become 0 in a plain cast and be
    // refused, whereas here it becomes 0xffffffff.
    uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(*out_length, std::numeric_limits<uint32_t>::max()));
    // Options 0 mean key wrap with the shared key used directly, so the input must be 72 bytes and
    // the result is 32.
    const int status = zorm_unwrap_with_key(&ref.value, nullptr, 0, protected_key, protected_length, out, &length);
    if (status == ZORM_STATUS_OK) *out_length = length;
    return zorm_status_to_result(status);
}

int zorm_key_fingerprint(const uint8_t* data, size_t length, uint8_t* out, size_t out_length) {
    if (out_length != 3 || !out || (!data && length)) return ZORM_STATUS_INVALID;
    uint8_t message[16];
    std::memset(message, 0x01, sizeof message);
    zorm::WipedBuffer<32> mac;
    // Uses only the first half of the data, 32 bytes of a 64-byte input, together with sixteen
    // 0x01 bytes. The first three bytes of the MAC become the fingerprint.
    if (zorm_hmac_sha256(data, length / 2, message, sizeof message, mac.data()) != 0) return ZORM_STATUS_INVALID;
    std::memcpy(out, mac.data(), 3);
    return ZORM_STATUS_OK;
}

void zorm_dump_key_fingerprint(const char* label, const uint8_t* data, size_t length) {
    uint8_t fingerprint[3];
    // When no fingerprint can be made, nothing is printed. Otherwise the three bytes fit on one
    // line, with the range [0000,0003) after the label.
    if (zorm_key_fingerprint(data, length, fingerprint, sizeof fingerprint) == 0)
        dump_bytes_internal(label, fingerprint, sizeof fingerprint);
}

}  // extern "C"
