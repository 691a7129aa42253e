// What CloudConfigurationManager does once the enrollment client reports the
// computer enrolled: record the update management requires (and enrol in
// the beta programme when it asks), accept the default deferred update, or
// have the daemon create the users management lists; and the record of a
// manually created primary account.

#include "management/CloudConfigurationManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "platform/beta/BetaProgramService.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/notify/NotificationCenter.h"

#include <fmt/format.h>

#include <tuple>

namespace {

// The work hangs on one notification: setSetupStateManager subscribes to it, and
// zeltEnrollmentCompleted then takes one of three branches chosen from the setup information and
// the update manager. What a branch decides is kept in fields guarded by mutex_, which the getters
// at the end copy out. The update and account managers and the daemon are reached through the
// weakly held setup state manager, so with none set or alive those steps are skipped. mutex_ is
// not recursive, so the helpers that take it must be called with it released.
constexpr const char* kName = "CloudConfigurationManager";
constexpr const char* kErrorDomain = "corvane.Arvenel.CloudConfigurationErrorDomain";
constexpr std::int64_t kUpdateRequiredCode = -200;
// The daemon client replies within this bound; the wait never outlasts it.
constexpr std::chrono::minutes kUserCreationBound{2};

// A missing key and a value that is not text both give nullopt, so callers treat a wrongly typed
// entry as absent.
std::optional<std::string> textIn(const platform::Value& dictionary, std::string_view key) {
    const platform::Value* value = dictionary.find(key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

// Lists key names only, so passwords or tokens among the values stay out of the log. Keys A and B
// give "(A, B)"; no dictionary, or an empty one, gives "()".
std::string keysOf(const std::optional<platform::Value>& dictionary) {
    std::string keys = "(";
    if (const auto* entries = dictionary ? dictionary->dictionaryValue() : nullptr) {
        for (const auto& [key, value] : *entries) {
            // The opening bracket alone makes the size 1, so the first key gets no separator.
            if (keys.size() > 1) keys += ", ";
            keys += key;
        }
    }
    return keys + ")";
}

}  // namespace

void CloudConfigurationManager::setSetupStateManager(SetupStateManager* state) {
    // The token is kept in this object, so the callback holds it weakly; a strong capture would
    // let the subscription keep its own owner alive.
    std::weak_ptr<CloudConfigurationManager> weak = weak_from_this();
    // Told on the enrollment client's own thread (never the main thread),
    // before the remote-management pane moves on, so the account panes see
    // what management made; that thread waits for the daemon, within its bound.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::enrollment::kEnrollmentCompletedNotification, nullptr,
        [weak](const auto&) {
            if (auto self = weak.lock()) self->zeltEnrollmentCompleted();
        });
    std::lock_guard lock(mutex_);
    // A null state clears the reference, but the enrollment observer is registered all the same.
    setupStateManager_ = state ? state->weak_from_this() : std::weak_ptr<SetupStateManager>();
    enrollmentCompletedObserver_ = std::move(token);
    HXLOGF_AT("-[CloudConfigurationManager setSetupStateManager:]", "{}: setup state manager {}", kName,
              state ? "set" : "cleared");
}

// Hands out a strong reference, so the state object cannot disappear while a caller uses it; null
// when never set, cleared or already destroyed.
std::shared_ptr<SetupStateManager> CloudConfigurationManager::setupStateManager() const {
    std::lock_guard lock(mutex_);
    return setupStateManager_.lock();
}

std::shared_ptr<SoftwareUpdateManager> CloudConfigurationManager::softwareUpdateManager() const {
    auto state = setupStateManager();
    // Null also when the state's update manager is of another type, so each caller checks before
    // use.
    return state ? std::dynamic_pointer_cast<SoftwareUpdateManager>(state->softwareUpdateManager()) : nullptr;
}

bool CloudConfigurationManager::deferredMandatorySoftwareUpdateRequired() const {
    auto updates = softwareUpdateManager();
    return updates && updates->requiresDeferredMandatoryUpdate();
}

// A required update takes precedence over the deferred one, and both over user creation: setup
// information with both RequiredSoftwareUpdate and Users creates no users here.
void CloudConfigurationManager::zeltEnrollmentCompleted() {
    const auto info = setupInformation();
    HXLOGF_AT("-[CloudConfigurationManager mavoqvZeltEnrollmentCompleted]", "{}: MDM provided account setup info: {}",
              kName, keysOf(info));
    const platform::Value* required = info ? info->find(kRequiredSoftwareUpdateKey) : nullptr;
    if (required && required->isDictionary()) {
        recordRequiredUpdate(*required);
    } else if (deferredMandatorySoftwareUpdateRequired()) {
        HXLOGF_AT("-[CloudConfigurationManager mavoqvZeltEnrollmentCompleted]",
                  "{}: Proceeding with default deferred software update", kName);
        std::lock_guard lock(mutex_);
        mdmDeclinedToOverrideUpdate_ = true;
        updateProductMarketingVersion_.reset();
        updateBuildVersion_.reset();
    } else {
        {
            // The lock ends with this inner block because createUsersIfSpecified takes mutex_
            // again through setupStateManager and may wait two minutes for the daemon.
            std::lock_guard lock(mutex_);
            enrollmentError_.reset();
            updateProductMarketingVersion_.reset();
            updateBuildVersion_.reset();
        }
        if (info && info->find("Users")) createUsersIfSpecified();
    }
    // Reached from all three branches, even after user creation failed.
    if (auto updates = softwareUpdateManager()) updates->scanForReplacementDeferredMandatoryUpdate();
}

void CloudConfigurationManager::recordRequiredUpdate(const platform::Value& required) {
    constexpr const char* kFunction = "-[CloudConfigurationManager mavoqvZeltEnrollmentCompleted]";
    const auto marketingVersion = textIn(required, "OSVersion");
    const auto buildVersion = textIn(required, "BuildVersion");
    {
        std::lock_guard lock(mutex_);
        // This error is the signal that an update is required; the versions only describe it, and
        // either may be nullopt when its entry is missing or not text.
        enrollmentError_ = platform::Error(kErrorDomain, kUpdateRequiredCode);
        updateProductMarketingVersion_ = marketingVersion;
        updateBuildVersion_ = buildVersion;
    }
    // Called after the lock is released, since softwareUpdateManager locks mutex_ itself.
    if (auto updates = softwareUpdateManager()) updates->prepareMDMUpdate(marketingVersion, buildVersion);
    // The entry carries the management's token: only whether there is one is logged.
    const platform::Value* beta = required.find("RequireBetaProgram");
    const std::optional<std::string> token = beta ? textIn(*beta, "Token") : std::nullopt;
    HXLOGF_AT(kFunction, "Require Beta Program: {}",
              !beta ? "(null)" : token ? "{Token = <present>}" : "{Token = <absent>}");
    if (!beta) return;
    if (!token) {
        HXLOG_FAULT_AT(kFunction, "Required Beta Program but no valid token provided, skipping beta enrollment");
        return;
    }
    // The outcome is only logged; the required update was recorded above and stands even if this
    // enrollment fails.
    platform::beta::BetaProgramService::enrollWithManagementToken(
        platform::Secret(*token), [](std::optional<platform::Error> error) {
            HXLOGF_AT("-[CloudConfigurationManager mavoqvZeltEnrollmentCompleted]_block_invoke",
                      "Enrolled in beta program with error: {}", HXSafeErrorString(error));
        });
}

void CloudConfigurationManager::createUsersIfSpecified() {
    constexpr const char* kFunction = "-[CloudConfigurationManager createUsersIfSpecified]";
    const auto info = setupInformation();
    const platform::Value* users = info ? info->find("Users") : nullptr;
    const auto* list = users ? users->arrayValue() : nullptr;
    // Users that is not an array stops here, while an empty array goes on and is sent to the
    // daemon as an empty list.
    if (!list) {
        HXLOGF_AT(kFunction, "{}: No user creation dictionary specified", kName);
        return;
    }
    // The passwords came apart from the setup information, as secrets, one
    // dictionary per user; they go to the daemon as secrets only.
    const auto configuration = client_->configuration();
    const auto& secrets = configuration->managementUserSecrets;
    std::vector<platform::ipc::SecretDictionary> dictionaries;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto* fields = (*list)[i].dictionaryValue();
        // An entry that is not a dictionary becomes an empty one instead of being dropped, so the
        // daemon gets one dictionary per listed user.
        auto dictionary = platform::ipc::SecretDictionary::fromDictionary(fields ? *fields : platform::Dictionary{},
                                                                          HXUserCreationSecretKeys());
        // Secrets are matched to users by position: with three users and two secret sets, the
        // third user is sent without any.
        if (i < secrets.size())
            for (const auto& [key, secret] : secrets[i].secrets()) dictionary.setSecret(key, secret);
        dictionaries.push_back(std::move(dictionary));
    }
    auto state = setupStateManager();
    auto daemon = state ? state->systemAdministration() : nullptr;
    bool success = false;
    bool administrator = false;
    if (daemon) {
        auto answered = platform::BoundedWait::make(kUserCreationBound);
        // Shared with the callback because a late reply can arrive after this function has
        // returned. It starts as false, false, so a wait that ends without an answer reads as
        // failure.
        auto result = std::make_shared<std::pair<bool, bool>>(false, false);
        daemon->createVornelUsersWithInfo(dictionaries, [answered, result](bool created, bool admin) {
            // The result is written before the signal, so the waiting thread wakes to a complete
            // pair.
            if (answered->claim()) *result = {created, admin};
            answered->signal();
        });
        if (!answered->wait()) HXLOGF_AT(kFunction, "{}: The daemon did not answer the user creation in time", kName);
        std::tie(success, administrator) = *result;
    }
    // Also the way out when there is no daemon; the account manager's flag is then left as it was.
    if (!success) {
        HXLOGF_AT(kFunction, "{}: Error: error creating users from Vornel data", kName);
        return;
    }
    if (administrator) vornelAdminAccountCreated_ = true;
    auto accounts = state ? state->localUserAccountManager() : nullptr;
    if (!accounts) return;
    // The account manager's flag means "an account is already settled": set,
    // the account panes no longer run. Only type 2 (management made the
    // administrator and setup makes none) settles it; otherwise the ordinary
    // account creation is still offered.
    accounts->setShouldCreateUser(userCreationType() == 2);
    // The wording is the reverse of the flag: a true flag logs NO, as setup then creates no user.
    HXLOGF_AT(kFunction, "{}: User creation type ({}) specifies creating a user: {}", kName, userCreationType(),
              accounts->shouldCreateUser() ? "NO" : "YES");
}

void CloudConfigurationManager::finishCloudConfigurationForUserWithUUID(
    const std::string& uuid, std::function<void(std::optional<platform::Error>)> reply) {
    // Captures the client and not this object, so the record is still made if the manager goes
    // away first. The reply runs on the global queue, after the record, and must not be an empty
    // function.
    platform::DispatchQueue::global()->async([client = client_, uuid, reply = std::move(reply)] {
        client->recordManualAccountCreation(uuid);
        reply(std::nullopt);
    });
}

// Undoes what recordRequiredUpdate stored, so enrollmentError answers nullopt again.
void CloudConfigurationManager::mdmSoftwareUpdateFailed() {
    std::lock_guard lock(mutex_);
    enrollmentError_.reset();
    updateProductMarketingVersion_.reset();
    updateBuildVersion_.reset();
}

std::optional<platform::Error> CloudConfigurationManager::enrollmentError() const {
    std::lock_guard lock(mutex_);
    return enrollmentError_;
}

// Nullopt does not prove that no update is required, since the entry may lack OSVersion;
// enrollmentError tells that.
std::optional<std::string> CloudConfigurationManager::updateProductMarketingVersion() const {
    std::lock_guard lock(mutex_);
    return updateProductMarketingVersion_;
}

std::optional<std::string> CloudConfigurationManager::updateBuildVersion() const {
    std::lock_guard lock(mutex_);
    return updateBuildVersion_;
}

// Turns true only when the default deferred update was accepted because management named none.
bool CloudConfigurationManager::mdmDeclinedToOverrideUpdate() const {
    std::lock_guard lock(mutex_);
    return mdmDeclinedToOverrideUpdate_;
}
