#pragma once
// The disk's unlock users and the disk password as the daemon keeps them, in
// the disk-encryption file (DiskEncryptionFile): the daemon answers its
// "corvane.platform.DiskEncryption" from them, and a test in one process
// may use them as the unlock users' keeper. Answers at once, on the calling
// thread.

#include "platform/storage/DiskUnlockUsers.h"

#include <string>
#include <vector>

namespace platform::services::sysadmin {

class DiskUnlockUsersFile : public storage::DiskUnlockUsers {
public:
    void diskUsers(std::function<void(std::vector<DiskUser>)> reply) override { reply(users()); }
    void checkDiskPassword(Secret password, std::function<void(bool)> reply) override {
        reply(verifies(password));
    }
    void removeDiskUser(std::string uuid, Secret password, std::function<void(bool)> reply) override {
        reply(remove(uuid, password));
    }

    void secureTokenUsers(std::function<void(std::vector<std::string>)> reply) override { reply(tokenHolders()); }

    std::vector<DiskUser> users() const;
    std::vector<std::string> tokenHolders() const;
    bool verifies(const Secret& password) const;
    // The last user is never taken off: the disk would open for nobody.
    bool remove(const std::string& uuid, const Secret& password);
    // Adds the account `accountUUID` as an unlock user, authorised by the disk
    // password; true when it is (or already was) one.
    bool add(const std::string& accountUUID, const Secret& password);
};

}  // namespace platform::services::sysadmin
