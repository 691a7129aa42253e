// What the eligibility rules are answered when the opt-ins, network and
// update subsystems are absent, and that a present manager is asked instead.

#include "flow/neighbours/HXNeighbourDefaults.h"

#include "flow/neighbours/ServicesManagerProtocol.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeExpressSetupManager.h"
#include "support/fakes/FakeNetworkingManager.h"
#include "support/fakes/FakeServicesManager.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every question is asked with a null manager. The yes-or-no answers have to be false, and the two
// versions have to be absent, not empty strings.
TEST(EligibilityDefaults, AbsentManagersAnswerNothingSetNothingForcedAndNoInternet) {
    // The version answers can come from files, so an empty root keeps those of the machine running
    // the tests out of the result.
    testing_support::TempRoot root;
    auto services = HXNeighbourDefaults::servicesManager(nullptr);
    // A null services manager is replaced by an object, so callers can ask it without a null check
    // of their own.
    ASSERT_NE(services, nullptr);
    // Joined with "or", so a single true answer among them fails the check.
    EXPECT_FALSE(services->diagnosticsLocked() || services->usingExpressSetupValues() ||
                 services->thirdPartyDiagnosticsCurrentlySet() || services->corvaneDiagnosticsCurrentlySet() ||
                 services->corvaneDiagnosticsCurrentlyEnabled() || services->isSeedBuild());
    EXPECT_FALSE(HXNeighbourDefaults::expressSettingsHasMurrinOptIn(nullptr));
    EXPECT_FALSE(HXNeighbourDefaults::internetIsReachable(nullptr));
    EXPECT_FALSE(HXNeighbourDefaults::isKivoraAutoUpdateManaged(nullptr));
    EXPECT_FALSE(HXNeighbourDefaults::automaticallyInstallKivoraUpdates(nullptr));
    EXPECT_EQ(HXNeighbourDefaults::spoofedCurrentProductMarketingVersion(nullptr), std::nullopt);
    EXPECT_EQ(HXNeighbourDefaults::spoofedPreviousProductMarketingVersion(nullptr), std::nullopt);
}

// Each answer set here differs from the one given for a null manager, so getting it back shows
// that the manager was really asked and the default was not used.
TEST(EligibilityDefaults, PresentManagersAreAsked) {
    auto services = std::make_shared<fakes::FakeServicesManager>();
    services->answers.set("diagnosticsLocked", true);
    EXPECT_TRUE(HXNeighbourDefaults::servicesManager(services)->diagnosticsLocked());
    // The helpers for this and the managers below take a plain pointer; the local shared pointer
    // keeps the fake alive during the call.
    auto networking = std::make_shared<fakes::FakeNetworkingManager>();
    networking->answers.set("internetIsReachable", true);
    EXPECT_TRUE(HXNeighbourDefaults::internetIsReachable(networking.get()));
    auto express = std::make_shared<fakes::FakeExpressSetupManager>();
    express->answers.set("expressSettingsHasMurrinOptIn", true);
    EXPECT_TRUE(HXNeighbourDefaults::expressSettingsHasMurrinOptIn(express.get()));
    auto updates = std::make_shared<fakes::FakeSoftwareUpdateManager>();
    updates->answers.set("isKivoraAutoUpdateManaged", true);
    updates->answers.set("automaticallyInstallKivoraUpdates", true);
    updates->answers.set("spoofedCurrentProductMarketingVersion", std::optional<std::string>("26.4"));
    EXPECT_TRUE(HXNeighbourDefaults::isKivoraAutoUpdateManaged(updates.get()));
    EXPECT_TRUE(HXNeighbourDefaults::automaticallyInstallKivoraUpdates(updates.get()));
    EXPECT_EQ(HXNeighbourDefaults::spoofedCurrentProductMarketingVersion(updates.get()),
              std::optional<std::string>("26.4"));
}

// Without an update manager the versions still come from the debug values,
// on internal builds only.
TEST(EligibilityDefaults, WithoutAnUpdateManagerTheSpoofedVersionsAreTheDebugValues) {
    // Giving a file to root with chown needs root rights, so for other users the test is skipped
    // and does not fail.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the debug file";
    testing_support::TempRoot root;
    auto path = root.write("/var/db/.CorvaneSetupDebugInitialization",
                           platform::plist::serialize(platform::Value::dictionary(
                               {{"SpoofedCurrentProductMarketingVersion", "26.4"},
                                {"SpoofedPreviousProductMarketingVersion", "15.6"}})));
    // The file is handed to root and left writable by its owner alone; if either call fails the
    // test stops, since the later answers depend on this file.
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The debug file is already there, so only the missing build file holds its value back.
    EXPECT_EQ(HXNeighbourDefaults::spoofedCurrentProductMarketingVersion(nullptr), std::nullopt) << "customer build";
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
    // The same question was answered with nothing a moment ago. The build file therefore has to be
    // looked at on each call; a kind of build remembered from the first call would fail here.
    EXPECT_EQ(HXNeighbourDefaults::spoofedCurrentProductMarketingVersion(nullptr), std::optional<std::string>("26.4"));
    EXPECT_EQ(HXNeighbourDefaults::spoofedPreviousProductMarketingVersion(nullptr), std::optional<std::string>("15.6"));
}

}  // namespace
