#include "platform/storage/DiskEncryptionService.h"

#include "platform/cloudaccounts/RecoveryPasswordGenerator.h"
#include "platform/storage/DiskEncryptionFile.h"
#include "platform/storage/DiskUnlockUsersClient.h"
#include "platform/storage/SecretFingerprint.h"

namespace platform::storage {
namespace {

bool flag(const Value& state, std::string_view key) {
    const Value* entry = state.find(key);
    return entry && entry->boolValue().value_or(false);
}

Error makeError(std::int64_t code, const char* description) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, description);
    return Error(DiskEncryptionService::kErrorDomain, code, Value(std::move(info)));
}

Value readState() { return DiskEncryptionFile::read(); }

bool writeState(const Value& state, Error* error) {
    if (DiskEncryptionFile::write(state, nullptr)) return true;
    if (error) *error = makeError(DiskEncryptionService::WriteFailed, "The disk-encryption state could not be written.");
    return false;
}

std::mutex& fileMutex() { return DiskEncryptionFile::mutex(); }

}  // namespace

std::filesystem::path DiskEncryptionService::statePath() { return DiskEncryptionFile::path(); }

DiskEncryptionService& DiskEncryptionService::shared() {
    static DiskEncryptionService service;
    return service;
}

std::optional<Secret> DiskEncryptionService::createRecoveryKey(const std::optional<Secret>& key, const User& user,
                                                               Mechanism mechanism, Error* error) {
    std::lock_guard lock(fileMutex());
    Value state = readState();
    if (flag(state, "CreateKeyFails")) {
        if (error) *error = makeError(CreateKeyFailed, "The recovery key could not be created.");
        return std::nullopt;
    }
    std::optional<Secret> created = key ? key : cloudaccounts::RecoveryPasswordGenerator::generate();
    if (!created) {
        if (error) *error = makeError(CreateKeyFailed, "The random source failed.");
        return std::nullopt;
    }
    Dictionary entry;
    entry.emplace("Mechanism", mechanism == Mechanism::Personal ? "Personal" : "Institutional");
    entry.emplace("UserName", user.name);
    entry.emplace("Fingerprint", secretFingerprint(*created));
    Value& keys = (*state.dictionaryValue())["RecoveryKeys"];
    if (!keys.arrayValue()) keys = Value(Array{});
    keys.arrayValue()->push_back(Value(std::move(entry)));
    if (!writeState(state, error)) return std::nullopt;
    return created;
}

bool DiskEncryptionService::enable(const User& user, Error* error) {
    std::lock_guard lock(fileMutex());
    Value state = readState();
    if (flag(state, "EnableFails") || user.name.empty() || user.password.empty()) {
        if (error) *error = makeError(EnableFailed, "Encryption could not be turned on.");
        return false;
    }
    (*state.dictionaryValue())["EnabledForUser"] = Value(user.name);
    (*state.dictionaryValue())["Declined"] = Value(false);
    return writeState(state, error);
}

bool DiskEncryptionService::decline(Error* error) {
    std::lock_guard lock(fileMutex());
    Value state = readState();
    if (flag(state, "DeclineFails")) {
        if (error) *error = makeError(DeclineFailed, "The decline could not be recorded.");
        return false;
    }
    (*state.dictionaryValue())["Declined"] = Value(true);
    return writeState(state, error);
}

bool DiskEncryptionService::canAutoEnable() const {
    std::lock_guard lock(fileMutex());
    return flag(readState(), "CanAutoEnable");
}

std::shared_ptr<DiskUnlockUsers> DiskEncryptionService::unlockUsers() {
    std::lock_guard lock(mutex_);
    if (!unlockUsers_) unlockUsers_ = std::make_shared<DiskUnlockUsersClient>();
    return unlockUsers_;
}

void DiskEncryptionService::setUnlockUsers(std::shared_ptr<DiskUnlockUsers> unlockUsers) {
    std::lock_guard lock(mutex_);
    unlockUsers_ = std::move(unlockUsers);
}

void DiskEncryptionService::diskUsers(std::function<void(std::vector<DiskUser>)> reply) {
    unlockUsers()->diskUsers(std::move(reply));
}

void DiskEncryptionService::checkDiskPassword(Secret password, std::function<void(bool)> reply) {
    unlockUsers()->checkDiskPassword(std::move(password), std::move(reply));
}

void DiskEncryptionService::removeDiskUser(std::string uuid, Secret authorisingPassword,
                                           std::function<void(bool)> reply) {
    unlockUsers()->removeDiskUser(std::move(uuid), std::move(authorisingPassword), std::move(reply));
}

}  // namespace platform::storage
