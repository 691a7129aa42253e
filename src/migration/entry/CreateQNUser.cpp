/*
 * Obtains the installer administrator's password, checks it, has the daemon create the user and
 * later hands the credentials to a parent. The steps run through queued blocks and callbacks that
 * hold the object weakly, so it may disappear midway. The password, UID and created flag are
 * shared between threads under mutex_, and a failure on the way clears all three. Credentials can
 * be stored only after creation has succeeded, since the UID is zero until then.
 */
#include "migration/entry/CreateQNUser.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/MigrationCredentials.h"
#include "flow/state/HXMarkerFiles.h"
#include "platform/dispatch/DispatchQueue.h"

#include <fmt/format.h>

using platform::Error;
using platform::Secret;

namespace {

// The codes a completion receives under kMigrationErrorDomain, in place of the QNUserUtilities
// codes they are mapped from.
constexpr std::int64_t kWrongPassword = 7;
constexpr std::int64_t kNothingCreated = 8;
constexpr std::int64_t kCancelled = 9;
constexpr std::int64_t kUnknown = 0;

std::shared_ptr<platform::DispatchQueue> stepsQueue() {
    return platform::DispatchQueue::global(platform::QoS::UserInitiated);
}

}  // namespace

CreateQNUser::CreateQNUser(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    // Filling in empty checks here lets shouldRequestQNUserCredentials call both without testing
    // them.
    if (!dependencies_.installerAccountExists) dependencies_.installerAccountExists = HXSetupAdminAccountExists;
    if (!dependencies_.installerRecordExists) dependencies_.installerRecordExists = HXSetupAdminPlistExists;
}

bool CreateQNUser::shouldRequestQNUserCredentials() {
    const bool created = qnUserCreated();
    const bool exists = dependencies_.installerAccountExists();
    const bool record = dependencies_.installerRecordExists();
    HXLog(fmt::format("QN User: {} | Exists: {} | Plist: {}", int(created), int(exists), int(record)));
    // Credentials are requested only while this object has not created the user and both the
    // account and its record exist.
    return !created && exists && record;
}

void CreateQNUser::createQNUserWithCompletionBlock(Completion completion) {
    std::weak_ptr<CreateQNUser> weak = weak_from_this();
    // Copied out so that the queued block can prompt without needing the object.
    auto prompt = dependencies_.prompt;
    stepsQueue()->async([weak, prompt = std::move(prompt), completion = std::move(completion)] {
        QNUserUtilities::getPasswordWithCallbackBlock(
            prompt, [weak, completion](std::optional<Secret> password, std::optional<Error> error) {
                if (error) return handleError(weak, *error, completion);
                // The prompt answers on the main thread: the check blocks, so it goes back to the queue.
                stepsQueue()->async([weak, password = std::move(password), completion]() mutable {
                    auto self = weak.lock();
                    // With the object gone there is no state to reset, but the caller still gets
                    // its answer: CreationFailed, converted to code 8.
                    if (!self) return completion(convertToMigrationError(QNUserUtilities::error(
                        QNUserUtilities::CreationFailed, "The migration ended before the account was made")));
                    self->verifyAndCreate(std::move(password), completion);
                });
            });
    });
}

void CreateQNUser::verifyAndCreate(std::optional<Secret> password, Completion completion) {
    {
        // The password is kept before it is checked, and reset drops it if a later step fails. The
        // lock ends with this block because verification blocks and the failure path takes mutex_
        // again.
        std::lock_guard lock(mutex_);
        password_ = password;
    }
    std::weak_ptr<CreateQNUser> weak = weak_from_this();
    if (auto error = QNUserUtilities::verifyPassword(password)) return handleError(weak, *error, completion);
    if (!dependencies_.daemon)
        return handleError(weak, QNUserUtilities::error(QNUserUtilities::CreationFailed, "User creation failed"),
                           completion);
    QNUserUtilities::createUserWithPassword(
        *dependencies_.daemon, password, [weak, completion](std::uint32_t uid, std::optional<Error> error) {
            if (error) return handleError(weak, *error, completion);
            if (auto self = weak.lock()) return self->created(uid, completion);
            // The user was created although the object has gone, so this reports success; the UID
            // has nowhere to be kept.
            completion(std::nullopt);
        });
}

void CreateQNUser::created(std::uint32_t uid, const Completion& completion) {
    {
        // The flag and the UID change under one lock, released before the completion runs, so the
        // completion may use the accessors or store the credentials.
        std::lock_guard lock(mutex_);
        qnUserCreated_ = true;
        uid_ = uid;
    }
    HXLog(fmt::format("QN User: Completed creation with UID [{}]", uid));
    completion(std::nullopt);
}

void CreateQNUser::handleError(const std::weak_ptr<CreateQNUser>& weak, const Error& error,
                               const Completion& completion) {
    // State is cleared before the caller hears of the error, so a retry from the completion starts
    // afresh.
    if (auto self = weak.lock()) self->reset();
    // Reported also when the object is gone: the caller waits for exactly one answer.
    if (completion) completion(convertToMigrationError(error));
}

void CreateQNUser::reset() {
    std::lock_guard lock(mutex_);
    password_.reset();
    // Zero stands for no user, which the storing method tests for.
    uid_ = 0;
    qnUserCreated_ = false;
}

Error CreateQNUser::convertToMigrationError(const Error& error) {
    std::int64_t code = kUnknown;
    // Several causes share a code: a failed prompt and a failed verification both give 7, while a
    // cancelled prompt gives 9. An unlisted code is logged and stays 0. The user info is carried
    // over unchanged.
    switch (error.code) {
        case QNUserUtilities::CouldNotPrompt:
        case QNUserUtilities::CreationFailed:
            code = kNothingCreated;
            break;
        case QNUserUtilities::PromptCancelled:
            code = kCancelled;
            break;
        case QNUserUtilities::PromptFailed:
        case QNUserUtilities::VerificationFailed:
            code = kWrongPassword;
            break;
        default:
            HXLog("QN User: Unknown error code encountered: " + HXSafeErrorString(&error));
            break;
    }
    return Error(kMigrationErrorDomain, code, error.userInfo);
}

void CreateQNUser::storeQNUserCredentialsToSwUserCredentialsInParentController(MigrationCredentialsHolder& parent) {
    std::optional<Secret> password;
    std::uint32_t uid = 0;
    {
        // Copies are taken under the lock so that the work with the authentication context runs
        // without it.
        std::lock_guard lock(mutex_);
        password = password_;
        uid = uid_;
    }
    bool credentialSet = false;
    if (password && uid != 0) {
        // The callback writes to a local that is read straight afterwards, so setCredential has to
        // answer before it returns.
        laCtx_.setCredential(*password, platform::localauth::AuthenticationContext::kHeldPasswordCredential,
                             [&credentialSet](bool accepted) { credentialSet = accepted; });
        if (!credentialSet) HXLog("Failed to save credentials on laCtx: the context refused the password");
    }
    // A missing password, a zero UID, a refused credential and a failed export all end as an empty
    // value here, so one test covers them and the parent's credentials stay untouched.
    const auto externalized = credentialSet ? laCtx_.externalizedContext() : std::nullopt;
    if (!externalized) {
        HXLogFault(fmt::format("Could not store the installer administrator's credentials: {} | {} | {}",
                               uid != 0 ? fmt::format("UID {}", uid) : "No UID",
                               password ? "raw pw available" : "No raw pw",
                               externalized ? "ext pw available" : "No ext pw"));
        return;
    }
    platform::ipc::SecretDictionary credentials;
    credentials.setValue(kSwAuthenticatedAdminUIDKey, platform::Value(static_cast<std::int64_t>(uid)));
    // What travels under the password key is the externalised context, not the raw password.
    credentials.setSecret(kSwAuthenticatedAdminPasswordKey, *externalized);
    parent.setSwCredentials(std::move(credentials));
    HXLog(fmt::format("Retrieved Admin [{}{}]'s credentials from QN user.", uid, ""));
}

bool CreateQNUser::qnUserCreated() const {
    std::lock_guard lock(mutex_);
    return qnUserCreated_;
}

std::uint32_t CreateQNUser::uid() const {
    std::lock_guard lock(mutex_);
    return uid_;
}

bool CreateQNUser::holdsPassword() const {
    std::lock_guard lock(mutex_);
    // True from the moment verifyAndCreate stores a password, even before it is checked, until
    // reset clears it.
    return password_.has_value();
}
