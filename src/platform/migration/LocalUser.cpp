/*
 * Holds an account's record with the password entered for it, and passes password checks to the
 * function given at construction.
 */
#include "platform/migration/LocalUser.h"

namespace platform::migration {

LocalUser::LocalUser(directory::UserRecord record, bool secureToken, bool diskEncryptionEnabled, PasswordCheck check)
    : record_(std::move(record)),
      secureToken_(secureToken),
      diskEncryptionEnabled_(diskEncryptionEnabled),
      check_(std::move(check)) {}

Secret LocalUser::clearPassword() const {
    std::lock_guard lock(mutex_);
    return password_;
}

void LocalUser::setClearPassword(Secret password) {
    std::lock_guard lock(mutex_);
    password_ = std::move(password);
}

// Runs without mutex_, so a slow check does not hold up clearPassword(). An empty password is
// refused without asking the directory.
std::optional<bool> LocalUser::validatePassword(const Secret& password) const {
    if (!check_) return std::nullopt;
    if (password.empty()) return false;
    return check_(record_, password);
}

}  // namespace platform::migration
