/*
 * Answers whether a password is right for a user or for the disk, through one PasswordChecker per
 * secret, kept in checkers_ under a text key. The check methods pick the key and the way to
 * verify, checker finds or creates the entry, and the entry carries the count of wrong tries from
 * one call to the next. All checkers share queue_, while mutex_ guards the map alone.
 */
#include "platform/services/sysadmin/PasswordChecks.h"

#include "platform/directory/DirectoryNode.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"
#include "platform/services/sysadmin/MarkerFiles.h"
#include "platform/services/sysadmin/UserAccounts.h"

namespace platform::services::sysadmin {

using directory::UserDatabase;
using directory::UserRecord;

PasswordChecks::PasswordChecks(QueuePtr queue)
    : queue_(queue ? std::move(queue) : DispatchQueue::makeSerial("corvane.hxsystemadministration.passwords")) {}

std::optional<UserRecord> PasswordChecks::userForToken(const std::string& uuid) {
    if (uuid == directory::DirectoryNode::kInstallerAccountUUID) {
        auto shortName = MarkerFiles::setupAdminShortName();
        return shortName ? UserDatabase::userWithShortName(*shortName) : std::nullopt;
    }
    auto users = UserDatabase::users();
    // An empty token is refused, as it would otherwise match a record whose uuid is empty.
    if (!users || uuid.empty()) return std::nullopt;
    for (auto& user : *users)
        if (user.uuid == uuid) return user;
    return std::nullopt;
}

// verify is used only when the key is new; later calls get the existing checker with its first
// function. That function must therefore not capture anything that belongs to a single call.
std::shared_ptr<useragent::PasswordChecker> PasswordChecks::checker(const std::string& key,
                                                                    useragent::PasswordChecker::Verify verify) {
    std::lock_guard lock(mutex_);
    auto& entry = checkers_[key];
    if (!entry) entry = std::make_shared<useragent::PasswordChecker>(std::move(verify), queue_, nullptr, kMaximumDelay);
    return entry;
}

void PasswordChecks::checkUserPassword(const UserRecord& user, Secret password, Done done) {
    // Accounts below the first user uid get a plain no without a checker, so no tries are counted.
    // The answer still goes through the queue, so done is not called from inside this method.
    if (user.uid < UserAccounts::kFirstUserUID) {
        queue_->async([done = std::move(done)] { done(false); });
        return;
    }
    // The verifier is read when the check runs: a password changed meanwhile counts.
    const std::uint32_t uid = user.uid;
    // Captures the uid and not the record, since the function outlives this call. A user deleted
    // meanwhile has no record and the check fails.
    checker("uid " + std::to_string(uid), [uid](const Secret& candidate) {
        auto record = UserDatabase::userWithUID(uid);
        return record && directory::PasswordVerifier::verify(candidate, record->passwordVerifier);
    })->check(std::move(password), std::move(done));
}

void PasswordChecks::checkDiskPassword(Secret password, Done done) {
    checker("disk", [](const Secret& candidate) {
        return DiskUnlockUsersFile().verifies(candidate);
    })->check(std::move(password), std::move(done));
}

std::size_t PasswordChecks::failuresFor(const UserRecord& user) {
    return failuresOf("uid " + std::to_string(user.uid));
}

std::size_t PasswordChecks::diskFailures() {
    return failuresOf("disk");
}

std::size_t PasswordChecks::failuresOf(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Uses find because operator[] would insert an empty entry for a secret nobody has tried.
    auto it = checkers_.find(key);
    return it == checkers_.end() ? 0 : it->second->throttle().failures();
}

}  // namespace platform::services::sysadmin
