/*
 * Turns bus calls about the disk's unlock users, the disk password and the encryption state into a
 * check followed by a read or change of the state file. Calls that must prove a password hand it
 * to PasswordChecks and reply from its callback; the others reply before their handler returns.
 * The operations open to an administrator's own run pass through ownAdministrator first. The
 * handlers and callbacks capture this object by plain pointer, so it has to outlive them.
 */
#include "platform/services/sysadmin/DiskEncryptionInterface.h"

#include "platform/directory/UserDatabase.h"
#include "platform/services/sysadmin/DiskEncryptionState.h"
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"
#include "platform/services/sysadmin/SysadminFiles.h"
#include "platform/storage/DiskEncryptionBusNames.h"

#include <fmt/format.h>

#include <algorithm>

namespace platform::services::sysadmin {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using Password = std::optional<Secret>;
using MaybeError = std::optional<Error>;

namespace {

// Leaves ample room for the usual 36-character text form of a UUID, and bounds the text a removal
// request can put in the log.
constexpr std::size_t kMaxUUIDBytes = 64;

// Being listed here checks no account: each of these handlers calls ownAdministrator itself, and a
// member added to the list needs the same call.
const char* const kOwnAccountMembers[] = {storage::kCreateRecoveryKeyMember, storage::kEnableMember,
                                          storage::kDeclineMember, storage::kCanAutoEnableMember};

// The match is exact, so "personal" in lower case or a value that is not a string gives nothing,
// and the key request then fails before any state is touched.
std::optional<DiskEncryptionState::Mechanism> mechanismNamed(const Value& name) {
    const std::string* text = name.stringValue();
    if (text && *text == "Personal") return DiskEncryptionState::Mechanism::Personal;
    if (text && *text == "Institutional") return DiskEncryptionState::Mechanism::Institutional;
    return std::nullopt;
}

Error invalidArgument(std::int64_t code, const char* description) {
    return Error(storage::DiskEncryptionService::kErrorDomain, code,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value(description)}}));
}

}  // namespace

// The search compares text, not the pointers in the table, because the member is a std::string.
bool DiskEncryptionInterface::isOwnAccountMember(const std::string& member) {
    return std::find(std::begin(kOwnAccountMembers), std::end(kOwnAccountMembers), member) !=
           std::end(kOwnAccountMembers);
}

DiskEncryptionInterface::DiskEncryptionInterface(PasswordChecks& checks, Privileged privileged)
    : checks_(checks),
      privileged_(std::move(privileged)),
      log_(kServiceName, "disk-encryption"),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(storage::kDiskEncryptionInterfaceName)) {
    interface_->on(storage::kDiskUnlockUsersSelector, In<>{}, Out<Value>{}, [](const CallContext&, Reply<Value> reply) {
        Array users;
        for (const auto& user : DiskUnlockUsersFile().users())
            users.push_back(storage::DiskUnlockUsers::toValue(user));
        reply(Value(std::move(users)));
    });
    interface_->on(storage::kSecureTokenUsersSelector, In<>{}, Out<Value>{}, [](const CallContext&, Reply<Value> reply) {
        Array uuids;
        for (auto& uuid : DiskUnlockUsersFile().tokenHolders()) uuids.push_back(Value(std::move(uuid)));
        reply(Value(std::move(uuids)));
    });
    interface_->on(storage::kCheckDiskPasswordSelector, In<Password>{}, Out<bool>{},
                   [this](const CallContext&, Password password, Reply<bool> reply) {
                       if (!password) return reply(false);
                       checks_.checkDiskPassword(std::move(*password), [reply](bool right) { reply(right); });
                   });
    interface_->on(storage::kRemoveDiskUserSelector, In<Value, Password>{}, Out<bool>{},
                   [this](const CallContext& caller, Value uuid, Password password, Reply<bool> reply) {
                       const std::string* id = uuid.stringValue();
                       // Rejected here, a malformed request never reaches the password check.
                       if (!id || id->empty() || id->size() > kMaxUUIDBytes || !password) return reply(false);
                       // Two copies are needed: the check consumes one, and the removal verifies
                       // the other again under the file's lock. The second is held by pointer so
                       // that the callback, whose captures are const, can still clear it.
                       auto shared = std::make_shared<Secret>(*password);
                       checks_.checkDiskPassword(std::move(*password), [this, id = *id, shared, reply,
                                                                        uid = caller.uid](bool right) {
                           // A wrong password stops here without opening the file. False also
                           // covers a UUID that is not listed, a removal that would leave no other
                           // user, and a failed write; neither the reply nor the log tells these
                           // apart.
                           const bool removed = right && DiskUnlockUsersFile().remove(id, *shared);
                           shared->clear();
                           log_.write(platform::log::Level::Default,
                                      fmt::format("Disk unlock user {} {} for uid {}", id,
                                                  removed ? "removed" : "not removed", uid));
                           reply(removed);
                       });
                   });
    registerStateOperations();
}

// Checks the password first and then lets DiskUnlockUsersFile::add verify its own copy under the
// file's lock. The callback receives true for an account that was already listed, and false for a
// wrong password, an empty UUID or a failed write.
void DiskEncryptionInterface::addUnlockUser(const std::string& accountUUID, Secret password,
                                            std::function<void(bool added)> done) {
    auto shared = std::make_shared<Secret>(password);
    checks_.checkDiskPassword(std::move(password), [accountUUID, shared, done = std::move(done)](bool right) {
        const bool added = right && DiskUnlockUsersFile().add(accountUUID, *shared);
        shared->clear();
        done(added);
    });
}

// An empty result has two meanings, so callers must test the refused flag and not the result: a
// privileged caller gets nothing with the flag false, a refused one gets nothing with the flag
// true. Only an administrator acting for its own account gets a record.
std::optional<directory::UserRecord> DiskEncryptionInterface::ownAdministrator(uid_t uid, const std::string* userName,
                                                                              bool* refused) const {
    *refused = false;
    if (privileged_ && privileged_(uid)) return std::nullopt;
    auto user = uid == CallContext::kUnknownUid ? std::nullopt : directory::UserDatabase::userWithUID(uid);
    // If uid 1000 is the administrator "ana", a request naming "ben" is refused, while one naming
    // "ana", or passing no name, goes on. An unknown uid has no record by this point and is
    // refused as well.
    if (!user || !user->administrator || (userName && user->shortName != *userName)) {
        log_.write(platform::log::Level::Error, fmt::format("Refused a disk-encryption change for uid {}", uid));
        *refused = true;
        return std::nullopt;
    }
    return user;
}

// The service's own state: keys, the user encryption is on for, the decline.
void DiskEncryptionInterface::registerStateOperations() {
    using storage::DiskEncryptionService;
    interface_->on(storage::kCreateRecoveryKeySelector, In<Password, Value, Value>{}, Out<Password, MaybeError>{},
                   [this](const CallContext& caller, Password key, Value userName, Value mechanismName,
                          Reply<Password, MaybeError> reply) {
                       // The arguments are judged before the caller, so a request without a valid
                       // mechanism or user name gets the service's own error even from a caller
                       // who would be refused.
                       const auto mechanism = mechanismNamed(mechanismName);
                       const std::string* name = userName.stringValue();
                       if (!mechanism || !name)
                           return reply(std::nullopt, invalidArgument(DiskEncryptionService::CreateKeyFailed,
                                                                      "A recovery key needs a user and a mechanism."));
                       bool refused = false;
                       // The record is not needed, only the flag: for an administrator's own run
                       // the name has already been matched to the account.
                       ownAdministrator(caller.uid, name, &refused);
                       if (refused)
                           return reply.fail(kAccessDeniedError, "Only an administrator's own account may get a key");
                       Error error;
                       auto created = DiskEncryptionState::createRecoveryKey(key, *name, *mechanism, &error);
                       log_.write(platform::log::Level::Default,
                                  fmt::format("Recovery key for uid {} {}", caller.uid,
                                              created ? "created" : "not created: " + error.description()));
                       if (!created) return reply(std::nullopt, error);
                       reply(std::move(created), std::nullopt);
                   });
    interface_->on(storage::kEnableSelector, In<Value, Password>{}, Out<bool, MaybeError>{},
                   [this](const CallContext& caller, Value userName, Password password, Reply<bool, MaybeError> reply) {
                       // A missing name becomes an empty one, which DiskEncryptionState::enable
                       // turns down for a privileged caller with EnableFailed.
                       const std::string name = userName.stringValue() ? *userName.stringValue() : std::string();
                       bool refused = false;
                       auto own = ownAdministrator(caller.uid, &name, &refused);
                       if (refused)
                           return reply.fail(kAccessDeniedError, "Only an administrator may turn encryption on, "
                                                                 "and only for its own account");
                       auto secret = std::make_shared<Secret>(password.value_or(Secret()));
                       // Both paths below end in this one step, so the password copy is cleared
                       // and exactly one reply is sent whether or not the password was proven.
                       auto turnOn = [this, name, secret, uid = caller.uid, reply](bool proven) {
                           Error error;
                           const bool enabled = proven && DiskEncryptionState::enable(name, *secret, &error);
                           secret->clear();
                           // When the password was not proven, enable did not run and left no
                           // error, so one is supplied here and a false reply still carries its
                           // reason.
                           if (!proven)
                               error = invalidArgument(DiskEncryptionService::EnableFailed, "The password is not correct.");
                           log_.write(platform::log::Level::Default,
                                      fmt::format("Encryption for uid {} {}", uid, enabled ? "on" : "not turned on"));
                           reply(enabled, enabled ? MaybeError() : MaybeError(error));
                       };
                       // An administrator's own run proves the account's password, as
                       // turning encryption on at a login prompt would.
                       if (!own) return turnOn(true);
                       // Only an administrator's own run gets here; a privileged caller has
                       // already gone through turnOn without an account password check.
                       checks_.checkUserPassword(*own, *secret, turnOn);
                   });
    interface_->on(storage::kDeclineSelector, In<>{}, Out<bool, MaybeError>{},
                   [this](const CallContext& caller, Reply<bool, MaybeError> reply) {
                       bool refused = false;
                       // The request names no account, so it is enough that the caller is an
                       // administrator.
                       ownAdministrator(caller.uid, nullptr, &refused);
                       if (refused) return reply.fail(kAccessDeniedError, "Only an administrator may decline");
                       Error error;
                       const bool declined = DiskEncryptionState::decline(&error);
                       reply(declined, declined ? MaybeError() : MaybeError(error));
                   });
    interface_->on(storage::kCanAutoEnableSelector, In<>{}, Out<bool>{},
                   [this](const CallContext& caller, Reply<bool> reply) {
                       bool refused = false;
                       ownAdministrator(caller.uid, nullptr, &refused);
                       if (refused) return reply.fail(kAccessDeniedError, "Only an administrator may ask");
                       reply(DiskEncryptionState::canAutoEnable());
                   });
}

}  // namespace platform::services::sysadmin
