/*
 * Each request is sent as an asynchronous bus call through one service client, and its answer
 * comes back through the caller's reply function. The two yes-or-no questions share a helper,
 * while the two list questions unpack a property value themselves. A bus error and an empty answer
 * both collapse into the failure value, so a caller can't tell "no" from "could not ask".
 */
#include "platform/storage/DiskUnlockUsersClient.h"

#include "platform/storage/DiskEncryptionBusNames.h"

namespace platform::storage {
namespace {

void askForFlag(ipc::ServiceClient& service, const char* member, ipc::Arguments arguments,
                std::function<void(bool)> reply) {
    // The success and error handlers both need the one reply function, which has been moved in, so
    // they hold it through a shared pointer that also keeps it alive after this function returns.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(reply));
    // The success handler reads element 0 as the type declared in the call, so the two must change
    // together: std::get throws on a mismatch.
    service.send(
        ipc::Call{member, std::move(arguments), {ipc::WireType::Bool}, kDiskEncryptionCallBound},
        [shared](ipc::Arguments answer) { (*shared)(!answer.empty() && std::get<bool>(answer[0])); },
        [shared](const Error&) { (*shared)(false); });
}

}  // namespace

DiskUnlockUsersClient::DiskUnlockUsersClient(std::string busAddress)
    : service_({kDiskEncryptionServiceName, kDiskEncryptionObjectPath, kDiskEncryptionInterfaceName,
                std::move(busAddress), 0}) {}

DiskUnlockUsersClient::~DiskUnlockUsersClient() = default;

void DiskUnlockUsersClient::diskUsers(std::function<void(std::vector<DiskUser>)> reply) {
    auto shared = std::make_shared<std::function<void(std::vector<DiskUser>)>>(std::move(reply));
    service_.send(
        ipc::Call{kDiskUnlockUsersMember, {}, {ipc::WireType::Object}, kDiskEncryptionCallBound},
        [shared](ipc::Arguments answer) {
            (*shared)(usersFromValue(answer.empty() ? nullptr : &std::get<Value>(answer[0])));
        },
        [shared](const Error&) { (*shared)({}); });
}

void DiskUnlockUsersClient::secureTokenUsers(std::function<void(std::vector<std::string>)> reply) {
    auto shared = std::make_shared<std::function<void(std::vector<std::string>)>>(std::move(reply));
    service_.send(
        ipc::Call{kSecureTokenUsersMember, {}, {ipc::WireType::Object}, kDiskEncryptionCallBound},
        [shared](ipc::Arguments answer) {
            std::vector<std::string> uuids;
            const Value* list = answer.empty() ? nullptr : &std::get<Value>(answer[0]);
            // Entries that aren't strings are skipped, so one bad entry doesn't discard the rest.
            if (list && list->arrayValue())
                for (const auto& entry : *list->arrayValue())
                    if (entry.stringValue()) uuids.push_back(*entry.stringValue());
            (*shared)(std::move(uuids));
        },
        [shared](const Error&) { (*shared)({}); });
}

void DiskUnlockUsersClient::checkDiskPassword(Secret password, std::function<void(bool)> reply) {
    askForFlag(service_, kCheckDiskPasswordMember, {std::optional<Secret>(std::move(password))}, std::move(reply));
}

void DiskUnlockUsersClient::removeDiskUser(std::string uuid, Secret password, std::function<void(bool)> reply) {
    askForFlag(service_, kRemoveDiskUserMember, {Value(std::move(uuid)), std::optional<Secret>(std::move(password))},
               std::move(reply));
}

}  // namespace platform::storage
