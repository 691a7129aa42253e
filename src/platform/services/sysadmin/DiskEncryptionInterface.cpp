#include "platform/services/sysadmin/DiskEncryptionInterface.h"

#include "platform/services/sysadmin/DiskEncryptionState.h"
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"
#include "platform/services/sysadmin/SysadminFiles.h"
#include "platform/storage/DiskEncryptionBusNames.h"

#include <fmt/format.h>

namespace platform::services::sysadmin {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using Password = std::optional<Secret>;
using MaybeError = std::optional<Error>;

namespace {

constexpr std::size_t kMaxUUIDBytes = 64;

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

DiskEncryptionInterface::DiskEncryptionInterface(PasswordChecks& checks)
    : checks_(checks),
      log_(kServiceName, "disk-encryption"),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(storage::kDiskEncryptionInterfaceName)) {
    interface_->on(storage::kDiskUnlockUsersSelector, In<>{}, Out<Value>{}, [](const CallContext&, Reply<Value> reply) {
        Array users;
        for (const auto& user : DiskUnlockUsersFile().users())
            users.push_back(storage::DiskUnlockUsers::toValue(user));
        reply(Value(std::move(users)));
    });
    interface_->on(storage::kCheckDiskPasswordSelector, In<Password>{}, Out<bool>{},
                   [this](const CallContext&, Password password, Reply<bool> reply) {
                       if (!password) return reply(false);
                       checks_.checkDiskPassword(std::move(*password), [reply](bool right) { reply(right); });
                   });
    interface_->on(storage::kRemoveDiskUserSelector, In<Value, Password>{}, Out<bool>{},
                   [this](const CallContext& caller, Value uuid, Password password, Reply<bool> reply) {
                       const std::string* id = uuid.stringValue();
                       if (!id || id->empty() || id->size() > kMaxUUIDBytes || !password) return reply(false);
                       auto shared = std::make_shared<Secret>(*password);
                       checks_.checkDiskPassword(std::move(*password), [this, id = *id, shared, reply,
                                                                        uid = caller.uid](bool right) {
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

void DiskEncryptionInterface::addUnlockUser(const std::string& accountUUID, Secret password,
                                            std::function<void(bool added)> done) {
    auto shared = std::make_shared<Secret>(password);
    checks_.checkDiskPassword(std::move(password), [accountUUID, shared, done = std::move(done)](bool right) {
        const bool added = right && DiskUnlockUsersFile().add(accountUUID, *shared);
        shared->clear();
        done(added);
    });
}

// The service's own state: keys, the user encryption is on for, the decline.
void DiskEncryptionInterface::registerStateOperations() {
    using storage::DiskEncryptionService;
    interface_->on(storage::kCreateRecoveryKeySelector, In<Password, Value, Value>{}, Out<Password, MaybeError>{},
                   [this](const CallContext& caller, Password key, Value userName, Value mechanismName,
                          Reply<Password, MaybeError> reply) {
                       const auto mechanism = mechanismNamed(mechanismName);
                       const std::string* name = userName.stringValue();
                       if (!mechanism || !name)
                           return reply(std::nullopt, invalidArgument(DiskEncryptionService::CreateKeyFailed,
                                                                      "A recovery key needs a user and a mechanism."));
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
                       const std::string* name = userName.stringValue();
                       Error error;
                       const bool enabled = DiskEncryptionState::enable(name ? *name : std::string(),
                                                                        password.value_or(Secret()), &error);
                       log_.write(platform::log::Level::Default,
                                  fmt::format("Encryption for uid {} {}", caller.uid, enabled ? "on" : "not turned on"));
                       reply(enabled, enabled ? MaybeError() : MaybeError(error));
                   });
    interface_->on(storage::kDeclineSelector, In<>{}, Out<bool, MaybeError>{},
                   [](const CallContext&, Reply<bool, MaybeError> reply) {
                       Error error;
                       const bool declined = DiskEncryptionState::decline(&error);
                       reply(declined, declined ? MaybeError() : MaybeError(error));
                   });
    interface_->on(storage::kCanAutoEnableSelector, In<>{}, Out<bool>{},
                   [](const CallContext&, Reply<bool> reply) { reply(DiskEncryptionState::canAutoEnable()); });
}

}  // namespace platform::services::sysadmin
