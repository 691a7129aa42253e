#pragma once
// This computer as the migration framework's target system: its users
// (through the framework's migratable-users filter: ordinary accounts, not
// the demonstration user nor service accounts), which of them hold a secure
// token or may unlock the encrypted disk, whether it is a disk-based system,
// and the check of the disk-encryption password.
//
// load() gathers the facts from the user database (readable by everyone)
// and the disk-encryption service (the daemon, bounded); the checks it wires
// ask the directory and the disk-encryption service and block their caller,
// so they are made off the main thread.

#include "platform/foundation/Secret.h"
#include "platform/migration/LocalUser.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform::migration {

class ThisComputer {
public:
    using DiskPasswordCheck = std::function<bool(const Secret&)>;

    struct Facts {
        std::vector<directory::UserRecord> records;
        std::set<std::string> secureTokenUUIDs;
        std::set<std::string> diskUserUUIDs;
        bool diskBased = true;
    };

    ThisComputer(Facts facts, LocalUser::PasswordCheck passwordCheck, DiskPasswordCheck diskPasswordCheck);

    // Answers once, on a thread of its choosing, with the facts as the
    // system's services give them now.
    static void load(std::function<void(std::shared_ptr<ThisComputer>)> done);

    // Accounts that pass the migratable-users filter.
    static bool isMigratable(const directory::UserRecord& record);

    const std::vector<std::shared_ptr<LocalUser>>& migratableUsers() const { return users_; }
    std::vector<std::shared_ptr<LocalUser>> secureTokenAdministrators() const;
    std::vector<std::shared_ptr<LocalUser>> diskEncryptionUsers() const;
    // Every account of the database, for the incoming users' conflicts.
    const std::vector<directory::UserRecord>& allRecords() const { return records_; }

    bool isDiskBased() const { return diskBased_; }
    bool acceptsDiskPassword(const Secret& password) const;

private:
    std::vector<directory::UserRecord> records_;
    std::vector<std::shared_ptr<LocalUser>> users_;
    bool diskBased_;
    DiskPasswordCheck diskPasswordCheck_;
};

}  // namespace platform::migration
