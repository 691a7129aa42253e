/*
 * Supplies a setup state whose managers are fakes that the test still holds. all() creates the
 * fakes, factories() wraps each pointer in a factory that hands out that same object, and
 * makeState() builds a SetupStateManager from those factories. The test and the code under test
 * therefore share the fakes: answers set by the test are seen by the code, and calls made by the
 * code are recorded where the test can read them. Fakes have to be replaced or cleared before
 * makeState(), because the factories copy the pointers.
 */
#include "support/FakeNeighbours.h"

#include "flow/state/SetupStateManager.h"

namespace testing_support {

// Each call creates new fakes, so two sets share no answers or recorded calls. The
// proximityZeltEnrollment neighbour is not filled in here; a test that wants it assigns one before
// making the state.
FakeNeighbours FakeNeighbours::all() {
    FakeNeighbours n;
    n.analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    n.systemAdministration = std::make_shared<fakes::FakeSystemAdministration>();
    n.userAgent = std::make_shared<fakes::FakeUserAgent>();
    n.launchPreferences = std::make_shared<fakes::FakeLaunchPreferencesHandler>();
    n.cloudConfiguration = std::make_shared<fakes::FakeCloudConfigurationManager>();
    n.incompatibleSoftware = std::make_shared<fakes::FakeIncompatibleSoftwareManager>();
    n.skipKeys = std::make_shared<fakes::FakeMDMSkipKeyManager>();
    n.powerManagement = std::make_shared<fakes::FakePowerManagementManager>();
    n.networking = std::make_shared<fakes::FakeNetworkingManager>();
    n.dateAndTime = std::make_shared<fakes::FakeDateAndTimeManager>();
    n.services = std::make_shared<fakes::FakeServicesManager>();
    n.softwareUpdate = std::make_shared<fakes::FakeSoftwareUpdateManager>();
    n.autoAdvance = std::make_shared<fakes::FakeAutoAdvanceManager>();
    n.wifi = std::make_shared<fakes::FakeWiFiManager>();
    n.country = std::make_shared<fakes::FakeCountryManager>();
    n.multilingual = std::make_shared<fakes::FakeMultilingualManager>();
    n.migrationState = std::make_shared<fakes::FakeMigrationStateManager>();
    n.localAccounts = std::make_shared<fakes::FakeLocalUserAccountManager>();
    n.cirrant = std::make_shared<fakes::FakeCirrantManager>();
    n.proximitySetup = std::make_shared<fakes::FakeProximitySetupManager>();
    n.bastilMode = std::make_shared<fakes::FakeBastilModeManager>();
    n.registrationServer = std::make_shared<fakes::FakeRegistrationServerManager>();
    n.expressSetup = std::make_shared<fakes::FakeExpressSetupManager>();
    n.showcase = std::make_shared<fakes::FakeNewFeaturesShowcaseManager>();
    n.legal = std::make_shared<fakes::FakeLegalAndRegulatoryManager>();
    n.prelogin = std::make_shared<fakes::FakePreloginTasksManager>();
    n.wareport = std::make_shared<fakes::FakeWareportManager>();
    n.expressCorvanePay = std::make_shared<fakes::FakeExpressCorvanePayManager>();
    n.intelligence = std::make_shared<fakes::FakeIntelligenceManager>();
    n.appDelegate = std::make_shared<fakes::FakeAppDelegate>();
    return n;
}

namespace {

// A factory that answers `fake` whatever it is made from; none for an absent fake.
template <typename Factory, typename FakeType>
Factory answering(const std::shared_ptr<FakeType>& fake) {
    // A null fake gives an empty factory, not a factory that returns null. This is how a test
    // takes a neighbour away: it clears the pointer, as the flow item test does with the
    // intelligence manager.
    if (!fake) return nullptr;
    // The shared pointer is captured by value, so the fake lives as long as the factory does, and
    // each call returns the same object whatever arguments it gets.
    return [fake](auto&&...) { return fake; };
}

}  // namespace

// Builds a new set from the pointers as they are now; a set handed out earlier does not follow
// later changes to the members.
SetupStateManagerFactories FakeNeighbours::factories() const {
    using F = SetupStateManagerFactories;
    F f;
    // The factory type appears only as the return type of answering, so it cannot be deduced. It
    // is taken from the field itself, which keeps the two in step if the field's signature
    // changes.
    f.analyticsManager = answering<decltype(f.analyticsManager)>(analytics);
    f.systemAdministration = answering<decltype(f.systemAdministration)>(systemAdministration);
    f.userAgent = answering<decltype(f.userAgent)>(userAgent);
    f.launchPreferencesHandler = answering<decltype(f.launchPreferencesHandler)>(launchPreferences);
    f.cloudConfigurationManager = answering<decltype(f.cloudConfigurationManager)>(cloudConfiguration);
    f.incompatibleSoftwareManager = answering<decltype(f.incompatibleSoftwareManager)>(incompatibleSoftware);
    f.mdmSkipKeyManager = answering<decltype(f.mdmSkipKeyManager)>(skipKeys);
    f.powerManagementManager = answering<decltype(f.powerManagementManager)>(powerManagement);
    f.networkingManager = answering<decltype(f.networkingManager)>(networking);
    f.dateAndTimeManager = answering<decltype(f.dateAndTimeManager)>(dateAndTime);
    f.servicesManager = answering<decltype(f.servicesManager)>(services);
    f.softwareUpdateManager = answering<decltype(f.softwareUpdateManager)>(softwareUpdate);
    f.autoAdvanceManager = answering<decltype(f.autoAdvanceManager)>(autoAdvance);
    f.wifiManager = answering<decltype(f.wifiManager)>(wifi);
    f.countryManager = answering<decltype(f.countryManager)>(country);
    f.multilingualManager = answering<decltype(f.multilingualManager)>(multilingual);
    f.migrationStateManager = answering<decltype(f.migrationStateManager)>(migrationState);
    f.localUserAccountManager = answering<decltype(f.localUserAccountManager)>(localAccounts);
    f.cirrantManager = answering<decltype(f.cirrantManager)>(cirrant);
    f.proximitySetupManager = answering<decltype(f.proximitySetupManager)>(proximitySetup);
    f.proximityZeltEnrollmentManager = answering<decltype(f.proximityZeltEnrollmentManager)>(proximityZeltEnrollment);
    // The same fake as for cirrantManager above, so calls land in one record whichever of the two
    // factories was used.
    f.cirrantManagerWithUserAgent = answering<decltype(f.cirrantManagerWithUserAgent)>(cirrant);
    f.bastilModeManager = answering<decltype(f.bastilModeManager)>(bastilMode);
    f.registrationServerManager = answering<decltype(f.registrationServerManager)>(registrationServer);
    f.expressSetupManager = answering<decltype(f.expressSetupManager)>(expressSetup);
    f.showcaseManager = answering<decltype(f.showcaseManager)>(showcase);
    f.legalAndRegulatoryManager = answering<decltype(f.legalAndRegulatoryManager)>(legal);
    f.preloginTasksManager = answering<decltype(f.preloginTasksManager)>(prelogin);
    f.wareportManager = answering<decltype(f.wareportManager)>(wareport);
    f.expressCorvanePayManager = answering<decltype(f.expressCorvanePayManager)>(expressCorvanePay);
    f.intelligenceManager = answering<decltype(f.intelligenceManager)>(intelligence);
    // Runs last, so a test's own change wins over the standard factories. It is skipped when no
    // adjustment was set.
    if (adjustFactories) adjustFactories(f);
    return f;
}

// Each call makes a separate state over the same fakes. The factories share ownership of theirs,
// but the app delegate is passed as a plain pointer that does not keep it alive, so these
// neighbours, or another owner of the delegate, must outlive the state.
std::shared_ptr<SetupStateManager> FakeNeighbours::makeState(HXPrimaryType primary, HXSecondaryType secondary,
                                                             std::uint32_t uid) const {
    return SetupStateManager::create(primary, secondary, uid, factories(), appDelegate.get());
}

}  // namespace testing_support
