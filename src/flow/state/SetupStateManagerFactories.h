#pragma once
// How the state object gets its managers: one factory per manager, filled by
// the composition root with the concrete classes of the subsystems that
// exist. An empty factory means the manager's subsystem is not built: the
// property stays empty and every reader answers the default of its interface
// (HXNeighbourDefaults.h). The state object calls the factories in the order
// of its initialiser, with the arguments each manager is made from.

#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AutoAdvanceManagerProtocol;
class BastilModeManagerProtocol;
class CirrantManagerProtocol;
class CloudConfigurationManagerProtocol;
class CorvaneIDSignInControllerProtocol;
class CountryManagerProtocol;
class DateAndTimeManagerProtocol;
class ExpressCorvanePayManagerProtocol;
class ExpressSetupManagerProtocol;
class FeatureFlagsManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXCirrantUtilitiesProtocol;
class HXPerUserState;
class HXSAConnectionProtocol;
class HXUAProtocol;
class IncompatibleSoftwareManagerProtocol;
class IntelligenceManagerProtocol;
class LanguageCookieHandlerProtocol;
class LaunchPreferencesHandlerProtocol;
class LegalAndRegulatoryManagerProtocol;
class LocalUserAccountManagerProtocol;
class MDMSkipKeyManagerProtocol;
class MigrationStateManagerProtocol;
class MultilingualManagerProtocol;
class NetworkingManagerProtocol;
class NewFeaturesShowcaseManagerProtocol;
class PowerManagementManagerProtocol;
class PreloginTasksManagerProtocol;
class ProximitySetupManagerProtocol;
class ProximityZeltEnrollmentManagerProtocol;
class RegistrationServerManagerProtocol;
class ServicesManagerProtocol;
class SetupStateManager;
class SoftwareUpdateManagerProtocol;
class WareportManagerProtocol;
class WiFiManagerProtocol;

struct SetupStateManagerFactories {
    template <typename T, typename... Args>
    using Factory = std::function<std::shared_ptr<T>(Args...)>;

    // Process-wide clients and collectors (the shared instances of their subsystems).
    Factory<HXAnalyticsManagerProtocol> analyticsManager;
    Factory<HXSAConnectionProtocol> systemAdministration;
    // The client of the per-user agent for a uid; made once per process.
    Factory<HXUAProtocol, std::uint32_t> userAgent;
    // The one cached cloud sign-in answer of the process (cloud-account
    // subsystem); empty answers as without an agent (HXNeighbourDefaults).
    Factory<HXCirrantUtilitiesProtocol> cirrantUtilities;
    // The one cloud sign-in controller of the process (cloud-account
    // subsystem); empty: no cloud account can be logged out.
    Factory<CorvaneIDSignInControllerProtocol> corvaneIDSignInController;

    // Every run. Empty for the feature-flags manager means the program's own.
    Factory<FeatureFlagsManagerProtocol> featureFlagsManager;
    Factory<LaunchPreferencesHandlerProtocol> launchPreferencesHandler;
    Factory<CloudConfigurationManagerProtocol> cloudConfigurationManager;
    Factory<IncompatibleSoftwareManagerProtocol> incompatibleSoftwareManager;
    // Empty means a manager that skips nothing.
    Factory<MDMSkipKeyManagerProtocol> mdmSkipKeyManager;
    Factory<PowerManagementManagerProtocol> powerManagementManager;
    // Given the state object, through which it reaches its neighbours when
    // it needs them (the update manager is made after it).
    Factory<NetworkingManagerProtocol, SetupStateManager&> networkingManager;
    Factory<DateAndTimeManagerProtocol> dateAndTimeManager;
    Factory<ServicesManagerProtocol> servicesManager;
    Factory<SoftwareUpdateManagerProtocol, SetupStateManager&> softwareUpdateManager;
    Factory<AutoAdvanceManagerProtocol> autoAdvanceManager;
    Factory<WiFiManagerProtocol, std::shared_ptr<NetworkingManagerProtocol>> wifiManager;

    // Before any user exists.
    Factory<CountryManagerProtocol, SetupStateManager&> countryManager;
    Factory<MultilingualManagerProtocol, SetupStateManager&> multilingualManager;
    // Given the run's skip-key manager (never a second one) and the daemon's client.
    Factory<MigrationStateManagerProtocol, HXPrimaryType, HXSecondaryType, std::shared_ptr<MDMSkipKeyManagerProtocol>,
            std::shared_ptr<HXSAConnectionProtocol>>
        migrationStateManager;
    Factory<LocalUserAccountManagerProtocol> localUserAccountManager;
    Factory<CirrantManagerProtocol> cirrantManager;
    // The platform's proximity enrollment manager, made from its broadcasting
    // provider and power-off primitives on the daemon client.
    Factory<ProximityZeltEnrollmentManagerProtocol, std::shared_ptr<HXSAConnectionProtocol>>
        proximityZeltEnrollmentManager;
    Factory<ProximitySetupManagerProtocol, std::shared_ptr<HXSAConnectionProtocol>,
            std::shared_ptr<HXAnalyticsManagerProtocol>>
        proximitySetupManager;
    Factory<LanguageCookieHandlerProtocol> languageCookieHandler;

    // The per-user run.
    Factory<CirrantManagerProtocol, std::shared_ptr<HXUAProtocol>> cirrantManagerWithUserAgent;
    Factory<BastilModeManagerProtocol, std::shared_ptr<HXUAProtocol>, std::shared_ptr<LaunchPreferencesHandlerProtocol>>
        bastilModeManager;
    // Given the region code of the current locale.
    Factory<RegistrationServerManagerProtocol, std::string> registrationServerManager;
    Factory<ExpressSetupManagerProtocol, SetupStateManager&> expressSetupManager;
    // Given the run's reachability watch (may be empty) and skip-key manager.
    Factory<NewFeaturesShowcaseManagerProtocol, std::shared_ptr<NetworkingManagerProtocol>,
            std::shared_ptr<MDMSkipKeyManagerProtocol>>
        showcaseManager;

    // Every run, at the end.
    Factory<LegalAndRegulatoryManagerProtocol, std::shared_ptr<CountryManagerProtocol>, HXPerUserState&>
        legalAndRegulatoryManager;
    Factory<PreloginTasksManagerProtocol> preloginTasksManager;

    // Made on first use.
    Factory<WareportManagerProtocol, std::shared_ptr<HXUAProtocol>, std::shared_ptr<MDMSkipKeyManagerProtocol>,
            HXPerUserState&, std::shared_ptr<LaunchPreferencesHandlerProtocol>>
        wareportManager;
    Factory<ExpressCorvanePayManagerProtocol> expressCorvanePayManager;
    Factory<IntelligenceManagerProtocol, std::shared_ptr<HXUAProtocol>, HXPrimaryType> intelligenceManager;
};
