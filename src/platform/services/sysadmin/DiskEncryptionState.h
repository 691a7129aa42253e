#pragma once
// What the disk-encryption service does with its own state on request: it
// creates recovery keys, turns encryption on for a user, records a decline,
// and says whether it could turn encryption on by itself. The daemon serves
// these on "corvane.platform.DiskEncryption"; the state is its root-only
// file (DiskEncryptionFile).
//
// The personal recovery key is the recovery-password generator's: six groups
// of four characters from an alphabet without look-alikes, joined by hyphens
// ("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"), drawn from OpenSSL's RAND_bytes. Only a
// key's fingerprint is written, never the key or a password. Failures are
// errors of storage::DiskEncryptionService::kErrorDomain.
//
// Any thread; the file's lock serialises the changes.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/storage/DiskEncryptionService.h"

#include <optional>
#include <string>

namespace platform::services::sysadmin {

class DiskEncryptionState {
public:
    using Mechanism = storage::DiskEncryptionService::Mechanism;

    // `key` given: that key is registered; otherwise a new one is generated.
    // The key, or nothing with `error` set.
    static std::optional<Secret> createRecoveryKey(const std::optional<Secret>& key, const std::string& userName,
                                                   Mechanism mechanism, Error* error);
    static bool enable(const std::string& userName, const Secret& password, Error* error);
    static bool decline(Error* error);
    static bool canAutoEnable();
};

}  // namespace platform::services::sysadmin
