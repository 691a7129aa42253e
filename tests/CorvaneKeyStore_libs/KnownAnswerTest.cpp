// Known answers for the key agreement, both derivation labels, unwrapping a
// fixed input in the key-wrap and CBC forms, and the 16-bit hash. Every
// expected value was computed outside this library:
//
//   The key pairs are RFC 7748 section 6.1's: the recipient is Alice (private
//   77076d0a..., public 8520f009...), the ephemeral key is Bob's (public
//   de9edb7d...), and their X25519 secret Z is the RFC's 4a5d9d5b....
//
//   shared = SHA-256(00000001 || Z || Bob's public || Alice's public), with
//     python3 -c 'import hashlib; print(hashlib.sha256(bytes.fromhex(
//       "00000001" + Z + BOB_PUB + ALICE_PUB)).hexdigest())'
//   derived / Kerrn-derived = HKDF-SHA-256 of `shared` with an empty salt and
//     the label with its terminating zero as info, written out with Python's
//     hmac and hashlib (extract with 32 zero bytes as salt, one expand step).
//   wrapped = RFC 3394 key wrap of the 32 bytes 00 01 .. 1f, with
//     openssl enc -id-aes256-wrap -K <key> -iv A6A6A6A6A6A6A6A6 -nopad
//     (checked against RFC 3394 section 4.6 with the same command)
//   cbc = openssl enc -aes-256-cbc -K <shared> -iv 00..00 -nopad
//   hash16: python3 -c 'import hashlib; print(hashlib.sha256(bytes(16)).hexdigest())'
//     gives 374708ff..., whose first four bytes read little-endian are 0xff084737.

#include "CorvaneKeyStore_libs/ZormBits.h"
#include "CorvaneKeyStore_libs/ZormKeyAgreement.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace keystore_test {
namespace {

const Bytes kAlicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const Bytes kAlicePublic = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const Bytes kBobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const char* const kShared = "c42eb742b61d70593033ec925ffe2431b2077f6f00102b8619ce60859d951d33";
const char* const kDerived = "eed1aaedd219f4716351eb7fc9ec395d904ed2a6d699a380d22cb3778f0a7be3";
const char* const kKerrnDerived = "aa5cf942bc53c574a25dc60711a065f537071d8fa6bdb5f297f86ae4948f3a79";

Bytes counting32() {
    Bytes b(32);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

TEST(KnownAnswerTest, EcdhSharedKey) {
    Bytes shared(32);
    ASSERT_EQ(zorm_ecdh_compute_shared(kBobPublic.data(), kAlicePrivate.data(), kAlicePublic.data(), shared.data()),
              0);
    EXPECT_EQ(toHex(shared), kShared);
}

TEST(KnownAnswerTest, BothDerivationLabels) {
    const Bytes shared = hex(kShared);
    Bytes out(32);
    ASSERT_EQ(zorm_hkdf_sha256_label(shared.data(), "derived_key", sizeof "derived_key", out.data()), 0);
    EXPECT_EQ(toHex(out), kDerived);
    ASSERT_EQ(zorm_hkdf_sha256_label(shared.data(), "Kerrn derived_key", sizeof "Kerrn derived_key", out.data()), 0);
    EXPECT_EQ(toHex(out), kKerrnDerived);
}

TEST(KnownAnswerTest, UnwrappingAFixedInputInEveryForm) {
    zorm_key_ref ref = {};
    ref.type = ZORM_KEY_REF_KEY_PAIR;
    std::memcpy(ref.u.key_pair, kAlicePrivate.data(), 32);
    std::memcpy(ref.u.key_pair + 32, kAlicePublic.data(), 32);
    struct Case {
        const char* name;
        std::uint32_t options;
        const char* protectedTail;  // after the ephemeral public key
    };
    const Case cases[] = {
        {"key wrap under the shared key", 0,
         "7f7139ebf9ff2032a9b27c82c00389a6821b5b7a1bbba8cd531b19013cdf05ae54baedb5ac4a9515"},
        {"key wrap under the derived key", ZORM_WRAP_HKDF,
         "e262f9d4ea855481719a225684746724dc1fb6582740a8beb1dbd9ee0381f5525d70dc9c4911c1b3"},
        {"key wrap under the Kerrn-derived key", ZORM_WRAP_HKDF | ZORM_WRAP_KERRN_LABEL,
         "106a225e35cba19e1d22b5b174560830c16e3378c5dea26856c4746907226219ca1e9ffe301c733f"},
        {"CBC with a zero initial vector", ZORM_WRAP_CBC,
         "7bbab730dfca694f2264824d231bb039999ca9bcfe155db8e8591f029575eba8"},
    };
    for (const auto& c : cases) {
        const Bytes protectedKey = kBobPublic + hex(c.protectedTail);
        Bytes out(40);
        std::uint32_t length = static_cast<std::uint32_t>(out.size());
        ASSERT_EQ(zorm_unwrap_with_key(&ref, nullptr, c.options, protectedKey.data(), protectedKey.size(), out.data(),
                                       &length),
                  0)
            << c.name;
        EXPECT_EQ(length, 32u) << c.name;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), counting32()) << c.name;
    }
}

TEST(KnownAnswerTest, Hash16OfSixteenZeroBytes) {
    const std::uint8_t zeros[16] = {};
    EXPECT_EQ(zorm_hash16(zeros), 0xff084737u);
}

}  // namespace
}  // namespace keystore_test
