/*
 * Looks up and changes the disk's unlock users and tests the disk password. Each public method
 * takes the file's lock once and works from a single read, and the helpers are given that state
 * instead of locking or reading themselves. The mutex is not recursive, so a public method must
 * not call another while it holds the lock. Both changes verify the password under the same lock
 * as their write.
 */
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/services/sysadmin/DiskEncryptionFile.h"

#include <algorithm>

namespace platform::services::sysadmin {

using storage::DiskUnlockUsers;

namespace {

// With no verifier stored, or one that is not a string, no password is right.
bool verifiesDiskPassword(const Value& state, const Secret& password) {
    const Value* verifier = state.find("DiskPasswordVerifier");
    return verifier && verifier->stringValue() &&
           directory::PasswordVerifier::verify(password, *verifier->stringValue());
}

std::vector<DiskUnlockUsers::DiskUser> usersOf(const Value& state) {
    return DiskUnlockUsers::usersFromValue(state.find("Users"));
}

// UUIDs are compared as exact text, so two spellings that differ in letter case count as different
// users.
bool sameUUID(const Value& entry, const std::string& uuid) {
    const Value* id = entry.find("UUID");
    return id && id->stringValue() && *id->stringValue() == uuid;
}

}  // namespace

std::vector<DiskUnlockUsers::DiskUser> DiskUnlockUsersFile::users() const {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    return usersOf(DiskEncryptionFile::read());
}

std::vector<std::string> DiskUnlockUsersFile::tokenHolders() const {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    const Value state = DiskEncryptionFile::read();
    std::vector<std::string> uuids;
    const Value* holders = state.find("SecureTokenUsers");
    if (holders && holders->arrayValue())
        for (const auto& entry : *holders->arrayValue())
            if (entry.stringValue()) uuids.push_back(*entry.stringValue());
    return uuids;
}

bool DiskUnlockUsersFile::verifies(const Secret& password) const {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    return verifiesDiskPassword(DiskEncryptionFile::read(), password);
}

bool DiskUnlockUsersFile::remove(const std::string& uuid, const Secret& password) {
    std::lock_guard lock(DiskEncryptionFile::mutex());
    Value state = DiskEncryptionFile::read();
    // The key is looked up first, so that indexing is used only when the list exists.
    Array* users = state.find("Users") ? state["Users"].arrayValue() : nullptr;
    if (!users || !verifiesDiskPassword(state, password)) return false;
    // At least one other entry must remain: with A and B listed, A can be removed, but with A
    // alone the request fails.
    const bool others = std::any_of(users->begin(), users->end(), [&](const Value& e) { return !sameUUID(e, uuid); });
    const auto before = users->size();
    std::erase_if(*users, [&](const Value& entry) { return sameUUID(entry, uuid); });
    // Returning here discards the erasure, which so far touched only the copy in memory.
    if (users->size() == before || !others) return false;
    return DiskEncryptionFile::write(state, nullptr);
}

bool DiskUnlockUsersFile::add(const std::string& accountUUID, const Secret& password) {
    if (accountUUID.empty()) return false;
    std::lock_guard lock(DiskEncryptionFile::mutex());
    Value state = DiskEncryptionFile::read();
    if (!verifiesDiskPassword(state, password)) return false;
    Value& users = (*state.dictionaryValue())["Users"];
    if (!users.arrayValue()) users = Value(Array{});
    Array& entries = *users.arrayValue();
    // An account already listed counts as added and nothing is written, so a repeated request
    // succeeds without making a duplicate.
    if (std::any_of(entries.begin(), entries.end(), [&](const Value& e) { return sameUUID(e, accountUUID); }))
        return true;
    entries.push_back(DiskUnlockUsers::toValue({accountUUID, DiskUnlockUsers::kAccountUserType}));
    return DiskEncryptionFile::write(state, nullptr);
}

}  // namespace platform::services::sysadmin
