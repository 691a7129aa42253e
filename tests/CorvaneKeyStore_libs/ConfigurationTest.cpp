// The key-bag configuration to and from the key store's dictionary, the
// prederived password configuration, and opening a backup bag.

#include "CommandShape.h"
#include "DictBytes.h"
#include "CorvaneKeyStore_libs/DerDictWalk.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormBackupBag.h"
#include "CorvaneKeyStore_libs/ZormConfiguration.h"
#include "CorvaneKeyStore_libs/ZormCryptoAdapters.h"
#include "CorvaneKeyStore_libs/ZormPrederived.h"
#include "CorvaneKeyStore_libs/ZormResult.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace keystore_test {
namespace {


// Follows configuration data in both directions between callers and a scripted store. Settings
// become a DER dictionary that is sent by address with method 30, and replies to method 31 are
// turned back into platform values or into a prederived record. The prederived tests derive a key
// from a password and such a record, send it, and read the record back from the same bytes. The
// last two tests open a backup bag, first as DER and then, when that fails, through the store's
// load, unlock and unload methods.
class ConfigurationTest : public KeyStoreFixture {
protected:
    void SetUp() override {
        KeyStoreFixture::SetUp();
        writeState();
    }
};

TEST_F(ConfigurationTest, SettingTranslatesTheSettableKeys) {
    using platform::Value;
    service->script().queueReply(30, {0, {}, {}});
    // Three of the five keys are settable and end up as gp, uuuid and oam. ConfigFlags and Unknown
    // are dropped without an error, because something settable remains.
    const Value config = Value::dictionary({{"GracePeriod", 60},
                                            {"UserUUID", platform::Data(16, 0xab)},
                                            {"UnrelAutomaticMode", true},
                                            {"ConfigFlags", 3},
                                            {"Unknown", "ignored"}});
    const Bytes secret = text("pw");
    EXPECT_EQ(zorm_set_configuration(-1, secret.data(), 2, config), 0u);
    const auto r = service->script().requests(30).at(0);
    EXPECT_EQ(r.scalars.at(0), signExtended(-1));
    // The whole encoding is compared, so an extra entry, for instance one for ConfigFlags, would
    // fail as surely as a missing one.
    const Bytes expected = dictionary([](der_dict& d) {
        der_dict_add_int(&d, DER_KEY(gp), 60);
        der_dict_add_data(&d, DER_KEY(uuuid), Bytes(16, 0xab).data(), 16);
        der_dict_add_bool(&d, DER_KEY(oam), true);
        der_dict_add_data(&d, DER_KEY(p), "pw", 2);
    });
    EXPECT_EQ(toHex(r.addressed), toHex(expected));

    // With an access-control handle the secret goes under "acmh".
    service->script().queueReply(30, {0, {}, {}});
    EXPECT_EQ(zorm_set_configuration_with_acm(1, secret.data(), 2, Value::dictionary({{"BackOffDelay", 5}})), 0u);
    // The script is not cleared between the two calls, so the second request has index 1.
    const Bytes acm = service->script().requests(30).at(1).addressed;
    EXPECT_TRUE(der_dict_lookup(DER_KEY(acmh), nullptr, nullptr, acm.data(), acm.size()));
    // The secret must appear under one key only; finding it under p too would present the handle
    // as a password.
    EXPECT_FALSE(der_dict_lookup(DER_KEY(p), nullptr, nullptr, acm.data(), acm.size()));
}

TEST_F(ConfigurationTest, SettingRefusesWrongTypesAndNothingSettable) {
    using platform::Value;
    // In order: text where a number belongs, a number where bytes belong, known keys that can only
    // be read, and nothing at all. The third differs from the test above, where ConfigFlags was
    // skipped because settable keys stood beside it.
    const Value cases[] = {
        Value::dictionary({{"GracePeriod", "60"}}),
        Value::dictionary({{"UserUUID", 5}}),
        Value::dictionary({{"ConfigFlags", 1}, {"GroupUUID", platform::Data(16, 1)}}),
        Value::dictionary(),
    };
    for (const auto& config : cases) EXPECT_EQ(zorm_set_configuration(1, "pw", 2, config), ZORM_ERROR_BAD_ARGUMENT);
    EXPECT_TRUE(commandRequests().empty());
}

TEST_F(ConfigurationTest, ReadingGivesTheTableKeysAndTheTwoFlagsFromCf) {
    struct Case {
        const char* name;
        Bytes reply;
        bool reboot;
        bool unrel;
    };
    // Each flag follows one bit of cf: 10 is 8 + 2 and sets both, while 2 sets only
    // InactivityRebootEnabled. UnrelAutomaticMode therefore comes from the 8. Without cf both read
    // false.
    const Case cases[] = {
        {"cf 10", dictionary([](der_dict& d) {
             der_dict_add_int(&d, DER_KEY(cf), 10);
             der_dict_add_int(&d, DER_KEY(mua), 6);
             der_dict_add_bool(&d, DER_KEY(ms), true);
             der_dict_add_data(&d, DER_KEY(guuid), "gg", 2);
         }),
         true, true},
        {"no cf", dictionary([](der_dict& d) { der_dict_add_int(&d, DER_KEY(mua), 6); }), false, false},
        {"cf 2", dictionary([](der_dict& d) {
             der_dict_add_int(&d, DER_KEY(cf), 2);
             der_dict_add_int(&d, DER_KEY(mua), 6);
         }),
         true, false},
    };
    for (const auto& c : cases) {
        service->script().queueReply(31, {0, c.reply, {}});
        platform::Value out;
        ASSERT_EQ(zorm_get_configuration(3, &out), 0u) << c.name;
        // Neither lookup is tested before use, so both flags must be present in the result even
        // when the reply has no cf.
        EXPECT_EQ(out.find("InactivityRebootEnabled")->boolValue(), c.reboot) << c.name;
        EXPECT_EQ(out.find("UnrelAutomaticMode")->boolValue(), c.unrel) << c.name;
        // Guarded so that a missing key fails the comparison instead of being dereferenced.
        EXPECT_EQ(out.find("MaxUnlockAttempts") ? out.find("MaxUnlockAttempts")->integerValue() : std::nullopt,
                  std::optional<std::int64_t>(6))
            << c.name;
    }
    platform::Value out;
    service->script().queueReply(31, {0, dictionary([](der_dict& d) {
                                          der_dict_add_bool(&d, DER_KEY(ms), true);
                                          der_dict_add_data(&d, DER_KEY(guuid), "gg", 2);
                                      }),
                                      {}});
    ASSERT_EQ(zorm_get_configuration(3, &out), 0u);
    EXPECT_EQ(out.find("KeepselSupported")->boolValue(), true);
    EXPECT_EQ(*out.find("GroupUUID")->dataValue(), platform::Data({'g', 'g'}));

    // Bytes that do not parse give the I/O error even though the store answered 0.
    service->script().queueReply(31, {0, text("not a dictionary"), {}});
    EXPECT_EQ(zorm_get_configuration(3, &out), ZORM_ERROR_IO);
    // 32769 is one more than 32768 (32 KiB). The size error, not the I/O error, shows that the
    // length is judged before the content.
    service->script().queueReply(31, {0, Bytes(32769, 0), {}});
    EXPECT_EQ(zorm_get_configuration(3, &out), ZORM_ERROR_REPLY_SIZE);
    EXPECT_EQ(zorm_get_configuration(3, nullptr), ZORM_ERROR_BAD_ARGUMENT);
}

TEST_F(ConfigurationTest, PrederivedRecordsByKind) {
    // Each kind fixes its own iteration count; the salt is 20 bytes for all three.
    const std::pair<std::uint32_t, std::uint32_t> kinds[] = {{1, 10000000}, {2, 1000}, {3, 2000}};
    for (const auto& [kind, iterations] : kinds) {
        zorm_prederived_params* params = nullptr;
        ASSERT_EQ(zorm_prederived_params_create(kind, &params), 0);
        EXPECT_EQ(params->iterations, iterations);
        EXPECT_EQ(params->salt_length, 20u);
        // Compares the magic as bytes in memory, so "pska" is what a dump would show; on a
        // little-endian machine the number is 0x616b7370.
        EXPECT_EQ(std::memcmp(&params->magic, "pska", 4), 0);
        EXPECT_EQ(zorm_prederived_params_free(params), 0);
    }
    zorm_prederived_params* params = nullptr;
    // 4 and 0 are the nearest values outside the kinds 1 to 3.
    EXPECT_EQ(zorm_prederived_params_create(4, &params), -1);
    EXPECT_EQ(zorm_prederived_params_create(0, &params), -1);
    // The fields are magic, iterations, salt, salt length and kind. This record is a local
    // variable that create never made, so free must turn it down and not release it.
    zorm_prederived_params forged = {0x12345678, 1, nullptr, 0, 2};
    EXPECT_EQ(zorm_prederived_params_free(&forged), -1);
    std::uint8_t key[32];
    EXPECT_EQ(zorm_prederived_derive(&forged, "pw", 2, key), -1);
}

// A record whose magic is not "pska" is refused before anything is sent.
TEST_F(ConfigurationTest, SettingThePrederivedConfigurationRefusesAForgedRecord) {
    std::uint8_t salt[20] = {};
    std::uint8_t key[32] = {};
    // Apart from the magic the record is plausible, with 1000 iterations, a 20-byte salt and kind
    // 2, so the refusal can only come from the magic.
    zorm_prederived_params forged = {0x12345678, 1000, salt, sizeof salt, 2};
    EXPECT_EQ(_set_prederived_configuration(5, "pw", 2, key, &forged), static_cast<std::uint32_t>(-1));
    EXPECT_TRUE(service->script().requests(30).empty());

    zorm_prederived_params* made = nullptr;
    ASSERT_EQ(zorm_prederived_params_create(2, &made), 0);
    // The counterpart: the same handle, password and key with a genuine record succeed and send
    // exactly one request.
    service->script().queueReply(30, {0, {}, {}});
    EXPECT_EQ(_set_prederived_configuration(5, "pw", 2, key, made), 0u);
    EXPECT_EQ(service->script().requests(30).size(), 1u);
    zorm_prederived_params_free(made);
}

TEST_F(ConfigurationTest, PrederivedKeyIsPbkdf2OfThePasswordAndTravelsWithItsRecord) {
    zorm_prederived_params* params = nullptr;
    service->script().queueReply(30, {0, {}, {}});
    // Kind 2 keeps the test quick, with 1000 iterations against ten million for kind 1.
    ASSERT_EQ(zorm_prederived_enable(5, "secret", 6, 2, &params), 0);
    std::uint8_t expected[32];
    // Recomputes the key independently from the salt in the returned record, so the record must
    // hold the salt that was really used.
    ASSERT_EQ(zorm_pbkdf2(EVP_sha256(), 6, "secret", params->salt_length, params->salt, 1000, 32, expected), 0);
    const Bytes sent = service->script().requests(30).at(0).addressed;
    const std::uint8_t* pdp = nullptr;
    std::uint32_t pdpLength = 0;
    ASSERT_TRUE(der_dict_lookup_data(DER_KEY(pdp), sent.data(), sent.size(), &pdp, &pdpLength));
    EXPECT_EQ(Bytes(pdp, pdp + pdpLength), Bytes(expected, expected + 32));
    std::int64_t iterations = 0;
    EXPECT_TRUE(der_dict_lookup_int(DER_KEY(pdpi), sent.data(), sent.size(), &iterations));
    EXPECT_EQ(iterations, 1000);
    // The password travels in the same dictionary as the derived key and its parameters.
    EXPECT_TRUE(der_dict_lookup(DER_KEY(p), nullptr, nullptr, sent.data(), sent.size()));

    // Unlocking sends the derived key, 32 bytes, as the bag's secret.
    service->script().queueReply(12, {0, {}, {}});
    EXPECT_EQ(zorm_prederived_unlock(5, "secret", 6, params), 0u);
    const auto unlock = service->script().requests(12).at(0);
    EXPECT_EQ(unlock.addressed, Bytes(expected, expected + 32));
    // Scalar 2 is the secret's length: 32 for the derived key, not 6 for the typed password.
    EXPECT_EQ(unlock.scalars.at(2), 32u);

    // Reading the configuration back gives the same salt, count and kind.
    service->script().queueReply(31, {0, sent, {}});
    zorm_prederived_params* back = nullptr;
    ASSERT_TRUE(_get_prederived_configuration(5, &back));
    EXPECT_EQ(Bytes(back->salt, back->salt + back->salt_length), Bytes(params->salt, params->salt + 20));
    EXPECT_EQ(back->iterations, 1000u);
    EXPECT_EQ(back->kind, 2u);
    zorm_prederived_params_free(back);
    // A dictionary with only the iteration count is not a usable record, so the lookup answers
    // false.
    service->script().queueReply(31, {0, dictionary([](der_dict& d) { der_dict_add_int(&d, DER_KEY(pdpi), 3); }), {}});
    EXPECT_FALSE(_get_prederived_configuration(5, &back));
    zorm_prederived_params_free(params);

    // The store's code is not passed on; a refusal becomes plain -1. The next call claims
    // 2147483647 bytes for a six-character password and gets the same answer. Neither call gives
    // back a record to free.
    service->script().queueReply(30, {0xe00002d5, {}, {}});
    EXPECT_EQ(zorm_prederived_enable(5, "secret", 6, 3, &params), -1);
    EXPECT_EQ(zorm_prederived_enable(5, "secret", 0x7fffffff, 3, &params), -1);
}

TEST_F(ConfigurationTest, OpeningADerBackupBagLoadsNoKernelBag) {
    Bytes pair(64);
    // The private half is the bytes 1 to 32; the next line derives the public half into the second
    // 32 bytes.
    for (std::size_t i = 0; i < 32; ++i) pair[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_EQ(zorm_x25519_public(pair.data(), pair.data() + 32), 0);
    zorm_backup_bag_key record;
    ASSERT_EQ(zorm_backup_bag_seal(pair.data(), "pw", 2, &record), 0);
    // The size is asked for first, so the buffer fits the encoding exactly.
    Bytes der(zorm_backup_bag_encoded_size(&record));
    ASSERT_EQ(zorm_backup_bag_encode(&record, der.data(), der.size()), 0);

    std::int32_t handle = 0;
    Bytes opened(64);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zorm_kc_backup_open_keybag(der.data(), der.size(), "pw", 2, &handle, opened.data()), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "zorm:pid:-1,:zorm_kc_backup_open_keybag:1401: Unwrapped DER backup bag\n");
    // Starts at 0 and must be overwritten with -1, which tells the caller that there is no store
    // handle to unload.
    EXPECT_EQ(handle, -1);
    // All 64 bytes come back, the public half included.
    EXPECT_EQ(opened, pair);
    EXPECT_TRUE(commandRequests().empty());
}

TEST_F(ConfigurationTest, OpeningAKernelBagUnlocksItOrUnloadsIt) {
    const Bytes bag = text("kernel bag");
    struct Case {
        const char* name;
        std::uint32_t unlockResult;
        std::int32_t handle;
    };
    const Case cases[] = {{"unlocks", 0, 9}, {"refused", 0xe00002d5, -1}};
    for (const auto& c : cases) {
        service->script().clear();
        // Replies in the order of the flow: 6 loads the bag and returns handle 9, 31 refuses the
        // configuration, 12 unlocks, 4 unloads.
        service->script().queueReply(6, {0, {}, {9}});
        service->script().queueReply(31, {0xe00002d5, {}, {}});
        service->script().queueReply(12, {c.unlockResult, {}, {}});
        service->script().queueReply(4, {0, {}, {}});
        std::int32_t handle = 0;
        Bytes pair(64);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(zorm_kc_backup_open_keybag(bag.data(), bag.size(), "pw", 2, &handle, pair.data()), c.unlockResult)
            << c.name;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Failed to unwrap backup bag as DER"), std::string::npos) << c.name;
        EXPECT_EQ(handle, c.handle) << c.name;
        // As the configuration query failed, there is no derived key to use and the password is
        // sent as typed.
        EXPECT_EQ(service->script().requests(12).at(0).addressed, text("pw")) << c.name;
        // The unload happens only after a refused unlock, so a bag that stays locked is not left
        // loaded, while an unlocked one stays with the caller as handle 9.
        EXPECT_EQ(service->script().requests(4).size(), c.unlockResult ? 1u : 0u) << c.name;
    }
}

}  // namespace
}  // namespace keystore_test
