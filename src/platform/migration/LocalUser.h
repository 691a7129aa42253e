#pragma once
// A user of this computer as the migration framework offers it: its names,
// whether it is an administrator, holds a secure token or may unlock the
// encrypted disk, the password the person has given for it (a Secret, kept
// in memory only and handed to the framework with the request), and the
// check of a password against the account.
//
// validatePassword blocks its caller on the directory's answer: call it off
// the main thread.

#include "platform/directory/UserRecord.h"
#include "platform/foundation/Secret.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::migration {

class LocalUser {
public:
    // Whether a password is the account's; nothing when the check could not
    // be made (the directory is gone or silent).
    using PasswordCheck = std::function<std::optional<bool>(const directory::UserRecord&, const Secret&)>;

    LocalUser(directory::UserRecord record, bool secureToken, bool diskEncryptionEnabled, PasswordCheck check);

    const directory::UserRecord& record() const { return record_; }
    std::string displayName() const { return record_.fullName.empty() ? record_.shortName : record_.fullName; }
    bool isAdministrator() const { return record_.administrator; }
    bool hasSecureToken() const { return secureToken_; }
    bool isDiskEncryptionEnabled() const { return diskEncryptionEnabled_; }

    Secret clearPassword() const;
    void setClearPassword(Secret password);

    std::optional<bool> validatePassword(const Secret& password) const;

private:
    const directory::UserRecord record_;
    const bool secureToken_;
    const bool diskEncryptionEnabled_;
    const PasswordCheck check_;
    mutable std::mutex mutex_;
    Secret password_;
};

}  // namespace platform::migration
