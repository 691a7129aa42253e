// The disk-encryption bridge over the service the daemon keeps: keys in the
// grouped format from the random source, their fingerprints (never the keys
// or the password) in the daemon's root-only file, the service's failures
// passed out as errors, and a service that is not there an error too, never
// a success.

#include "accounts/fde/DravikBridge.h"

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/services/sysadmin/DiskEncryptionFile.h"
#include "platform/storage/DiskEncryptionService.h"
#include "platform/storage/SecretFingerprint.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

namespace {

using platform::Secret;
using platform::Value;
using platform::services::sysadmin::DiskEncryptionFile;
using platform::storage::DiskEncryptionService;

// Drives the bridge against a daemon running as a child process on a private bus, then checks both
// what the bridge returns and what the daemon's property list holds. Each test gets its own root
// directory, bus and daemon, and no test body starts unless SetUp has seen the daemon print
// "ready". The list serves both directions: script() plants the facts the service acts on, and
// state() reads back what was recorded.
class DravikBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        daemon = std::make_unique<ipc_testing::ChildProcess>(ipc_testing::ChildProcess::Options{
            {ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.path().string()},
            {},
            std::nullopt,
            true});
        ASSERT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
    }
    // Replaces the whole list, so facts planted earlier and entries recorded since are gone
    // afterwards, and script({}) leaves an empty dictionary. The daemon is not restarted, so the
    // tests rely on it heeding the new facts at its next request. A failed ASSERT here ends only
    // this helper, not the calling test.
    void script(std::initializer_list<std::pair<const std::string, Value>> facts) {
        std::filesystem::create_directories(DiskEncryptionFile::path().parent_path());
        ASSERT_TRUE(platform::fs::writePropertyListFile(DiskEncryptionFile::path(), Value(platform::Dictionary(facts))));
    }
    // A list that cannot be read becomes an empty Value, so the failure shows in the caller's own
    // check.
    Value state() const { return platform::fs::readPropertyListFile(DiskEncryptionFile::path()).value_or(Value()); }

    // Members are destroyed in reverse order: the bridge goes first, then the daemon, and only
    // then the bus and the directory it was using.
    testing_support::TempRoot root;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<ipc_testing::ChildProcess> daemon;
    DravikBridge bridge;
};

TEST_F(DravikBridgeTest, KeysAreGroupedRandomAndOnlyTheirFingerprintsAreKept) {
    platform::Error error;
    auto personal = bridge.createPersonalRecoveryKey(std::nullopt, "ada", Secret("pw-123"), &error);
    // Same arguments as the call before, so a key derived from the user or password would come out
    // equal and fail the comparison below.
    auto second = bridge.createPersonalRecoveryKey(std::nullopt, "ada", Secret("pw-123"), &error);
    auto given = bridge.createMDMRecoveryKey(Secret("GIVE-NKEY"), "ada", Secret("pw-123"), &error);
    ASSERT_TRUE(personal && second && given);
    // Six groups of four joined by five hyphens, 29 characters in all. The alphabet has 32
    // symbols: I, O, 0 and 1 are left out.
    const std::regex grouped("^([ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{4}-){5}[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{4}$");
    EXPECT_TRUE(std::regex_match(std::string(personal->reveal()), grouped));
    EXPECT_NE(personal->reveal(), second->reveal());
    // A supplied key comes back unchanged; with only two groups it would not even match the
    // pattern above.
    EXPECT_EQ(given->reveal(), "GIVE-NKEY");

    const std::string file = root.read("/var/lib/arvenel/services/disk-encryption.plist");
    EXPECT_EQ(file.find(std::string(personal->reveal())), std::string::npos);
    EXPECT_EQ(file.find("pw-123"), std::string::npos);
    EXPECT_EQ(daemon->output().find(std::string(personal->reveal())), std::string::npos) << "nor in the log";
    const Value current = state();
    const Value* keys = current.find("RecoveryKeys");
    ASSERT_TRUE(keys && keys->arrayValue());
    // One entry for each call, in call order: the first personal key is at the front, the supplied
    // one at the back.
    ASSERT_EQ(keys->arrayValue()->size(), 3u);
    EXPECT_EQ(*keys->arrayValue()->front().find("Fingerprint"), Value(platform::storage::secretFingerprint(*personal)));
    EXPECT_EQ(*keys->arrayValue()->back().find("Mechanism"), Value("Institutional"));

    struct stat info {};
    ASSERT_EQ(::stat(DiskEncryptionFile::path().c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also carries. No script() call wrote the list
    // in this test, so its mode and owner were not set by the fixture.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(DravikBridgeTest, TheServicesFailuresBecomeTheOperationsErrors) {
    struct Case {
        const char* fact;
        // Reduces the key-returning call and the two bool-returning ones to one success flag, so a
        // single loop can run them.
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
        // Clearing the fact and repeating the operation shows that the planted fact caused the
        // failure, and that one failure does not stop later requests.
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

// No daemon to ask (gone, or never there): every operation fails with its
// own error, and nothing reads the daemon's file in its place.
TEST_F(DravikBridgeTest, AServiceThatIsNotThereIsAnErrorNeverASuccess) {
    // Planted so that the false from canAutoEnable() below means something: a bridge that read the
    // list itself would answer true.
    script({{"CanAutoEnable", Value(true)}});
    daemon.reset();
    platform::Error error;
    EXPECT_FALSE(bridge.createPersonalRecoveryKey(std::nullopt, "ada", Secret("pw"), &error));
    EXPECT_EQ(error.domain, DiskEncryptionService::kErrorDomain);
    EXPECT_EQ(error.code, DiskEncryptionService::CreateKeyFailed);
    EXPECT_FALSE(bridge.enableWithUsername("ada", Secret("pw"), &error));
    // The same error object is reused, so each failing operation has to overwrite the code left by
    // the one before.
    EXPECT_EQ(error.code, DiskEncryptionService::EnableFailed);
    EXPECT_FALSE(bridge.declineAndReturnError(&error));
    EXPECT_EQ(error.code, DiskEncryptionService::DeclineFailed);
    EXPECT_FALSE(bridge.canAutoEnable());
    EXPECT_EQ(state().find("RecoveryKeys"), nullptr);
}

}  // namespace
