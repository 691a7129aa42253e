// The primitive adapters against published vectors: RFC 7748 (X25519),
// RFC 5869 (HKDF-SHA-256), RFC 4231 (HMAC-SHA-256), RFC 7914 (PBKDF2).

#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstdlib>

namespace keystore_test {
namespace {

// Feeds fixed inputs to the hash, MAC, key-derivation, cipher and curve adapters and compares what
// they write with known answers or with a second route to the same bytes. Each test sizes its own
// output buffers, passes raw pointers with lengths, and checks the status before it trusts the
// contents. Success is spelled in two ways: most adapters return 0, while the private-key export
// and the key import return true. The generated curve key has no known answer, so it is checked by
// exporting, importing and exporting again.
Bytes repeat(std::uint8_t byte, std::size_t n) {
    return Bytes(n, byte);
}

// Both ends are included, so counting(0xb0, 0xff) gives 80 bytes. The counter is wider than a byte
// because a std::uint8_t would wrap from 0xff to 0, and a loop up to 0xff would not end.
Bytes counting(std::uint8_t from, std::uint8_t to) {
    Bytes out;
    for (unsigned v = from; v <= to; ++v) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(CryptoVectorsTest, X25519Rfc7748Section6_1) {
    const Bytes alicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const Bytes alicePublic = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const Bytes bobPrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const Bytes bobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const Bytes shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

    Bytes out(32);
    ASSERT_EQ(zorm_x25519_public(alicePrivate.data(), out.data()), 0);
    EXPECT_EQ(out, alicePublic);
    ASSERT_EQ(zorm_x25519_public(bobPrivate.data(), out.data()), 0);
    EXPECT_EQ(out, bobPublic);
    // Each side combines its own private key with the other's public key. Both calls must give the
    // same secret, which also catches swapped private and public arguments.
    ASSERT_EQ(zorm_x25519(alicePrivate.data(), bobPublic.data(), out.data()), 0);
    EXPECT_EQ(out, shared);
    ASSERT_EQ(zorm_x25519(bobPrivate.data(), alicePublic.data(), out.data()), 0);
    EXPECT_EQ(out, shared);
    // A peer key of small order gives an all-zero secret, which is refused.
    EXPECT_EQ(zorm_x25519(alicePrivate.data(), Bytes(32, 0).data(), out.data()), -1);
}

TEST(CryptoVectorsTest, HkdfSha256Rfc5869) {
    struct Case {
        const char* name;
        Bytes ikm, salt, info;
        // Hexadecimal text whose length also sets how many bytes are requested: 84 digits in A.1
        // ask for 42 bytes, 164 in A.2 for 82, which takes three 32-byte HMAC blocks.
        const char* okm;
    };
    const Case cases[] = {
        {"A.1", repeat(0x0b, 22), counting(0x00, 0x0c), counting(0xf0, 0xf9),
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"A.2", counting(0x00, 0x4f), counting(0x60, 0xaf), counting(0xb0, 0xff),
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da32756"
         "00c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"A.3", repeat(0x0b, 22), {}, {},
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        const Bytes expected = hex(c.okm);
        Bytes out(expected.size());
        // The salt goes before the input key, the reverse of the field order in Case. In A.3 salt
        // and info are empty vectors, whose data() may be null, so the adapter has to accept a
        // null pointer with length 0.
        ASSERT_EQ(zorm_hkdf_sha256(c.salt.data(), c.salt.size(), c.ikm.data(), c.ikm.size(), c.info.data(),
                                   c.info.size(), out.data(), out.size()),
                  0)
            << c.name;
        EXPECT_EQ(toHex(out), toHex(expected)) << c.name;
    }
}

TEST(CryptoVectorsTest, HmacSha256Rfc4231) {
    // 131 bytes exceed the 64-byte block of SHA-256, so HMAC must hash this key before using it.
    const Bytes bigKey = repeat(0xaa, 131);
    struct Case {
        int number;
        Bytes key, data;
        const char* mac;  // test 5 compares the first 128 bits only
    };
    const Case cases[] = {
        {1, repeat(0x0b, 20), text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {2, text("Jefe"), text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {3, repeat(0xaa, 20), repeat(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {4, counting(0x01, 0x19), repeat(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {5, repeat(0x0c, 20), text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {6, bigKey, text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {7, bigKey,
         text("This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
              "be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        Bytes out(32);
        ASSERT_EQ(zorm_hmac_sha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out.data()), 0);
        // The expected text decides how much is compared. The adapter writes all 32 bytes in every
        // case, and for test 5 only the first 32 hex digits, or 16 bytes, are checked.
        const std::string expected = c.mac;
        EXPECT_EQ(toHex(out).substr(0, expected.size()), expected) << "test case " << c.number;
    }
}

TEST(CryptoVectorsTest, Sha256AndPbkdf2) {
    Bytes digest(32);
    // The length 3 leaves out the terminating zero of the literal.
    ASSERT_EQ(zorm_sha256("abc", 3, digest.data()), 0);
    EXPECT_EQ(toHex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // RFC 7914 section 11, first PBKDF2-HMAC-SHA256 case.
    Bytes key(64);
    // 64 bytes of output need two SHA-256 blocks, so the derivation's block counter is exercised
    // as well as its first block.
    ASSERT_EQ(zorm_pbkdf2(EVP_sha256(), 6, "passwd", 4, "salt", 1, key.size(), key.data()), 0);
    EXPECT_EQ(toHex(key),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b8"
              "45b1e30bd509112041d3a19783");
    // Iteration counts outside the accepted range are refused: first zero, then 0x80000000, which
    // is one more than a signed 32-bit int can hold.
    EXPECT_EQ(zorm_pbkdf2(EVP_sha256(), 6, "passwd", 4, "salt", 0, 32, key.data()), -1);
    EXPECT_EQ(zorm_pbkdf2(EVP_sha256(), 6, "passwd", 4, "salt", 0x80000000ull, 32, key.data()), -1);
}

TEST(CryptoVectorsTest, AesModesAgreeWithEachOther) {
    const Bytes key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes plain = hex("00112233445566778899aabbccddeeff0123456789abcdef0123456789abcdef");
    Bytes ecb(32);
    Bytes cbc(32);
    ASSERT_EQ(zorm_aes_ecb_one_shot(1, 32, key.data(), 32, plain.data(), ecb.data()), 0);
    // FIPS-197 C.3: AES-256 of 00112233..ff under 000102..1f.
    EXPECT_EQ(toHex(ecb).substr(0, 32), "8ea2b7ca516745bfeafc49904b496089");
    // A null IV has to act as sixteen zero bytes. CBC encrypts the first block XORed with the IV,
    // so only a zero IV makes that block equal to the ECB one.
    ASSERT_EQ(zorm_aes_cbc_one_shot(1, 32, key.data(), nullptr, 32, plain.data(), cbc.data()), 0);
    // The comparison stops after 16 bytes because CBC mixes the first ciphertext block into the
    // second, where the two modes part.
    EXPECT_EQ(Bytes(cbc.begin(), cbc.begin() + 16), Bytes(ecb.begin(), ecb.begin() + 16));
    Bytes back(32);
    ASSERT_EQ(zorm_aes_cbc_one_shot(0, 32, key.data(), nullptr, 32, cbc.data(), back.data()), 0);
    EXPECT_EQ(back, plain);
    // 20 bytes is no AES key length; only 16, 24 and 32 are.
    EXPECT_EQ(zorm_aes_cbc_one_shot(1, 20, key.data(), nullptr, 32, plain.data(), cbc.data()), -1);

    // Two chained updates give the one-shot result.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), nullptr, 1), 1);
    // Starts at zero to match the null IV of the one-shot call, or the final comparison would
    // fail.
    std::uint8_t iv[16] = {};
    Bytes chained(32);
    ASSERT_EQ(zorm_aes_cbc_update(1, ctx, iv, 16, plain.data(), chained.data()), 0);
    // The second half must be chained to the first ciphertext block. If the state were lost
    // between the calls, only the last 16 bytes would differ from the one-shot result.
    ASSERT_EQ(zorm_aes_cbc_update(1, ctx, iv, 16, plain.data() + 16, chained.data() + 16), 0);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(chained, cbc);
}

TEST(CryptoVectorsTest, EllipticCurveKeysImportAndExport) {
    EXPECT_EQ(zorm_ec_field_bits(NID_X9_62_prime256v1), 256u);
    // 521 bits do not fill whole bytes, so the size is rounded up: 65 bytes hold 520 bits and the
    // last bit needs a 66th.
    EXPECT_EQ(zorm_ec_field_size(NID_secp521r1), 66u);
    // An uncompressed point is one marker byte and two 32-byte coordinates, 1 + 2 * 32 = 65. The
    // size with overhead below is 8 more.
    EXPECT_EQ(zorm_ec_point_length(NID_X9_62_prime256v1), 65u);
    EXPECT_EQ(zorm_ec_size_with_overhead(NID_X9_62_prime256v1), 73u);

    EVP_PKEY* generated = EVP_EC_gen("P-256");
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(zorm_ec_key_field_size(generated), 32u);
    std::uint8_t* point = nullptr;
    std::size_t pointLength = 0;
    // The export hands over a buffer that the caller releases with std::free, unlike the private
    // export below, which fills a buffer the caller supplies.
    ASSERT_EQ(zorm_ec_export_public(generated, &point, &pointLength), 0);
    ASSERT_EQ(pointLength, 65u);
    EXPECT_EQ(point[0], 0x04);
    Bytes scalar(32);
    ASSERT_TRUE(zorm_ec_export_private(NID_X9_62_prime256v1, generated, scalar.size(), scalar.data()));

    EVP_PKEY* imported = nullptr;
    ASSERT_TRUE(zorm_ec_import_key(NID_X9_62_prime256v1, &imported, pointLength, point, scalar.size(), scalar.data()));
    // EVP_PKEY_eq returns 1 for a match and 0 or a negative value otherwise, so a plain truth test
    // would let errors pass.
    EXPECT_EQ(EVP_PKEY_eq(generated, imported), 1);
    std::uint8_t* again = nullptr;
    std::size_t againLength = 0;
    ASSERT_EQ(zorm_ec_export_public(imported, &again, &againLength), 0);
    EXPECT_EQ(Bytes(again, again + againLength), Bytes(point, point + pointLength));
    std::free(again);
    std::free(point);
    EVP_PKEY_free(imported);
    EVP_PKEY_free(generated);
}

}  // namespace
}  // namespace keystore_test
