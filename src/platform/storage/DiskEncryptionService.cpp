#include "platform/storage/DiskEncryptionService.h"

#include "platform/cloudaccounts/RecoveryPasswordGenerator.h"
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

}  // namespace platform::storage
