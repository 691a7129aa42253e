/*
 * Carries out the disk-encryption service's requests on its state file. Each change holds the
 * file's lock while it reads the whole dictionary, tests the flag that can make it fail, edits its
 * copy and writes everything back. A failed write leaves nothing behind in memory, because the
 * next request reads the file again.
 */
#include "platform/services/sysadmin/DiskEncryptionState.h"

#include "platform/cloudaccounts/RecoveryPasswordGenerator.h"
#include "platform/services/sysadmin/DiskEncryptionFile.h"
#include "platform/storage/SecretFingerprint.h"

namespace platform::services::sysadmin {
namespace {

using storage::DiskEncryptionService;

// A missing key or one that is not a boolean counts as false, so an empty state makes no operation
// fail and does not allow automatic enabling.
bool flag(const Value& state, std::string_view key) {
    const Value* entry = state.find(key);
    return entry && entry->boolValue().value_or(false);
}

Error makeError(std::int64_t code, const char* description) {
    Dictionary info;
    info.emplace(kErrorLocalizedDescriptionKey, description);
    return Error(DiskEncryptionService::kErrorDomain, code, Value(std::move(info)));
}

// The file layer's own error is dropped in favour of WriteFailed, so callers see errors of a
// single domain.
bool writeState(const Value& state, Error* error) {
    if (DiskEncryptionFile::write(state, nullptr)) return true;
    if (error) *error = makeError(DiskEncryptionService::WriteFailed, "The disk-encryption state could not be written.");
    return false;
}

}  // namespace

std::optional<Secret> DiskEncryptionState::createRecoveryKey(const std::optional<Secret>& key,
                                                             const std::string& userName, Mechanism mechanism,
                                                             Error* error) {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    Value state = DiskEncryptionFile::read();
    if (flag(state, "CreateKeyFails")) {
        if (error) *error = makeError(DiskEncryptionService::CreateKeyFailed, "The recovery key could not be created.");
        return std::nullopt;
    }
    // A key handed in is registered as it is; the generator runs only when there is none.
    std::optional<Secret> created = key ? key : cloudaccounts::RecoveryPasswordGenerator::generate();
    if (!created) {
        if (error) *error = makeError(DiskEncryptionService::CreateKeyFailed, "The random source failed.");
        return std::nullopt;
    }
    Dictionary entry;
    entry.emplace("Mechanism", mechanism == Mechanism::Personal ? "Personal" : "Institutional");
    entry.emplace("UserName", userName);
    entry.emplace("Fingerprint", storage::secretFingerprint(*created));
    // This is a reference into the state, so the entry appended below is part of what gets
    // written. Entries accumulate: registering the same key twice leaves two.
    Value& keys = (*state.dictionaryValue())["RecoveryKeys"];
    if (!keys.arrayValue()) keys = Value(Array{});
    keys.arrayValue()->push_back(Value(std::move(entry)));
    // The key is handed out only once its fingerprint is stored, so nobody is given a key that the
    // state does not know.
    if (!writeState(state, error)) return std::nullopt;
    return created;
}

bool DiskEncryptionState::enable(const std::string& userName, const Secret& password, Error* error) {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    Value state = DiskEncryptionFile::read();
    // The password is tested only for being empty and is not stored; proving it is left to the
    // caller.
    if (flag(state, "EnableFails") || userName.empty() || password.empty()) {
        if (error) *error = makeError(DiskEncryptionService::EnableFailed, "Encryption could not be turned on.");
        return false;
    }
    (*state.dictionaryValue())["EnabledForUser"] = Value(userName);
    (*state.dictionaryValue())["Declined"] = Value(false);
    // Enabling also sets Declined to false, so an earlier decline does not linger beside the new
    // user.
    return writeState(state, error);
}

bool DiskEncryptionState::decline(Error* error) {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    Value state = DiskEncryptionFile::read();
    if (flag(state, "DeclineFails")) {
        if (error) *error = makeError(DiskEncryptionService::DeclineFailed, "The decline could not be recorded.");
        return false;
    }
    (*state.dictionaryValue())["Declined"] = Value(true);
    return writeState(state, error);
}

bool DiskEncryptionState::canAutoEnable() {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    return flag(DiskEncryptionFile::read(), "CanAutoEnable");
}

}  // namespace platform::services::sysadmin
