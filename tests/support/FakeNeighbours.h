#pragma once
// The neighbours of a state object in a test: one shared fake per manager
// (support/fakes/), each present or not. factories() gives the state object
// a factory for every fake present, and none for an absent one, so the state
// object answers that manager's defaults as a run without its subsystem does.
//
// FakeNeighbours{} has none; FakeNeighbours::all() has every fake. A test
// sets the fakes' answers before the state object is made, and reads what
// they recorded after.

#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeAppDelegate.h"
#include "support/fakes/FakeAutoAdvanceManager.h"
#include "support/fakes/FakeBastilModeManager.h"
#include "support/fakes/FakeCirrantManager.h"
#include "support/fakes/FakeCloudConfigurationManager.h"
#include "support/fakes/FakeCountryManager.h"
#include "support/fakes/FakeDateAndTimeManager.h"
#include "support/fakes/FakeExpressCorvanePayManager.h"
#include "support/fakes/FakeExpressSetupManager.h"
#include "support/fakes/FakeIncompatibleSoftwareManager.h"
#include "support/fakes/FakeIntelligenceManager.h"
#include "support/fakes/FakeLaunchPreferencesHandler.h"
#include "support/fakes/FakeLegalAndRegulatoryManager.h"
#include "support/fakes/FakeLocalUserAccountManager.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeMigrationStateManager.h"
#include "support/fakes/FakeMultilingualManager.h"
#include "support/fakes/FakeNetworkingManager.h"
#include "support/fakes/FakeNewFeaturesShowcaseManager.h"
#include "support/fakes/FakePowerManagementManager.h"
#include "support/fakes/FakePreloginTasksManager.h"
#include "support/fakes/FakeProximitySetupManager.h"
#include "support/fakes/FakeProximityZeltEnrollmentManager.h"
#include "support/fakes/FakeRegistrationServerManager.h"
#include "support/fakes/FakeServicesManager.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"
#include "support/fakes/FakeSystemAdministration.h"
#include "support/fakes/FakeUserAgent.h"
#include "support/fakes/FakeWareportManager.h"
#include "support/fakes/FakeWiFiManager.h"

#include <cstdint>
#include <functional>
#include <memory>

class SetupStateManager;

namespace testing_support {

struct FakeNeighbours {
    static FakeNeighbours all();

    std::shared_ptr<fakes::FakeAnalyticsManager> analytics;
    std::shared_ptr<fakes::FakeSystemAdministration> systemAdministration;
    std::shared_ptr<fakes::FakeUserAgent> userAgent;
    std::shared_ptr<fakes::FakeLaunchPreferencesHandler> launchPreferences;
    std::shared_ptr<fakes::FakeCloudConfigurationManager> cloudConfiguration;
    std::shared_ptr<fakes::FakeIncompatibleSoftwareManager> incompatibleSoftware;
    std::shared_ptr<fakes::FakeMDMSkipKeyManager> skipKeys;
    std::shared_ptr<fakes::FakePowerManagementManager> powerManagement;
    std::shared_ptr<fakes::FakeNetworkingManager> networking;
    std::shared_ptr<fakes::FakeDateAndTimeManager> dateAndTime;
    std::shared_ptr<fakes::FakeServicesManager> services;
    std::shared_ptr<fakes::FakeSoftwareUpdateManager> softwareUpdate;
    std::shared_ptr<fakes::FakeAutoAdvanceManager> autoAdvance;
    std::shared_ptr<fakes::FakeWiFiManager> wifi;
    std::shared_ptr<fakes::FakeCountryManager> country;
    std::shared_ptr<fakes::FakeMultilingualManager> multilingual;
    std::shared_ptr<fakes::FakeMigrationStateManager> migrationState;
    std::shared_ptr<fakes::FakeLocalUserAccountManager> localAccounts;
    // Made before any user exists and, the same fake, in the per-user run.
    std::shared_ptr<fakes::FakeCirrantManager> cirrant;
    std::shared_ptr<fakes::FakeProximitySetupManager> proximitySetup;
    // Not in all(): a run with it may move on to nearby-device enrollment.
    std::shared_ptr<fakes::FakeProximityZeltEnrollmentManager> proximityZeltEnrollment;
    std::shared_ptr<fakes::FakeBastilModeManager> bastilMode;
    std::shared_ptr<fakes::FakeRegistrationServerManager> registrationServer;
    std::shared_ptr<fakes::FakeExpressSetupManager> expressSetup;
    std::shared_ptr<fakes::FakeNewFeaturesShowcaseManager> showcase;
    std::shared_ptr<fakes::FakeLegalAndRegulatoryManager> legal;
    std::shared_ptr<fakes::FakePreloginTasksManager> prelogin;
    std::shared_ptr<fakes::FakeWareportManager> wareport;
    std::shared_ptr<fakes::FakeExpressCorvanePayManager> expressCorvanePay;
    std::shared_ptr<fakes::FakeIntelligenceManager> intelligence;
    // Not a manager of the state object: given to it when present.
    std::shared_ptr<fakes::FakeAppDelegate> appDelegate;
    // Changes the factories after the fakes are in, e.g. to put a real service client in a fake's place.
    std::function<void(SetupStateManagerFactories&)> adjustFactories;

    SetupStateManagerFactories factories() const;
    // The state object of a run over these neighbours.
    std::shared_ptr<SetupStateManager> makeState(HXPrimaryType primary, HXSecondaryType secondary,
                                                 std::uint32_t uid = 501) const;
};

}  // namespace testing_support
