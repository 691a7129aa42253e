/*
 * Holds the settings of a managed migration behind one mutex, which every getter, every setter and
 * description() takes for its whole body. Getters return copies, so a caller keeps what it read
 * when another thread replaces the field. The lock covers one call only: username() followed by
 * password() can return values from two different updates.
 */
#include "migration/entry/ManagedMigrationConfig.h"

#include <fmt/format.h>

ManagedMigrationConfig::ManagedMigrationConfig(bool isManaged, std::optional<platform::Secret> password,
                                               std::optional<std::string> username)
    : isManaged_(isManaged), password_(std::move(password)), username_(std::move(username)) {}

bool ManagedMigrationConfig::isManaged() const {
    std::lock_guard lock(mutex_);
    return isManaged_;
}

void ManagedMigrationConfig::setIsManaged(bool managed) {
    std::lock_guard lock(mutex_);
    isManaged_ = managed;
}

std::optional<platform::Secret> ManagedMigrationConfig::password() const {
    std::lock_guard lock(mutex_);
    return password_;
}

void ManagedMigrationConfig::setPassword(std::optional<platform::Secret> password) {
    std::lock_guard lock(mutex_);
    password_ = std::move(password);
}

std::optional<std::string> ManagedMigrationConfig::username() const {
    std::lock_guard lock(mutex_);
    return username_;
}

void ManagedMigrationConfig::setUsername(std::optional<std::string> username) {
    std::lock_guard lock(mutex_);
    username_ = std::move(username);
}

bool ManagedMigrationConfig::didUserSkipManagedMigration() const {
    std::lock_guard lock(mutex_);
    return didUserSkipManagedMigration_;
}

void ManagedMigrationConfig::setDidUserSkipManagedMigration(bool skipped) {
    std::lock_guard lock(mutex_);
    didUserSkipManagedMigration_ = skipped;
}

// Reads the fields directly, because calling the getters here would lock the non-recursive mutex
// twice. The password appears only as <set> or <nil>; the username is written out.
std::string ManagedMigrationConfig::description() const {
    std::lock_guard lock(mutex_);
    return fmt::format("ManagedMigrationConfig(isManaged: {}, username: {}, password: {}, didUserSkipManagedMigration: {})",
                       isManaged_, username_ ? *username_ : "<nil>", password_ ? "<set>" : "<nil>",
                       didUserSkipManagedMigration_);
}
