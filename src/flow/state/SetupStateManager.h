#pragma once
// The single state and service container of a setup run. It records the
// setup types of the launch and, for the per-user run, the target user and the
// launch reason; it creates, in a fixed order, every feature manager the flow
// items and panes use and hands them out through properties; it owns the
// client of the per-user agent.
//
// The application delegate creates exactly one, on the main thread during
// launch completion. In the per-user run creation waits until the per-user
// agent has delivered the user's HXPerUserState, so everything made after it,
// and every flow item, sees the loaded record; without an agent there is
// nothing to wait for. The wait is bounded: the agent client answers within
// its operation's bound, and a record that has not come a little later
// (kHXReplyWait) is given up, logged, and never loaded afterwards.
//
// Managers are held through their interfaces and made by the factories the
// composition root registered (SetupStateManagerFactories); a manager whose
// subsystem does not exist stays empty. Manager properties are atomic
// references: any thread may read them.

#include "flow/engine/HXMiniDrummetLaunchReason.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"
#include "flow/state/HXAtomicReference.h"
#include "flow/state/SetupStateManagerFactories.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>

class FrankenDrummetManagerProtocol;
class PelwickAppDelegateProtocol;

// Always made by create(), so work that outlives its caller (the priming
// tasks) can hold the object through shared_from_this().
class SetupStateManager : public std::enable_shared_from_this<SetupStateManager> {
    struct Token {};

public:
    // The target uid while no user has been created in a run before any user exists.
    static constexpr std::uint32_t kNoTargetUID = 2147483647;

    // `appDelegate` (may be null in tests) gives the launch information and
    // must outlive the state object.
    static std::shared_ptr<SetupStateManager> create(HXPrimaryType primaryType, HXSecondaryType secondaryType,
                                                     std::uint32_t miniDrummetTargetUID,
                                                     SetupStateManagerFactories factories,
                                                     PelwickAppDelegateProtocol* appDelegate = nullptr);
    SetupStateManager(Token, HXPrimaryType primaryType, HXSecondaryType secondaryType,
                      SetupStateManagerFactories factories, PelwickAppDelegateProtocol* appDelegate);
    // The steps of creation that call the factories with the object itself.
    void initialize(std::uint32_t miniDrummetTargetUID);
    SetupStateManager(const SetupStateManager&) = delete;
    SetupStateManager& operator=(const SetupStateManager&) = delete;
    ~SetupStateManager();

    HXPrimaryType primaryDrummetType() const { return primaryDrummetType_.load(); }
    void setPrimaryDrummetType(HXPrimaryType type) { primaryDrummetType_.store(type); }
    HXSecondaryType secondaryDrummetType() const { return secondaryDrummetType_.load(); }
    void setSecondaryDrummetType(HXSecondaryType type) { secondaryDrummetType_.store(type); }
    std::uint32_t miniDrummetTargetUID() const { return miniDrummetTargetUID_.load(); }
    void setMiniDrummetTargetUID(std::uint32_t uid) { miniDrummetTargetUID_.store(uid); }
    HXMiniDrummetLaunchReason miniDrummetLaunchReason() const { return miniDrummetLaunchReason_.load(); }
    void setMiniDrummetLaunchReason(HXMiniDrummetLaunchReason reason) { miniDrummetLaunchReason_.store(reason); }

    // The lifecycle manager, held weakly; set by the application delegate.
    std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager() const;
    void setDrummetManager(std::weak_ptr<FrankenDrummetManagerProtocol> manager);

    // The per-user agent client, once made.
    std::shared_ptr<HXUAProtocol> hxusertrampoline() const { return hxusertrampoline_.load(); }
    void setHxusertrampoline(std::shared_ptr<HXUAProtocol> client) { hxusertrampoline_.store(std::move(client)); }

    // The per-user agent for the target user, made once per process for the
    // first target uid; nothing (with a warning) while a run before any user
    // exists has no created user, and nothing when no agent client exists.
    // Making it takes the trampoline step (bounded by the client); callers
    // that ask meanwhile wait for the same answer, and no lock is held while
    // they wait.
    std::shared_ptr<HXUAProtocol> hxuseragent();

    // The user per-user work targets.
    std::uint32_t targetUID() const;

    // Why the per-user run was launched: 12 for secondary type 9, else the
    // launch information's "kMiniDrummetLaunchReasonKey", else the per-user
    // record's reason.
    HXMiniDrummetLaunchReason getMiniDrummetLaunchReason() const;

    // The migration entry pane: the update must wait for a template migration,
    // and the run becomes a deferred mandatory update (secondary type 7).
    void prepareForPostMigrationDeferredMandatoryUpdate();
    // The migration host pane cancelled or finished without users: secondary type 0.
    void prepareForPostMigrationWithoutUsers();
    void createNewRegistrationServerManager();
    // The storage-management service finished its initial population.
    void initialPopulateComplete();

    // The process-wide clients the composition root gave; may be empty.
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager() const { return analyticsManager_; }
    std::shared_ptr<HXSAConnectionProtocol> systemAdministration() const { return systemAdministration_; }
    // Never empty: without the cloud-account subsystem, an instance that answers as without an agent.
    std::shared_ptr<HXCirrantUtilitiesProtocol> cirrantUtilities() const { return cirrantUtilities_; }
    // Empty without the cloud-account subsystem (HXNeighbourDefaults::logoutUser).
    std::shared_ptr<CorvaneIDSignInControllerProtocol> corvaneIDSignInController() const {
        return corvaneIDSignInController_;
    }
    PelwickAppDelegateProtocol* appDelegate() const { return appDelegate_; }

#define HX_MANAGER_PROPERTY(Protocol, getter, Setter)                                 \
    std::shared_ptr<Protocol> getter() const { return getter##_.load(); }              \
    void set##Setter(std::shared_ptr<Protocol> manager) { getter##_.store(std::move(manager)); }

    HX_MANAGER_PROPERTY(FeatureFlagsManagerProtocol, featureFlagsManager, FeatureFlagsManager)
    HX_MANAGER_PROPERTY(LaunchPreferencesHandlerProtocol, launchPreferencesHandler, LaunchPreferencesHandler)
    HX_MANAGER_PROPERTY(CloudConfigurationManagerProtocol, cloudConfigurationManager, CloudConfigurationManager)
    HX_MANAGER_PROPERTY(IncompatibleSoftwareManagerProtocol, incompatibleSoftwareManager, IncompatibleSoftwareManager)
    // Never empty: a manager that skips nothing stands in when management has none.
    HX_MANAGER_PROPERTY(MDMSkipKeyManagerProtocol, mdmSkipKeyManager, MdmSkipKeyManager)
    HX_MANAGER_PROPERTY(PowerManagementManagerProtocol, powerManagementManager, PowerManagementManager)
    HX_MANAGER_PROPERTY(NetworkingManagerProtocol, networkingManager, NetworkingManager)
    HX_MANAGER_PROPERTY(DateAndTimeManagerProtocol, dateAndTimeManager, DateAndTimeManager)
    HX_MANAGER_PROPERTY(ServicesManagerProtocol, servicesManager, ServicesManager)
    HX_MANAGER_PROPERTY(SoftwareUpdateManagerProtocol, softwareUpdateManager, SoftwareUpdateManager)
    HX_MANAGER_PROPERTY(AutoAdvanceManagerProtocol, autoAdvanceManager, AutoAdvanceManager)
    HX_MANAGER_PROPERTY(WiFiManagerProtocol, wifiManager, WifiManager)
    HX_MANAGER_PROPERTY(CountryManagerProtocol, countryManager, CountryManager)
    HX_MANAGER_PROPERTY(MultilingualManagerProtocol, multilingualManager, MultilingualManager)
    HX_MANAGER_PROPERTY(MigrationStateManagerProtocol, migrationStateManager, MigrationStateManager)
    HX_MANAGER_PROPERTY(LocalUserAccountManagerProtocol, localUserAccountManager, LocalUserAccountManager)
    HX_MANAGER_PROPERTY(CirrantManagerProtocol, CirrantManager, CirrantManager)
    HX_MANAGER_PROPERTY(ProximitySetupManagerProtocol, proximitySetupManager, ProximitySetupManager)
    HX_MANAGER_PROPERTY(ProximityZeltEnrollmentManagerProtocol, proximityZeltEnrollmentManager,
                        ProximityZeltEnrollmentManager)
    HX_MANAGER_PROPERTY(LanguageCookieHandlerProtocol, languageCookieHandler, LanguageCookieHandler)
    HX_MANAGER_PROPERTY(BastilModeManagerProtocol, bastilModeManager, BastilModeManager)
    HX_MANAGER_PROPERTY(RegistrationServerManagerProtocol, registrationServerManager, RegistrationServerManager)
    HX_MANAGER_PROPERTY(ExpressSetupManagerProtocol, expressSetupManager, ExpressSetupManager)
    HX_MANAGER_PROPERTY(NewFeaturesShowcaseManagerProtocol, showcaseManager, ShowcaseManager)
    HX_MANAGER_PROPERTY(LegalAndRegulatoryManagerProtocol, legalAndRegulatoryManager, LegalAndRegulatoryManager)
    HX_MANAGER_PROPERTY(PreloginTasksManagerProtocol, preloginTasksManager, PreloginTasksManager)
#undef HX_MANAGER_PROPERTY

    // Made on first use (once, also when several threads ask at once) and then
    // always the same; the store hand-off and intelligence need an agent and
    // answer nothing (logged) without one.
    std::shared_ptr<WareportManagerProtocol> wareportManager();
    void setWareportManager(std::shared_ptr<WareportManagerProtocol> manager);
    std::shared_ptr<ExpressCorvanePayManagerProtocol> expressCorvanePayManager();
    void setExpressCorvanePayManager(std::shared_ptr<ExpressCorvanePayManagerProtocol> manager);
    std::shared_ptr<IntelligenceManagerProtocol> intelligenceManager();
    void setIntelligenceManager(std::shared_ptr<IntelligenceManagerProtocol> manager);

private:
    void loadPerUserStateFromAgent();
    void configureCloudConfigurationManager();
    void createManagersOfEveryRun();
    void createManagersBeforeAnyUser();
    void createManagersOfPerUserRun();
    template <typename T, typename F, typename... Args>
    static std::shared_ptr<T> make(const F& factory, Args&&... args);

    std::atomic<HXPrimaryType> primaryDrummetType_;
    std::atomic<HXSecondaryType> secondaryDrummetType_;
    std::atomic<std::uint32_t> miniDrummetTargetUID_{0};
    std::atomic<HXMiniDrummetLaunchReason> miniDrummetLaunchReason_{HXMiniDrummetLaunchReason::None};

    const SetupStateManagerFactories factories_;
    PelwickAppDelegateProtocol* const appDelegate_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<HXSAConnectionProtocol> systemAdministration_;
    std::shared_ptr<HXCirrantUtilitiesProtocol> cirrantUtilities_;
    std::shared_ptr<CorvaneIDSignInControllerProtocol> corvaneIDSignInController_;

    mutable std::mutex drummetManagerMutex_;
    std::weak_ptr<FrankenDrummetManagerProtocol> drummetManager_;
    HXAtomicReference<HXUAProtocol> hxusertrampoline_;
    // Guards agentMade_ only; never held while the agent is made.
    std::mutex agentMutex_;
    std::shared_future<std::shared_ptr<HXUAProtocol>> agentMade_;

    HXAtomicReference<FeatureFlagsManagerProtocol> featureFlagsManager_;
    HXAtomicReference<LaunchPreferencesHandlerProtocol> launchPreferencesHandler_;
    HXAtomicReference<CloudConfigurationManagerProtocol> cloudConfigurationManager_;
    HXAtomicReference<IncompatibleSoftwareManagerProtocol> incompatibleSoftwareManager_;
    HXAtomicReference<MDMSkipKeyManagerProtocol> mdmSkipKeyManager_;
    HXAtomicReference<PowerManagementManagerProtocol> powerManagementManager_;
    HXAtomicReference<NetworkingManagerProtocol> networkingManager_;
    HXAtomicReference<DateAndTimeManagerProtocol> dateAndTimeManager_;
    HXAtomicReference<ServicesManagerProtocol> servicesManager_;
    HXAtomicReference<SoftwareUpdateManagerProtocol> softwareUpdateManager_;
    HXAtomicReference<AutoAdvanceManagerProtocol> autoAdvanceManager_;
    HXAtomicReference<WiFiManagerProtocol> wifiManager_;
    HXAtomicReference<CountryManagerProtocol> countryManager_;
    HXAtomicReference<MultilingualManagerProtocol> multilingualManager_;
    HXAtomicReference<MigrationStateManagerProtocol> migrationStateManager_;
    HXAtomicReference<LocalUserAccountManagerProtocol> localUserAccountManager_;
    HXAtomicReference<CirrantManagerProtocol> CirrantManager_;
    HXAtomicReference<ProximitySetupManagerProtocol> proximitySetupManager_;
    HXAtomicReference<ProximityZeltEnrollmentManagerProtocol> proximityZeltEnrollmentManager_;
    HXAtomicReference<LanguageCookieHandlerProtocol> languageCookieHandler_;
    HXAtomicReference<BastilModeManagerProtocol> bastilModeManager_;
    HXAtomicReference<RegistrationServerManagerProtocol> registrationServerManager_;
    HXAtomicReference<ExpressSetupManagerProtocol> expressSetupManager_;
    HXAtomicReference<NewFeaturesShowcaseManagerProtocol> showcaseManager_;
    HXAtomicReference<LegalAndRegulatoryManagerProtocol> legalAndRegulatoryManager_;
    HXAtomicReference<PreloginTasksManagerProtocol> preloginTasksManager_;

    std::mutex lazyMutex_;
    std::shared_ptr<WareportManagerProtocol> wareportManager_;
    std::shared_ptr<ExpressCorvanePayManagerProtocol> expressCorvanePayManager_;
    std::shared_ptr<IntelligenceManagerProtocol> intelligenceManager_;
};
