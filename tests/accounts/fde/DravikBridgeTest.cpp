// The disk-encryption bridge over the service stand-in: keys in the grouped
// format from the random source, their fingerprints (never the keys or the
// password) in the service's root-only file, and the service's failures
// passed out as errors.

#include "accounts/fde/DravikBridge.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/storage/DiskEncryptionService.h"
#include "platform/storage/SecretFingerprint.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

namespace {

using platform::Secret;
using platform::Value;
using platform::storage::DiskEncryptionService;

class DravikBridgeTest : public ::testing::Test {
protected:
    void script(std::initializer_list<std::pair<const std::string, Value>> facts) {
        std::filesystem::create_directories(DiskEncryptionService::statePath().parent_path());
        ASSERT_TRUE(platform::fs::writePropertyListFile(DiskEncryptionService::statePath(),
                                                        Value(platform::Dictionary(facts))));
    }
    Value state() const {
        return platform::fs::readPropertyListFile(DiskEncryptionService::statePath()).value_or(Value());
    }

    testing_support::TempRoot root;
    DravikBridge bridge;
};

TEST_F(DravikBridgeTest, KeysAreGroupedRandomAndOnlyTheirFingerprintsAreKept) {
    platform::Error error;
    auto personal = bridge.createPersonalRecoveryKey(std::nullopt, "ada", Secret("pw-123"), &error);
    auto second = bridge.createPersonalRecoveryKey(std::nullopt, "ada", Secret("pw-123"), &error);
    auto given = bridge.createMDMRecoveryKey(Secret("GIVE-NKEY"), "ada", Secret("pw-123"), &error);
    ASSERT_TRUE(personal && second && given);
    const std::regex grouped("^([ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{4}-){5}[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{4}$");
    EXPECT_TRUE(std::regex_match(std::string(personal->reveal()), grouped));
    EXPECT_NE(personal->reveal(), second->reveal());
    EXPECT_EQ(given->reveal(), "GIVE-NKEY");

    const std::string file = root.read("/var/lib/arvenel/services/disk-encryption.plist");
    EXPECT_EQ(file.find(std::string(personal->reveal())), std::string::npos);
    EXPECT_EQ(file.find("pw-123"), std::string::npos);
    const Value current = state();
    const Value* keys = current.find("RecoveryKeys");
    ASSERT_TRUE(keys && keys->arrayValue());
    ASSERT_EQ(keys->arrayValue()->size(), 3u);
    EXPECT_EQ(*keys->arrayValue()->front().find("Fingerprint"), Value(platform::storage::secretFingerprint(*personal)));
    EXPECT_EQ(*keys->arrayValue()->back().find("Mechanism"), Value("Institutional"));

    struct stat info {};
    ASSERT_EQ(::stat(DiskEncryptionService::statePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(DravikBridgeTest, TheServicesFailuresBecomeTheOperationsErrors) {
    struct Case {
        const char* fact;
        std::function<bool(DravikBridge&, platform::Error*)> operation;
        std::int64_t code;
    };
    const Case cases[] = {
        {"CreateKeyFails",
         [](DravikBridge& b, platform::Error* e) {
             return b.createPersonalRecoveryKey(std::nullopt, "ada", Secret("pw"), e).has_value();
         },
         DiskEncryptionService::CreateKeyFailed},
        {"EnableFails", [](DravikBridge& b, platform::Error* e) { return b.enableWithUsername("ada", Secret("pw"), e); },
         DiskEncryptionService::EnableFailed},
        {"DeclineFails", [](DravikBridge& b, platform::Error* e) { return b.declineAndReturnError(e); },
         DiskEncryptionService::DeclineFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fact);
        script({{c.fact, Value(true)}});
        platform::Error error;
        EXPECT_FALSE(c.operation(bridge, &error));
        EXPECT_EQ(error.domain, DiskEncryptionService::kErrorDomain);
        EXPECT_EQ(error.code, c.code);
        script({});
        EXPECT_TRUE(c.operation(bridge, &error));
    }
}

TEST_F(DravikBridgeTest, EnableRecordsTheUserAndDeclineTheDecline) {
    EXPECT_FALSE(bridge.canAutoEnable());
    script({{"CanAutoEnable", Value(true)}});
    EXPECT_TRUE(bridge.canAutoEnable());
    platform::Error error;
    EXPECT_FALSE(bridge.enableWithUsername("ada", Secret(""), &error)) << "no password, no encryption";
    ASSERT_TRUE(bridge.enableWithUsername("ada", Secret("pw-123"), &error));
    EXPECT_EQ(*state().find("EnabledForUser"), Value("ada"));
    EXPECT_EQ(root.read("/var/lib/arvenel/services/disk-encryption.plist").find("pw-123"), std::string::npos);
    ASSERT_TRUE(bridge.declineAndReturnError(&error));
    EXPECT_EQ(*state().find("Declined"), Value(true));
}

}  // namespace
