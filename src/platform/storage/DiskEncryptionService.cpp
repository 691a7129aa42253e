/*
 * Carries disk-encryption requests to the service along two paths. Recovery keys, enabling,
 * declining and the auto-enable question go through ask, which hands back the answer directly, or
 * nothing when none came. Disk users, secure-token users and password checks are passed on to a
 * replaceable DiskUnlockUsers object that answers through callbacks. Results on the first path are
 * unpacked by position, so the reply types listed in each call must match the indexes read
 * afterwards.
 */
#include "platform/storage/DiskEncryptionService.h"

#include "platform/storage/DiskEncryptionBusNames.h"
#include "platform/storage/DiskUnlockUsersClient.h"

namespace platform::storage {
namespace {

using MaybeError = std::optional<Error>;

Error makeError(std::int64_t code, const char* description) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, description);
    return Error(DiskEncryptionService::kErrorDomain, code, Value(std::move(info)));
}

// A flag and an error from the service: the flag, or NO with the service's
// error (the operation's own when the service gave none or did not answer).
bool flagOf(const std::optional<ipc::Arguments>& answer, std::int64_t code, const char* unanswered, Error* error) {
    // Only a true flag counts as success, and then the caller's error is left untouched. For
    // example, decline answered with false and no error ends as DeclineFailed, while an error sent
    // by the service is passed on as it came.
    if (answer && std::get<bool>((*answer)[0])) return true;
    // The conditional yields a temporary copy, and binding it to a const reference keeps it alive
    // to the end of the function.
    const MaybeError& given = answer ? std::get<MaybeError>((*answer)[1]) : MaybeError();
    if (error) *error = given ? *given : makeError(code, unanswered);
    return false;
}

const char* mechanismName(DiskEncryptionService::Mechanism mechanism) {
    // Every value other than Personal is sent as Institutional.
    return mechanism == DiskEncryptionService::Mechanism::Personal ? "Personal" : "Institutional";
}

}  // namespace

DiskEncryptionService& DiskEncryptionService::shared() {
    static DiskEncryptionService service;
    return service;
}

DiskEncryptionService::DiskEncryptionService()
    : service_({kDiskEncryptionServiceName, kDiskEncryptionObjectPath, kDiskEncryptionInterfaceName, "", 0}) {}
DiskEncryptionService::~DiskEncryptionService() = default;

std::optional<ipc::Arguments> DiskEncryptionService::ask(const char* member, ipc::Arguments arguments,
                                                         std::vector<ipc::WireType> replyTypes) {
    // The same bound of 30 seconds applies to every request made this way.
    return service_.ask(ipc::Call{member, std::move(arguments), std::move(replyTypes), kDiskEncryptionCallBound});
}

std::optional<Secret> DiskEncryptionService::createRecoveryKey(const std::optional<Secret>& key, const User& user,
                                                               Mechanism mechanism, Error* error) {
    auto answer = ask(kCreateRecoveryKeyMember, {key, Value(user.name), Value(mechanismName(mechanism))},
                      {ipc::WireType::SecretString, ipc::WireType::Error});
    auto created = answer ? std::get<std::optional<Secret>>((*answer)[0]) : std::nullopt;
    // A key that is present but empty counts as a failure, so a caller that gets a value can rely
    // on it holding text. The error is then the service's own, or CreateKeyFailed when it gave
    // none.
    if (created && !created->empty()) return created;
    const MaybeError& given = answer ? std::get<MaybeError>((*answer)[1]) : MaybeError();
    if (error) *error = given ? *given : makeError(CreateKeyFailed, "The disk-encryption service did not answer.");
    return std::nullopt;
}

bool DiskEncryptionService::enable(const User& user, Error* error) {
    auto answer = ask(kEnableMember, {Value(user.name), std::optional<Secret>(user.password)},
                      {ipc::WireType::Bool, ipc::WireType::Error});
    return flagOf(answer, EnableFailed, "The disk-encryption service did not answer.", error);
}

bool DiskEncryptionService::decline(Error* error) {
    auto answer = ask(kDeclineMember, {}, {ipc::WireType::Bool, ipc::WireType::Error});
    return flagOf(answer, DeclineFailed, "The disk-encryption service did not answer.", error);
}

bool DiskEncryptionService::canAutoEnable() {
    auto answer = ask(kCanAutoEnableMember, {}, {ipc::WireType::Bool});
    // No answer reads as false, so automatic enabling is not reported as possible unless the
    // service said so.
    return answer && std::get<bool>((*answer)[0]);
}

std::shared_ptr<DiskUnlockUsers> DiskEncryptionService::unlockUsers() {
    // The lock covers only the pointer. Callers get their own reference and use the object outside
    // the lock, so replacing it meanwhile does not destroy it under them. The client is made on
    // first need, so an object set beforehand means none is created.
    std::lock_guard lock(mutex_);
    if (!unlockUsers_) unlockUsers_ = std::make_shared<DiskUnlockUsersClient>();
    return unlockUsers_;
}

void DiskEncryptionService::setUnlockUsers(std::shared_ptr<DiskUnlockUsers> unlockUsers) {
    std::lock_guard lock(mutex_);
    // Setting null drops the current object, and the next unlockUsers() call makes a fresh default
    // client.
    unlockUsers_ = std::move(unlockUsers);
}

void DiskEncryptionService::diskUsers(std::function<void(std::vector<DiskUser>)> reply) {
    // The returned pointer is a temporary that lives until the statement ends, which keeps the
    // object alive while the request is being handed over, though not necessarily until the reply.
    unlockUsers()->diskUsers(std::move(reply));
}

void DiskEncryptionService::secureTokenUsers(std::function<void(std::vector<std::string>)> reply) {
    unlockUsers()->secureTokenUsers(std::move(reply));
}

void DiskEncryptionService::checkDiskPassword(Secret password, std::function<void(bool)> reply) {
    unlockUsers()->checkDiskPassword(std::move(password), std::move(reply));
}

void DiskEncryptionService::removeDiskUser(std::string uuid, Secret authorisingPassword,
                                           std::function<void(bool)> reply) {
    unlockUsers()->removeDiskUser(std::move(uuid), std::move(authorisingPassword), std::move(reply));
}

}  // namespace platform::storage
