/*
 * Keeps one optional secret for the process; reading, replacing and wiping take the same mutex, so
 * a reader sees the value before or after a change.
 */
#include "flow/state/HXLocalSecretCache.h"

HXLocalSecretCache& HXLocalSecretCache::shared() {
    static HXLocalSecretCache cache;
    return cache;
}

std::optional<platform::Secret> HXLocalSecretCache::secret() const {
    std::lock_guard lock(mutex_);
    return secret_;
}

void HXLocalSecretCache::setSecret(std::optional<platform::Secret> secret) {
    std::lock_guard lock(mutex_);
    secret_ = std::move(secret);
}

void HXLocalSecretCache::wipe() {
    std::lock_guard lock(mutex_);
    // Secret overwrites its bytes when it goes away.
    secret_.reset();
}
