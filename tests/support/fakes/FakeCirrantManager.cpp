/*
 * Keeps the account values that tests and flow code set and read back, under one mutex. Getters
 * answer copies, so a caller never holds a reference into guarded state. None of these calls adds
 * a line to `calls`. Two getters called in turn are two separate locks, so another thread may
 * change a value between them.
 */
#include "support/fakes/FakeCirrantManager.h"

namespace fakes {

void FakeCirrantManager::setLocalUserSecret(std::optional<platform::Secret> secret) {
    std::lock_guard lock(mutex_);
    localSecret_ = std::move(secret);
}

std::optional<platform::Secret> FakeCirrantManager::localUserSecret() const {
    std::lock_guard lock(mutex_);
    return localSecret_;
}

std::optional<std::string> FakeCirrantManager::ephermeralUsername() const {
    std::lock_guard lock(mutex_);
    return ephemeral_;
}

void FakeCirrantManager::setEphermeralUsername(std::optional<std::string> username) {
    std::lock_guard lock(mutex_);
    ephemeral_ = std::move(username);
}

bool FakeCirrantManager::hasLoggedTargetUserIn() const {
    std::lock_guard lock(mutex_);
    return loggedIn_;
}

void FakeCirrantManager::setHasLoggedTargetUserIn(bool loggedIn) {
    std::lock_guard lock(mutex_);
    loggedIn_ = loggedIn;
}

std::optional<std::string> FakeCirrantManager::username() const {
    std::lock_guard lock(mutex_);
    return username_;
}

void FakeCirrantManager::setUsername(std::optional<std::string> username) {
    std::lock_guard lock(mutex_);
    username_ = std::move(username);
}

}  // namespace fakes
