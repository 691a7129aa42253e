/*
 * Wraps OpenSSL as C functions over raw pointers, lengths and key handles, answering with a plain
 * status, size or bool. The OpenSSL objects a call creates are held in Owned, so each early return
 * frees them. No state stays here between calls; zorm_aes_cbc_update chains through the caller's
 * context and IV instead. The AES functions all end in blocks(), which leaves a trailing partial
 * block alone, and the curve sizes all derive from zorm_ec_field_bits().
 */
#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"

#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>

namespace {

// A single deleter serves all the OpenSSL types, and the pointer type selects the overload.
// Holding a further type in Owned needs an overload here with that type's own free function.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
    void operator()(EVP_KDF* p) const { EVP_KDF_free(p); }
    void operator()(EVP_KDF_CTX* p) const { EVP_KDF_CTX_free(p); }
    // BN_clear_free zeroes the number before releasing it. Private scalars are held in
    // Owned<BIGNUM> during import and export, so a plain BN_free would leave their bytes in the
    // heap.
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
    void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// The key length is in bytes, not bits: 24 with cbc set selects AES-192-CBC. Other lengths give
// null, which oneShot turns into -1.
const EVP_CIPHER* aes(size_t keyLength, bool cbc) {
    switch (keyLength) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: return nullptr;
    }
}

// Runs the whole blocks of the input and ignores the rest: a length of 40 processes 32 bytes and
// leaves the last 8 unread. A length below 16 succeeds without touching the buffers, which may
// then be null.
int blocks(EVP_CIPHER_CTX* ctx, size_t length, const void* in, void* out) {
    const size_t n = length / 16 * 16;
    if (n == 0) return 0;
    // EVP_CipherUpdate takes its length as an int, so a larger n would change value in the cast
    // below.
    if (n > INT_MAX || !in || !out) return -1;
    int written = 0;
    // Padding must already be off. A decrypting context with padding holds back its last block
    // until a final call, which is not made here, so written would be n - 16 and the length check
    // would fail.
    if (EVP_CipherUpdate(ctx, static_cast<unsigned char*>(out), &written, static_cast<const unsigned char*>(in),
                         static_cast<int>(n)) != 1 ||
        static_cast<size_t>(written) != n) {
        return -1;
    }
    return 0;
}

// The key carries no length of its own here: it must have as many bytes as the chosen cipher
// reads, which holds because callers select the cipher from the key length through aes(). A null
// iv is right for ECB, which uses none.
int oneShot(const EVP_CIPHER* cipher, int encrypt, const uint8_t* key, const uint8_t* iv, size_t length,
            const void* in, void* out) {
    if (!cipher || !key) return -1;
    Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return -1;
    }
    return blocks(ctx.get(), length, in, out);
}

// Finds the NID of the key's curve from its group name. NID_undef, for a null key or a key without
// a known group, makes the size functions below see a field of 0.
int curveOfKey(const EVP_PKEY* key) {
    char name[80];
    size_t length = 0;
    if (!key || EVP_PKEY_get_group_name(key, name, sizeof name, &length) != 1) return NID_undef;
    int nid = OBJ_txt2nid(name);
    // The group name may be an object short name such as prime256v1 or a NIST name such as P-256.
    // OBJ_txt2nid does not know the NIST form, so that is tried second.
    if (nid == NID_undef) nid = EC_curve_nist2nid(name);
    return nid;
}

}  // namespace

extern "C" {

// Null data is accepted with length 0 and hashes as the empty message; a one-byte placeholder
// gives OpenSSL a valid pointer that it reads nothing from.
int zorm_sha256(const void* data, size_t length, uint8_t out[32]) {
    if ((!data && length) || !out) return -1;
    static const uint8_t empty = 0;
    return EVP_Digest(data ? data : &empty, length, out, nullptr, EVP_sha256(), nullptr) == 1 ? 0 : -1;
}

// An empty key and an empty message are both valid. The key length is limited because HMAC takes
// it as an int, while the data length stays a size_t.
int zorm_hmac_sha256(const void* key, size_t key_length, const void* data, size_t length, uint8_t out[32]) {
    if ((!key && key_length) || (!data && length) || !out || key_length > INT_MAX) return -1;
    static const uint8_t empty = 0;
    unsigned int written = 0;
    // The placeholder matters for the key: OpenSSL's HMAC initialisation reads a null key as a
    // request to keep the earlier one, not as an empty key.
    const unsigned char* mac =
        HMAC(EVP_sha256(), key ? key : &empty, static_cast<int>(key_length),
             static_cast<const unsigned char*>(data ? data : &empty), length, out, &written);
    return mac && written == 32 ? 0 : -1;
}

// Runs extract and expand in one derivation. HKDF can yield at most 255 hash blocks, so with
// SHA-256 an out_length above 8160 bytes makes EVP_KDF_derive fail and the answer is -1.
int zorm_hkdf_sha256(const void* salt, size_t salt_length, const void* input_key, size_t input_key_length,
                     const void* info, size_t info_length, uint8_t* out, size_t out_length) {
    if ((!salt && salt_length) || !input_key || (!info && info_length) || !out) return -1;
    Owned<EVP_KDF> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    Owned<EVP_KDF_CTX> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx) return -1;
    char digest[] = "SHA256";
    // Room for digest, key, salt, info and the end marker. Salt and info are added just when
    // non-empty, so n, not a fixed index, decides where the end marker goes.
    OSSL_PARAM params[5];
    size_t n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<void*>(input_key),
                                                    input_key_length);
    if (salt_length)
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<void*>(salt), salt_length);
    if (info_length)
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<void*>(info), info_length);
    params[n] = OSSL_PARAM_construct_end();
    return EVP_KDF_derive(ctx.get(), out, out_length, params) == 1 ? 0 : -1;
}

// The counts are checked against INT_MAX before the casts, since PKCS5_PBKDF2_HMAC takes ints; an
// iteration count of 2^32 + 1 would otherwise shrink to 1. Password and salt may be null when
// their length is 0.
int zorm_pbkdf2(const EVP_MD* digest, size_t password_length, const void* password, size_t salt_length,
                const void* salt, uint64_t iterations, size_t key_length, void* key) {
    if (!digest || (!password && password_length) || (!salt && salt_length) || !key) return -1;
    if (password_length > INT_MAX || salt_length > INT_MAX || key_length > INT_MAX) return -1;
    if (iterations < 1 || iterations > INT_MAX) return -1;
    static const char empty[1] = {0};
    return PKCS5_PBKDF2_HMAC(password ? static_cast<const char*>(password) : empty,
                             static_cast<int>(password_length),
                             static_cast<const unsigned char*>(salt ? salt : empty), static_cast<int>(salt_length),
                             static_cast<int>(iterations), digest, static_cast<int>(key_length),
                             static_cast<unsigned char*>(key)) == 1
               ? 0
               : -1;
}

// Here length goes in as the room in public_key and comes back as the bytes written, so the final
// check confirms a full 32-byte key.
int zorm_x25519_public(const uint8_t private_key[32], uint8_t public_key[32]) {
    if (!private_key || !public_key) return -1;
    Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key, 32));
    size_t length = 32;
    return key && EVP_PKEY_get_raw_public_key(key.get(), public_key, &length) == 1 && length == 32 ? 0 : -1;
}

// The result in out is the raw shared secret, with no hash or key derivation applied. On failure
// callers must not use what out holds.
int zorm_x25519(const uint8_t private_key[32], const uint8_t peer_public[32], uint8_t out[32]) {
    if (!private_key || !peer_public || !out) return -1;
    Owned<EVP_PKEY> own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key, 32));
    Owned<EVP_PKEY> peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public, 32));
    if (!own || !peer) return -1;
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    size_t length = 32;
    // OpenSSL refuses a peer key of small order, whose shared secret is all zeros.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), out, &length) != 1 || length != 32) {
        return -1;
    }
    return 0;
}

// A null iv stands for sixteen zero bytes. The caller's iv is not updated, so consecutive calls do
// not chain; zorm_aes_cbc_update does that.
int zorm_aes_cbc_one_shot(int encrypt, size_t key_length, const uint8_t* key, const uint8_t iv[16], size_t length,
                          const void* in, void* out) {
    static const uint8_t zero[16] = {};
    return oneShot(aes(key_length, true), encrypt, key, iv ? iv : zero, length, in, out);
}

int zorm_aes_ecb_one_shot(int encrypt, size_t key_length, const uint8_t* key, size_t length, const void* in,
                          void* out) {
    return oneShot(aes(key_length, false), encrypt, key, nullptr, length, in, out);
}

// Each call loads iv, runs the blocks and then stores the last ciphertext block as the next iv, so
// a long message can be fed in pieces. Pieces other than the last must be multiples of 16, because
// a partial block is dropped and not buffered.
int zorm_aes_cbc_update(int encrypt, EVP_CIPHER_CTX* context, uint8_t iv[16], size_t length, const void* in,
                        void* out) {
    if (!context || !iv) return -1;
    const size_t n = length / 16 * 16;
    if (n == 0) return 0;
    uint8_t next[16] = {};
    // Decrypting in place would lose the last ciphertext block, so keep it first.
    if (!encrypt) std::memcpy(next, static_cast<const uint8_t*>(in) + n - 16, 16);
    // A null cipher and key keep those already in the context; just the IV and the direction are
    // set.
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context, 0) != 1 || blocks(context, n, in, out) != 0) {
        return -1;
    }
    // The chaining block is always ciphertext: the input's last block when decrypting, the
    // output's when encrypting. For a length of 40, n is 32 and the block is bytes 16 to 31. A
    // failure above returns first and leaves iv unchanged.
    if (encrypt) std::memcpy(next, static_cast<const uint8_t*>(out) + n - 16, 16);
    std::memcpy(iv, next, 16);
    return 0;
}

size_t zorm_ec_field_bits(int curve) {
    Owned<EC_GROUP> group(EC_GROUP_new_by_curve_name(curve));
    return group ? static_cast<size_t>(EC_GROUP_get_degree(group.get())) : 0;
}

// Rounds bits up to bytes: P-521 gives (521 + 7) / 8 = 66, and an unknown curve gives 0.
size_t zorm_ec_field_size(int curve) {
    return (zorm_ec_field_bits(curve) + 7) / 8;
}

size_t zorm_ec_key_field_size(const EVP_PKEY* key) {
    return zorm_ec_field_size(curveOfKey(key));
}

// One format byte plus X and Y: 65 for P-256, 133 for P-521. An unknown curve gives 1, so test the
// field size to learn whether a curve is known.
size_t zorm_ec_point_length(int curve) {
    return 2 * zorm_ec_field_size(curve) + 1;
}

size_t zorm_ec_size_with_overhead(int curve) {
    return 2 * zorm_ec_field_size(curve) + 9;
}

// The length must hold the whole scalar: BN_bn2binpad pads a short one with leading zeros but
// fails on one that does not fit. The curve argument plays no part.
bool zorm_ec_export_private(int /*curve*/, const EVP_PKEY* key, size_t length, uint8_t* out) {
    if (!key || !out || length > INT_MAX) return false;
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return false;
    Owned<BIGNUM> scalar(raw);
    return BN_bn2binpad(scalar.get(), out, static_cast<int>(length)) == static_cast<int>(length);
}

// Each coordinate is padded to the full field size, so Y begins at 1 + field even when X has
// leading zeros. The outputs are set after both writes succeed, and the buffer comes from calloc,
// so the caller releases it with free.
int zorm_ec_export_public(const EVP_PKEY* key, uint8_t** out_data, size_t* out_length) {
    if (!key || !out_data || !out_length) return -17;
    const size_t field = zorm_ec_key_field_size(key);
    BIGNUM* rawX = nullptr;
    BIGNUM* rawY = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &rawX);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &rawY);
    Owned<BIGNUM> x(rawX);
    Owned<BIGNUM> y(rawY);
    if (field == 0 || field > INT_MAX / 2 || !x || !y) return -17;
    const size_t length = 2 * field + 1;
    auto* point = static_cast<uint8_t*>(std::calloc(length, 1));
    if (!point) return -17;
    point[0] = 0x04;
    if (BN_bn2binpad(x.get(), point + 1, static_cast<int>(field)) != static_cast<int>(field) ||
        BN_bn2binpad(y.get(), point + 1 + field, static_cast<int>(field)) != static_cast<int>(field)) {
        std::free(point);
        return -17;
    }
    *out_data = point;
    *out_length = length;
    return 0;
}

// Describes the key as parameters and lets OpenSSL build it. *key is written on success alone, and
// an earlier key it pointed to is not freed.
bool zorm_ec_import_key(int curve, EVP_PKEY** key, size_t public_length, const uint8_t* public_data,
                        size_t private_length, const uint8_t* private_data) {
    const char* group = OBJ_nid2sn(curve);
    if (!key || !group || !public_data || public_length == 0 || (private_length && !private_data) ||
        private_length > INT_MAX) {
        return false;
    }
    // The builder keeps pointers to what is pushed, not copies, so group, public_data and scalar
    // must all stay alive until OSSL_PARAM_BLD_to_param has run.
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    Owned<BIGNUM> scalar(private_length
                             ? BN_bin2bn(private_data, static_cast<int>(private_length), nullptr)
                             : nullptr);
    if (!builder || (private_length && !scalar) ||
        OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, public_data, public_length) != 1 ||
        (scalar && OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1)) {
        return false;
    }
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* made = nullptr;
    // The selection must match what was pushed: a key pair when there is a scalar, otherwise a
    // public key alone.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &made, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return false;
    }
    *key = made;
    return true;
}

}  // extern "C"
