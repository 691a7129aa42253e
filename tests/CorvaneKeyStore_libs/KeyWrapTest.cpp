// AES key wrap against the RFC 3394 vectors and OpenSSL's own key wrap, its
// length rules, its integrity check and the caller-supplied block function.

#include "CorvaneKeyStore_libs/ZormKeyWrap.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace keystore_test {
namespace {

// Tests AES key wrap and unwrap in their 32-bit and 64-bit length variants, against published
// vectors, against OpenSSL and against deliberately bad input. Wrapping adds 8 bytes to the data,
// and the length argument is the output capacity on entry and the size produced on success. The
// AES step comes either from a key or from a block function passed with a null key. That block
// function reports through one global log, so the test using it resets the log before and after.
constexpr std::uint64_t kIv = ZORM_AES_KEY_WRAP_DEFAULT_IV;

// Goes through the 64-bit variant with an output of exactly the needed size, 8 bytes more than the
// plaintext. A failed wrap gives back an empty buffer, so a comparison with an expected value
// fails instead of reading leftover bytes.
Bytes wrap(const Bytes& key, const Bytes& plaintext, int* status = nullptr) {
    Bytes out(plaintext.size() + 8);
    std::uint64_t length = out.size();
    const int s = zorm_aes_key_wrap_ex(key.data(), key.size(), kIv, nullptr, plaintext.data(), plaintext.size(),
                                       out.data(), &length);
    if (status) *status = s;
    out.resize(s == 0 ? length : 0);
    return out;
}

// OpenSSL's RFC 3394 key wrap, as the peer to agree with.
Bytes opensslWrap(const Bytes& key, const Bytes& plaintext, bool encrypt) {
    // The key length picks the cipher: 16 and 24 bytes are matched by name and any other length
    // falls through to AES-256, so callers must pass 16, 24 or 32.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_wrap() : key.size() == 24 ? EVP_aes_192_wrap()
                                                                                         : EVP_aes_256_wrap();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Has to precede the init call, because OpenSSL releases that enforce this flag refuse to
    // initialise a wrap cipher without it.
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    Bytes out(plaintext.size() + 16);
    int n = 0;
    int total = 0;
    // The null initial vector makes OpenSSL use the RFC 3394 default, matching kIv. With encrypt
    // false the same code unwraps, and a failed integrity check leaves ok false, which turns the
    // result into an empty buffer.
    const bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(ctx, out.data(), &n, plaintext.data(), static_cast<int>(plaintext.size())) == 1;
    total = n;
    if (ok && EVP_CipherFinal_ex(ctx, out.data() + total, &n) == 1) total += n;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? static_cast<std::size_t>(total) : 0);
    return out;
}

TEST(KeyWrapTest, Rfc3394Vectors) {
    struct Vector {
        const char* section;
        const char* kek;
        const char* data;
        const char* wrapped;
    };
    const Vector vectors[] = {
        {"4.1", "000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
         "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"},
        {"4.3", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
         "00112233445566778899AABBCCDDEEFF", "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7"},
        {"4.6", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
         "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F",
         "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21"},
    };
    // Every vector is checked three ways: the 64-bit wrap, the 32-bit unwrap back to the data, and
    // the 32-bit wrap. Both sides pass through hex and toHex, so the upper-case literals do not
    // matter for the comparison.
    for (const auto& v : vectors) {
        const Bytes kek = hex(v.kek);
        const Bytes data = hex(v.data);
        const Bytes expected = hex(v.wrapped);
        EXPECT_EQ(toHex(wrap(kek, data)), toHex(expected)) << v.section;

        // The output has exactly the size of the data, 8 bytes less than the wrapped input, so
        // this also shows that unwrap asks for no spare room.
        Bytes out(data.size());
        std::uint32_t length = static_cast<std::uint32_t>(out.size());
        ASSERT_EQ(zorm_aes_key_unwrap(kek.data(), kek.size(), kIv, nullptr, expected.data(), expected.size(),
                                      out.data(), &length),
                  0)
            << v.section;
        EXPECT_EQ(length, data.size());
        EXPECT_EQ(out, data) << v.section;

        Bytes wrapped(expected.size());
        std::uint32_t wrappedLength = static_cast<std::uint32_t>(wrapped.size());
        ASSERT_EQ(zorm_aes_key_wrap(kek.data(), kek.size(), kIv, nullptr, data.data(), data.size(), wrapped.data(),
                                    &wrappedLength),
                  0);
        EXPECT_EQ(wrappedLength, expected.size());
        EXPECT_EQ(wrapped, expected);
    }
}

// Covers the nine combinations of key and data size with fresh random bytes. Checking both
// directions means OpenSSL must also accept our output, not merely produce the same bytes. A
// failure prints the sizes but not the random key.
TEST(KeyWrapTest, AgreesWithOpenSslForEveryKeyAndDataSize) {
    for (std::size_t keySize : {16u, 24u, 32u}) {
        for (std::size_t dataSize : {16u, 24u, 32u}) {
            Bytes key(keySize);
            Bytes data(dataSize);
            ASSERT_EQ(RAND_bytes(key.data(), static_cast<int>(key.size())), 1);
            ASSERT_EQ(RAND_bytes(data.data(), static_cast<int>(data.size())), 1);
            const Bytes ours = wrap(key, data);
            EXPECT_EQ(toHex(ours), toHex(opensslWrap(key, data, true))) << keySize << "/" << dataSize;
            EXPECT_EQ(opensslWrap(key, ours, false), data);
        }
    }
}

// A single 8-byte block is accepted here although RFC 3394 starts at two blocks, so no published
// vector covers it. The test therefore relies on the 16-byte output size and a round trip.
TEST(KeyWrapTest, OneBlockRoundTrips) {
    const Bytes key = hex("000102030405060708090A0B0C0D0E0F");
    const Bytes data = hex("0011223344556677");
    const Bytes wrapped = wrap(key, data);
    ASSERT_EQ(wrapped.size(), 16u);
    Bytes out(8);
    std::uint64_t length = 8;
    ASSERT_EQ(zorm_aes_key_unwrap_ex(key.data(), 16, kIv, nullptr, wrapped.data(), 16, out.data(), &length), 0);
    EXPECT_EQ(out, data);
}

TEST(KeyWrapTest, LengthsOutsideTheRulesAreRefused) {
    const Bytes key(32, 1);
    struct Case {
        const char* name;
        std::size_t plaintext;
        std::size_t capacity;
        std::size_t keyLength;
    };
    // Each case breaks one rule and keeps the others. The 40-byte plaintext has its full 48 bytes
    // of room, so only the 32-byte limit can refuse it, whereas 32 bytes need 40 and get 39. The
    // 20-byte key comes with valid data and capacity.
    const Case cases[] = {
        {"40-byte plaintext", 40, 48, 32}, {"7-byte plaintext", 7, 16, 32},
        {"12 bytes, not whole blocks", 12, 24, 32}, {"33 bytes", 33, 48, 32},
        {"output one byte short", 32, 39, 32}, {"20-byte key", 16, 24, 20},
    };
    for (const auto& c : cases) {
        Bytes plaintext(c.plaintext, 5);
        // One byte more than the stated capacity is allocated and filled with 0xee. A refused call
        // must leave the whole buffer and the length as they were, and the extra byte would also
        // expose a write past the end.
        Bytes out(c.capacity + 1, 0xee);
        std::uint64_t length = c.capacity;
        EXPECT_EQ(zorm_aes_key_wrap_ex(key.data(), c.keyLength, kIv, nullptr, plaintext.data(), plaintext.size(),
                                       out.data(), &length),
                  -1)
            << c.name;
        EXPECT_EQ(length, c.capacity) << c.name;
        EXPECT_EQ(out, Bytes(c.capacity + 1, 0xee)) << c.name;
    }
    Bytes plaintext(16, 1);
    // A null length pointer leaves the capacity unknown, so the call has to fail before it writes
    // anything.
    EXPECT_EQ(zorm_aes_key_wrap_ex(key.data(), 32, kIv, nullptr, plaintext.data(), 16, plaintext.data(), nullptr), -1);

    // The output has ample room, so the wrapped size alone causes the refusal. 8 bytes would leave
    // no data after the integrity block, 15, 20 and 41 are not whole blocks, and 48 would unwrap
    // to 40 bytes, over the limit.
    for (std::size_t wrappedSize : {8u, 15u, 20u, 41u, 48u}) {
        Bytes wrapped(wrappedSize, 3);
        Bytes out(64);
        std::uint64_t length = out.size();
        EXPECT_EQ(zorm_aes_key_unwrap_ex(key.data(), 32, kIv, nullptr, wrapped.data(), wrapped.size(), out.data(),
                                         &length),
                  -1)
            << wrappedSize;
    }
    // 32 bytes wrap to 40 and need 32 on the way back, so a capacity of 31 is one short.
    const Bytes wrapped = wrap(key, Bytes(32, 4));
    Bytes small(31);
    std::uint64_t smallLength = small.size();
    EXPECT_EQ(zorm_aes_key_unwrap_ex(key.data(), 32, kIv, nullptr, wrapped.data(), wrapped.size(), small.data(),
                                     &smallLength),
              -1);
}

TEST(KeyWrapTest, TamperedInputFailsAndWritesNothing) {
    const Bytes key = hex("000102030405060708090A0B0C0D0E0F");
    const Bytes data = hex("00112233445566778899AABBCCDDEEFF");
    const Bytes wrapped = wrap(key, data);
    // The wrapped key is 24 bytes, or 192 bits, and a step of 13 gives 15 flips from bit 0 to bit
    // 182. As 13 shares no factor with 8, the position within the byte keeps moving: bit 13 is bit
    // 5 of byte 1, bit 26 is bit 2 of byte 3.
    for (std::size_t bit = 0; bit < wrapped.size() * 8; bit += 13) {
        Bytes flipped = wrapped;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        Bytes out(16, 0x77);
        std::uint64_t length = out.size();
        EXPECT_EQ(zorm_aes_key_unwrap_ex(key.data(), 16, kIv, nullptr, flipped.data(), flipped.size(), out.data(),
                                         &length),
                  -1)
            << bit;
        // The integrity check must be settled before output is released, so a failed unwrap shows
        // neither partial plaintext nor a changed length.
        EXPECT_EQ(out, Bytes(16, 0x77));
        EXPECT_EQ(length, 16u);
    }
    // Untouched input under a different initial value fails too, since that value is what the
    // unwrapped integrity block is compared with.
    Bytes out(16);
    std::uint64_t length = 16;
    EXPECT_EQ(zorm_aes_key_unwrap_ex(key.data(), 16, 0x0102030405060708ull, nullptr, wrapped.data(), wrapped.size(),
                                     out.data(), &length),
              -1);
}

// A block function that is AES-128 under a fixed key, recording its calls.
struct BlockLog {
    int wraps = 0;
    int unwraps = 0;
    // Once false it stays false until the log is reset, so one bad call among many is enough to
    // fail the test.
    bool sane = true;
    // Makes the block function report failure after counting the call, to see whether the error
    // reaches the caller of wrap.
    bool fail = false;
};
// Global because the block function's signature has no context argument through which a log could
// be passed.
BlockLog blockLog;
// The bytes 00 to 0F, the same key as in RFC 3394 section 4.1, so that section's expected output
// can be reused.
const std::uint8_t kBlockKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// CBC over one block with a zero initial vector equals plain AES on that block, which is what key
// wrap needs. The function also notes whether the caller kept to the contract: zero vector, input
// and output in the same buffer, 16 bytes.
bool aesBlock(int encrypt, const std::uint8_t* iv, const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    (encrypt ? blockLog.wraps : blockLog.unwraps)++;
    const std::uint8_t zero[16] = {};
    blockLog.sane = blockLog.sane && std::memcmp(iv, zero, 16) == 0 && in == out && length == 16;
    if (blockLog.fail) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // Padding must be off. With it on, decryption would hold back the only block and n would be 0
    // instead of 16.
    const bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kBlockKey, iv, encrypt) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &n, in, 16) == 1 && n == 16;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

TEST(KeyWrapTest, BlockFunctionStandsInForTheKey) {
    blockLog = {};
    const Bytes data = hex("00112233445566778899AABBCCDDEEFF");
    Bytes wrapped(24);
    std::uint64_t length = wrapped.size();
    ASSERT_EQ(zorm_aes_key_wrap_ex(nullptr, 0, kIv, aesBlock, data.data(), data.size(), wrapped.data(), &length), 0);
    EXPECT_EQ(toHex(wrapped), toHex(hex("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5")));
    // Key wrap makes six passes over the data blocks, and 16 bytes are two blocks, so 6 times 2
    // gives 12 calls. Unwrapping takes the same number.
    EXPECT_EQ(blockLog.wraps, 12);

    Bytes out(16);
    std::uint64_t outLength = out.size();
    ASSERT_EQ(zorm_aes_key_unwrap_ex(nullptr, 0, kIv, aesBlock, wrapped.data(), wrapped.size(), out.data(),
                                     &outLength),
              0);
    EXPECT_EQ(out, data);
    EXPECT_EQ(blockLog.unwraps, 12);
    EXPECT_TRUE(blockLog.sane);

    // Set only after the successful runs. The length is renewed because it is both input and
    // output, leaving the block function as the one reason for the -1.
    blockLog.fail = true;
    length = wrapped.size();
    EXPECT_EQ(zorm_aes_key_wrap_ex(nullptr, 0, kIv, aesBlock, data.data(), data.size(), wrapped.data(), &length), -1);
    blockLog = {};
}

TEST(KeyWrapTest, LengthHelpers) {
    std::uint32_t out32 = 0;
    EXPECT_TRUE(zorm_aes_key_wrapped_length(32, &out32));
    EXPECT_EQ(out32, 40u);
    // The helper rounds up to whole blocks before adding 8: 13 becomes 16, then 24. It only does
    // arithmetic and does not apply the wrap call's own rules, which refuse partial blocks.
    EXPECT_TRUE(zorm_aes_key_wrapped_length(13, &out32));
    EXPECT_EQ(out32, 24u);
    out32 = 7;
    // 0xfffffff1 rounds up to 0xfffffff8, and 8 more is 0x100000000, one past 32 bits. The helper
    // has to report that and leave the output at 7. The 64-bit variant returns the sum, and fails
    // in the same way 14 below its own maximum.
    EXPECT_FALSE(zorm_aes_key_wrapped_length(0xfffffff1u, &out32));
    EXPECT_EQ(out32, 7u);
    std::uint64_t out64 = 0;
    EXPECT_TRUE(zorm_aes_key_wrapped_length_ex(0xfffffff1u, &out64));
    EXPECT_EQ(out64, 0x100000000ull);
    EXPECT_FALSE(zorm_aes_key_wrapped_length_ex(~std::uint64_t{0} - 14, &out64));

    EXPECT_FALSE(zorm_aes_key_unwrapped_length(4, &out32));
    EXPECT_TRUE(zorm_aes_key_unwrapped_length(40, &out32));
    EXPECT_EQ(out32, 32u);
    // 8 wrapped bytes give a length of 0 here without an error, although the unwrap call itself
    // refuses that size.
    EXPECT_TRUE(zorm_aes_key_unwrapped_length_ex(8, &out64));
    EXPECT_EQ(out64, 0u);

    std::uint8_t area[64];
    // Filled with a nonzero pattern first, so the zeros found afterwards must have been written by
    // the clear call.
    std::memset(area, 0x5a, sizeof area);
    zorm_aes_key_wrap_clear(area);
    EXPECT_EQ(Bytes(area, area + 64), Bytes(64, 0));
}

}  // namespace
}  // namespace keystore_test
