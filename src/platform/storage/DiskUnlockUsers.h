#pragma once
// The users that unlock the encrypted boot volume, and the disk password of
// the placeholder user an encrypted disk is unlocked with before any account
// exists. They live in the disk-encryption service's root-only state, so the
// setup program never reads them itself: it asks the system-administration
// daemon (DiskUnlockUsersClient), which works on the state (its
// DiskUnlockUsersFile).
//
// Every operation answers exactly once, on a thread of the implementation's
// choosing; a service that cannot be reached answers its failure value (no
// users, false).

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::storage {

class DiskUnlockUsers {
public:
    struct DiskUser {
        std::string uuid;
        std::int64_t type = 0;
    };
    // The placeholder user's type; an account's unlock user has kAccountUserType.
    static constexpr std::int64_t kDiskUnlockUserType = 0x10000001;
    static constexpr std::int64_t kAccountUserType = 0x10000000;

    // A user as the state and the bus carry it: {"UUID", "Type"}. A list
    // read back keeps only the well-formed entries.
    static Value toValue(const DiskUser& user) {
        return Value::dictionary({{"UUID", Value(user.uuid)}, {"Type", Value(user.type)}});
    }
    static std::vector<DiskUser> usersFromValue(const Value* entries) {
        std::vector<DiskUser> users;
        if (!entries || !entries->arrayValue()) return users;
        for (const auto& entry : *entries->arrayValue()) {
            const Value* uuid = entry.find("UUID");
            const Value* type = entry.find("Type");
            if (uuid && uuid->stringValue() && type && type->integerValue())
                users.push_back({*uuid->stringValue(), *type->integerValue()});
        }
        return users;
    }

    virtual ~DiskUnlockUsers() = default;

    // The disk-encryption users of the volume mounted at "/".
    virtual void diskUsers(std::function<void(std::vector<DiskUser>)> reply) = 0;
    // Whether `password` unlocks the disk.
    virtual void checkDiskPassword(Secret password, std::function<void(bool)> reply) = 0;
    // Takes the user `uuid` off the disk, authorised by the disk password. The
    // last user is never taken off: the disk would open for nobody.
    virtual void removeDiskUser(std::string uuid, Secret password, std::function<void(bool)> reply) = 0;
    // The UUIDs of the accounts that hold a secure token (the state's
    // "SecureTokenUsers"); none by default.
    virtual void secureTokenUsers(std::function<void(std::vector<std::string>)> reply) { reply({}); }
};

}  // namespace platform::storage
