// The hub's key-bag unlock and lock through the migration framework's
// stand-in on a private bus: the password crosses the bus as a secret and is
// checked against the verifier of the uid given; uid 0 has none.

#include "PrivateBus.h"

#include "migration/hub/MigrationFrameworkKeyBag.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/migration/MigrationService.h"
#include "platform/ui/Alert.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"

#include "HubFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hubtests;
using namespace std::chrono_literals;
using testing_support::logged;

// addAdministrator turns this password into the account's verifier, and the unlock test sends it
// back as the credential. The same text is then searched for in each log line, so it has to be
// distinctive enough not to turn up there by chance.
constexpr const char* kAdminPassword = "installer-pass-31";
constexpr std::uint32_t kAdminUID = 501;

class WelcomeControllerFrameworkTest : public WelcomeControllerTest {
public:
    // The order matters: the user record and the settings file are in place before the service
    // starts, and the key bag is made last, from the address of a bus that already has a service
    // on it.
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        addAdministrator();
        writeContentProtection(true);
        service = std::make_unique<platform::services::migration::MigrationService>(
            platform::services::migration::MigrationService::Options{{::getuid()}});
        platform::Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
        deps.services.keyBag = std::make_shared<MigrationFrameworkKeyBag>(bus.address());
    }
    // The hub and the fixture's key-bag reference go before the service they talk to. The test on
    // hub covers a SetUp that failed before any hub was made, since gtest runs TearDown even then.
    void TearDown() override {
        if (hub) hub->tearDown();
        hub.reset();
        deps.services.keyBag.reset();
        service.reset();
    }

    void addAdministrator() {
        auto transaction = platform::directory::UserDatabase::begin();
        ASSERT_TRUE(transaction);
        platform::directory::UserRecord admin;
        admin.shortName = "installer";
        admin.fullName = "Installer Admin";
        admin.uid = kAdminUID;
        admin.gid = 20;
        admin.administrator = true;
        admin.passwordVerifier =
            platform::directory::PasswordVerifier::make(platform::Secret(kAdminPassword)).value_or("");
        transaction->records().push_back(admin);
        ASSERT_TRUE(transaction->commit());
    }
    // Replaces the whole settings file, leaving it readable and writable by its owner only. SetUp
    // writes true before the service starts; the last test writes false while it is running and
    // counts on the new value being seen.
    void writeContentProtection(bool enabled) {
        auto path = root.write("/var/lib/arvenel/services/migration.plist",
                               platform::plist::serialize(platform::Value::dictionary(
                                   {{"ContentProtection", platform::Value::dictionary({{"Enabled", enabled}})}})));
        ::chmod(path.c_str(), 0600);
    }
    // Presses Continue and waits (bounded, real time) for the framework's
    // answer, the manual clock standing still.
    void continueAndWait(const std::function<bool()>& answered) {
        pressNext();
        ASSERT_TRUE(testing_support::pumpUntil(answered, 20s));
    }

    // Declared before the service, so it is destroyed after it.
    ipc_testing::PrivateBus bus;
    std::unique_ptr<platform::services::migration::MigrationService> service;
};

// An absent argument leaves its key out of the dictionary instead of storing a zero or an empty
// password, which is how the tests tell "not given" from "given but wrong". The password goes in
// through setSecret, apart from the plain uid value.
platform::ipc::SecretDictionary adminCredentials(std::optional<std::uint32_t> uid, std::optional<std::string> password) {
    platform::ipc::SecretDictionary result;
    if (uid) result.setValue(kSwAuthenticatedAdminUIDKey, platform::Value(static_cast<std::int64_t>(*uid)));
    if (password) result.setSecret(kSwAuthenticatedAdminPasswordKey, platform::Secret(*password));
    return result;
}

TEST_F(WelcomeControllerFrameworkTest, TheAdministratorsPasswordUnlocksAndTheLockLocksAgain) {
    makeHub(adminCredentials(kAdminUID, kAdminPassword));
    continueAndWait([&] { return hub->currentPaneID() == MigrationPaneChooseSystem; });
    // Both ends are asked: the service for the state of the key bag itself, the hub for what it
    // believes after the reply.
    EXPECT_TRUE(service->keyBagUnlocked(kAdminUID));
    EXPECT_TRUE(hub->systemIsUnlocked());
    hub->lockSystem();
    // The lock is answered over the bus too, so the hub's flag is awaited before the service is
    // asked.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !hub->systemIsUnlocked(); }, 20s));
    EXPECT_FALSE(service->keyBagUnlocked(kAdminUID));
    for (const auto& line : log.texts()) EXPECT_EQ(line.find(kAdminPassword), std::string::npos) << line;
}

TEST_F(WelcomeControllerFrameworkTest, AWrongPasswordUidZeroOrNoPasswordIsRefusedWithTheUnlockAlert) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> uid;
        std::optional<std::string> password;
    };
    // In the second case the password is right but no uid goes with it, so the request counts as
    // uid 0. addAdministrator made a record for 501 only, so there is nothing to check the
    // password against.
    const std::vector<Case> cases = {
        {"wrong password", kAdminUID, std::string("not-it")},
        {"only the password: uid 0 has no verifier", std::nullopt, std::string(kAdminPassword)},
        {"only the uid", kAdminUID, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These values belong to the class, not to one hub, so they would carry over from one
        // round to the next.
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        makeHub(adminCredentials(c.uid, c.password));
        continueAndWait([&] { return hub->shownAlert() != nullptr; });
        EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome);
        EXPECT_EQ(hub->shownAlert()->informativeText(), text("SYSTEM_FAILED_TO_UNLOCK_ERROR_DESCRIPTION"));
        EXPECT_FALSE(service->keyBagUnlocked(kAdminUID));
        EXPECT_FALSE(service->keyBagUnlocked(0));
        EXPECT_TRUE(driver.press(text("OK_BUTTON")));
        // Each round ends its own hub before the next is made. For the last round TearDown calls
        // tearDown on the same hub again, so it has to bear a second call.
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerFrameworkTest, WithoutContentProtectionTheKeyBagIsLeftAlone) {
    // Overwrites what SetUp wrote, and must come before Continue is pressed. The credentials are
    // good ones, so the key bag staying locked can only come from the setting.
    writeContentProtection(false);
    makeHub(adminCredentials(kAdminUID, kAdminPassword));
    continueAndWait([&] { return hub->currentPaneID() == MigrationPaneChooseSystem; });
    EXPECT_FALSE(service->keyBagUnlocked(kAdminUID));
    EXPECT_TRUE(logged(log, "Skipping unlocking as pok isn't supported."));
}

}  // namespace
