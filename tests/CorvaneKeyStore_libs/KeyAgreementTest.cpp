// Protecting a 32-byte key for a key pair or under a symmetric key, and
// getting it back, with every option; the fingerprint of a key.

#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormKeyAgreement.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "InternalBuild.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace keystore_test {
namespace {

Bytes random(std::size_t n) {
    Bytes b(n);
    RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

// A Curve25519 key pair: private key, then public key.
Bytes keyPair() {
    Bytes pair = random(32);
    pair.resize(64);
    // The resize keeps the private key in bytes 0 to 31 and makes room at 32 to 63, which this
    // call fills in place. EXPECT is used because ASSERT cannot leave a function that returns a
    // value.
    EXPECT_EQ(zorm_x25519_public(pair.data(), pair.data() + 32), 0);
    return pair;
}

// Copies all 64 bytes, so pair must be that long; the reference does not depend on it afterwards.
zorm_key_ref pairRef(const Bytes& pair) {
    zorm_key_ref ref = {};
    ref.type = ZORM_KEY_REF_KEY_PAIR;
    std::memcpy(ref.u.key_pair, pair.data(), 64);
    return ref;
}

// Exactly 32 bytes are copied, so a shorter key would be read past its end.
zorm_key_ref symmetricRef(const Bytes& key) {
    zorm_key_ref ref = {};
    ref.type = ZORM_KEY_REF_SYMMETRIC;
    std::memcpy(ref.u.symmetric.key, key.data(), 32);
    return ref;
}

TEST(KeyAgreementTest, BothSidesDeriveTheSameSharedKey) {
    const Bytes pair = keyPair();
    zorm_ecdh_record record = {};
    // The sender needs only the public half, which starts at byte 32. The record keeps the
    // ephemeral public key that the recipient needs to reach the same result.
    ASSERT_EQ(zorm_ecdh_generate_shared(pair.data() + 32, &record), 0);
    Bytes recipient(32);
    ASSERT_EQ(zorm_ecdh_compute_shared(record.ephemeral_public, pair.data(), pair.data() + 32, recipient.data()), 0);
    EXPECT_EQ(recipient, Bytes(record.shared_key, record.shared_key + 32));
    // Same derivation, but with the pair passed as one 64-byte buffer instead of two pointers.
    ASSERT_EQ(zorm_ecdh_compute_shared_with_pair(record.ephemeral_public, pair.data(), recipient.data()), 0);
    EXPECT_EQ(recipient, Bytes(record.shared_key, record.shared_key + 32));

    // The condensed key is SHA-256 over 00000001, Z, ephemeral and recipient public keys.
    Bytes z(32);
    ASSERT_EQ(zorm_x25519(pair.data(), record.ephemeral_public, z.data()), 0);
    // The order of the parts is fixed: 4 + 32 + 32 + 32 = 100 bytes go into the hash, and swapping
    // the two public keys would give another digest.
    Bytes input = hex("00000001") + z + Bytes(record.ephemeral_public, record.ephemeral_public + 32) +
                  Bytes(pair.begin() + 32, pair.end());
    Bytes digest(32);
    ASSERT_EQ(zorm_sha256(input.data(), input.size(), digest.data()), 0);
    EXPECT_EQ(digest, recipient);

    zorm_ecdh_record degenerate = {};
    EXPECT_EQ(zorm_ecdh_generate_shared(Bytes(32, 0).data(), &degenerate), ZORM_STATUS_INVALID);
}

TEST(KeyAgreementTest, KeyPairRoundTripsWithEveryOption) {
    const Bytes pair = keyPair();
    const zorm_key_ref ref = pairRef(pair);
    const Bytes secret = random(32);
    // The label option is tried only together with HKDF. Both directions must get the same
    // options, since nothing else here tells the unwrap how the key was protected.
    for (std::uint32_t options : {0u, ZORM_WRAP_CBC, ZORM_WRAP_HKDF, ZORM_WRAP_HKDF | ZORM_WRAP_KERRN_LABEL,
                                  ZORM_WRAP_CBC | ZORM_WRAP_HKDF}) {
        Bytes protectedKey(80, 0);
        // Goes in as the capacity, 80, and comes back as the number of bytes produced.
        std::uint32_t length = static_cast<std::uint32_t>(protectedKey.size());
        ASSERT_EQ(zorm_wrap_to_key(&ref, nullptr, options, secret.data(), 32, protectedKey.data(), &length), 0)
            << options;
        // Both forms start with the 32-byte ephemeral public key. CBC adds the secret at its own
        // size, 32 + 32 = 64; key wrap adds 8 bytes of its own, 32 + 40 = 72.
        EXPECT_EQ(length, (options & ZORM_WRAP_CBC) ? 64u : 72u) << options;
        Bytes out(32);
        std::uint32_t outLength = 32;
        ASSERT_EQ(zorm_unwrap_with_key(&ref, nullptr, options, protectedKey.data(), length, out.data(), &outLength), 0)
            << options;
        EXPECT_EQ(outLength, 32u);
        EXPECT_EQ(out, secret) << options;
    }
}

TEST(KeyAgreementTest, TheTwoLabelsGiveDifferentProtectedKeys) {
    zorm_key_ref prepared = {};
    prepared.type = ZORM_KEY_REF_AGREEMENT;
    const Bytes pair = keyPair();
    // One agreement serves all three wraps, so the ephemeral key and shared secret stay fixed and
    // a difference in the output can come only from the options.
    ASSERT_EQ(zorm_ecdh_generate_shared(pair.data() + 32, &prepared.u.agreement), 0);
    const Bytes secret = random(32);
    std::vector<Bytes> results;
    for (std::uint32_t options : {0u, ZORM_WRAP_HKDF, ZORM_WRAP_HKDF | ZORM_WRAP_KERRN_LABEL}) {
        Bytes out(72);
        std::uint32_t length = 72;
        ASSERT_EQ(zorm_wrap_to_key(&prepared, nullptr, options, secret.data(), 32, out.data(), &length), 0);
        // The first 32 bytes are equal in all results, so the inequalities checked after the loop
        // must come from the wrapped part, bytes 32 to 71.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 32),
                  Bytes(prepared.u.agreement.ephemeral_public, prepared.u.agreement.ephemeral_public + 32));
        results.push_back(out);
    }
    EXPECT_NE(results[0], results[1]);
    EXPECT_NE(results[1], results[2]);
    EXPECT_NE(results[0], results[2]);
    // Prepared agreements only wrap.
    Bytes out(32);
    std::uint32_t outLength = 32;
    EXPECT_EQ(zorm_unwrap_with_key(&prepared, nullptr, 0, results[0].data(), 72, out.data(), &outLength), -1);
}

TEST(KeyAgreementTest, KeyPairLengthAndOptionRules) {
    const Bytes pair = keyPair();
    const zorm_key_ref ref = pairRef(pair);
    Bytes out(80);
    std::uint32_t length = 80;
    // For a key pair the secret must be exactly 32 bytes; one less and one more are both refused.
    // The capacity is set again on each pass because the call may write to it.
    for (std::size_t size : {31u, 33u}) {
        Bytes plain(size, 1);
        length = 80;
        EXPECT_EQ(zorm_wrap_to_key(&ref, nullptr, 0, plain.data(), size, out.data(), &length), -1) << size;
    }
    const Bytes secret = random(32);
    // One byte short of the 72 needed. Wrapping answers -1 for a short output buffer, whereas
    // unwrapping below answers -11.
    length = 71;
    EXPECT_EQ(zorm_wrap_to_key(&ref, nullptr, 0, secret.data(), 32, out.data(), &length), -1);
    length = 80;
    EXPECT_EQ(zorm_wrap_to_key(&ref, nullptr, ZORM_WRAP_NO_KEY_PAIR, secret.data(), 32, out.data(), &length), -1);

    length = 80;
    ASSERT_EQ(zorm_wrap_to_key(&ref, nullptr, 0, secret.data(), 32, out.data(), &length), 0);
    Bytes back(32);
    std::uint32_t backLength = 32;
    // A protected key of the wrong length is -11, the same status as an output buffer that is too
    // small.
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, 0, out.data(), 71, back.data(), &backLength), -11);
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, ZORM_WRAP_NO_KEY_PAIR, out.data(), 72, back.data(), &backLength),
              -1);
    backLength = 31;
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, 0, out.data(), 72, back.data(), &backLength), -11);
    Bytes tampered = Bytes(out.begin(), out.begin() + 72);
    // Byte 50 lies in the wrapped part, 18 bytes after the ephemeral key, so the agreement still
    // succeeds and it is the key-wrap integrity check that fails with -19.
    tampered[50] ^= 1;
    backLength = 32;
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, 0, tampered.data(), 72, back.data(), &backLength), -19);

    // The CBC form is refused for key pairs only on the key-wrap path of the unwrap.
    length = 80;
    ASSERT_EQ(zorm_wrap_to_key(&ref, nullptr, ZORM_WRAP_CBC, secret.data(), 32, out.data(), &length), 0);
    backLength = 32;
    // The option that gave -1 above has no effect once CBC is also set: the secret still comes
    // back.
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, ZORM_WRAP_CBC | ZORM_WRAP_NO_KEY_PAIR, out.data(), 64, back.data(),
                                   &backLength),
              0);
    EXPECT_EQ(back, secret);
    // The CBC form must be exactly 64 bytes, so the 72 that suit key wrap are refused here.
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, ZORM_WRAP_CBC, out.data(), 72, back.data(), &backLength), -11);
}

TEST(KeyAgreementTest, SymmetricKeyRoundTrips) {
    const Bytes key = random(32);
    const zorm_key_ref ref = symmetricRef(key);
    struct Case {
        std::uint32_t options;
        std::size_t plain;
        std::size_t produced;
    };
    // There is no ephemeral key in front under a symmetric key. Key wrap gives the input plus 8,
    // for example 24 + 8 = 32, and HKDF does not change that; CBC keeps the size.
    for (const auto& c : std::vector<Case>{{0, 32, 40}, {0, 16, 24}, {ZORM_WRAP_HKDF, 24, 32},
                                           {ZORM_WRAP_CBC, 32, 32}, {ZORM_WRAP_CBC, 16, 16}}) {
        const Bytes secret = random(c.plain);
        Bytes out(48);
        std::uint32_t length = 48;
        ASSERT_EQ(zorm_wrap_to_key(&ref, nullptr, c.options, secret.data(), c.plain, out.data(), &length), 0);
        EXPECT_EQ(length, c.produced);
        Bytes back(48);
        std::uint32_t backLength = 48;
        ASSERT_EQ(zorm_unwrap_with_key(&ref, nullptr, c.options, out.data(), length, back.data(), &backLength), 0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + backLength), secret);
    }
    const Bytes secret = random(24);
    Bytes out(48);
    std::uint32_t length = 48;
    // CBC works on whole 16-byte blocks and nothing is padded, so 24 bytes are refused although
    // key wrap accepts them.
    EXPECT_EQ(zorm_wrap_to_key(&ref, nullptr, ZORM_WRAP_CBC, secret.data(), 24, out.data(), &length), -1);
    // One short of 24 + 8 = 32.
    length = 31;
    EXPECT_EQ(zorm_wrap_to_key(&ref, nullptr, 0, secret.data(), 24, out.data(), &length), -1);
    length = 48;
    // With neither a key reference nor a block function there is nothing to encrypt with.
    EXPECT_EQ(zorm_wrap_to_key(nullptr, nullptr, 0, secret.data(), 24, out.data(), &length), -1);

    Bytes big(41, 0);
    Bytes back(48);
    std::uint32_t backLength = 48;
    // Key-wrap output is a multiple of 8 bytes, which 41 is not; that counts as a failed unwrap,
    // -19, while an empty input is an argument error, -1.
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, 0, big.data(), big.size(), back.data(), &backLength), -19);
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, 0, big.data(), 0, back.data(), &backLength), -1);
    length = 48;
    ASSERT_EQ(zorm_wrap_to_key(&ref, nullptr, 0, secret.data(), 24, out.data(), &length), 0);
    const zorm_key_ref wrong = symmetricRef(random(32));
    EXPECT_EQ(zorm_unwrap_with_key(&wrong, nullptr, 0, out.data(), length, back.data(), &backLength), -19);
    // One byte less than the 24-byte secret. The data and key are right this time, so the status
    // is -11 and not -19.
    backLength = 23;
    EXPECT_EQ(zorm_unwrap_with_key(&ref, nullptr, 0, out.data(), length, back.data(), &backLength), -11);

    zorm_key_ref unknown = {};
    // A type outside the known kinds is refused even though the other arguments would be accepted.
    unknown.type = 7;
    length = 48;
    EXPECT_EQ(zorm_wrap_to_key(&unknown, nullptr, 0, secret.data(), 24, out.data(), &length), -1);
}

// XOR with a constant undoes itself (00 becomes 5c, then 00 again), so one function serves wrap
// and unwrap and can ignore its first two arguments.
bool xorBlock(int, const std::uint8_t*, const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) out[i] = in[i] ^ 0x5c;
    return true;
}

TEST(KeyAgreementTest, BlockFunctionWithoutAKeyReference) {
    const Bytes secret = random(16);
    Bytes out(24);
    std::uint32_t length = 24;
    // A block function may stand in for the key reference; the key-wrap format around it is
    // unchanged, so 16 bytes still become 24.
    ASSERT_EQ(zorm_wrap_to_key(nullptr, xorBlock, 0, secret.data(), 16, out.data(), &length), 0);
    EXPECT_EQ(length, 24u);
    Bytes back(16);
    std::uint32_t backLength = 16;
    ASSERT_EQ(zorm_unwrap_with_key(nullptr, xorBlock, 0, out.data(), 24, back.data(), &backLength), 0);
    EXPECT_EQ(back, secret);
    const Bytes pair = keyPair();
    const zorm_key_ref ref = pairRef(pair);
    const Bytes key32 = random(32);
    Bytes pairOut(80);
    length = 80;
    // A key pair cannot be combined with a block function. The secret and capacity are valid for a
    // key pair, which leaves the combination as the cause.
    EXPECT_EQ(zorm_wrap_to_key(&ref, xorBlock, 0, key32.data(), 32, pairOut.data(), &length), -1);
}

TEST(KeyAgreementTest, UnwrapWithKeyPairAnswersResultCodes) {
    const Bytes pair = keyPair();
    const zorm_key_ref ref = pairRef(pair);
    const Bytes secret = random(32);
    Bytes protectedKey(72);
    std::uint32_t length = 72;
    ASSERT_EQ(zorm_wrap_to_key(&ref, nullptr, 0, secret.data(), 32, protectedKey.data(), &length), 0);

    Bytes out(32);
    std::uint64_t outLength = 32;
    // This entry point takes the bare 64-byte pair and a 64-bit length, and answers unsigned
    // result codes: failures are the statuses of zorm_unwrap_with_key passed through
    // zorm_status_to_result.
    EXPECT_EQ(zorm_unwrap_with_key_pair(pair.data(), protectedKey.data(), 72, out.data(), &outLength), 0u);
    EXPECT_EQ(outLength, 32u);
    EXPECT_EQ(out, secret);
    EXPECT_EQ(zorm_unwrap_with_key_pair(pair.data(), protectedKey.data(), 71, out.data(), &outLength),
              zorm_status_to_result(-11));
    // Byte 40 is past the ephemeral key, so again the integrity check fails rather than the
    // agreement.
    protectedKey[40] ^= 0x80;
    EXPECT_EQ(zorm_unwrap_with_key_pair(pair.data(), protectedKey.data(), 72, out.data(), &outLength),
              zorm_status_to_result(-19));
}

TEST(KeyAgreementTest, Fingerprint) {
    // Must stay alive until the dump below, which prints only on an internal build.
    InternalBuild internal;
    const Bytes key = random(32);
    Bytes out(4);
    // A fingerprint is at most 3 bytes long, so asking for 4 is refused.
    EXPECT_EQ(zorm_key_fingerprint(key.data(), key.size(), out.data(), 4), -1);
    ASSERT_EQ(zorm_key_fingerprint(key.data(), key.size(), out.data(), 3), 0);
    const Bytes message(16, 0x01);
    unsigned char mac[32];
    unsigned int macLength = 0;
    // Only the first 16 bytes of the 32-byte key enter the HMAC, over a message of sixteen 01
    // bytes; the fingerprint is the first 3 bytes of the 32-byte result.
    HMAC(EVP_sha256(), key.data(), 16, message.data(), message.size(), mac, &macLength);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), Bytes(mac, mac + 3));

    ::testing::internal::CaptureStdout();
    zorm_dump_key_fingerprint("key", key.data(), key.size());
    // The range in brackets has an exclusive end: 0003 stands for the three bytes 0 to 2.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "zorm:pid:-1,:dump_bytes_internal:854: key[0000,0003): " + toHex(mac, 3) + "\n");
}

}  // namespace
}  // namespace keystore_test
