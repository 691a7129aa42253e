/*
 * Turns what the enrollment client knows into the answers setup asks for. gatherActivationInfo
 * starts the client for one of two runs and, for the first boot, passes it network changes.
 * Configuration getters read the client anew at each call, while several answers built on device
 * facts or firmware are kept after the first time through once-flags. Account values set from
 * outside win over the configuration and, like the single sign-on context, sit under mutex_. Debug
 * dictionary values can force some of the answers.
 */
#include "management/CloudConfigurationManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXDebugValues.h"
#include "platform/build/BuildInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/enrollment/EnrollmentServiceClient.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/sso/SingleSignOnServiceClient.h"
#include "platform/sso/UserRegistrationManager.h"

#include <fmt/format.h>

namespace {

constexpr const char* kName = "CloudConfigurationManager";
constexpr const char* kProgramIdentifier = "corvane.Arvenel";

bool isInternalBuild() { return platform::BuildInfo::hasInternalContent(kProgramIdentifier); }

// A number (a boolean included, as property lists keep them) gives its truth;
// any other type gives nothing.
std::optional<bool> numberTruth(const platform::Value* value) {
    // A boolean true and the integer 2 give true and 0 gives false; the string "1" or a missing
    // value gives nothing, which leaves the default to the caller.
    if (!value) return std::nullopt;
    if (auto flag = value->boolValue()) return *flag;
    if (auto integer = value->integerValue()) return *integer != 0;
    if (auto real = value->realValue()) return *real != 0;
    return std::nullopt;
}

std::optional<std::string> textAt(const std::optional<platform::Value>& dictionary, std::string_view key) {
    if (!dictionary) return std::nullopt;
    const platform::Value* value = dictionary->find(key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

// The debug dictionary "ForceDravikDebug" asks to force `key`.
bool dravikDebugForces(std::string_view key) {
    auto debug = HXDebugInitializationDictValueForKey("ForceDravikDebug");
    if (!debug || !debug->isDictionary()) return false;
    const platform::Value* entry = debug->find(key);
    return entry && entry->truthValue();
}

}  // namespace

std::shared_ptr<CloudConfigurationManager> CloudConfigurationManager::sharedManager() {
    // A shared_ptr has to own the manager: without one, weak_from_this would be empty and the
    // first-boot observers would do nothing.
    static const std::shared_ptr<CloudConfigurationManager> manager =
        std::make_shared<CloudConfigurationManager>(platform::enrollment::EnrollmentServiceClient::shared(),
                                                    platform::sso::SingleSignOnServiceClient::shared());
    return manager;
}

CloudConfigurationManager::CloudConfigurationManager(std::shared_ptr<platform::enrollment::EnrollmentClient> client,
                                                     std::shared_ptr<platform::sso::SingleSignOnService> ssoService)
    : client_(std::move(client)), ssoService_(std::move(ssoService)) {}

CloudConfigurationManager::~CloudConfigurationManager() = default;

// MARK: - Starting the enrollment client

void CloudConfigurationManager::gatherActivationInfo(bool perUserRun) {
    if (perUserRun) {
        // isAllowedToSkipNetworkSetup and whenConfigurationKnownForFirstPane answer differently
        // once this is set. The two mode flags below are read here for the start options, so they
        // have to be set before this call.
        inMiniDrummet_ = true;
        platform::Value options;
        // Forced enrollment wins when both modes are set.
        if (inForcedEnrollmentMode_)
            options = platform::Value::dictionary({{platform::enrollment::kStartOptionEnrollmentReminder, true}});
        else if (inMDMMigrationMode_)
            options = platform::Value::dictionary({{platform::enrollment::kStartOptionManagementMigration, true}});
        client_->startForPerUserRun(options);
        // This run does not wait for an activation record, so the check counts as done at once.
        hasCompletedActivationRecordCheck_ = true;
        return;
    }
    // Observers first: a notification posted while the client starts would otherwise find no one
    // listening.
    observeFirstBootNotifications();
    client_->startForFirstBoot();
}

void CloudConfigurationManager::observeFirstBootNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto main = platform::DispatchQueue::main();
    std::weak_ptr<CloudConfigurationManager> weak = weak_from_this();
    // Dropping the earlier tokens keeps a repeated call from handling each notification twice.
    blockNotificationObservers_.clear();
    blockNotificationObservers_.push_back(center.addObserver(kInternetReachableNotification, main, [weak](const auto&) {
        auto self = weak.lock();
        if (!self) return;
        HXLOGF_AT("-[CloudConfigurationManager gatherActivationInfo:]_block_invoke", "{}: Network reachable.", kName);
        self->client_->networkBecameAvailable();
        // The client hears of each return of the network, but exchange lets only the first one ask
        // for the activation record.
        if (!self->askedForActivationRecord_.exchange(true)) self->client_->askWhetherActivationRecordExists();
    }));
    blockNotificationObservers_.push_back(center.addObserver(kInternetUnreachableNotification, main, [weak](const auto&) {
        auto self = weak.lock();
        if (!self) return;
        HXLOGF_AT("-[CloudConfigurationManager gatherActivationInfo:]_block_invoke", "{}: Network unreachable.", kName);
        self->client_->networkBecameUnavailable();
    }));
    blockNotificationObservers_.push_back(
        center.addObserver(platform::enrollment::kConfigurationReceivedNotification, main, [weak](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            HXLOG_AT("-[CloudConfigurationManager gatherActivationInfo:]_block_invoke",
                     "Cloud config info check completed successfully");
            self->hasCompletedActivationRecordCheck_ = true;
        }));
    blockNotificationObservers_.push_back(
        center.addObserver(platform::enrollment::kConfigurationFailedNotification, main, [weak](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            HXLOG_AT("-[CloudConfigurationManager gatherActivationInfo:]_block_invoke", "Cloud config info check failed");
            // A failure ends the check as well: the flag says that an answer came, not that it was
            // good.
            self->hasCompletedActivationRecordCheck_ = true;
        }));
}

// MARK: - The configuration

std::optional<platform::Value> CloudConfigurationManager::cloudConfiguration() const {
    // Nothing is kept here: the client is asked at each call, so two calls can give different
    // answers if a configuration arrives between them.
    return client_->configuration()->cloudConfiguration;
}

std::optional<platform::Error> CloudConfigurationManager::cloudConfigurationError() const {
    return client_->configuration()->configurationError;
}

std::optional<platform::Value> CloudConfigurationManager::setupInformation() const {
    return client_->configuration()->setupInformation;
}

std::optional<std::string> CloudConfigurationManager::setupInformationText(std::string_view key) const {
    return textAt(setupInformation(), key);
}

bool CloudConfigurationManager::setupInformationFlag(std::string_view key) const {
    auto information = setupInformation();
    // A missing dictionary, a missing key and a false value all read as false.
    const platform::Value* value = information ? information->find(key) : nullptr;
    return value && value->truthValue();
}

bool CloudConfigurationManager::isManaged() const { return client_->configuration()->managed; }

void CloudConfigurationManager::setCurrentViewControllerPhase(CloudConfigurationWelcomePhase phase) {
    // The client takes the phase as a plain int, so the enum's numbers are part of the contract
    // with it and cannot be reordered freely.
    client_->setCurrentViewControllerPhase(static_cast<int>(phase));
}

bool CloudConfigurationManager::flowItemAllowsNavigatingBackForPhase(CloudConfigurationWelcomePhase phase) const {
    return client_->flowItemAllowsNavigatingBackForPhase(static_cast<int>(phase));
}

bool CloudConfigurationManager::flowItemNeedsToRunForPhase(CloudConfigurationWelcomePhase phase) const {
    return client_->flowItemNeedsToRunForPhase(static_cast<int>(phase));
}

bool CloudConfigurationManager::shouldShowRemoteManagementPane() const {
    return client_->configuration()->showRemoteManagementPane;
}

bool CloudConfigurationManager::shouldSkipOptionalSoftwareUpdate() const {
    return client_->configuration()->skipOptionalSoftwareUpdate;
}

std::optional<std::string> CloudConfigurationManager::region() const { return textAt(cloudConfiguration(), "Region"); }

std::optional<std::string> CloudConfigurationManager::language() const {
    return textAt(cloudConfiguration(), "Language");
}

bool CloudConfigurationManager::shouldAutoAdvance() const {
    // The presence of the debug entry is enough here; its value is not looked at.
    if (HXDebugInitializationDictValueForKey("ForceAutoAdvance")) {
        HXLOG_AT("-[CloudConfigurationManager shouldAutoAdvance]", "Forcing auto advance due to debug value");
        return true;
    }
    if (isInternalBuild()) {
        // Firmware is read once per manager, so a variable set later goes unnoticed. Only its
        // existence counts, not its content.
        std::call_once(autoAdvanceOverrideOnce_, [this] {
            autoAdvanceOverride_ = platform::FirmwareVariables::value("fake_auto_advance").has_value();
        });
        if (autoAdvanceOverride_) {
            HXLOG_AT("-[CloudConfigurationManager shouldAutoAdvance]", "Forcing auto advance due to NVRAM override");
            return true;
        }
    }
    auto configuration = cloudConfiguration();
    // An AutoAdvanceSetup of 1 gives true; 0, a text or no configuration at all gives false.
    // AutoAdvanceManager asks again when a configuration arrives while it waits, so false can be a
    // provisional answer.
    return numberTruth(configuration ? configuration->find("AutoAdvanceSetup") : nullptr).value_or(false);
}

bool CloudConfigurationManager::isDeviceRegisteredForZelt() const {
    if (isInternalBuild()) {
        std::call_once(fakeZeltOnce_,
                       [this] { fakeZelt_ = platform::FirmwareVariables::value("hx_fake_zelt").has_value(); });
    }
    // The client is asked even when the simulated flag is set.
    const bool registered = client_->deviceFacts().registeredForZelt == 1;
    return registered || fakeZelt_;
}

bool CloudConfigurationManager::isAllowedToSkipNetworkSetup() const {
    // A per-user run in neither special mode may skip whatever the registration says. Otherwise
    // registration decides: a registered machine in migration mode gets false, an unregistered one
    // gets true.
    if (inMiniDrummet_ && !inForcedEnrollmentMode_ && !inMDMMigrationMode_) return true;
    return !isDeviceRegisteredForZelt();
}

bool CloudConfigurationManager::shouldDoManagedMigration() const {
    auto forced = HXDebugInitializationDictValueForKey("ForceShouldDoManagedMigration");
    // Not kept before the client knows its facts: the default, for now.
    if (!client_->hasDeviceFacts() && !(forced && forced->truthValue())) return false;
    // The first answer reached here is kept for the manager's life, so a debug value added later
    // changes nothing. A debug value that is false does not force the answer to no; it falls
    // through to the client's fact.
    std::call_once(managedMigrationOnce_, [this, &forced] {
        if (forced && forced->truthValue()) {
            HXLOG_AT("-[CloudConfigurationManager shouldDoManagedMigration]",
                     "Fetched shouldDoManagedMigration: 1 (Forced)");
            managedMigration_ = true;
            return;
        }
        managedMigration_ = client_->deviceFacts().shouldDoManagedMigration;
        HXLOGF_AT("-[CloudConfigurationManager shouldDoManagedMigration]", "Fetched shouldDoManagedMigration: {}",
                  managedMigration_ ? 1 : 0);
    });
    return managedMigration_;
}

void CloudConfigurationManager::whenConfigurationKnownForFirstPane(std::function<void()> known) {
    // The first-boot run's configuration comes only after reachability,
    // later than any first pane.
    if (!inMiniDrummet_) return known();
    // Whether the machine is managed is a device fact, asked at start; an
    // unmanaged machine goes on without waiting for the fetch.
    std::weak_ptr<CloudConfigurationManager> weak = weak_from_this();
    // The manager is held weakly while the client waits, and known is still called when the
    // manager is gone, so the first pane is not left waiting. The lambda is mutable because known
    // is moved on to the second wait.
    client_->whenDeviceFactsKnown([weak, known = std::move(known)]() mutable {
        auto self = weak.lock();
        if (!self || !self->client_->deviceFacts().managed) return known();
        self->client_->whenConfigurationFetchEnded(std::move(known));
    });
}

// MARK: - The first account

std::optional<std::string> CloudConfigurationManager::loginUsername() const {
    {
        // An override wins over the configuration, and setting nullopt brings the configuration's
        // name back. The inner block ends the lock before the client is asked, so mutex_ is not
        // held during that call.
        std::lock_guard lock(mutex_);
        if (overrideLoginUsername_) return overrideLoginUsername_;
    }
    return setupInformationText("PrimaryAccountUserName");
}

void CloudConfigurationManager::setLoginUsername(std::optional<std::string> username) {
    std::lock_guard lock(mutex_);
    overrideLoginUsername_ = std::move(username);
}

std::optional<platform::Secret> CloudConfigurationManager::loginPassword() const {
    {
        std::lock_guard lock(mutex_);
        if (overrideLoginPassword_) return overrideLoginPassword_;
    }
    return client_->configuration()->primaryAccountPassword;
}

void CloudConfigurationManager::setLoginPassword(std::optional<platform::Secret> password) {
    std::lock_guard lock(mutex_);
    overrideLoginPassword_ = std::move(password);
}

std::optional<std::string> CloudConfigurationManager::loginFullname() const {
    {
        std::lock_guard lock(mutex_);
        if (overrideLoginFullname_) return overrideLoginFullname_;
    }
    return setupInformationText("PrimaryAccountFullName");
}

void CloudConfigurationManager::setLoginFullname(std::optional<std::string> fullname) {
    std::lock_guard lock(mutex_);
    overrideLoginFullname_ = std::move(fullname);
}

bool CloudConfigurationManager::lockCloudConfigProvidedValuesForLocalAccount() const {
    {
        std::lock_guard lock(mutex_);
        // The optional tells unset from false: an override of false unlocks the values even when
        // the configuration locks them.
        if (overridePrimaryAccountLockValues_) return *overridePrimaryAccountLockValues_;
    }
    return setupInformationFlag("LockPrimaryAccountInfo");
}

void CloudConfigurationManager::setLockCloudConfigProvidedValuesForLocalAccount(bool lock) {
    std::lock_guard guard(mutex_);
    // The setter takes a plain bool, so once called it cannot hand the decision back to the
    // configuration.
    overridePrimaryAccountLockValues_ = lock;
}

int CloudConfigurationManager::userCreationType() const {
    // Both flags count only once the admin account is marked as created. Skipping is tested first:
    // with both flags set the result is 2, with only the regular-user flag 1, with neither 0.
    if (!vornelAdminAccountCreated_) return 0;
    if (setupInformationFlag("SkipPrimarySetupAccountCreation")) return 2;
    if (setupInformationFlag("SetPrimarySetupAccountAsRegularUser")) return 1;
    return 0;
}

std::optional<platform::Value> CloudConfigurationManager::userCreationDictionaries() const {
    auto information = setupInformation();
    const platform::Value* users = information ? information->find("Users") : nullptr;
    // users points into the local dictionary, so a copy is returned; its type is not checked.
    return users ? std::optional<platform::Value>(*users) : std::nullopt;
}

bool CloudConfigurationManager::is403FlowUsed() const {
    auto information = setupInformation();
    const platform::Value* entry = information ? information->find(platform::enrollment::kPlatformSSOEntryKey) : nullptr;
    if (!entry || !entry->isDictionary()) return false;
    const platform::Value* flag = entry->find(platform::enrollment::kAuthenticateDuringDeviceConfigurationKey);
    const bool used = flag && flag->truthValue();
    HXLOGF_AT("-[CloudConfigurationManager is403FlowUsed]", "The 403 flow for Platform SSO is {}.",
              used ? "used" : "not used");
    return used;
}

// MARK: - Single sign-on

CloudConfigurationManager::PlatformSSOContext CloudConfigurationManager::platformSSOContext() const {
    std::lock_guard lock(mutex_);
    return platformSSOContext_;
}

void CloudConfigurationManager::setPlatformSSOContext(PlatformSSOContext context) {
    std::lock_guard lock(mutex_);
    platformSSOContext_ = std::move(context);
}

bool CloudConfigurationManager::shouldCreatePlatformSSOUser() const {
    // One copy is taken, so the null test and the read look at the same context even if another
    // thread sets a new one in between.
    auto context = platformSSOContext();
    return context && context->shouldCreatePlatformSSOUser;
}

void CloudConfigurationManager::migrateSSOCredentialsWithCompletionHandler(std::function<void(bool)> completion) {
    if (!ssoService_) return completion(false);
    // The registration is not attempted here: only what the step knows is
    // carried over into the context.
    auto registration = std::make_shared<platform::sso::UserRegistrationManager>(ssoService_);
    registration->setRunningAfterUserSessionChange(true);
    registration->setAttemptRegistration(false);
    if (auto context = platformSSOContext()) registration->setContext(std::move(context));
    std::weak_ptr<CloudConfigurationManager> weak = weak_from_this();
    // The callback captures registration to keep it alive until the reply. The new context is
    // stored before completion runs, so the caller finds it through platformSSOContext, and
    // completion runs even when the manager is gone.
    registration->needsToRun([weak, registration, completion = std::move(completion)](bool needsToRun) {
        if (auto self = weak.lock()) self->setPlatformSSOContext(registration->context());
        completion(needsToRun);
    });
}

// MARK: - Disk encryption

std::pair<bool, bool> CloudConfigurationManager::fdePolicy() const {
    // Until the client knows its facts this answers its defaults, nothing
    // forced, without keeping them; never waiting on the main thread.
    if (!client_->hasDeviceFacts()) return {false, false};
    std::call_once(fdeOnce_, [this] {
        const auto facts = client_->deviceFacts();
        // The recovery key counts only together with the setup key: not installed with
        // forceRecoveryKey set gives {false, false}, although the log line below shows the raw
        // flag as 1.
        fde_ = {facts.fdeSetupKeyInstalled, facts.fdeSetupKeyInstalled && facts.forceRecoveryKey};
        HXLOGF_AT("-[CloudConfigurationManager fetchFDEValuesWithCompletion:]",
                  "Fetched values for Zelt force FDE: {} with force recovery key: {}",
                  facts.fdeSetupKeyInstalled ? 1 : 0, facts.forceRecoveryKey ? 1 : 0);
    });
    return fde_;
}

bool CloudConfigurationManager::shouldForceFDEForZelt() const {
    // Tested at every call and outside the kept policy, so it works before the client knows its
    // facts.
    if (dravikDebugForces("forceFDEForZelt")) {
        HXLOG_AT("-[CloudConfigurationManager shouldForceFDEForZelt]", "Forcing Zelt FDE due to debug value");
        return true;
    }
    return fdePolicy().first;
}

bool CloudConfigurationManager::shouldShowFDERecoveryKey() const {
    // This debug value stands alone: it forces the recovery key without forcing encryption in
    // shouldForceFDEForZelt.
    if (dravikDebugForces("forceFDERecoveryKeyForZelt")) {
        HXLOG_AT("-[CloudConfigurationManager shouldShowFDERecoveryKey]",
                 "Forcing Zelt FDE recovery key due to debug value");
        return true;
    }
    return fdePolicy().second;
}

void CloudConfigurationManager::getFDEEscrowRedirectInformationWithCompletion(EscrowRedirectReply reply) {
    // Synchronous once the client knows its facts; until then the reply
    // waits for them (within the client's bound) on the client's thread.
    std::weak_ptr<const CloudConfigurationManager> weak = weak_from_this();
    client_->whenDeviceFactsKnown([weak, reply = std::move(reply)] {
        auto self = weak.lock();
        // A caller gets its reply even when the manager is gone, with mode 0 and neither location
        // nor error.
        if (!self) return reply(0, std::nullopt, std::nullopt);
        self->escrowRedirect(reply);
    });
}

void CloudConfigurationManager::escrowRedirect(const EscrowRedirectReply& reply) const {
    // A fetched error is kept like a result, so later calls repeat it and do not ask again.
    // Callers on other threads wait here until the first has filled the three fields.
    std::call_once(escrowOnce_, [this] {
        auto facts = client_->deviceFacts();
        escrowMode_ = facts.escrowRedirectMode;
        escrowLocation_ = facts.escrowStorageLocation;
        escrowError_ = facts.escrowRedirectError;
        HXLOGF_AT("-[CloudConfigurationManager getFDEEscrowRedirectInformationWithCompletion:]_block_invoke",
                  "Escrow redirect fetched with mode: {}, storage location: {}, error: {}", escrowMode_,
                  escrowLocation_.value_or("(null)"), HXSafeErrorString(escrowError_));
    });
    // The reply runs after the once-block, not in it: a reply that asked for the redirect again
    // from inside would deadlock on the same flag.
    reply(escrowMode_, escrowLocation_, escrowError_);
}
