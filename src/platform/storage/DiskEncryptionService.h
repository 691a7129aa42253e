#pragma once
// The disk-encryption service as the setup program reaches it: creating
// recovery keys, turning encryption on for a user, recording a decline,
// whether it could turn encryption on by itself, and the disk's unlock users.
//
// The service's state is root's (the daemon's disk-encryption file: its
// users, the disk password's verifier, the keys' fingerprints), so every
// operation is a question to the system-administration daemon's
// "corvane.platform.DiskEncryption" (DiskEncryptionBusNames.h); the setup
// program reads and writes none of it. Keys and passwords travel as secrets
// and are never logged.
//
// The key, enable, decline and can-enable questions block their caller up to
// 30 s each (ask them off the main thread); a daemon that is missing,
// refuses or stays silent gives the operation's error (and NO for
// canAutoEnable), never a success. The unlock users' questions answer on a
// thread of the keeper's choosing (see DiskUnlockUsers).

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/ipc/ServiceClient.h"
#include "platform/storage/DiskUnlockUsers.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::storage {

class DiskEncryptionService {
public:
    static constexpr const char* kErrorDomain = "platform.disk-encryption";
    enum ErrorCode : std::int64_t {
        CreateKeyFailed = 1,
        EnableFailed = 2,
        DeclineFailed = 3,
        WriteFailed = 4,
        NotAuthorised = 5,
        NoSuchUser = 6
    };
    enum class Mechanism { Personal, Institutional };

    // Who encryption is for: the user name and the login password.
    struct User {
        std::string name;
        Secret password;
    };

    static constexpr std::int64_t kDiskUnlockUserType = DiskUnlockUsers::kDiskUnlockUserType;
    using DiskUser = DiskUnlockUsers::DiskUser;

    static DiskEncryptionService& shared();
    ~DiskEncryptionService();

    // `key` given: that key is registered; otherwise the service generates
    // one. The key, or nothing with `error` set.
    std::optional<Secret> createRecoveryKey(const std::optional<Secret>& key, const User& user, Mechanism mechanism,
                                            Error* error);
    bool enable(const User& user, Error* error);
    bool decline(Error* error);
    bool canAutoEnable();

    // The disk-encryption users of the volume mounted at "/", whether a
    // password unlocks the disk, and taking a user off it: answered by the
    // unlock users' keeper (see DiskUnlockUsers), on its own thread.
    void diskUsers(std::function<void(std::vector<DiskUser>)> reply);
    void checkDiskPassword(Secret password, std::function<void(bool)> reply);
    void removeDiskUser(std::string uuid, Secret authorisingPassword, std::function<void(bool)> reply);
    // The accounts that hold a secure token, as UUIDs of user records: the
    // disk-encryption file's "SecureTokenUsers", a list of UUID strings
    // beside its "Users" (absent: nobody holds one). The migration framework
    // asks it for this computer's secure-token administrators.
    void secureTokenUsers(std::function<void(std::vector<std::string>)> reply);
    // Who keeps them: the daemon over the bus unless replaced (tests).
    void setUnlockUsers(std::shared_ptr<DiskUnlockUsers> unlockUsers);

private:
    DiskEncryptionService();
    std::shared_ptr<DiskUnlockUsers> unlockUsers();
    // The call's reply, or nothing when it could not be made, was refused or
    // was not answered within the bound.
    std::optional<ipc::Arguments> ask(const char* member, ipc::Arguments arguments,
                                      std::vector<ipc::WireType> replyTypes);

    ipc::ServiceClient service_;
    std::mutex mutex_;
    std::shared_ptr<DiskUnlockUsers> unlockUsers_;
};

}  // namespace platform::storage
