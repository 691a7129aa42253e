#include "platform/storage/DiskEncryptionService.h"

#include "platform/cloudaccounts/RecoveryPasswordGenerator.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/storage/SecretFingerprint.h"

#include <unistd.h>

#include <mutex>

namespace platform::storage {
namespace {

std::mutex& fileMutex() {
    static std::mutex mutex;
    return mutex;
}

Value readState() {
    auto value = fs::readPropertyListFile(DiskEncryptionService::statePath(), {.noFollow = true,
                                                                              .rootType = Value::Type::Dictionary});
    return value ? std::move(*value) : Value(Dictionary{});
}

bool flag(const Value& state, std::string_view key) {
    const Value* entry = state.find(key);
    return entry && entry->boolValue().value_or(false);
}

Error makeError(std::int64_t code, const char* description) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, description);
    return Error(DiskEncryptionService::kErrorDomain, code, Value(std::move(info)));
}

bool writeState(const Value& state, Error* error) {
    fs::WriteOptions options;
    options.mode = 0600;
    if (geteuid() == 0) {
        options.uid = 0;
        options.gid = 0;
    }
    std::error_code ignored;
    std::filesystem::create_directories(DiskEncryptionService::statePath().parent_path(), ignored);
    if (fs::writePropertyListFile(DiskEncryptionService::statePath(), state, options)) return true;
    if (error) *error = makeError(DiskEncryptionService::WriteFailed, "The disk-encryption state could not be written.");
    return false;
}

}  // namespace

std::filesystem::path DiskEncryptionService::statePath() {
    return fs::underRoot("/var/lib/arvenel/services/disk-encryption.plist");
}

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

std::vector<DiskEncryptionService::DiskUser> DiskEncryptionService::diskUsers() const {
    std::lock_guard lock(fileMutex());
    std::vector<DiskUser> users;
    const Value state = readState();
    const Value* entries = state.find("Users");
    if (!entries || !entries->arrayValue()) return users;
    for (const auto& entry : *entries->arrayValue()) {
        const Value* uuid = entry.find("UUID");
        const Value* type = entry.find("Type");
        if (!uuid || !uuid->stringValue() || !type || !type->integerValue()) continue;
        users.push_back({*uuid->stringValue(), *type->integerValue()});
    }
    return users;
}

namespace {

bool verifiesDiskPassword(const Value& state, const Secret& password) {
    const Value* verifier = state.find("DiskPasswordVerifier");
    return verifier && verifier->stringValue() && directory::PasswordVerifier::verify(password, *verifier->stringValue());
}

}  // namespace

bool DiskEncryptionService::checkDiskPassword(const Secret& password) const {
    std::lock_guard lock(fileMutex());
    return verifiesDiskPassword(readState(), password);
}

bool DiskEncryptionService::removeDiskUser(const std::string& uuid, const Secret& authorisingPassword, Error* error) {
    std::lock_guard lock(fileMutex());
    Value state = readState();
    if (!verifiesDiskPassword(state, authorisingPassword)) {
        if (error) *error = makeError(NotAuthorised, "The disk password is not correct.");
        return false;
    }
    Array* users = state.find("Users") ? state["Users"].arrayValue() : nullptr;
    const auto before = users ? users->size() : 0;
    if (users)
        std::erase_if(*users, [&](const Value& entry) {
            const Value* id = entry.find("UUID");
            return id && id->stringValue() && *id->stringValue() == uuid;
        });
    if (!users || users->size() == before) {
        if (error) *error = makeError(NoSuchUser, "The disk has no such user.");
        return false;
    }
    return writeState(state, error);
}

}  // namespace platform::storage
