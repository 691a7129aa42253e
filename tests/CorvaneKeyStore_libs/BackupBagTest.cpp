// The password-protected backup-bag key: sealing, opening, its DER form and
// the entry points that take it.

#include "CorvaneKeyStore_libs/ZormBackupBag.h"
#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormResult.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace keystore_test {
namespace {

// The first 32 bytes are the random private key and the last 32 the public key derived from it.
// The tests rely on this layout when they slice the pair.
Bytes keyPair() {
    Bytes pair(64);
    RAND_bytes(pair.data(), 32);
    EXPECT_EQ(zorm_x25519_public(pair.data(), pair.data() + 32), 0);
    return pair;
}

// A record made with OpenSSL directly, with a chosen (cheap) iteration count.
zorm_backup_bag_key independentRecord(const Bytes& pair, const std::string& password, std::uint64_t iterations) {
    zorm_backup_bag_key r = {};
    // The identifier is the first 16 bytes of the public key, which lets an opened record be
    // matched against the key it yields.
    std::memcpy(r.uuid, pair.data() + 32, 16);
    RAND_bytes(r.salt, 16);
    r.iterations = iterations;
    std::uint8_t key[32];
    // PBKDF2 with HMAC-SHA256 turns the password and the 16-byte salt into the 32-byte key that
    // AES-256 needs.
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), r.salt, 16,
                                static_cast<int>(iterations), EVP_sha256(), 32, key),
              1);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // OpenSSL refuses the wrap ciphers through EVP unless this flag is set before the init call.
    EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    int n = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_wrap(), nullptr, key, nullptr), 1);
    // Only the private half is wrapped. AES key wrap adds an 8-byte integrity block, so 32 bytes
    // become 40.
    EXPECT_EQ(EVP_EncryptUpdate(ctx, r.wrapped_key, &n, pair.data(), 32), 1);
    EXPECT_EQ(n, 40);
    EVP_CIPHER_CTX_free(ctx);
    return r;
}

// Asks for the size first because the encoder accepts a buffer of exactly that length and no
// other.
Bytes encode(const zorm_backup_bag_key& r) {
    Bytes out(zorm_backup_bag_encoded_size(&r));
    EXPECT_EQ(zorm_backup_bag_encode(&r, out.data(), out.size()), 0);
    return out;
}

TEST(BackupBagTest, SealedRecordOpensWithTheSamePasswordAndCarriesAStrongCount) {
    const Bytes pair = keyPair();
    zorm_backup_bag_key record = {};
    ASSERT_EQ(zorm_backup_bag_seal(pair.data(), "correct horse", 13, &record), 0);
    EXPECT_EQ(record.version, 0u);
    EXPECT_EQ(record.iterations, 600000u);
    // Bytes 32 to 47 of the pair are the start of the public half.
    EXPECT_EQ(Bytes(record.uuid, record.uuid + 16), Bytes(pair.begin() + 32, pair.begin() + 48));

    const Bytes der = encode(record);
    Bytes opened(64);
    EXPECT_EQ(zorm_backup_bag_unwrap_der(der.data(), der.size(), "correct horse", 13, opened.data()), 0u);
    // The whole pair must come back although the record holds only 16 bytes of the public half, so
    // opening has to derive the rest from the private key.
    EXPECT_EQ(opened, pair);
}

TEST(BackupBagTest, OpeningUsesTheRecordsOwnCount) {
    const Bytes pair = keyPair();
    // Three rounds instead of the 600000 that sealing writes: the record opens only if the count
    // is read from it.
    const zorm_backup_bag_key record = independentRecord(pair, "pw", 3);
    Bytes opened(64, 0);
    ASSERT_EQ(zorm_backup_bag_open(&record, "pw", 2, opened.data()), 0);
    EXPECT_EQ(opened, pair);

    // Filled with 0xee so that a write on the failing path would show.
    Bytes untouched(64, 0xee);
    EXPECT_EQ(zorm_backup_bag_open(&record, "pW", 2, untouched.data()), -1);
    EXPECT_EQ(untouched, Bytes(64, 0xee));
}

TEST(BackupBagTest, RecordsThatMustNotOpen) {
    const Bytes pair = keyPair();
    Bytes out(64, 0xee);

    zorm_backup_bag_key version = independentRecord(pair, "pw", 1);
    version.version = 1;
    version.iterations = 0;  // a derivation would fail with -10: the version is checked first
    EXPECT_EQ(zorm_backup_bag_open(&version, "pw", 2, out.data()), -12);

    zorm_backup_bag_key noRounds = independentRecord(pair, "pw", 1);
    noRounds.iterations = 0;
    EXPECT_EQ(zorm_backup_bag_open(&noRounds, "pw", 2, out.data()), -10);
    // Cast to a 32-bit int, 2^40 would turn into 0, so a count this large has to be refused and
    // not shortened.
    noRounds.iterations = 1ull << 40;
    EXPECT_EQ(zorm_backup_bag_open(&noRounds, "pw", 2, out.data()), -10);

    zorm_backup_bag_key otherKey = independentRecord(pair, "pw", 1);
    // The password is right and the key unwraps, but one flipped bit makes the identifier disagree
    // with the public key. That has its own status, -24, apart from the -1 of a wrong password.
    otherKey.uuid[0] ^= 1;
    EXPECT_EQ(zorm_backup_bag_open(&otherKey, "pw", 2, out.data()), -24);
    EXPECT_EQ(out, Bytes(64, 0xee));

    const Bytes der = encode(otherKey);
    // The low byte 0x18 is 24, so the mismatch status stays visible in the result code; the wrong
    // password below gives a different, general code.
    EXPECT_EQ(zorm_backup_bag_unwrap_der(der.data(), der.size(), "pw", 2, out.data()), 0xe007c018u);
    const Bytes good = encode(independentRecord(pair, "pw", 1));
    EXPECT_EQ(zorm_backup_bag_unwrap_der(good.data(), good.size(), "nope", 4, out.data()), 0xe00002bcu);
    EXPECT_EQ(out, Bytes(64, 0xee));
}

TEST(BackupBagTest, DerFormRoundTripsAndMalformedFormsAreRefused) {
    zorm_backup_bag_key record = {};
    for (int i = 0; i < 16; ++i) record.uuid[i] = static_cast<std::uint8_t>(i);
    std::memset(record.wrapped_key, 0x22, 40);
    std::memset(record.salt, 0x33, 16);
    record.iterations = 600000;
    const std::string u = toHex(record.uuid, 16);
    const std::string w = toHex(record.wrapped_key, 40);
    const std::string s = toHex(record.salt, 16);
    // A SEQUENCE around hex content (short lengths only).
    auto seq = [](const std::string& content) {
        const char digits[] = "0123456789abcdef";
        const std::size_t n = content.size() / 2;
        // One length byte in hex, which holds up to 127 bytes. The good record has 3 + 18 + 42 +
        // 18 + 5 = 86 bytes of content, hence "3056".
        return std::string("30") + digits[n >> 4] + digits[n & 15] + content;
    };
    const Bytes der = encode(record);
    // The count 600000 is 0x0927c0, so it takes three bytes under tag 84.
    EXPECT_EQ(toHex(der), seq("800100" "8110" + u + "8228" + w + "8310" + s + "8403" "0927c0"));

    zorm_backup_bag_key back = {};
    ASSERT_EQ(zorm_backup_bag_decode(der.data(), der.size(), &back), 0);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
    std::uint8_t uuid[16];
    EXPECT_EQ(zorm_backup_bag_copy_uuid(der.data(), der.size(), uuid), 0u);
    EXPECT_EQ(std::memcmp(uuid, record.uuid, 16), 0);

    zorm_backup_bag_key big = record;
    // The top bit is set, where a signed reading would give a negative number; the count must come
    // back unchanged.
    big.iterations = 0x8000000000000000ull;
    big.version = 0;
    zorm_backup_bag_key bigBack = {};
    const Bytes bigDer = encode(big);
    ASSERT_EQ(zorm_backup_bag_decode(bigDer.data(), bigDer.size(), &bigBack), 0);
    EXPECT_EQ(bigBack.iterations, big.iterations);

    const std::string tail = "8403" "0927c0";
    // The cases built with seq get an outer length that fits their content, so each is refused for
    // the named defect and not for a wrong length. The oversized count is 2^64, one more than 64
    // bits can hold.
    const std::vector<std::pair<const char*, std::string>> malformed = {
        {"15-byte [1]", seq("800100" "810f" + u.substr(2) + "8228" + w + "8310" + s + tail)},
        {"41-byte [2]", seq("800100" "8110" + u + "8229" + w + "00" + "8310" + s + tail)},
        {"[1] and [0] swapped", seq("8110" + u + "800100" "8228" + w + "8310" + s + tail)},
        {"sixth element", seq("800100" "8110" + u + "8228" + w + "8310" + s + tail + "850100")},
        {"bytes after the SEQUENCE", toHex(der) + "00"},
        {"truncated", toHex(der).substr(0, toHex(der).size() - 2)},
        {"not a SEQUENCE", "31" + toHex(der).substr(2)},
        {"iterations over 64 bits", seq("800100" "8110" + u + "8228" + w + "8310" + s + "8409010000000000000000")},
        {"empty version", seq("8000" "8110" + u + "8228" + w + "8310" + s + tail)},
        {"missing salt", seq("800100" "8110" + u + "8228" + w + tail)},
    };
    for (const auto& [name, text] : malformed) {
        const Bytes bad = hex(text);
        zorm_backup_bag_key out = {};
        // A marker value: a refused record must leave the caller's version field as it was.
        out.version = 77;
        EXPECT_EQ(zorm_backup_bag_decode(bad.data(), bad.size(), &out), -19) << name;
        EXPECT_EQ(out.version, 77u) << name;
        // The identifier alone is refused too, even where it is intact, as in the record with the
        // salt missing. Copying it therefore depends on the whole record being well formed.
        EXPECT_EQ(zorm_backup_bag_copy_uuid(bad.data(), bad.size(), uuid), zorm_status_to_result(-19)) << name;
    }
}

TEST(BackupBagTest, EncodeNeedsExactlyItsSize) {
    zorm_backup_bag_key record = {};
    record.iterations = 1;
    const std::size_t size = zorm_backup_bag_encoded_size(&record);
    // One byte larger than needed, so that the call claiming size + 1 still describes real memory.
    // Too large is refused just like too small, and the first refusal must write nothing.
    Bytes buffer(size + 1, 0xee);
    EXPECT_EQ(zorm_backup_bag_encode(&record, buffer.data(), size + 1), -23);
    EXPECT_EQ(buffer, Bytes(size + 1, 0xee));
    EXPECT_EQ(zorm_backup_bag_encode(&record, buffer.data(), size - 1), -23);
    EXPECT_EQ(zorm_backup_bag_encode(&record, buffer.data(), size), 0);
}

}  // namespace
}  // namespace keystore_test
