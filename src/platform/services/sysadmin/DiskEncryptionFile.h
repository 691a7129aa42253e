#pragma once
// The disk-encryption service stand-in's one file, the daemon's alone:
//
//   var/lib/arvenel/services/disk-encryption.plist under the root
//   (`services.disk-encryption` of a machine description)
//
// It is root's (0600, owned by root when the daemon runs as root) and keeps
// the tightest mode it was given (fs::keptSecretFileMode), because it holds
// the disk's unlock users and the disk password's verifier. The setup
// program never opens it: it asks the daemon ("corvane.platform.DiskEncryption",
// see platform/storage/DiskEncryptionBusNames.h). Keys a description sets:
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
//   "SecureTokenUsers" array of strings: the UUIDs of the user records that
//                     hold a secure token (absent: none).
//
// Keys the daemon writes (never a key or a password):
//
//   "RecoveryKeys"    array of {"Mechanism": "Personal" | "Institutional",
//                     "UserName": string, "Fingerprint": SHA-256 of the key}
//   "EnabledForUser"  string: the user encryption was turned on for
//   "Declined"        boolean: the user declined encryption
//
// Read and written whole under one process-wide lock, held around every
// read-change-write.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <mutex>

namespace platform::services::sysadmin {

class DiskEncryptionFile {
public:
    static std::filesystem::path path();
    // Held around every read-change-write of the file.
    static std::mutex& mutex();
    // The file's dictionary; an empty one when it is missing or damaged.
    static Value read();
    static bool write(const Value& state, Error* error);
};

}  // namespace platform::services::sysadmin
