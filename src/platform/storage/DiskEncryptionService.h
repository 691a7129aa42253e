#pragma once
// The disk-encryption service stand-in: creates recovery keys, turns
// encryption on for a user, records a decline, and says whether it could turn
// encryption on by itself.
//
// Its file is var/lib/arvenel/services/disk-encryption.plist under the root
// (`services.disk-encryption` of a machine description). It is written
// owned by root (when the caller is root) with mode 0600, because it will also
// hold the service's users and a disk-password verifier. Keys a description
// sets:
//
//   "CanAutoEnable"   boolean, default false: encryption can be turned on
//                     without asking the user.
//   "CreateKeyFails"  boolean, default false: creating a recovery key fails.
//   "EnableFails"     boolean, default false: turning encryption on fails.
//   "DeclineFails"    boolean, default false: recording the decline fails.
//
//   "Users"           array of {"UUID": string, "Type": integer}: the
//                     volume's disk-encryption users; type 0x10000001 is the
//                     placeholder user an encrypted disk is unlocked with
//                     before any account exists.
//   "DiskPasswordVerifier"  string: the yescrypt verifier of that
//                     placeholder user's password (the disk password).
//
// Keys the service writes (never a key or a password):
//
//   "RecoveryKeys"    array of {"Mechanism": "Personal" | "Institutional",
//                     "UserName": string, "Fingerprint": SHA-256 of the key}
//   "EnabledForUser"  string: the user encryption was turned on for
//   "Declined"        boolean: the user declined encryption
//
// The personal recovery key is the recovery-password generator's: six groups
// of four characters from an alphabet without look-alikes, joined by hyphens
// ("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"), drawn from OpenSSL's RAND_bytes.
//
// The volume's users and the disk password are the daemon's to check and
// change (DiskUnlockUsers): the setup program asks it over the bus, and
// reads nothing of them here.
//
// Any thread; callers serialise writes (the file is read, changed, written).

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/storage/DiskUnlockUsers.h"

#include <filesystem>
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

    static std::filesystem::path statePath();
    static DiskEncryptionService& shared();

    // `key` given: that key is registered; otherwise a new one is generated.
    // The key, or nothing with `error` set.
    std::optional<Secret> createRecoveryKey(const std::optional<Secret>& key, const User& user, Mechanism mechanism,
                                            Error* error);
    bool enable(const User& user, Error* error);
    bool decline(Error* error);
    bool canAutoEnable() const;

    // The disk-encryption users of the volume mounted at "/", whether a
    // password unlocks the disk, and taking a user off it: answered by the
    // unlock users' keeper (see DiskUnlockUsers), on its own thread.
    void diskUsers(std::function<void(std::vector<DiskUser>)> reply);
    void checkDiskPassword(Secret password, std::function<void(bool)> reply);
    void removeDiskUser(std::string uuid, Secret authorisingPassword, std::function<void(bool)> reply);
    // Who keeps them: the daemon over the bus unless replaced (tests).
    void setUnlockUsers(std::shared_ptr<DiskUnlockUsers> unlockUsers);

private:
    DiskEncryptionService() = default;
    std::shared_ptr<DiskUnlockUsers> unlockUsers();

    std::mutex mutex_;
    std::shared_ptr<DiskUnlockUsers> unlockUsers_;
};

}  // namespace platform::storage
