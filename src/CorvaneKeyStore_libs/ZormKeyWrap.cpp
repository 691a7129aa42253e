/*
 * Wraps and unwraps keys of one to four 8-byte blocks in a 64-byte work area laid out as 16-byte
 * pairs, so that each block operation runs in place on one pair. The running integrity value A
 * travels from pair to pair: wrapping enciphers, mixes in a step counter and hands A on, and
 * unwrapping takes the same 6 * n steps backwards. The whole input is copied into the area before
 * any output is written. The 32-bit entry points lend a 64-bit length to the _ex forms and store
 * it back only on success.
 */
#include "CorvaneKeyStore_libs/ZormKeyWrap.h"

#include "CorvaneKeyStore_libs/ZormLog.h"
#include "CorvaneKeyStore_libs/ZormWipe.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kZeroIv[16] = {};
// Tied to the work areas below: four pairs of 16 bytes fill their 64 bytes exactly, so a higher
// limit needs larger areas.
constexpr uint64_t kMaxBlocks = 4;

// One AES block operation in place on a 16-byte pair: the caller's block
// function, or AES under the caller's key. A single block of CBC with a zero
// initial vector is plain AES, so ECB serves.
class BlockCipher {
public:
    explicit BlockCipher(zorm_block_fn block) : block_(block) {}
    // ctx_ is null when a block function is used or init stopped early, and freeing null does
    // nothing. Copying is deleted because two objects would free the same context.
    ~BlockCipher() { EVP_CIPHER_CTX_free(ctx_); }
    BlockCipher(const BlockCipher&) = delete;
    BlockCipher& operator=(const BlockCipher&) = delete;

    // Must succeed before apply is called. With a block function the key and its length are not
    // looked at, so a null key is accepted then.
    bool init(const uint8_t* key, size_t keyLength, bool encrypt) {
        encrypt_ = encrypt;
        if (block_) return true;
        const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                                   : keyLength == 24 ? EVP_aes_192_ecb()
                                   : keyLength == 32 ? EVP_aes_256_ecb()
                                                     : nullptr;
        if (!cipher || !key) return false;
        ctx_ = EVP_CIPHER_CTX_new();
        // Padding is off because a padded decryption holds back its last block, while apply
        // expects 16 bytes out for 16 in.
        return ctx_ && EVP_CipherInit_ex(ctx_, cipher, nullptr, key, nullptr, encrypt ? 1 : 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    }

    bool apply(uint8_t* pair) {
        if (block_) return block_(encrypt_ ? 1 : 0, kZeroIv, pair, pair, 16);
        int written = 0;
        return EVP_CipherUpdate(ctx_, pair, &written, pair, 16) == 1 && written == 16;
    }

private:
    zorm_block_fn block_;
    EVP_CIPHER_CTX* ctx_ = nullptr;
    bool encrypt_ = true;
};

// A ^= t, with t as a 64-bit big-endian number.
void xorCounter(uint8_t* a, uint64_t t) {
    // The lowest byte of t goes to a[7]. There are at most 6 * 4 = 24 steps, so in practice only
    // that byte changes.
    for (int k = 0; k < 8; ++k) a[7 - k] ^= static_cast<uint8_t>(t >> (8 * k));
}

// Pair k holds an 8-byte slot for the integrity value and the block R[k+1].
uint8_t* pair(uint8_t* area, uint64_t k) {
    return area + 16 * k;
}

}  // namespace

extern "C" {

int zorm_aes_key_wrap_ex(const uint8_t* key, size_t key_length, uint64_t initial_value, zorm_block_fn block,
                         const uint8_t* plaintext, uint64_t plaintext_length, uint8_t* wrapped,
                         uint64_t* wrapped_length) {
    // Whole 64-bit blocks only: a trailing partial block would be dropped.
    if (plaintext_length < 8 || plaintext_length > 8 * kMaxBlocks || plaintext_length % 8) return -1;
    if (!plaintext || !wrapped || !wrapped_length || *wrapped_length < plaintext_length + 8) return -1;
    BlockCipher cipher(block);
    if (!cipher.init(key, key_length, true)) return -1;

    zorm::WipedBuffer<64> area;
    const uint64_t n = plaintext_length / 8;
    for (uint64_t k = 0; k < n; ++k) std::memcpy(pair(area.data(), k) + 8, plaintext + 8 * k, 8);
    // Copied as it lies in memory, so a value with unequal bytes follows the host's byte order.
    // The other slots need no start value: each receives A before its pair is enciphered.
    std::memcpy(pair(area.data(), 0), &initial_value, 8);
    uint64_t t = 1;
    for (int j = 0; j <= 5; ++j) {
        // t runs on across the rounds: for n = 2 it is 1 and 2 in the first round and ends at 12
        // in the sixth.
        for (uint64_t i = 1; i <= n; ++i, ++t) {
            uint8_t* p = pair(area.data(), i - 1);
            if (!cipher.apply(p)) return -1;
            xorCounter(p, t);
            // Hands A to the next pair; after the last block i % n is 0, where the next round or
            // the final copy expects it. With n = 1 source and target are the same bytes, which
            // memcpy does not allow, so the copy is skipped.
            if (i % n != i - 1) std::memcpy(pair(area.data(), i % n), p, 8);
        }
    }
    std::memcpy(wrapped, pair(area.data(), 0), 8);
    for (uint64_t k = 0; k < n; ++k) std::memcpy(wrapped + 8 + 8 * k, pair(area.data(), k) + 8, 8);
    *wrapped_length = 8 * n + 8;
    return 0;
}

int zorm_aes_key_wrap(const uint8_t* key, size_t key_length, uint64_t initial_value, zorm_block_fn block,
                      const uint8_t* plaintext, uint64_t plaintext_length, uint8_t* wrapped,
                      uint32_t* wrapped_length) {
    // A null length pointer is passed on as null so that the _ex form refuses it; after the status
    // check it is known to be set.
    uint64_t length = wrapped_length ? *wrapped_length : 0;
    const int status = zorm_aes_key_wrap_ex(key, key_length, initial_value, block, plaintext, plaintext_length,
                                            wrapped, wrapped_length ? &length : nullptr);
    if (status != 0) return status;
    // Holds by the size limit, as the longest result is 40 bytes.
    REQUIRE_func(length <= std::numeric_limits<uint32_t>::max(), 171, "aeskeywrap");
    *wrapped_length = static_cast<uint32_t>(length);
    return 0;
}

int zorm_aes_key_unwrap_ex(const uint8_t* key, size_t key_length, uint64_t expected_initial_value,
                           zorm_block_fn block, const uint8_t* wrapped, uint64_t wrapped_length, uint8_t* plaintext,
                           uint64_t* plaintext_length) {
    if (wrapped_length < 16 || wrapped_length > 8 * (kMaxBlocks + 1) || wrapped_length % 8) return -1;
    if (!wrapped || !plaintext || !plaintext_length || *plaintext_length < wrapped_length - 8) return -1;
    BlockCipher cipher(block);
    if (!cipher.init(key, key_length, false)) return -1;

    zorm::WipedBuffer<64> area;
    // The first 8 bytes are the integrity value, so 24 wrapped bytes give n = 2.
    const uint64_t n = wrapped_length / 8 - 1;
    std::memcpy(pair(area.data(), 0), wrapped, 8);
    for (uint64_t k = 0; k < n; ++k) std::memcpy(pair(area.data(), k) + 8, wrapped + 8 + 8 * k, 8);
    uint64_t t = 6 * n;
    for (int j = 5; j >= 0; --j) {
        for (uint64_t i = n; i >= 1; --i, --t) {
            uint8_t* p = pair(area.data(), i - 1);
            // Fetches A from where the wrap left it. For n = 3 it moves from pair 0 to 2, then 2
            // to 1, then 1 to 0, so each round ends with A in pair 0.
            if (i % n != i - 1) std::memcpy(p, pair(area.data(), i % n), 8);
            // The counter comes off before deciphering because the wrap added it after
            // enciphering.
            xorCounter(p, t);
            if (!cipher.apply(p)) return -1;
        }
    }
    // CRYPTO_memcmp takes the same time wherever the bytes differ. Plaintext leaves the work area
    // only after a match.
    if (CRYPTO_memcmp(pair(area.data(), 0), &expected_initial_value, 8) != 0) return -1;
    for (uint64_t k = 0; k < n; ++k) std::memcpy(plaintext + 8 * k, pair(area.data(), k) + 8, 8);
    *plaintext_length = 8 * n;
    return 0;
}

int zorm_aes_key_unwrap(const uint8_t* key, size_t key_length, uint64_t expected_initial_value, zorm_block_fn block,
                        const uint8_t* wrapped, uint64_t wrapped_length, uint8_t* plaintext,
                        uint32_t* plaintext_length) {
    uint64_t length = plaintext_length ? *plaintext_length : 0;
    const int status = zorm_aes_key_unwrap_ex(key, key_length, expected_initial_value, block, wrapped,
                                              wrapped_length, plaintext, plaintext_length ? &length : nullptr);
    if (status != 0) return status;
    REQUIRE_func(length <= std::numeric_limits<uint32_t>::max(), 261, "aeskeywrap");
    *plaintext_length = static_cast<uint32_t>(length);
    return 0;
}

bool zorm_aes_key_wrapped_length(uint32_t plaintext_length, uint32_t* out) {
    // The top 15 values would overflow the sum below. 16 gives 31 & ~7 = 24, and 17 gives 32.
    if (plaintext_length > std::numeric_limits<uint32_t>::max() - 15) return false;
    if (out) *out = (plaintext_length + 15) & ~uint32_t{7};
    return true;
}

bool zorm_aes_key_wrapped_length_ex(uint64_t plaintext_length, uint64_t* out) {
    if (plaintext_length > std::numeric_limits<uint64_t>::max() - 15) return false;
    if (out) *out = (plaintext_length + 15) & ~uint64_t{7};
    return true;
}

// Length arithmetic only: 8 is accepted and gives 0, though unwrapping itself needs at least 16
// bytes.
bool zorm_aes_key_unwrapped_length(uint32_t wrapped_length, uint32_t* out) {
    if (wrapped_length < 8) return false;
    if (out) *out = wrapped_length - 8;
    return true;
}

bool zorm_aes_key_unwrapped_length_ex(uint64_t wrapped_length, uint64_t* out) {
    if (wrapped_length < 8) return false;
    if (out) *out = wrapped_length - 8;
    return true;
}

// The size is fixed, so area must point to at least 64 writable bytes.
void zorm_aes_key_wrap_clear(void* area) {
    zorm::wipe(area, 64);
}

}  // extern "C"
