// Whether management skips a pane: the simulated list of internal builds
// replaces everything, else the configuration's skip keys, else the two
// restrictions forced to false, with their log lines.

#include "management/MDMSkipKeyManager.h"

#include "FakeEnrollmentClient.h"
#include "app/panes/HXLogManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using management_testing::FakeEnrollmentClient;
using platform::Value;
using testing_support::logged;
using K = PelwickSkipKey;

class MDMSkipKeyManagerTest : public ::testing::Test {
protected:
    MDMSkipKeyManagerTest() {
        HXLogManager::resetSharedManagerForTesting();
        platform::Preferences::resetProcessState();
    }
    ~MDMSkipKeyManagerTest() override {
        HXLogManager::resetSharedManagerForTesting();
        platform::Preferences::resetProcessState();
    }

    MDMSkipKeyManager manager() { return MDMSkipKeyManager(platform::enrollment::SkipKeyUtility(client)); }

    void skipByConfiguration(std::set<std::string, std::less<>> keys) {
        platform::enrollment::EnrollmentConfiguration configuration;
        configuration.skipKeys = std::move(keys);
        client->set(std::move(configuration));
    }
    void force(const Value& restrictions) {
        root.write("/var/lib/arvenel/managed-preferences/corvane.applicationaccess.plist",
                   platform::plist::serialize(restrictions));
    }
    bool simulate(const Value& simulated) {
        if (::geteuid() != 0) return false;
        root.write("/etc/arvenel/build.plist", platform::plist::serialize(Value::dictionary(
                                                   {{"InternalContent", Value::array({"corvane.Arvenel"})}})));
        auto path = root.write("/var/db/.CorvaneSetupDebugInitialization",
                               platform::plist::serialize(Value::dictionary({{"SimulatedSkipKeys", simulated}})));
        return ::chown(path.c_str(), 0, 0) == 0 && ::chmod(path.c_str(), 0644) == 0;
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<FakeEnrollmentClient> client = std::make_shared<FakeEnrollmentClient>();
};

TEST_F(MDMSkipKeyManagerTest, TheConfigurationAndTheForcedRestrictionsDecide) {
    skipByConfiguration({"TermsOfAddress", "Accessibility", "TOS", "Appearance"});
    // A user's own value, not forced, never skips.
    platform::Preferences own("corvane.applicationaccess", platform::PrefUser::Any);
    own.set("allowAccountModification", false);
    ASSERT_TRUE(own.synchronize());
    force(Value::dictionary({{"allowFingerprintModification", false}, {"allowRemoteLogin", false}}));

    struct Case {
        PelwickSkipKey key;
        bool skipped;
    };
    const Case cases[] = {
        {K::TermsOfAddress, true}, {K::Accessibility, true}, {K::TOS, true},         {K::Appearance, true},
        {K::Language, false},      {K::Biometric, true},     {K::CorvaneID, false}, {K::Privacy, false},
    };
    auto skipKeys = manager();
    for (const Case& c : cases)
        EXPECT_EQ(skipKeys.shouldSkipPane(c.key), c.skipped) << cloudConfigurationSkipKey(c.key);
    EXPECT_TRUE(logged(log, "Skipping allowFingerprintModification because it is disallowed in managed prefs"));
    EXPECT_FALSE(logged(log, "Skipping allowAccountModification because it is disallowed in managed prefs"));
    EXPECT_TRUE(skipKeys.paneSkippingIsRequired());
}

TEST_F(MDMSkipKeyManagerTest, ARestrictionForcedToTrueOrToAnotherTypeDoesNotSkip) {
    for (const Value& forced : {Value(true), Value(0), Value("false")}) {
        force(Value::dictionary({{"allowAccountModification", forced}}));
        EXPECT_FALSE(manager().shouldSkipPane(K::CorvaneID)) << forced.description();
    }
    force(Value::dictionary({{"allowAccountModification", false}}));
    EXPECT_TRUE(manager().shouldSkipPane(K::CorvaneID));
    EXPECT_TRUE(logged(log, "Skipping allowAccountModification because it is disallowed in managed prefs"));
    EXPECT_FALSE(manager().paneSkippingIsRequired()) << "restrictions are not skip keys";
}

TEST_F(MDMSkipKeyManagerTest, AConfigurationThatArrivesLateIsSeenByTheNextQuestion) {
    auto skipKeys = manager();
    EXPECT_FALSE(skipKeys.shouldSkipPane(K::Appearance));
    skipByConfiguration({"Appearance"});
    EXPECT_TRUE(skipKeys.shouldSkipPane(K::Appearance));
}

TEST_F(MDMSkipKeyManagerTest, TheSimulatedListReplacesTheConfigurationAndTheRestrictions) {
    if (!simulate(Value::array({"Privacy"}))) GTEST_SKIP() << "needs root to own the debug file";
    skipByConfiguration({"Appearance"});
    force(Value::dictionary({{"allowFingerprintModification", false}}));
    auto skipKeys = manager();
    EXPECT_TRUE(skipKeys.shouldSkipPane(K::Privacy));
    EXPECT_FALSE(skipKeys.shouldSkipPane(K::Appearance));
    EXPECT_FALSE(skipKeys.shouldSkipPane(K::Biometric));
    EXPECT_TRUE(logged(log, "Simulated panes to skip: " + Value::array({"Privacy"}).description()));
}

TEST_F(MDMSkipKeyManagerTest, AnEmptySimulatedListSkipsNothingAndATextIsIgnored) {
    if (!simulate(Value::array())) GTEST_SKIP() << "needs root to own the debug file";
    skipByConfiguration({"Appearance"});
    force(Value::dictionary({{"allowFingerprintModification", false}}));
    {
        auto skipKeys = manager();
        EXPECT_FALSE(skipKeys.shouldSkipPane(K::Appearance));
        EXPECT_FALSE(skipKeys.shouldSkipPane(K::Biometric));
        EXPECT_FALSE(skipKeys.paneSkippingIsRequired());
    }
    ASSERT_TRUE(simulate(Value("Privacy")));
    log.clear();
    auto skipKeys = manager();
    EXPECT_TRUE(skipKeys.shouldSkipPane(K::Appearance));
    EXPECT_FALSE(skipKeys.shouldSkipPane(K::Privacy));
    for (const auto& text : log.texts()) EXPECT_EQ(text.find("Simulated panes to skip"), std::string::npos);
}

}  // namespace
