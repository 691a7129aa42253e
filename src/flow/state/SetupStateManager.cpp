/*
 * Builds and holds the services of one setup run. Creation has two stages: the constructor makes
 * the clients that do not need the object, then initialize() makes the managers in dependency
 * order, branching on whether the run belongs to an existing user (MiniDrummet) or comes before
 * any user. A per-user run first obtains its agent and loads the user's record, because later
 * steps read both. The agent and three further managers are made on demand, under their own locks,
 * and the remaining methods change the run's type or replace a manager as the flow moves on.
 */
#include "flow/state/SetupStateManager.h"

#include "flow/engine/HXFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/CountryManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/PelwickAppDelegateProtocol.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/state/FeatureFlagsManager.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"
#include "platform/locale/LanguageInfo.h"

#include <charconv>
#include <cstdlib>

namespace {

// The region of the locale the person chose ("CorvaneLocale", the user's,
// else the machine's; the environment's only when none was chosen): "de_CH"
// gives "CH". Nothing when the locale names no region.
std::string currentLocaleRegionCode() {
    using platform::locale::LanguageInfo;
    return LanguageInfo::countryCode(LanguageInfo::currentLocaleIdentifier());
}

// The launch reason as the launch information gives it: a number, or decimal text.
std::uint64_t launchReasonValue(const platform::Value& value) {
    // Zero and negative numbers become 0, which getMiniDrummetLaunchReason() takes as no reason
    // given; -3 would otherwise turn into a huge unsigned value.
    if (auto integer = value.integerValue()) return *integer > 0 ? static_cast<std::uint64_t>(*integer) : 0;
    // The fraction is dropped: 12.9 gives 12, and 0.5 gives 0, so it counts as no reason.
    if (auto real = value.realValue()) return *real > 0 ? static_cast<std::uint64_t>(*real) : 0;
    if (const std::string* text = value.stringValue()) {
        std::uint64_t parsed = 0;
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), parsed);
        // The text must be a number to its very end: "12" gives 12, while "12a", " 12", "-3" and a
        // number too large for 64 bits all fall through to 0.
        if (ec == std::errc() && end == text->data() + text->size()) return parsed;
    }
    return 0;
}

}  // namespace

// An unregistered factory gives an empty pointer, which is how a manager without a subsystem stays
// empty. The arguments are evaluated by the caller either way, so they must be valid to compute
// even when no factory exists.
template <typename T, typename F, typename... Args>
std::shared_ptr<T> SetupStateManager::make(const F& factory, Args&&... args) {
    if (!factory) return nullptr;
    return factory(std::forward<Args>(args)...);
}

std::shared_ptr<SetupStateManager> SetupStateManager::create(HXPrimaryType primaryType, HXSecondaryType secondaryType,
                                                             std::uint32_t miniDrummetTargetUID,
                                                             SetupStateManagerFactories factories,
                                                             PelwickAppDelegateProtocol* appDelegate) {
    // make_shared needs a public constructor; the private Token type keeps it from being used that
    // way outside this class.
    auto state = std::make_shared<SetupStateManager>(Token{}, primaryType, secondaryType, std::move(factories),
                                                     appDelegate);
    // Kept out of the constructor because the factories receive the object itself, and
    // shared_from_this() works only once a shared_ptr owns it.
    state->initialize(miniDrummetTargetUID);
    return state;
}

// Calls only the factories that take no arguments, since the managers they could ask for do not
// exist yet. The factories are moved into the member first, so the body must read factories_ and
// not the emptied parameter.
SetupStateManager::SetupStateManager(Token, HXPrimaryType primaryType, HXSecondaryType secondaryType,
                                     SetupStateManagerFactories factories, PelwickAppDelegateProtocol* appDelegate)
    : primaryDrummetType_(primaryType),
      secondaryDrummetType_(secondaryType),
      factories_(std::move(factories)),
      appDelegate_(appDelegate) {
    analyticsManager_ = make<HXAnalyticsManagerProtocol>(factories_.analyticsManager);
    // The flow items' express reports go to the collector of the run.
    if (analyticsManager_) HXFlowItem::setDefaultExpressAnalyticsManager(analyticsManager_);
    systemAdministration_ = make<HXSAConnectionProtocol>(factories_.systemAdministration);
    cirrantUtilities_ = HXNeighbourDefaults::cirrantUtilities(make<HXCirrantUtilitiesProtocol>(factories_.cirrantUtilities));
    corvaneIDSignInController_ = make<CorvaneIDSignInControllerProtocol>(factories_.corvaneIDSignInController);
}

SetupStateManager::~SetupStateManager() = default;

void SetupStateManager::initialize(std::uint32_t miniDrummetTargetUID) {
    const HXPrimaryType p = primaryDrummetType();
    // Without a registered factory the standard FeatureFlagsManager stands in, unlike the managers
    // made through make(), which stay empty.
    featureFlagsManager_.store(factories_.featureFlagsManager ? factories_.featureFlagsManager()
                                                              : std::make_shared<FeatureFlagsManager>());
    launchPreferencesHandler_.store(make<LaunchPreferencesHandlerProtocol>(factories_.launchPreferencesHandler));
    if (p == HXPrimaryType::MiniDrummet) {
        // The uid has to be stored before anything asks for the agent: hxuseragent() makes the
        // agent once, with the uid it reads at that moment, and a later change of uid does not
        // reach it.
        setMiniDrummetTargetUID(miniDrummetTargetUID);
        loadPerUserStateFromAgent();
    }
    // From here on each step may read what the earlier ones stored. A factory given the state
    // object finds later managers still empty, so moving a step up can hand it an empty pointer.
    configureCloudConfigurationManager();
    createManagersOfEveryRun();
    if (p != HXPrimaryType::MiniDrummet) {
        createManagersBeforeAnyUser();
    } else {
        createManagersOfPerUserRun();
    }
    // Comes after the branch so that a country manager made for a run before any user is passed
    // on. The per-user branch makes none, and the factory then gets an empty pointer.
    legalAndRegulatoryManager_.store(make<LegalAndRegulatoryManagerProtocol>(
        factories_.legalAndRegulatoryManager, countryManager(), HXPerUserState::currentPerUserState()));
    auto preloginTasks = make<PreloginTasksManagerProtocol>(factories_.preloginTasksManager);
    // The manager learns of the state before it is published, so no reader of the property meets
    // it without one.
    if (preloginTasks) preloginTasks->setSetupStateManager(this);
    preloginTasksManager_.store(std::move(preloginTasks));
    // The update starts last, when the managers above are in place.
    if (auto softwareUpdate = softwareUpdateManager()) softwareUpdate->doVantrelUpdate();
}

void SetupStateManager::loadPerUserStateFromAgent() {
    auto agent = hxuseragent();
    // Shared with the reply closure, so a reply arriving after this method has returned still
    // finds a live wait object.
    auto loaded = platform::BoundedWait::make(kHXReplyWait);
    HXNeighbourDefaults::getHXPerUserState(agent.get(), [loaded](std::optional<platform::Value> dictionary) {
        // A record that comes after the wait gave up is not loaded: the run
        // has gone on without it.
        if (loaded->claim()) HXPerUserState::currentPerUserState().loadFromDictionary(dictionary);
        // Signalled whether or not the reply carried a record, so an empty answer ends the wait at
        // once instead of using up the whole bound.
        loaded->signal();
    });
    // The agent client replies exactly once, with nothing when its connection
    // fails or its bound passes; without an agent the reply has already come.
    if (!loaded->wait()) HXLog("Timed out waiting for the per-user state from the user agent");
}

void SetupStateManager::configureCloudConfigurationManager() {
    const HXSecondaryType s = secondaryDrummetType();
    auto cloudConfiguration = make<CloudConfigurationManagerProtocol>(factories_.cloudConfigurationManager);
    cloudConfigurationManager_.store(cloudConfiguration);
    // Stored before the early return below, so this manager exists even in a run without cloud
    // configuration.
    incompatibleSoftwareManager_.store(make<IncompatibleSoftwareManagerProtocol>(factories_.incompatibleSoftwareManager));
    if (!cloudConfiguration) return;
    cloudConfiguration->setSetupStateManager(this);
    // Both modes derive from the one secondary type, so at most one is true, and both are
    // explicitly false for every other type. They are set before gathering starts, so that it
    // begins with the right mode.
    cloudConfiguration->setInForcedEnrollmentMode(s == HXSecondaryType::ForceMDMEnrollment);
    cloudConfiguration->setInMDMMigrationMode(s == HXSecondaryType::MDMMigration);
    cloudConfiguration->gatherActivationInfo(primaryDrummetType() == HXPrimaryType::MiniDrummet);
}

void SetupStateManager::createManagersOfEveryRun() {
    auto skipKeys = make<MDMSkipKeyManagerProtocol>(factories_.mdmSkipKeyManager);
    // Made first because the migration, showcase and store hand-off managers are later given this
    // object.
    mdmSkipKeyManager_.store(HXNeighbourDefaults::skipKeyManager(std::move(skipKeys)));
    powerManagementManager_.store(make<PowerManagementManagerProtocol>(factories_.powerManagementManager));
    // Kept in a local so that the Wi-Fi manager below gets this very object, even if the property
    // is replaced in between.
    auto networking = make<NetworkingManagerProtocol>(factories_.networkingManager, *this);
    networkingManager_.store(networking);
    dateAndTimeManager_.store(make<DateAndTimeManagerProtocol>(factories_.dateAndTimeManager));
    servicesManager_.store(make<ServicesManagerProtocol>(factories_.servicesManager));
    softwareUpdateManager_.store(make<SoftwareUpdateManagerProtocol>(factories_.softwareUpdateManager, *this));
    autoAdvanceManager_.store(make<AutoAdvanceManagerProtocol>(factories_.autoAdvanceManager));
    wifiManager_.store(make<WiFiManagerProtocol>(factories_.wifiManager, networking));
}

void SetupStateManager::createManagersBeforeAnyUser() {
    countryManager_.store(make<CountryManagerProtocol>(factories_.countryManager, *this));
    multilingualManager_.store(make<MultilingualManagerProtocol>(factories_.multilingualManager, *this));
    // Relies on the skip-key manager from createManagersOfEveryRun(), and must itself come before
    // the local account manager is wired up below.
    migrationStateManager_.store(make<MigrationStateManagerProtocol>(
        factories_.migrationStateManager, primaryDrummetType(), secondaryDrummetType(), mdmSkipKeyManager(),
        systemAdministration_));
    auto localAccounts = make<LocalUserAccountManagerProtocol>(factories_.localUserAccountManager);
    auto cirrant = make<CirrantManagerProtocol>(factories_.cirrantManager);
    localUserAccountManager_.store(localAccounts);
    CirrantManager_.store(cirrant);
    if (localAccounts) {
        // These are plain pointers without ownership, and null where a manager does not exist. The
        // references stored in this object keep the managers alive, so replacing one through its
        // setter calls for passing the new pointer here too.
        localAccounts->setCirrantManager(cirrant.get());
        localAccounts->setCloudConfigManager(cloudConfigurationManager().get());
        localAccounts->setMigrationStateManager(migrationStateManager().get());
        localAccounts->setSetupStateManager(this);
    }
    proximitySetupManager_.store(
        make<ProximitySetupManagerProtocol>(factories_.proximitySetupManager, systemAdministration_, analyticsManager_));
    proximityZeltEnrollmentManager_.store(make<ProximityZeltEnrollmentManagerProtocol>(
        factories_.proximityZeltEnrollmentManager, systemAdministration_));
    languageCookieHandler_.store(make<LanguageCookieHandlerProtocol>(factories_.languageCookieHandler));
}

void SetupStateManager::createManagersOfPerUserRun() {
    // The same agent that delivered the per-user record; this call does not make a second one. It
    // may be empty, and the factories below then receive an empty pointer.
    auto agent = hxuseragent();
    CirrantManager_.store(make<CirrantManagerProtocol>(factories_.cirrantManagerWithUserAgent, agent));
    auto bastil = make<BastilModeManagerProtocol>(factories_.bastilModeManager, agent, launchPreferencesHandler());
    bastilModeManager_.store(bastil);
    if (bastil) bastil->prefetchBastilPaneCloudInformation();
    // Worked out once and stored, so miniDrummetLaunchReason() can be read from any thread without
    // going to the delegate. The per-user record must be loaded by now, as it is the last source
    // consulted.
    setMiniDrummetLaunchReason(getMiniDrummetLaunchReason());
    // Only a run resumed after the user session change gets these three managers here; in other
    // per-user runs their properties stay empty, and users of them must expect that.
    if (secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange) {
        registrationServerManager_.store(
            make<RegistrationServerManagerProtocol>(factories_.registrationServerManager, currentLocaleRegionCode()));
        proximitySetupManager_.store(make<ProximitySetupManagerProtocol>(factories_.proximitySetupManager,
                                                                         systemAdministration_, analyticsManager_));
        expressSetupManager_.store(make<ExpressSetupManagerProtocol>(factories_.expressSetupManager, *this));
    }
    showcaseManager_.store(make<NewFeaturesShowcaseManagerProtocol>(factories_.showcaseManager, networkingManager(),
                                                                   mdmSkipKeyManager()));
}

// MARK: - The target user and the agent

std::uint32_t SetupStateManager::targetUID() const {
    // The per-user run has its uid from launch. Otherwise the answer follows account creation:
    // 2147483647 until a user has been created, then that user's id, for example 501.
    if (primaryDrummetType() == HXPrimaryType::MiniDrummet) return miniDrummetTargetUID();
    if (auto localAccounts = localUserAccountManager()) {
        if (auto user = localAccounts->createdUser()) return user->userID;
    }
    return kNoTargetUID;
}

std::shared_ptr<HXUAProtocol> SetupStateManager::hxuseragent() {
    if (primaryDrummetType() != HXPrimaryType::MiniDrummet) {
        auto localAccounts = localUserAccountManager();
        // Returning before agentMade_ is touched leaves the one chance unspent: a call made too
        // early gets nothing, and a call after the user is created can still make the agent.
        if (!localAccounts || !localAccounts->createdUser()) {
            HXLog("Warning: Attempting to initialize an hxuseragent without a user to target");
            return nullptr;
        }
    }
    // The first caller publishes a future under the lock and makes the agent outside it; the
    // others copy the same future and wait on that. The factory must not call hxuseragent() on
    // this thread, as it would wait for its own answer.
    std::promise<std::shared_ptr<HXUAProtocol>> making;
    std::shared_future<std::shared_ptr<HXUAProtocol>> made;
    bool first = false;
    {
        std::lock_guard lock(agentMutex_);
        if (!agentMade_.valid()) {
            agentMade_ = making.get_future().share();
            first = true;
        }
        made = agentMade_;
    }
    if (first) {
        // The trampoline step runs here, outside the lock.
        const std::uint32_t uid = targetUID();
        HXLog(fmt::format("initializing helper with target uid {}", uid));
        std::shared_ptr<HXUAProtocol> agent = factories_.userAgent ? factories_.userAgent(uid) : nullptr;
        // Stored before the promise is fulfilled, so a caller woken by the future also finds
        // hxusertrampoline() set. An empty result is final as well: agentMade_ stays valid, and
        // later calls do not try again.
        hxusertrampoline_.store(agent);
        making.set_value(std::move(agent));
    }
    return made.get();
}

HXMiniDrummetLaunchReason SetupStateManager::getMiniDrummetLaunchReason() const {
    // The secondary type wins over both other sources, so a resumed run reports this reason even
    // if the launch information names another.
    if (secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange) {
        return HXMiniDrummetLaunchReason::PostUserSessionChange;
    }
    std::uint64_t fromLaunch = 0;
    if (appDelegate_) {
        auto read = [&] {
            const platform::Value info = HXNeighbourDefaults::additionalInfo(appDelegate_);
            if (const platform::Value* reason = info.find("kMiniDrummetLaunchReasonKey")) {
                fromLaunch = launchReasonValue(*reason);
            }
        };
        // The delegate is the main thread's; another thread waits for the main queue.
        if (platform::RunLoop::isMainThread()) {
            // Called directly because a synchronous hop to the main queue from the main thread
            // would wait for itself. In the other branch sync() returns only after the closure has
            // run, so capturing fromLaunch by reference holds.
            read();
        } else {
            platform::DispatchQueue::main()->sync(read);
        }
    }
    // Zero means the launch named no usable reason. A launch value of "5" is returned as 5; a
    // missing key, "abc" or -1 leaves 0, and the per-user record decides.
    if (fromLaunch != 0) return static_cast<HXMiniDrummetLaunchReason>(fromLaunch);
    return static_cast<HXMiniDrummetLaunchReason>(HXPerUserState::currentPerUserState().miniDrummetLaunchReason());
}

std::shared_ptr<FrankenDrummetManagerProtocol> SetupStateManager::drummetManager() const {
    // A weak_ptr cannot be read while another thread assigns it, hence the mutex. The result is
    // empty before a manager is set and again once it has been destroyed, so callers must check
    // it.
    std::lock_guard lock(drummetManagerMutex_);
    return drummetManager_.lock();
}

void SetupStateManager::setDrummetManager(std::weak_ptr<FrankenDrummetManagerProtocol> manager) {
    std::lock_guard lock(drummetManagerMutex_);
    drummetManager_ = std::move(manager);
}

// MARK: - Migration

void SetupStateManager::prepareForPostMigrationDeferredMandatoryUpdate() {
    HXLog("Preparing for post migration deferred mandatory update");
    // The update manager is told first, so a thread that sees the new secondary type finds the
    // flag already set. Without an update manager the type still changes.
    if (auto softwareUpdate = softwareUpdateManager()) softwareUpdate->setNeedsTemplateMigrationBeforeShove(true);
    setSecondaryDrummetType(HXSecondaryType::DeferredMandatoryUpdate);
}

void SetupStateManager::prepareForPostMigrationWithoutUsers() { setSecondaryDrummetType(HXSecondaryType::None); }

void SetupStateManager::createNewRegistrationServerManager() {
    auto country = countryManager();
    const platform::Value selected = country ? country->userSelectedCountry() : platform::Value();
    // The pointer refers into the selected value, which therefore has to stay in scope until the
    // factory call below.
    const platform::Value* code = selected.find("ISO Country Code");
    if (!code || !code->stringValue()) {
        HXLog("No selected country to make a registration server manager for");
        return;
    }
    // Replaces the current manager for new readers; code already holding the old one keeps it
    // alive. When no code was found, the return above leaves the old manager in place.
    registrationServerManager_.store(
        make<RegistrationServerManagerProtocol>(factories_.registrationServerManager, *code->stringValue()));
}

void SetupStateManager::initialPopulateComplete() { HXLog("Storage management finished its initial population"); }

// MARK: - Managers made on first use

std::shared_ptr<WareportManagerProtocol> SetupStateManager::wareportManager() {
    // Fetched before taking lazyMutex_: making the agent can take a while, and holding the lock
    // meanwhile would block the other managers made on first use.
    auto agent = hxuseragent();
    if (!agent) {
        HXLog("Trying to create an wareport manager without an hxuseragent!");
        return nullptr;
    }
    std::lock_guard lock(lazyMutex_);
    // The factory runs under lazyMutex_, which is not recursive, so it must not call any getter or
    // setter that takes this lock. An empty result is not remembered, and the next call tries
    // again.
    if (!wareportManager_ && factories_.wareportManager) {
        HXLog("Creating Wareport manager");
        wareportManager_ = factories_.wareportManager(agent, mdmSkipKeyManager(), HXPerUserState::currentPerUserState(),
                                                      launchPreferencesHandler());
    }
    return wareportManager_;
}

void SetupStateManager::setWareportManager(std::shared_ptr<WareportManagerProtocol> manager) {
    // Shares the getter's lock, so a replacement cannot cross with a first creation. Setting an
    // empty pointer makes the next getter call create a new manager.
    std::lock_guard lock(lazyMutex_);
    wareportManager_ = std::move(manager);
}

std::shared_ptr<ExpressCorvanePayManagerProtocol> SetupStateManager::expressCorvanePayManager() {
    // Needs no agent, so it also works in a run where no user has been created yet.
    std::lock_guard lock(lazyMutex_);
    if (!expressCorvanePayManager_ && factories_.expressCorvanePayManager) {
        expressCorvanePayManager_ = factories_.expressCorvanePayManager();
    }
    return expressCorvanePayManager_;
}

void SetupStateManager::setExpressCorvanePayManager(std::shared_ptr<ExpressCorvanePayManagerProtocol> manager) {
    std::lock_guard lock(lazyMutex_);
    expressCorvanePayManager_ = std::move(manager);
}

std::shared_ptr<IntelligenceManagerProtocol> SetupStateManager::intelligenceManager() {
    // Follows the same order as wareportManager(): agent first, then the lock. A call without an
    // agent stores nothing, so a later one can succeed.
    auto agent = hxuseragent();
    if (!agent) {
        HXLog("Trying to create an intelligence manager without an hxuseragent!");
        return nullptr;
    }
    std::lock_guard lock(lazyMutex_);
    if (!intelligenceManager_ && factories_.intelligenceManager) {
        // The primary type is read at this first creation; changing it afterwards does not rebuild
        // the manager.
        intelligenceManager_ = factories_.intelligenceManager(agent, primaryDrummetType());
    }
    return intelligenceManager_;
}

void SetupStateManager::setIntelligenceManager(std::shared_ptr<IntelligenceManagerProtocol> manager) {
    std::lock_guard lock(lazyMutex_);
    intelligenceManager_ = std::move(manager);
}
