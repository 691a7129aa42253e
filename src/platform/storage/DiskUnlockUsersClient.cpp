#include "platform/storage/DiskUnlockUsersClient.h"

#include "platform/ipc/ServiceConnection.h"
#include "platform/storage/DiskEncryptionBusNames.h"

namespace platform::storage {
namespace {

void askForFlag(ipc::ServiceConnection& connection, const char* member, ipc::Arguments arguments,
                std::function<void(bool)> reply) {
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(reply));
    connection.send(
        ipc::Call{member, std::move(arguments), {ipc::WireType::Bool}, kDiskEncryptionCallBound},
        [shared](ipc::Arguments answer) { (*shared)(!answer.empty() && std::get<bool>(answer[0])); },
        [shared](const Error&) { (*shared)(false); });
}

}  // namespace

DiskUnlockUsersClient::DiskUnlockUsersClient(std::string busAddress) : busAddress_(std::move(busAddress)) {}

DiskUnlockUsersClient::~DiskUnlockUsersClient() = default;

// A connection the bus dropped answers every later call at once; the next
// call gets a fresh one.
ipc::ServiceConnection& DiskUnlockUsersClient::connection() {
    std::lock_guard lock(mutex_);
    if (!connection_ || connection_->isInvalidated()) {
        connection_ = std::make_unique<ipc::ServiceConnection>(ipc::ServiceConnection::Options{
            kDiskEncryptionServiceName, kDiskEncryptionObjectPath, kDiskEncryptionInterfaceName, busAddress_, 0});
        connection_->resume();
    }
    return *connection_;
}

void DiskUnlockUsersClient::diskUsers(std::function<void(std::vector<DiskUser>)> reply) {
    auto shared = std::make_shared<std::function<void(std::vector<DiskUser>)>>(std::move(reply));
    connection().send(
        ipc::Call{kDiskUnlockUsersMember, {}, {ipc::WireType::Object}, kDiskEncryptionCallBound},
        [shared](ipc::Arguments answer) {
            (*shared)(usersFromValue(answer.empty() ? nullptr : &std::get<Value>(answer[0])));
        },
        [shared](const Error&) { (*shared)({}); });
}

void DiskUnlockUsersClient::checkDiskPassword(Secret password, std::function<void(bool)> reply) {
    askForFlag(connection(), kCheckDiskPasswordMember, {std::optional<Secret>(std::move(password))}, std::move(reply));
}

void DiskUnlockUsersClient::removeDiskUser(std::string uuid, Secret password, std::function<void(bool)> reply) {
    askForFlag(connection(), kRemoveDiskUserMember, {Value(std::move(uuid)), std::optional<Secret>(std::move(password))},
               std::move(reply));
}

}  // namespace platform::storage
