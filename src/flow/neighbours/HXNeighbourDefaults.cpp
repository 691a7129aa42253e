/*
 * Answers questions and passes on requests to other subsystems whose objects may not exist in the
 * current run. A caller hands in the pointer it holds; a non-null one gets the call forwarded, and
 * a null one yields a fixed answer, so callers need no null checks of their own. Where a whole
 * object is needed, a null object is made in its place. Where a completion is expected, it is
 * mostly run at once on the calling thread, so a waiting flow still moves on. No state is kept
 * here, and the raw pointers are used only to make the call, never stored.
 */
#include "flow/neighbours/HXNeighbourDefaults.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/CorvaneIDSignInControllerProtocol.h"
#include "flow/neighbours/DateAndTimeManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNullCirrantUtilities.h"
#include "flow/neighbours/HXNullServicesManager.h"
#include "flow/neighbours/HXNullSkipKeyManager.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "flow/neighbours/PelwickAppDelegateProtocol.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/neighbours/QVSoftwareUpdateManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/neighbours/WareportManagerProtocol.h"
#include "flow/state/HXDebugValues.h"

#include <algorithm>

// The result is never null. Without a manager each call makes a new null object, so two such calls
// give different instances; a caller that compares pointers or expects shared state must keep the
// first one.
std::shared_ptr<MDMSkipKeyManagerProtocol> HXNeighbourDefaults::skipKeyManager(
    std::shared_ptr<MDMSkipKeyManagerProtocol> manager) {
    if (manager) return manager;
    return std::make_shared<HXNullSkipKeyManager>();
}

// As with the skip keys, a missing object is replaced by a fresh null object on each call, so a
// caller should hold on to the one it got.
std::shared_ptr<HXCirrantUtilitiesProtocol> HXNeighbourDefaults::cirrantUtilities(
    std::shared_ptr<HXCirrantUtilitiesProtocol> utilities) {
    if (utilities) return utilities;
    return std::make_shared<HXNullCirrantUtilities>();
}

// False covers both a log-out that the controller reports as failed and a missing controller; only
// the second leaves the log line below. With a controller the call blocks for as long as the
// controller does, so the controller's ban on the main thread holds for callers of this function
// too.
bool HXNeighbourDefaults::logoutUser(CorvaneIDSignInControllerProtocol* controller, const std::string& identifier) {
    if (controller) return controller->logoutUser(identifier);
    HXLOG_AT("HXCleanupEphemerallyLoggedInUser", "Cannot log out a cloud account: no cloud sign-in service");
    return false;
}

// Without an agent the reply runs before this function returns, with nullopt for "no state". A
// caller must therefore have finished its own preparations, and hold no lock the reply takes,
// before calling.
void HXNeighbourDefaults::getHXPerUserState(HXUAProtocol* agent,
                                            const std::function<void(std::optional<platform::Value>)>& reply) {
    if (agent) return agent->getHXPerUserState(reply);
    reply(std::nullopt);
}

void HXNeighbourDefaults::kickoffPrimingTasks(PreloginTasksManagerProtocol* tasks) {
    if (tasks) tasks->kickoffPrimingTasks();
}

// The completion is moved away only on the path that returns at once, so the direct call below
// still finds it intact. It must not be empty: calling an empty std::function throws
// std::bad_function_call.
void HXNeighbourDefaults::runPreloginTasksWithCompletion(PreloginTasksManagerProtocol* tasks,
                                                         std::function<void()> completion) {
    if (tasks) return tasks->runPreloginTasksWithCompletion(std::move(completion));
    completion();
}

// Without a delegate the result is a default-constructed Value, so callers must check what they
// got before reading keys from it.
platform::Value HXNeighbourDefaults::additionalInfo(const PelwickAppDelegateProtocol* appDelegate) {
    return appDelegate ? appDelegate->additionalInfo() : platform::Value();
}

// With no delegate there is nothing to wait for, and the completion runs at once; if it were
// dropped instead, a termination waiting on it would never go ahead.
void HXNeighbourDefaults::performPreterminationTasksWithCompletion(PelwickAppDelegateProtocol* appDelegate,
                                                                   std::function<void()> completion) {
    if (appDelegate) return appDelegate->performPreterminationTasksWithCompletion(std::move(completion));
    completion();
}

void HXNeighbourDefaults::prefetchPrimaryProgressClientValues(MigrationStateManagerProtocol* migration) {
    if (migration) migration->prefetchPrimaryProgressClientValues();
}

bool HXNeighbourDefaults::didUserOptInToMigrateFromKivo(const MigrationStateManagerProtocol* migration) {
    return migration && migration->didUserOptInToMigrateFromKivo();
}

// An empty optional keeps "no migration manager" apart from mode 0, which would arrive as a
// present value of 0.
std::optional<std::uint64_t> HXNeighbourDefaults::selectedMigrationMode(const MigrationStateManagerProtocol* migration) {
    if (!migration) return std::nullopt;
    return migration->selectedMigrationMode();
}

bool HXNeighbourDefaults::requiresDeferredMandatoryUpdate(QVSoftwareUpdateManagerProtocol* manager) {
    return manager && manager->requiresDeferredMandatoryUpdate();
}

// A missing manager counts as nothing left to complete, so the answer is true, unlike most
// yes-or-no defaults here. False would hold a caller at flows that no object could ever finish.
void HXNeighbourDefaults::hasCompletedRequiredRegulatoryFlows(LegalAndRegulatoryManagerProtocol* legal,
                                                             std::function<void(bool)> completion) {
    if (legal) return legal->hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::move(completion));
    completion(true);
}

// 0 is also the answer without a configuration, so a caller cannot tell that case from a
// configuration that itself reports 0.
int HXNeighbourDefaults::userCreationType(const CloudConfigurationManagerProtocol* cloudConfig) {
    return cloudConfig ? cloudConfig->userCreationType() : 0;
}

bool HXNeighbourDefaults::shouldCreatePlatformSSOUser(const CloudConfigurationManagerProtocol* cloudConfig) {
    return cloudConfig && cloudConfig->shouldCreatePlatformSSOUser();
}

bool HXNeighbourDefaults::dirwellNodesExist(const NetworkingManagerProtocol* networking) {
    return networking && networking->DirwellNodesExist();
}

bool HXNeighbourDefaults::wasConnectedToWiFi(const NetworkingManagerProtocol* networking) {
    return networking && networking->wasConnectedToWiFi();
}

void HXNeighbourDefaults::setPreventQuitting(PelwickAppDelegateProtocol* appDelegate, bool prevent) {
    if (appDelegate) appDelegate->setPreventQuitting(prevent);
}

bool HXNeighbourDefaults::shouldAutoAdvance(const AutoAdvanceManagerProtocol* autoAdvance) {
    return autoAdvance && autoAdvance->shouldAutoAdvance();
}

void HXNeighbourDefaults::cancelAutoAdvance(AutoAdvanceManagerProtocol* autoAdvance) {
    if (autoAdvance) autoAdvance->cancelAutoAdvance();
}

// Without a manager the block is dropped and never run, unlike the completions elsewhere in this
// class. Callers must not rely on it to make progress; the pane then simply stays until the person
// acts.
void HXNeighbourDefaults::startAutoAdvanceAfterDelay(AutoAdvanceManagerProtocol* autoAdvance, double seconds,
                                                     std::function<void()> beginAutoAdvance,
                                                     platform::QueuePtr queue) {
    if (autoAdvance) autoAdvance->startAutoAdvanceAfterDelay(seconds, std::move(beginAutoAdvance), std::move(queue));
}

std::optional<std::string> HXNeighbourDefaults::cloudConfigurationRegion(
    const CloudConfigurationManagerProtocol* configuration) {
    return configuration ? configuration->region() : std::nullopt;
}

std::optional<std::string> HXNeighbourDefaults::cloudConfigurationLanguage(
    const CloudConfigurationManagerProtocol* configuration) {
    return configuration ? configuration->language() : std::nullopt;
}

// The test is inverted against its neighbours: without a configuration nothing forbids skipping,
// so the answer is true. With one, its own answer decides. The null test must stay first, as it
// guards the call after it.
bool HXNeighbourDefaults::isAllowedToSkipNetworkSetup(const CloudConfigurationManagerProtocol* configuration) {
    return !configuration || configuration->isAllowedToSkipNetworkSetup();
}

bool HXNeighbourDefaults::shouldDoManagedMigration(const CloudConfigurationManagerProtocol* configuration) {
    return configuration && configuration->shouldDoManagedMigration();
}

bool HXNeighbourDefaults::vornelAdminAccountCreated(const CloudConfigurationManagerProtocol* configuration) {
    return configuration && configuration->vornelAdminAccountCreated();
}

std::optional<std::string> HXNeighbourDefaults::loginUsername(const CloudConfigurationManagerProtocol* configuration) {
    return configuration ? configuration->loginUsername() : std::nullopt;
}

// The password stays wrapped in platform::Secret on its way through and is neither logged nor kept
// here.
std::optional<platform::Secret> HXNeighbourDefaults::loginPassword(
    const CloudConfigurationManagerProtocol* configuration) {
    return configuration ? configuration->loginPassword() : std::nullopt;
}

std::optional<std::string> HXNeighbourDefaults::loginFullname(const CloudConfigurationManagerProtocol* configuration) {
    return configuration ? configuration->loginFullname() : std::nullopt;
}

bool HXNeighbourDefaults::lockCloudConfigProvidedValuesForLocalAccount(
    const CloudConfigurationManagerProtocol* configuration) {
    return configuration && configuration->lockCloudConfigProvidedValuesForLocalAccount();
}

// The caller shares ownership of the context and may keep it after the call; null means there is
// no configuration or it gave no context.
std::shared_ptr<const platform::enrollment::PlatformSSOContext> HXNeighbourDefaults::platformSSOContext(
    const CloudConfigurationManagerProtocol* configuration) {
    return configuration ? configuration->platformSSOContext() : nullptr;
}

// Without a configuration there are no credentials to move, so the completion gets false, "need
// not run", before this function returns.
void HXNeighbourDefaults::migrateSSOCredentials(CloudConfigurationManagerProtocol* configuration,
                                                std::function<void(bool needsToRun)> completion) {
    if (configuration) return configuration->migrateSSOCredentialsWithCompletionHandler(std::move(completion));
    completion(false);
}

bool HXNeighbourDefaults::guessedRegionRequiresSafetyNotice(LegalAndRegulatoryManagerProtocol* legal) {
    return legal && legal->guessedRegionRequiresSafetyNotice();
}

// A missing order is handed on as nullopt rather than swallowed; only a missing manager turns the
// call into nothing.
void HXNeighbourDefaults::setLanguageOrder(MultilingualManagerProtocol* multilingual, std::optional<platform::Array> order) {
    if (multilingual) multilingual->setLanguageOrder(std::move(order));
}

void HXNeighbourDefaults::applyLanguageKeyboardDictationSettings(MultilingualManagerProtocol* multilingual) {
    if (multilingual) multilingual->applyLanguageKeyboardDictationSettings();
}

bool HXNeighbourDefaults::wareportWillLaunch(const WareportManagerProtocol* wareport) {
    return wareport && wareport->wareportWillLaunch();
}

void HXNeighbourDefaults::setDrummetLaunchInformation(HXAnalyticsManagerProtocol* analytics, std::uint64_t primaryType,
                                                      std::uint64_t secondaryType, std::uint64_t launchReason) {
    if (analytics) analytics->setDrummetLaunchInformation(primaryType, secondaryType, launchReason);
}

// False matches the value the manager's flag starts with, so a missing manager looks the same as
// an untouched one.
bool HXNeighbourDefaults::automaticTimeZoneEnabled(const DateAndTimeManagerProtocol* manager) {
    return manager && manager->automaticTimeZoneEnabled();
}

std::shared_ptr<ServicesManagerProtocol> HXNeighbourDefaults::servicesManager(
    std::shared_ptr<ServicesManagerProtocol> manager) {
    if (manager) return manager;
    return std::make_shared<HXNullServicesManager>();
}

// The express manager exists only in some per-user runs, so null is an ordinary case here and
// reads as "no choice carried".
bool HXNeighbourDefaults::expressSettingsHasMurrinOptIn(const ExpressSetupManagerProtocol* express) {
    return express && express->expressSettingsHasMurrinOptIn();
}

bool HXNeighbourDefaults::internetIsReachable(const NetworkingManagerProtocol* networking) {
    return networking && networking->internetIsReachable();
}

bool HXNeighbourDefaults::isKivoraAutoUpdateManaged(const SoftwareUpdateManagerProtocol* manager) {
    return manager && manager->isKivoraAutoUpdateManaged();
}

bool HXNeighbourDefaults::automaticallyInstallKivoraUpdates(const SoftwareUpdateManagerProtocol* manager) {
    return manager && manager->automaticallyInstallKivoraUpdates();
}

namespace {

// Gives nullopt both when the key is absent and when its value holds no string. The text is copied
// because the pointer refers to the local value, which is gone after the return. An empty string
// still counts as present.
std::optional<std::string> debugText(const char* key) {
    auto value = HXDebugInitializationDictValueForKey(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

// The debug value is read only when there is no manager. A manager that answers nullopt has the
// last word, and the debug value is then not consulted.
std::optional<std::string> HXNeighbourDefaults::spoofedCurrentProductMarketingVersion(
    const SoftwareUpdateManagerProtocol* manager) {
    return manager ? manager->spoofedCurrentProductMarketingVersion()
                   : debugText("SpoofedCurrentProductMarketingVersion");
}

std::optional<std::string> HXNeighbourDefaults::spoofedPreviousProductMarketingVersion(
    const SoftwareUpdateManagerProtocol* manager) {
    return manager ? manager->spoofedPreviousProductMarketingVersion()
                   : debugText("SpoofedPreviousProductMarketingVersion");
}

bool HXNeighbourDefaults::shouldForceFDEForZelt(const CloudConfigurationManagerProtocol* configuration) {
    return configuration && configuration->shouldForceFDEForZelt();
}

bool HXNeighbourDefaults::shouldShowFDERecoveryKey(const CloudConfigurationManagerProtocol* configuration) {
    return configuration && configuration->shouldShowFDERecoveryKey();
}

// The default reply carries neither a text nor an error, so a caller must not take a missing error
// as proof that redirect information came.
void HXNeighbourDefaults::getFDEEscrowRedirectInformation(
    CloudConfigurationManagerProtocol* configuration,
    std::function<void(std::uint64_t, std::optional<std::string>, std::optional<platform::Error>)> reply) {
    if (configuration) return configuration->getFDEEscrowRedirectInformationWithCompletion(std::move(reply));
    reply(0, std::nullopt, std::nullopt);
}

// With no configuration to wait for, the first pane is released at once, inside this call.
void HXNeighbourDefaults::whenConfigurationKnownForFirstPane(CloudConfigurationManagerProtocol* configuration,
                                                             std::function<void()> known) {
    if (configuration) return configuration->whenConfigurationKnownForFirstPane(std::move(known));
    known();
}

bool HXNeighbourDefaults::hasReceivedExpressSettings(const ProximitySetupManagerProtocol* proximity) {
    return proximity && proximity->hasReceivedExpressSettings();
}

std::optional<std::string> HXNeighbourDefaults::nearbyDeviceFullName(const ProximitySetupManagerProtocol* proximity) {
    if (!proximity) return std::nullopt;
    return proximity->fullName();
}

std::optional<platform::Array> HXNeighbourDefaults::wifiNetworks(const ProximitySetupManagerProtocol* proximity) {
    if (!proximity) return std::nullopt;
    return proximity->wifiNetworks();
}

// The outer nullopt means there is no manager, which differs from an empty list; the inner one
// lets a single entry be without a password.
std::optional<std::vector<std::optional<platform::Secret>>> HXNeighbourDefaults::wifiPasswords(
    const ProximitySetupManagerProtocol* proximity) {
    if (!proximity) return std::nullopt;
    return proximity->wifiPasswords();
}

void HXNeighbourDefaults::noteNetworkJoinedUsingProximityData(HXAnalyticsManagerProtocol* analytics, bool joined) {
    if (analytics) analytics->noteNetworkJoinedUsingProximityData(joined);
}

// The wait is held between 0 and 30 seconds: 45 becomes 30, -5 becomes 0 and 12.5 stays as it is.
// Without a manager the answer is false at once, with no wait.
bool HXNeighbourDefaults::requiresUpdateBlockingUntilInterval(SoftwareUpdateManagerProtocol* manager,
                                                              double seconds) {
    constexpr double kLongestUpdateCheckWait = 30.0;
    // std::clamp returns a reference to one of its arguments, here possibly the temporary 0.0, so
    // the result is used within this same expression and must not be bound to a named reference.
    return manager && manager->requiresUpdateBlockingUntilInterval(std::clamp(seconds, 0.0, kLongestUpdateCheckWait));
}
