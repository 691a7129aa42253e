#include "platform/services/sysadmin/DiskEncryptionInterface.h"

#include "platform/services/sysadmin/SysadminFiles.h"
#include "platform/storage/DiskEncryptionBusNames.h"
#include "platform/storage/DiskUnlockUsers.h"

#include <fmt/format.h>

namespace platform::services::sysadmin {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using Password = std::optional<Secret>;

namespace {

constexpr std::size_t kMaxUUIDBytes = 64;

}  // namespace

DiskEncryptionInterface::DiskEncryptionInterface(PasswordChecks& checks)
    : checks_(checks),
      log_(kServiceName, "disk-encryption"),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(storage::kDiskEncryptionInterfaceName)) {
    interface_->on(storage::kDiskUnlockUsersSelector, In<>{}, Out<Value>{}, [](const CallContext&, Reply<Value> reply) {
        Array users;
        for (const auto& user : storage::DiskUnlockUsersFile().users())
            users.push_back(Value::dictionary({{"UUID", Value(user.uuid)}, {"Type", Value(user.type)}}));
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
                           const bool removed = right && storage::DiskUnlockUsersFile().remove(id, *shared);
                           shared->clear();
                           log_.write(platform::log::Level::Default,
                                      fmt::format("Disk unlock user {} {} for uid {}", id,
                                                  removed ? "removed" : "not removed", uid));
                           reply(removed);
                       });
                   });
}

}  // namespace platform::services::sysadmin
